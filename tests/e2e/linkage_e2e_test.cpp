// How the installed programs link: none of them needs a graphics library (SDL2, libchafa, GLib, X11,
// Wayland) or a picture library (libpng, zlib, libjpeg) at start; those are needed only by the window,
// terminal and codec plug-ins, which are installed in the package's private library directory.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;

// The NEEDED entries of an ELF file, as readelf shows them.
std::vector<std::string> NeededLibraries(const std::string& file) {
  e2e::RunOptions options;
  options.args = {"-d", "-W", file};
  const e2e::RunResult result = e2e::RunProgram(SOLMARK_READELF, fs::temp_directory_path(), options);
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result;
  std::vector<std::string> needed;
  std::istringstream lines(result.out);
  const std::string marker = "(NEEDED)";
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    if (line.find(marker) != std::string::npos && open != std::string::npos && close > open) {
      needed.push_back(line.substr(open + 1, close - open - 1));
    }
  }
  EXPECT_FALSE(needed.empty()) << result;
  return needed;
}

// Whether a library is one of the graphics stack's or a picture library (any letter case).
bool IsPluginsLibrary(std::string library) {
  std::transform(library.begin(), library.end(), library.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* part : {"sdl", "chafa", "glib", "gobject", "gio", "x11", "xcb", "wayland", "gl", "drm",
                           "png", "jpeg", "libz."}) {
    if (library.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(LinkageE2eTest, ProgramsNeedNoGraphicsOrPictureLibraries) {
  if (std::string(SOLMARK_READELF).empty()) GTEST_SKIP() << "readelf is not installed";
  for (const char* program : {"mapdupe", "sweeper", "maptool"}) {
    for (const std::string& library : NeededLibraries(e2e::StagedProgram(program))) {
      EXPECT_FALSE(IsPluginsLibrary(library)) << program << " needs " << library;
    }
  }
}

TEST(LinkageE2eTest, PluginsNeedTheirLibraries) {
  if (std::string(SOLMARK_READELF).empty()) GTEST_SKIP() << "readelf is not installed";
  struct Case {
    const char* file;
    bool built;
    const char* library;
  };
  const Case cases[] = {
      {"libsolmark-window.so", SOLMARK_HAVE_WINDOW_PLUGIN, "libSDL2"},
      {"libsolmark-terminal.so", SOLMARK_HAVE_TERMINAL_PLUGIN, "libchafa"},
      {"libsolmark-codec.so", true, "libpng"},
      {"libsolmark-codec.so", true, "libjpeg"},
  };
  for (const Case& c : cases) {
    const fs::path file = fs::path(SOLMARK_STAGE_PLUGIN_DIR) / c.file;
    ASSERT_EQ(fs::exists(file), c.built) << file;
    if (!c.built) continue;
    bool found = false;
    for (const std::string& library : NeededLibraries(file.string())) {
      found = found || library.rfind(c.library, 0) == 0;
    }
    EXPECT_TRUE(found) << c.file << " does not need " << c.library;
  }
}

}  // namespace
