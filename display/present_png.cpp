// The png:DIR frame backend and the PNG files we write; the encoding is the codec's (picture_codec.h).
#include "display/present_png.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "display/frame_rgb.h"
#include "display/picture_codec.h"
#include "mapfile/file_names.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace display {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// How much of a file the marker is looked for in: the signature, the header, a palette (of 256
// colours at most) and the text chunk come first, within it.
constexpr size_t kMarkerHeadBytes = 1024;

// An image's colours as a palette, when it has at most 256 of them; stored with 4-bit indices when
// it has at most 16.
struct SmallPalette {
  std::array<uint8_t, 256 * 3> colours{};  // RGB triples
  int count = 0;
  int bit_depth() const { return count <= 16 ? 4 : 8; }
  size_t RowBytes(uint32_t width) const { return bit_depth() == 4 ? (size_t{width} + 1) / 2 : width; }
};

// The palette of rgb's pixels and each pixel's index in it, or false when there are more than 256
// colours. A table of 1,024 slots keyed by a hash of the colour finds each pixel's index, and a pixel
// like the one before (runs are the rule in pictures) costs no look-up at all.
bool FindSmallPalette(uint32_t width, uint32_t height, const uint8_t* rgb, SmallPalette* palette,
                      std::vector<uint8_t>* indices) {
  constexpr size_t kSlots = 1024;
  std::array<uint32_t, kSlots> keys{};  // the colour + 1 (0: empty)
  std::array<uint8_t, kSlots> slot_index{};
  const size_t pixels = size_t{width} * height;
  indices->resize(pixels);
  uint32_t last_key = 0;
  uint8_t last_index = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + i * 3;
    const uint32_t key = ((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]) + 1;
    if (key != last_key) {
      size_t slot = (key * 2654435761u) >> 22;
      while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) % kSlots;
      if (keys[slot] == 0) {
        if (palette->count == 256) return false;
        keys[slot] = key;
        slot_index[slot] = static_cast<uint8_t>(palette->count);
        std::copy(p, p + 3, palette->colours.begin() + palette->count++ * 3);
      }
      last_key = key;
      last_index = slot_index[slot];
    }
    (*indices)[i] = last_index;
  }
  return true;
}

// The rows of indices packed as the palette's bit depth wants them: 4 bits (two pixels a byte, the
// first in the high nibble) or 8.
std::vector<uint8_t> PackIndices(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                                 const SmallPalette& palette) {
  if (palette.bit_depth() == 8) return indices;
  const size_t row_bytes = palette.RowBytes(width);
  std::vector<uint8_t> packed(row_bytes * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t k = indices[size_t{y} * width + x];
      packed[y * row_bytes + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? k << 4 : k);
    }
  }
  return packed;
}

// Encodes image (software, when not null, as its marker) into *png through the codec. On failure
// returns the DOS error number with the reason in *reason (when not null) and leaves *png unchanged:
// kNotEnoughMemory, or kInvalidFormat when the codec cannot be loaded.
int EncodePng(display::PngImage image, const char* software, std::vector<uint8_t>* png, std::string* reason) {
  std::string why;
  const PictureCodec* codec = LoadPictureCodec(&why);
  int result = platform::kOk;
  std::vector<uint8_t> bytes;
  if (codec == nullptr) {
    result = platform::kInvalidFormat;
  } else {
    image.software = software;
    if (!codec->encode_png(image, &bytes)) {
      result = platform::kNotEnoughMemory;
      why = "out of memory";
    }
  }
  if (result != platform::kOk) {
    if (reason != nullptr) *reason = std::move(why);
    return result;
  }
  *png = std::move(bytes);
  return result;
}

uint32_t BigEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (const char c : bytes.substr(0, 4)) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

}  // namespace

std::string PngSoftwareText(std::string_view program) {
  return std::string(kPngSoftware) + " " + std::string(program);
}

std::string PngOwnership(std::string_view head) {
  if (!head.starts_with(kPngSignature)) return "is not a PNG file";
  // The chunks before the image data: length, type, data, check sum each.
  for (size_t at = kPngSignature.size(); at + 8 <= head.size();) {
    const uint32_t length = BigEndian32(head.substr(at));
    const std::string_view type = head.substr(at + 4, 4);
    if (type == "IDAT" || length > head.size()) break;
    const std::string_view data = head.substr(at + 8, length);
    if (type == "tEXt" && data.size() == length) {
      const std::string_view key = data.substr(0, data.find('\0'));
      if (key == kPngSoftwareKey && key.size() < data.size() &&
          (data.substr(key.size() + 1) == kPngSoftware ||
           data.substr(key.size() + 1).starts_with(std::string(kPngSoftware) + " "))) {
        return "";
      }
    }
    at += 12 + size_t{length};
  }
  return "is a PNG file of another program";
}

