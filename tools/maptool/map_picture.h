// A map file's picture as mapdupe's viewer shows it, in RGB: decoded through the viewer's own path
// (the catalogue's reading, the display unit's loader, the map palettes, FrameToRgb), with or
// without the viewer's caption, and as a 4:3 monitor showed it. The pictures of "maptool export"
// and of the picture check. Owns nothing beyond its results.
#ifndef TOOLS_MAPTOOL_MAP_PICTURE_H_
#define TOOLS_MAPTOOL_MAP_PICTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace maptool {

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// Renders the map file name of the current directory as the viewer shows it (with caption: its
// whole frame). The file must have a trailer and a header word that names a resolution; a key
// parameter that does not convert does not matter here. The caption needs a name MAPn.EGA (n from
// 0 to 65535). On success stores the image and returns true; on failure returns false with the
// reason in *error (an unreadable or cut-short file is reported, never a stop).
bool RenderMapFile(const std::string& name, bool caption, RgbImage* image, std::string* error);

// The image as a 4:3 monitor showed it: 640x350 stretched to 640x480 (each row repeated as the
// nearest row in the original), every other size unchanged.
RgbImage AspectCorrected(const RgbImage& image);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_MAP_PICTURE_H_
