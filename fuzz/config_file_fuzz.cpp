// libFuzzer target for the display configuration reader: one line through InterpretConfigLine, and
// the whole input as the file "smconfig.dat" through ReadConfigFile, whose outcome must equal the
// lines of an independent split (CR ends a line, an LF after it belongs to it, Ctrl-Z ends the file,
// 255 characters a line) applied one by one.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "mapdupe/config_file.h"
#include "platform/runtime_stop.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "config_file_fuzz: %s\n", what);
  std::abort();
}

bool SameRecord(const display::ModeRegisters& a, const display::ModeRegisters& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.bp == b.bp && a.si == b.si &&
         a.di == b.di && a.ds == b.ds && a.es == b.es && a.flags == b.flags;
}

bool SameSettings(const mapdupe::ConfigSettings& a, const mapdupe::ConfigSettings& b) {
  for (size_t mode = 0; mode < 3; ++mode) {
    if (!SameRecord(a.mode_registers[mode], b.mode_registers[mode])) return false;
  }
  return a.max_resolution == b.max_resolution && a.max_display_mode == b.max_display_mode;
}

mapdupe::ConfigSettings Defaults() {
  mapdupe::ConfigSettings settings;
  settings.mode_registers = display::kDefaultModeRegisters;
  return settings;
}

// The reader's outcome by the file rules, line by line.
mapdupe::ConfigSettings ReferenceRead(std::string_view bytes) {
  const size_t end = std::min(bytes.find('\x1a'), bytes.size());
  bytes = bytes.substr(0, end);
  mapdupe::ConfigSettings settings = Defaults();
  settings.max_resolution = 2;
  size_t pos = 0;
  do {
    const size_t cr = std::min(bytes.find('\r', pos), bytes.size());
    const std::string_view line = bytes.substr(pos, std::min<size_t>(cr - pos, 255));
    pos = cr;
    if (pos < bytes.size()) {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    mapdupe::InterpretConfigLine(line, &settings);
  } while (pos < bytes.size());
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A directory of its own, removed at the end of the run.
  static std::string dir = (std::filesystem::temp_directory_path() / "config_file_fuzz.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) Fail("no working directory");
  std::atexit([] {
    unlink("smconfig.dat");
    rmdir(dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // One line: only the record of the keyword's mode may change, and the ranges hold.
  mapdupe::ConfigSettings line = Defaults();
  mapdupe::InterpretConfigLine(bytes, &line);
  if (line.max_resolution > 3 || line.max_display_mode > 2) Fail("setting out of range");
  for (size_t mode = 0; mode < 3; ++mode) {
    const bool keyword_mode =
        line.max_resolution != 0 && mode == static_cast<size_t>(line.max_resolution - 1);
    if (!keyword_mode && !SameRecord(line.mode_registers[mode], display::kDefaultModeRegisters[mode])) {
      Fail("another mode's record changed");
    }
  }

  // The whole file.
  const int fd = open("smconfig.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0) Fail("cannot write");
  mapdupe::ConfigSettings read = Defaults();
  try {
    if (!mapdupe::ReadConfigFile(&read)) Fail("the file was not found");
  } catch (const platform::RuntimeStop& stop) {
    std::fprintf(stderr, "stop %d at %s\n", stop.code, stop.place.c_str());
    Fail("a regular file stopped the reader");
  }
  if (!SameSettings(read, ReferenceRead(bytes))) Fail("reader differs from the line rules");
  return 0;
}
