// The resolutions a map file can have, and everything that follows from one: the file's first word
// (the decoded plane size), the image's pixel size, the DisplayMode that shows it and its names in
// the dialogue and in reports. Every mapping between these lives here and nowhere else. Pure
// constexpr functions; no state.
//
// The values of Resolution are the class codes (ClassCode) a catalogue entry holds (1 EGA, 2 VGA,
// 3 SVGA; 0 an unknown first word). Functions taking a class code treat every code outside 1..3
// (0, or the handled mark 255) as kUnknown.
#ifndef MAPFILE_RESOLUTION_H_
#define MAPFILE_RESOLUTION_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "mapfile/map_format.h"

namespace mapfile {

enum class Resolution : uint8_t { kUnknown = 0, kEga = 1, kVga = 2, kSvga = 3 };

// The three resolutions a map can be made in, lowest first.
inline constexpr Resolution kMapResolutions[] = {Resolution::kEga, Resolution::kVga, Resolution::kSvga};

// The class code of a resolution, and the resolution of a code (kUnknown outside 1..3).
constexpr uint8_t ClassCode(Resolution resolution) { return static_cast<uint8_t>(resolution); }
constexpr Resolution ResolutionOfClass(uint8_t code) {
  return code >= 1 && code <= 3 ? static_cast<Resolution>(code) : Resolution::kUnknown;
}

// The decoded plane size, which is also the file's first word: 28000, 38400, 60000; 0 for kUnknown.
constexpr uint16_t PlaneSize(Resolution resolution) {
  switch (resolution) {
    case Resolution::kEga:
      return kPlaneSizeEga;
    case Resolution::kVga:
      return kPlaneSizeVga;
    case Resolution::kSvga:
      return kPlaneSizeSvga;
    case Resolution::kUnknown:
      break;
  }
  return 0;
}

// The resolution a file's first word names: only the three plane sizes do, any other word is
// kUnknown (not a valid map).
constexpr Resolution ResolutionOfHeaderWord(uint16_t header_word) {
  for (const Resolution r : kMapResolutions) {
    if (PlaneSize(r) == header_word) return r;
  }
  return Resolution::kUnknown;
}

// The DisplayMode that shows a map of the resolution: EGA 0, VGA 1, SVGA 2. A map of unknown
// resolution is shown as an EGA map.
constexpr uint8_t DisplayModeOf(Resolution resolution) {
  switch (resolution) {
    case Resolution::kVga:
      return 1;
    case Resolution::kSvga:
      return 2;
    case Resolution::kEga:
    case Resolution::kUnknown:
      break;
  }
  return 0;
}

struct ImageSize {
  int width;
  int height;
};

// 640 x 350, 640 x 480, 800 x 600; 0 x 0 for kUnknown.
constexpr ImageSize Dimensions(Resolution resolution) {
  switch (resolution) {
    case Resolution::kEga:
      return {640, 350};
    case Resolution::kVga:
      return {640, 480};
    case Resolution::kSvga:
      return {800, 600};
    case Resolution::kUnknown:
      break;
  }
  return {0, 0};
}

// The resolution whose pixel size is width x height, or nullopt for any other size.
constexpr std::optional<Resolution> ResolutionOfDimensions(int width, int height) {
  for (const Resolution r : kMapResolutions) {
    if (Dimensions(r).width == width && Dimensions(r).height == height) return r;
  }
  return std::nullopt;
}

// The name as the dialogue shows it, always 4 characters: "Unk ", "EGA ", "VGA ", "SVGA".
constexpr std::string_view PaddedResolutionName(Resolution resolution) {
  switch (resolution) {
    case Resolution::kEga:
      return "EGA ";
    case Resolution::kVga:
      return "VGA ";
    case Resolution::kSvga:
      return "SVGA";
    case Resolution::kUnknown:
      break;
  }
  return "Unk ";
}

// The same name without its padding: "Unk", "EGA", "VGA", "SVGA".
constexpr std::string_view ResolutionName(Resolution resolution) {
  const std::string_view padded = PaddedResolutionName(resolution);
  return padded.substr(0, padded.find_last_not_of(' ') + 1);
}

// The names of a class code (any code outside 1..3 is "Unk ", "Unk").
constexpr std::string_view PaddedResolutionName(uint8_t code) {
  return PaddedResolutionName(ResolutionOfClass(code));
}
constexpr std::string_view ResolutionName(uint8_t code) { return ResolutionName(ResolutionOfClass(code)); }

// The resolution a name gives in any letter case: "EGA", "VGA" or "SVGA"; nullopt for any other
// text ("Unk" included).
constexpr std::optional<Resolution> ResolutionFromName(std::string_view name) {
  for (const Resolution r : kMapResolutions) {
    const std::string_view known = ResolutionName(r);
    if (name.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
      if (c != known[i]) same = false;
    }
    if (same) return r;
  }
  return std::nullopt;
}

}  // namespace mapfile

#endif  // MAPFILE_RESOLUTION_H_
