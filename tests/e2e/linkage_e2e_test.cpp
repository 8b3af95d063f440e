// How the installed programs link: none of them needs a graphics library (SDL2, libchafa, GLib, X11,
// Wayland) at start; those are needed only by the window and terminal plug-ins, which are installed
// in the package's private library directory.
#include <filesystem>
#include <regex>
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
  const std::regex entry(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(result.out.begin(), result.out.end(), entry), end; it != end; ++it) {
    needed.push_back((*it)[1]);
  }
  EXPECT_FALSE(needed.empty()) << result;
  return needed;
}

const std::regex kGraphics("SDL|chafa|glib|gobject|gio|X11|xcb|wayland|GL|drm", std::regex::icase);

TEST(LinkageE2eTest, ProgramsNeedNoGraphicsLibraries) {
  if (std::string(SOLMARK_READELF).empty()) GTEST_SKIP() << "readelf is not installed";
  for (const char* program : {"mapdupe", "sweeper", "maptool"}) {
    for (const std::string& library : NeededLibraries(e2e::StagedProgram(program))) {
      EXPECT_FALSE(std::regex_search(library, kGraphics)) << program << " needs " << library;
    }
  }
}

TEST(LinkageE2eTest, PluginsNeedTheirGraphicsLibrary) {
  if (std::string(SOLMARK_READELF).empty()) GTEST_SKIP() << "readelf is not installed";
  struct Case {
    const char* file;
    bool built;
    const char* library;
  };
  const Case cases[] = {
      {"libsolmark-window.so", SOLMARK_HAVE_WINDOW_PLUGIN, "libSDL2"},
      {"libsolmark-terminal.so", SOLMARK_HAVE_TERMINAL_PLUGIN, "libchafa"},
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
