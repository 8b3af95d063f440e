// Tests of the display configuration file: the line rules as a table, the reading of the file, and
// the report written for the run.
#include "mapdupe/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_backend.h"
#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using display::ModeRegisters;
using testing::WriteFile;

// Checks the configuration reader at three levels: single lines applied to settings in memory,
// whole files read from a temporary directory, and the message and choice a run gets from them.
// Defaults supplies the starting settings, Record builds an expected register record and Fields
// flattens one for comparison. The file tests write to the current directory, which the fixture
// provides, because the reader opens its file by a bare name.
ConfigSettings Defaults() {
  ConfigSettings s;
  s.max_resolution = 2;
  s.mode_registers = display::kDefaultModeRegisters;
  return s;
}

// Takes the six fields a line can set, in the order the digit runs fill them; the others keep the
// defaults of ModeRegisters.
ModeRegisters Record(std::array<uint16_t, 6> fields) {
  ModeRegisters r;
  r.ax = fields[0];
  r.bx = fields[1];
  r.cx = fields[2];
  r.dx = fields[3];
  r.bp = fields[4];
  r.si = fields[5];
  return r;
}

// Includes DI, DS, ES and the flags, which no digit run reaches, so a comparison also shows that a
// line left them alone.
std::array<uint16_t, 10> Fields(const ModeRegisters& r) {
  return {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.ds, r.es, r.flags};
}

