// Helpers for MAPDUPE's unit tests: a fixture that runs each test in a fresh temporary working
// directory, a console whose input is a script and whose output is captured, and builders of small
// map files (the header word and the trailer are all the catalogue reads).
#ifndef MAPDUPE_TEST_SUPPORT_H_
#define MAPDUPE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapdupe/catalogue.h"
#include "mapfile/map_format.h"
#include "platform/console.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/test_files.h"
#include "tests/support/test_maps.h"

namespace mapdupe::testing {

// Each test runs in a new empty directory, which is removed afterwards.
class TempDirTest : public ::test_support::TempDirTest {
 protected:
  static bool Exists(const std::string& name);
  // The names in the directory, sorted.
  static std::vector<std::string> Listing();
};

// A console reading the given input script and writing into a captured file.
using ScriptedConsole = ::test_support::ScriptedConsole;

using ::test_support::MakeReadOnly;
using ::test_support::MakeTrailer;
using ::test_support::WriteFile;

// A Polar trailer with parameters 1, 2, 3 and 4, the given option text and name (up to 7 characters).
mapfile::MapTrailer PolarTrailer(std::string_view options = "", std::string_view name = "Europe");

// File bytes: the header word, two further bytes, filler up to body_size, then the trailer.
std::string MapFileBytes(uint16_t header_word, const mapfile::MapTrailer& trailer, size_t body_size = 4);

// A catalogue entry for dialogue and policy tests: canonical number text, found name "MAPn.EGA".
MapEntry MakeEntry(uint16_t number, uint8_t resolution, uint32_t file_time = 0);

// The entry with the identity of the file under its found name as it is now, as a scan reading it
// now records it; a missing file leaves the identity of none.
MapEntry AsScanned(MapEntry entry);

}  // namespace mapdupe::testing

#endif  // MAPDUPE_TEST_SUPPORT_H_
