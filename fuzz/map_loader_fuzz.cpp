// libFuzzer target for the map image loader on arbitrary files. The first input byte picks the
// largest free heap block (so the buffer sizes of the sizing rule, none included, are all reached);
// the rest is written to a map file that DisplayUnit::LoadMapImage reads through platform::File. The
// loader may only stop with 100 (a block or the trailer cut short) or 203 (no buffer, or a block
// larger than it), exactly where an independent walk of the block headers says; otherwise it must
// hand back the record after plane block 3 as the trailer.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "display/display_unit.h"
#include "display/map_loader.h"
#include "mapfile/map_format.h"
#include "mapfile/plane_decoder.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "map_loader_fuzz: %s\n", what);
  std::abort();
}

constexpr uint64_t kLargestBlocks[] = {uint64_t{1} << 30, 64001, 64000, 10000, 4001, 4000, 0, 20000};

// The outcome the loader must have: 0 with the trailer's offset, or the stop code.
struct Expected {
  int code = 0;
  size_t trailer_at = 0;
};

Expected Walk(const uint8_t* file, size_t size, uint16_t buffer) {
  if (size < 2) return {platform::kDiskReadError};
  size_t pos = 0;
  for (int plane = 0; plane < 4; ++plane) {
    if (buffer == 0) return {platform::kHeapOverflow};
    if (size - pos < mapfile::kRecordSize) return {platform::kDiskReadError};
    const uint16_t length = static_cast<uint16_t>(file[pos + 2] | (file[pos + 3] << 8));
    const uint32_t records = mapfile::BlockRecords(length);
    if (records > buffer / mapfile::kRecordSize) return {platform::kHeapOverflow};
    if (size - pos < records * mapfile::kRecordSize) return {platform::kDiskReadError};
    pos += records * mapfile::kRecordSize;
  }
  if (size - pos < mapfile::kRecordSize) return {platform::kDiskReadError};
  return {0, pos};
}

display::DisplayUnit& Unit() {
  static display::DisplayUnit* unit = [] {
    auto* u = new display::DisplayUnit(nullptr);
    u->InitDisplay();
    return u;
  }();
  return *unit;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A directory of its own, removed at the end of the run.
  static std::string dir = (std::filesystem::temp_directory_path() / "map_loader_fuzz.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) Fail("no working directory");
  std::atexit([] {
    unlink("MAP1.EGA");
    rmdir(dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint64_t largest = kLargestBlocks[data[0] % std::size(kLargestBlocks)];
  const uint8_t* file_bytes = data + 1;
  const size_t file_size = size - 1;
  const int fd = open("MAP1.EGA", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, file_bytes, file_size) != static_cast<ssize_t>(file_size) || close(fd) != 0) {
    Fail("cannot write the map file");
  }

  display::DisplayUnit& unit = Unit();
  unit.set_largest_free_block([largest] { return largest; });
  unit.SelectDisplayMode(0);
  unit.EnterGraphicsMode();
  platform::File file;
  if (file.Open("MAP1.EGA", 1) != platform::kOk) Fail("cannot open the map file");
  const Expected expected = Walk(file_bytes, file_size, mapfile::DecodeBufferSize(largest));
  std::array<uint8_t, 128> trailer{};
  int code = 0;
  try {
    unit.LoadMapImage(file, "MAP1.EGA", &trailer);
  } catch (const platform::RuntimeStop& stop) {
    code = stop.code;
  }
  if (code != expected.code) {
    std::fprintf(stderr, "stopped with %d, expected %d\n", code, expected.code);
    Fail("outcome differs from the block walk");
  }
  if (code == 0 && std::memcmp(trailer.data(), file_bytes + expected.trailer_at, trailer.size()) != 0) {
    Fail("trailer is not the record after plane block 3");
  }
  if (unit.current_mode() > unit.max_display_mode()) Fail("mode above the limit");
  if (file.Close() != platform::kOk) Fail("cannot close");
  return 0;
}