TEST(InterpretConfigLineTest, Table) {
  struct Case {
    std::vector<std::string_view> lines;
    uint8_t max_resolution;
    uint8_t max_display_mode;
    // Separate from max_display_mode because the two can differ: after "SVGA 20226 261" and then
    // "EGA", the display mode is 0 but the changed record is number 2.
    int mode;  // the record expected to change, -1 for none
    ModeRegisters record;
  };
  // The long rows trace the limits: seven runs leave 7 in SI, and an eighth of 999999 leaves
  // 999999 - 15 * 65536 = 16959. In "EGA -5" the minus sign merely separates, so AX becomes 5.
  const Case cases[] = {
      {{"vga 18"}, 2, 1, 1, Record({18, 0, 0, 0, 0, 0})},
      {{"VGA"}, 2, 1, -1, {}},  // no digits: the record is written back unchanged
      {{"EGA16"}, 1, 0, 0, Record({16, 0, 0, 0, 0, 0})},
      {{"EGA 1,2"}, 1, 0, 0, Record({1, 2, 0, 0, 0, 0})},
      {{"EGA -5"}, 1, 0, 0, Record({5, 0, 0, 0, 0, 0})},
      {{"VGA 70000"}, 2, 1, 1, Record({4464, 0, 0, 0, 0, 0})},
      {{"VGA 1 2 3 4 5 6 7"}, 2, 1, 1, Record({1, 2, 3, 4, 5, 7})},
      {{"VGA 1 2 3 4 5 6 7 999999"}, 2, 1, 1, Record({1, 2, 3, 4, 5, 16959})},
      {{"svga 7"}, 3, 2, 2, Record({7, 0x0102, 0, 0, 0, 0})},  // BX keeps its value
      {{"SVGA 20226 261", "EGA"}, 1, 0, 2, Record({20226, 261, 0, 0, 0, 0})},
      {{"VGA 5 9", "VGA 7"}, 2, 1, 1, Record({7, 9, 0, 0, 0, 0})},  // a later line starts from the earlier
      {{"EGAX9"}, 1, 0, 0, Record({9, 0, 0, 0, 0, 0})},             // the keyword need only start the line
      {{" VGA 18"}, 9, 7, -1, {}},
      {{"SVG"}, 9, 7, -1, {}},
      {{"EG"}, 9, 7, -1, {}},
      {{""}, 9, 7, -1, {}},
      {{"XVGA 1"}, 9, 7, -1, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (std::string_view line : c.lines) trace += std::string(line) + " | ";
    SCOPED_TRACE(trace);
    ConfigSettings s = Defaults();
    s.max_resolution = 9;  // markers: unchanged unless a keyword line is met
    s.max_display_mode = 7;
    // The lines go into the same settings in turn, so a row can show what carries over: "VGA 5 9"
    // then "VGA 7" ends with AX 7 and BX still 9.
    for (std::string_view line : c.lines) InterpretConfigLine(line, &s);
    EXPECT_EQ(s.max_resolution, c.max_resolution);
    EXPECT_EQ(s.max_display_mode, c.max_display_mode);
    const ConfigSettings defaults = Defaults();
    // All three records are compared, so a line that wrote to the wrong mode would fail here; with
    // c.mode at -1 each must equal its default.
    for (int mode = 0; mode < 3; ++mode) {
      EXPECT_EQ(Fields(s.mode_registers[mode]),
                Fields(mode == c.mode ? c.record : defaults.mode_registers[mode]))
          << "mode " << mode;
    }
  }
}

class ConfigFileTest : public testing::TempDirTest {};

TEST_F(ConfigFileTest, ReadsTheFile) {
  struct Case {
    std::string what;
    std::string content;
    uint8_t max_resolution;
    ModeRegisters vga;
  };
  // With a lone LF, "VGA 18" and "EGA 16" form one VGA line whose two runs set AX and BX. In the
  // long line the keyword and 252 spaces fill all 255 characters, so 77 is cut off and AX keeps
  // 0x12.
  const Case cases[] = {
      {"empty file", "", 2, Record({0x12, 0, 0, 0, 0, 0})},
      {"no keyword lines", "hello\r\n\r\n", 2, Record({0x12, 0, 0, 0, 0, 0})},
      {"CR LF lines", "EGA\r\nVGA 18\r\n", 2, Record({18, 0, 0, 0, 0, 0})},
      {"LF alone is no line end", "VGA 18\nEGA 16\n", 2, Record({18, 16, 0, 0, 0, 0})},
      {"Ctrl-Z ends the file",
       "VGA 1\r\n\x1a"
       "EGA\r\n",
       2, Record({1, 0, 0, 0, 0, 0})},
      {"last line without CR", "EGA\r\nVGA 3", 2, Record({3, 0, 0, 0, 0, 0})},
      {"long line cut at 255", "VGA" + std::string(252, ' ') + "77\r\nX", 2, Record({0x12, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("SMCONFIG.DAT", c.content);  // found in any letter case
    ConfigSettings s = Defaults();
    // Differs from the 2 expected in each row, so the files without a keyword line prove that
    // ReadConfigFile sets the value itself.
    s.max_resolution = 0;
    ASSERT_TRUE(ReadConfigFile(&s));
    EXPECT_EQ(s.max_resolution, c.max_resolution);
    EXPECT_EQ(Fields(s.mode_registers[1]), Fields(c.vga));
  }
}

TEST_F(ConfigFileTest, MissingFileChangesNothing) {
  ConfigSettings s = Defaults();
  s.max_resolution = 0;
  EXPECT_FALSE(ReadConfigFile(&s));
  // The first call ran with no such name present; this one meets the name but still cannot open
  // it, and both must leave the settings alone.
  std::filesystem::create_directory("smconfig.dat");  // cannot be opened as a file: missing too
  EXPECT_FALSE(ReadConfigFile(&s));
  EXPECT_EQ(s.max_resolution, 0);
  EXPECT_EQ(s.max_display_mode, 2);
}

TEST_F(ConfigFileTest, ReportAndUnitSettings) {
  struct Case {
    std::string what;
    const char* content;  // nullptr: no file
    bool auto_mode;
    uint8_t max_resolution;
    std::string output;
    uint8_t max_display_mode;
    uint16_t ega_ax;
  };
  // The VGA and SVGA rows expect 0x10 in the EGA record because their lines touch another mode's
  // record; "EGA 13" is read as decimal 13.
  const Case cases[] = {
      {"VGA", "VGA\r\n", false, 2, "Maximum resolution is VGA \n", 1, 0x10},
      {"SVGA in automatic operation", "SVGA\r\n", true, 3, "Maximum resolution is SVGA\n", 2, 0x10},
      {"EGA with registers", "EGA 13\r\n", false, 1, "Maximum resolution is EGA \n", 0, 13},
      {"missing, interactive", nullptr, false, 0, "No SMCONFIG.DAT file found, SVGA resolution assumed\n", 2,
       0x10},
      {"missing, automatic", nullptr, true, 2, "", 2, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's file, without which the rows with no content would find it and
    // take its settings.
    std::filesystem::remove("smconfig.dat");
    if (c.content != nullptr) WriteFile("smconfig.dat", c.content);
    ConfigSettings settings;
    testing::ScriptedConsole console;
    EXPECT_EQ(ReadDisplayConfiguration(c.auto_mode, &settings, console.console()), c.max_resolution);
    EXPECT_EQ(console.Output(), c.output);
    EXPECT_EQ(settings.max_display_mode, c.max_display_mode);
    EXPECT_EQ(settings.mode_registers[0].ax, c.ega_ax);
    // The same choice without the line, as maptool plan takes it for go.
    ConfigSettings chosen;
    // Uses fresh settings, so the values checked below come from this call and not from the
    // reading above.
    const MaxResolutionChoice choice = ChooseMaxResolution(c.auto_mode, &chosen);
    EXPECT_EQ(choice.max_resolution, c.max_resolution);
    EXPECT_EQ(choice.from_file, c.content != nullptr);
    EXPECT_EQ(chosen.mode_registers[0].ax, c.ega_ax);
  }
}

}  // namespace
}  // namespace mapdupe
