// The png:DIR frame backend: every presented frame becomes DIR/frame-0001.png, frame-0002.png, ...
// (numbered from 0001 for each backend, i.e. each run), 8-bit RGB at the frame's exact size; also the
// one PNG encoder of the programs, to a file or to memory. Owns the directory name and the frame
// counter; relies on libpng and frame_rgb.h.
#ifndef DISPLAY_PRESENT_PNG_H_
#define DISPLAY_PRESENT_PNG_H_

#include <string>
#include <string_view>
#include <vector>

#include "display/frame_backend.h"

namespace display {

class PngFrameBackend : public FrameBackend {
 public:
  explicit PngFrameBackend(std::string directory) : directory_(std::move(directory)) {}

  std::string_view name() const override { return "png"; }

  // Creates the directory (and its parents) when missing, then writes the next numbered file, replacing
  // a file of that name left by an earlier run. On success the counter moves on. On failure the
  // program stops (RuntimeStop) with the DOS error number and the file name as the place; a partly
  // written file is removed.
  void Present(const Frame& frame) override;

  const std::string& directory() const { return directory_; }
  int frames_written() const { return frames_written_; }

  // The name of frame number n (from 1) in directory: DIR/frame-0001.png.
  static std::string FrameFileName(std::string_view directory, int n);

 private:
  std::string directory_;
  int frames_written_ = 0;
  std::vector<uint8_t> rgb_;  // reused conversion buffer
};

// Writes an 8-bit RGB image (rows top to bottom, 3 bytes a pixel) as a PNG file. Returns 0 on success,
// else the DOS error number (the file is then removed).
int WritePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb);

// The same encoding into memory. On success stores the PNG file's bytes in *png and returns 0; on
// failure returns the DOS error number (kNotEnoughMemory) and leaves *png unchanged.
int EncodePngToMemory(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>* png);

}  // namespace display

#endif  // DISPLAY_PRESENT_PNG_H_
