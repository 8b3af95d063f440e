// The png:DIR frame backend: every presented frame becomes DIR/frame-0001.png, frame-0002.png, ...
// (numbered from 0001 for each backend, i.e. each run), 8-bit RGB at the frame's exact size. Also the
// one PNG encoder (to a file or to memory) and file writer of the project and the one rule of what a
// PNG we write may replace. Owns the directory name and the frame counter; relies on the picture
// codec (picture_codec.h: its plug-in is loaded with the first PNG), frame_rgb.h and the platform's
// file creation service (platform/new_file.h).
#ifndef DISPLAY_PRESENT_PNG_H_
#define DISPLAY_PRESENT_PNG_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_backend.h"
#include "platform/new_file.h"

namespace display {

class PngFrameBackend : public FrameBackend {
 public:
  explicit PngFrameBackend(std::string directory) : directory_(std::move(directory)) {}

  std::string_view name() const override { return "png"; }

  // Creates the directory when missing (only its last level, never through a link that leads
  // nowhere), then writes the next numbered file (marked as mapdupe's); a PNG of ours at that name (a
  // frame of an earlier run) is replaced as MayReplaceWithPng allows. On success the counter moves
  // on. Any other file at the name is left as it is: one line on standard error names it, and no
  // frame is written from then on. Any other failure (the codec cannot be loaded, which is found
  // before the directory is made; a directory that cannot be made or written) is one line on
  // standard error saying why, and no frame is written from then on. Either way no partly written
  // file remains.
  void Present(const Frame& frame) override;

  const std::string& directory() const { return directory_; }
  int frames_written() const { return frames_written_; }
  // True once frame output has stopped at something in the way.
  bool stopped() const { return stopped_; }

  // The name of frame number n (from 1) in directory: DIR/frame-0001.png.
  static std::string FrameFileName(std::string_view directory, int n);

 private:
  std::string directory_;
  int frames_written_ = 0;
  bool stopped_ = false;
  std::vector<uint8_t> rgb_;  // reused conversion buffer
};

// The one rule for replacing a file with one of our own making (--force, frames): only a file we
// made. True for a regular file whose owner-write bit is set and whose first head_bytes ownership
// finds ours (it returns ""; else what the file is, "is not a PNG file"), or a symbolic link that
// leads to one (the link is replaced, its target never written). False, with what it is in *why,
// for a map, data or retired file name, a read-only file, a file of inputs (*why: inputs_are),
// anything that is not a regular file, and a file ownership does not find ours.
bool MayReplaceOwnFile(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string_view inputs_are, size_t head_bytes,
                       const std::function<std::string(std::string_view head)>& ownership, std::string* why);
// The same for files that are ours when they begin with signature (else *why: "is not " + kind).
bool MayReplaceOwnFile(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string_view inputs_are, std::string_view signature, std::string_view kind,
                       std::string* why);

// The marker of the PNG files we write: a text chunk "Software" before the image data holding
// kPngSoftware, a blank and the program that wrote it ("solmark-tools maptool").
inline constexpr std::string_view kPngSoftware = "solmark-tools";
std::string PngSoftwareText(std::string_view program);
// The ownership test of a PNG file's first bytes (MayReplaceOwnFile): "" when they hold our marker,
// else "is not a PNG file" or "is a PNG file of another program".
std::string PngOwnership(std::string_view head);

// Whether a PNG we write may replace the file at path: only when the user asked for replacement,
// and only a PNG we made. True for a regular file whose owner-write bit is set and that carries our
// marker, or a symbolic link that leads to one (the link is replaced, its target never written).
// False, with what it is in *why, for a map, data or retired file name (MAP or SOL with .EGA, .DAT,
// .OLD or three digits, any case), a read-only file, a file of inputs (the maps of this run),
// anything that is not a regular file, a file that is no PNG and a PNG of another program.
bool MayReplaceWithPng(const std::string& path, std::span<const platform::FileIdentity> inputs,
                       std::string* why);

// MayReplaceWithPng as the creation service's rule.
platform::ReplacementRule PngReplacementRule(std::vector<platform::FileIdentity> inputs = {});

// Writes an 8-bit RGB image (rows top to bottom, 3 bytes a pixel) as a new PNG file at path through
// the creation service, marked as written by program ("mapdupe", "maptool"); with a rule, a file at
// the name that the rule approves is replaced. Returns
// 0 on success; kFileExists with what holds the name in *reason ("exists", "is read-only", ...)
// when it is left as it is; else the DOS error number with the reason (kInvalidFormat when the
// codec cannot be loaded, with its reason). On failure nothing is left.
int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb,
             std::string_view program, const platform::ReplacementRule& replace = {},
             std::string* reason = nullptr);

// The same encoding into memory, unmarked (for pictures that are never a file of their own). On
// success stores the PNG file's bytes in *png and returns 0; on failure returns the DOS error number
// (kNotEnoughMemory, or kInvalidFormat when the codec cannot be loaded) with the reason in *reason
// when it is not null, and leaves *png unchanged.
int EncodePngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png,
                      std::string* reason = nullptr);

// As EncodePngToMemory, but an image of at most 256 colours (a map picture, or one reduced by
// averaging) is stored as a palette image, several times smaller: 4-bit indices for at most 16
// colours, 8-bit for more; one of more than 256 colours as 8-bit RGB.
int EncodeSmallPngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png,
                           std::string* reason = nullptr);

}  // namespace display

#endif  // DISPLAY_PRESENT_PNG_H_