bool MayReplaceOwnFile(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string_view inputs_are, std::string_view signature, std::string_view kind,
                       std::string* why) {
  const std::string not_ours = "is not " + std::string(kind);
  return MayReplaceOwnFile(
      path, inputs, inputs_are, signature.size(),
      [&](std::string_view head) { return head == signature ? std::string() : not_ours; }, why);
}

bool MayReplaceOwnFile(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string_view inputs_are, size_t head_bytes,
                       const std::function<std::string(std::string_view head)>& ownership, std::string* why) {
  const size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const platform::ExistingFile file = platform::InspectExisting(path, head_bytes);
  const auto refuse = [why](std::string text) {
    *why = std::move(text);
    return false;
  };
  if (mapfile::IsMapOrDataName(name)) return refuse("is a map or data file name");
  if (!file.found) return refuse(file.link ? "is a link that leads nowhere" : "cannot be looked at");
  if (!file.regular) return refuse(file.link ? "is a link to something that is not a file" : "is not a file");
  if (file.read_only) return refuse("is read-only");
  if (std::find(inputs.begin(), inputs.end(), file.identity) != inputs.end())
    return refuse(std::string(inputs_are));
  if (std::string not_ours = ownership(file.head); !not_ours.empty()) return refuse(std::move(not_ours));
  return true;
}

bool MayReplaceWithPng(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string* why) {
  return MayReplaceOwnFile(path, inputs, "is a map being exported", kMarkerHeadBytes, PngOwnership, why);
}

platform::ReplacementRule PngReplacementRule(std::vector<platform::FileIdentity> inputs) {
  // The rule owns its list of inputs, so it can outlive the caller's vector.
  return [inputs = std::move(inputs)](const std::string& path, std::string* why) {
    return MayReplaceWithPng(path, inputs, why);
  };
}

int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb,
             std::string_view program, const platform::ReplacementRule& replace, std::string* reason) {
  std::vector<uint8_t> bytes;
  const std::string software = PngSoftwareText(program);
  const int encoded =
      EncodePng({.width = width, .height = height, .rows = rgb}, software.c_str(), &bytes, reason);
  if (encoded != platform::kOk) return encoded;
  return platform::WriteNewFile(path, bytes, reason, replace);
}

int EncodePngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png,
                      std::string* reason) {
  return EncodePng({.width = width, .height = height, .rows = rgb}, nullptr, png, reason);
}

int EncodeSmallPngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png,
                           std::string* reason) {
  SmallPalette palette;
  std::vector<uint8_t> indices;
  if (!FindSmallPalette(width, height, rgb, &palette, &indices))
    return EncodePngToMemory(width, height, rgb, png, reason);
  indices = PackIndices(width, height, indices, palette);
  return EncodePng({.width = width,
                    .height = height,
                    .rows = indices.data(),
                    .palette = palette.colours.data(),
                    .palette_count = palette.count,
                    .bit_depth = palette.bit_depth()},
                   nullptr, png, reason);
}

std::string PngFrameBackend::FrameFileName(std::string_view directory, int n) {
  char name[32];
  // Four digits are a minimum, not a limit: 7 gives frame-0007.png and 12345 gives
  // frame-12345.png. Even the longest int fits in the buffer.
  std::snprintf(name, sizeof name, "frame-%04d.png", n);
  std::string path(directory);
  // An empty directory gets no slash, which would otherwise turn the name into a path at the root.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

void PngFrameBackend::Present(const Frame& frame) {
  if (stopped_) return;
  const std::string path = FrameFileName(directory_, frames_written_ + 1);
  const auto in_the_way = [this](const std::string& what) {
    std::fprintf(stderr, "MAPDUPE_DISPLAY: %s; it is left as it is and no more frames are written.\n",
                 what.c_str());
    stopped_ = true;
  };
  // A directory that cannot be used ends the frames, not the review: one line says why.
  const auto unusable = [this](const std::string& what, const std::string& why) {
    std::fprintf(stderr, "MAPDUPE_DISPLAY: cannot write %s: %s; the review goes on without frames.\n",
                 what.c_str(), why.c_str());
    stopped_ = true;
  };
  std::string reason;
  // Without the codec no frame can be written, so no directory is made for them.
  if (LoadPictureCodec(&reason) == nullptr) return unusable(path, reason);
  // Only the directory itself is made, as for export, never a missing one above it; and never
  // through a link that leads nowhere or past a file in the way.
  if (platform::CreateDirectory(directory_, &reason) != platform::kOk) return unusable(path, reason);
  rgb_.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  FrameToRgb(frame, rgb_.data());
  static const platform::ReplacementRule kEarlierFrames = PngReplacementRule();
  const int result =
      WritePng(path, frame.width, frame.height, rgb_.data(), "mapdupe", kEarlierFrames, &reason);
  if (result == platform::kFileExists) return in_the_way(path + " " + reason);
  if (result != platform::kOk) return unusable(path, reason);
  ++frames_written_;
}

}  // namespace display
