// The picture codec: PNG encoding and JPEG decoding. libpng, zlib and libjpeg are linked by the
// plug-in libsolmark-codec.so alone (platform/plugin.h), so a program loads them only when it first
// writes a PNG (png:DIR frames, export, the report's pictures) or reads a JPEG (the Earth picture),
// and a program that does neither starts without them. The plug-in links nothing of ours and shares
// with the program only the types below; host and plug-in must be of the same version.
//
// A program whose own code holds the codec (the tests link picture_codec_plugin.cpp directly) uses
// it without loading anything.
#ifndef DISPLAY_PICTURE_CODEC_H_
#define DISPLAY_PICTURE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace display {

// An image for the PNG encoder: rows top to bottom, without padding. With palette_count > 0 the rows
// hold palette indices of bit_depth bits (4: two pixels a byte, the first in the high nibble; 8: one),
// the palette palette_count RGB triples; else 8-bit RGB, 3 bytes a pixel. With software, a text
// chunk kPngSoftwareKey holding it comes before the image data.
inline constexpr char kPngSoftwareKey[] = "Software";
struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* rows = nullptr;
  const uint8_t* palette = nullptr;
  int palette_count = 0;
  int bit_depth = 8;
  const char* software = nullptr;
};

// The codec's entry points, as the plug-in exports them.
struct PictureCodec {
  // Appends the PNG file of image to *png. False when memory ran out (*png is then unspecified).
  bool (*encode_png)(const PngImage& image, std::vector<uint8_t>* png);
  // Decodes a JPEG file's bytes to 8-bit RGB (greyscale becomes grey), at most max_side pixels either
  // way. False with a one-line reason in *error for a picture that is no JPEG, is damaged or cut
  // short (the first warning counts), is empty or too large; *rgb, *width, *height are then unspecified.
  bool (*decode_jpeg)(const uint8_t* bytes, size_t size, int max_side, std::vector<uint8_t>* rgb, int* width,
                      int* height, std::string* error);
};

}  // namespace display

// What the plug-in exports (C linkage, so the names are plain): the package version it was built
// with, a C string, and its PictureCodec.
#define SOLMARK_PICTURE_CODEC_VERSION_SYMBOL "solmark_picture_codec_version"
#define SOLMARK_PICTURE_CODEC_SYMBOL "solmark_picture_codec"

namespace display {

// The plug-in's file name (the build names the library so).
inline constexpr char kCodecPluginFile[] = "libsolmark-codec.so";

// The codec, loaded on the first call (from any thread). nullptr when it cannot be loaded, with the
// reason in *reason: the plug-in's file name and why (missing, a library it needs is missing, of
// another version). The answer is made once and is the same on every later call.
const PictureCodec* LoadPictureCodec(std::string* reason);

}  // namespace display

#endif  // DISPLAY_PICTURE_CODEC_H_
