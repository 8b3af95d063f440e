// End-to-end runs of the installed maptool's list, plan, restore and export against the installed
// mapdupe and sweeper: the plan agrees with what "mapdupe go" and "sweeper go" then really do on a
// copy of the same directory, for every row of the clean-up table at each display resolution and
// for hostile files; restore gives back what an interactive retirement took, byte for byte; export
// equals the viewer's png frames; list --json reads back what maptool make wrote; bad directories
// and files end with exit status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/json_value.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/json_parse.h"
#include "tests/support/png_read.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunOptions;
using e2e::RunResult;
using mapfile::Resolution;

constexpr int64_t kBaseDate = 773'755'200;  // 1994-07-09 12:00 UTC
constexpr int64_t kDay = 86400;

RunOptions Options(std::vector<std::string> args, std::string input = "") {
  RunOptions options;
  options.args = std::move(args);
  options.input = std::move(input);
  options.env.push_back({"MAPDUPE_DISPLAY", "none"});
  return options;
}

RunResult Maptool(const e2e::TempDir& dir, std::vector<std::string> args) {
  return e2e::RunIn(dir, e2e::StagedProgram("maptool"), Options(std::move(args)));
}

json::JsonValue Json(const RunResult& result) {
  std::string error;
  std::optional<json::JsonValue> json = json::ParseJson(result.out, &error);
  EXPECT_TRUE(json) << error << "\n" << result;
  return json ? *json : json::JsonValue();
}

std::vector<std::string> Strings(const json::JsonValue& array) {
  std::vector<std::string> texts;
  for (const json::JsonValue& item : array.items()) texts.push_back(item.string());
  return texts;
}

// Every regular file of from, with its bytes, permission bits and date, into the empty to.
void CopyDirectory(const e2e::TempDir& from, e2e::TempDir& to) {
  for (const e2e::FileEntry& entry : from.Entries()) {
    if (entry.kind == e2e::FileEntry::Kind::kDirectory) {
      ASSERT_TRUE(to.MakeDirectory(entry.name));
      continue;
    }
    ASSERT_EQ(entry.kind, e2e::FileEntry::Kind::kRegular) << entry.name;
    ASSERT_TRUE(to.WriteFile(entry.name, entry.contents, entry.mode)) << entry.name;
    struct stat st;
    ASSERT_EQ(stat((from.path() / entry.name).c_str(), &st), 0);
    SetDate(to, entry.name, st.st_mtim.tv_sec);
  }
}

// The lines of a transcript that are deletion lines of mapdupe go or sweeper go.
std::vector<std::string> DeletionLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.size();) {
    const size_t end = std::min(out.find('\n', start), out.size());
    const std::string line = out.substr(start, end - start);
    if (line.ends_with(" deleted") || line.starts_with("Unable to delete ") ||
        line.ends_with(" NOT deleted - file error")) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

std::set<std::string> NameSet(const e2e::TempDir& dir) {
  const std::vector<std::string> names = dir.Names();
  return std::set<std::string>(names.begin(), names.end());
}

// The clean-up table: sorted groups (S, V, E for SVGA, VGA, EGA; listed newest first among equals)
// and the positions deleted at the table's own maximum resolution.
struct TableRow {
  uint8_t max_resolution;
  std::string members;
  std::vector<size_t> deleted;
};
const TableRow kCleanupTable[] = {
    {3, "SVE", {1, 2}}, {3, "SSV", {2}}, {3, "VVE", {1, 2}},  {2, "SVVE", {3}},
    {2, "SEE", {2}},    {2, "SS", {}},   {1, "SVEE", {0, 1}}, {1, "VV", {0, 1}},
};

Resolution ResolutionOf(char letter) {
  return letter == 'S' ? Resolution::kSvga : letter == 'V' ? Resolution::kVga : Resolution::kEga;
}

// A directory holding every row of the table as a group of its own (map numbers 10 * row + member),
// each map with its data file, and hostile files beside them.
void WriteCleanupFixture(e2e::TempDir& dir, const std::string& config) {
  for (size_t row = 0; row < std::size(kCleanupTable); ++row) {
    const std::string& members = kCleanupTable[row].members;
    mapfile::TrailerFields trailer;
    mapfile::PlaceKeyParameters({std::to_string(row + 1), "0", "360", "180"}, &trailer);
    for (size_t m = 0; m < members.size(); ++m) {
      const std::string number = std::to_string(10 * (row + 1) + m);
      trailer.name = "Row " + std::to_string(row + 1);
      ASSERT_TRUE(dir.WriteMap("MAP" + number + ".EGA", ResolutionOf(members[m]), trailer));
      SetDate(dir, "MAP" + number + ".EGA", kBaseDate - static_cast<int64_t>(m) * kDay);
      ASSERT_TRUE(dir.WriteFile("SOL" + number + ".DAT", "data " + number + "\r\n"));
    }
  }
  // Hostile duplicates: a non-canonical name, a read-only map, case twins.
  mapfile::TrailerFields trailer;
  mapfile::PlaceKeyParameters({"99", "0", "360", "180"}, &trailer);
  ASSERT_TRUE(dir.WriteMap("MAP0100.EGA", Resolution::kSvga, trailer));
  ASSERT_TRUE(dir.WriteMap("MAP101.EGA", Resolution::kVga, trailer));
  ASSERT_TRUE(dir.WriteMap("MAP102.EGA", Resolution::kEga, trailer, 1, 0444));
  ASSERT_TRUE(dir.WriteMap("MAP103.EGA", Resolution::kEga, trailer));
  ASSERT_TRUE(dir.WriteMap("map103.ega", Resolution::kVga, trailer));
  for (const char* name : {"SOL100.DAT", "SOL101.DAT", "SOL102.DAT", "SOL103.DAT", "SOL0100.DAT"}) {
    ASSERT_TRUE(dir.WriteFile(name, "data\r\n"));
  }
  // Left out of the catalogue, and orphans, one of them read-only.
  ASSERT_TRUE(dir.WriteFile("MAP200.EGA", std::string(100, 'x')));
  ASSERT_TRUE(dir.WriteMap("MAP70000.EGA", Resolution::kVga, trailer));
  ASSERT_TRUE(dir.WriteFile("SOL201.DAT", "orphan\r\n"));
  ASSERT_TRUE(dir.WriteFile("SOL202.DAT", "orphan\r\n", 0444));
  if (!config.empty()) {
    ASSERT_TRUE(dir.WriteFile("smconfig.dat", config + "\r\n"));
  }
}

TEST(MaptoolCommandsE2eTest, PlanAgreesWithWhatMapdupeGoAndSweeperGoDo) {
  const std::pair<std::string, uint8_t> configs[] = {{"SVGA", 3}, {"VGA", 2}, {"EGA", 1}, {"", 2}};
  for (const auto& [config, max_resolution] : configs) {
    SCOPED_TRACE("smconfig.dat: " + (config.empty() ? std::string("none") : config));
    e2e::TempDir dir;
    WriteCleanupFixture(dir, config);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const RunResult planned = Maptool(dir, {"plan", "--json", "--exit-code"});
    ASSERT_TRUE(planned.exited && planned.exit_code == 1) << planned;
    EXPECT_EQ(dir.Entries(), before) << "the plan changes nothing";
    const json::JsonValue plan = Json(planned);
    const std::array<const char*, 4> names = {"", "EGA", "VGA", "SVGA"};
    EXPECT_EQ(plan["max_resolution"].string(), names[max_resolution]);

    // The table's rows at their own resolution: the plan deletes what the table says.
    std::map<std::string, bool> deleted;  // file name, whether the plan deletes it
    for (const json::JsonValue& group : plan["groups"].items()) {
      for (const json::JsonValue& member : group["members"].items()) {
        deleted[member["file"].string()] = member["action"].string() == "delete";
      }
    }
    for (size_t row = 0; row < std::size(kCleanupTable); ++row) {
      if (kCleanupTable[row].max_resolution != max_resolution) continue;
      for (size_t m = 0; m < kCleanupTable[row].members.size(); ++m) {
        const std::string name = "MAP" + std::to_string(10 * (row + 1) + m) + ".EGA";
        const bool in_table = std::find(kCleanupTable[row].deleted.begin(), kCleanupTable[row].deleted.end(),
                                        m) != kCleanupTable[row].deleted.end();
        EXPECT_EQ(deleted[name], in_table) << "row " << row + 1 << " " << name;
      }
    }

    // A copy, then mapdupe go and sweeper go on it for real.
    e2e::TempDir copy;
    CopyDirectory(dir, copy);
    const std::set<std::string> names_before = NameSet(copy);
    const RunResult mapdupe = e2e::RunIn(copy, e2e::StagedProgram("mapdupe"), Options({"go"}));
    ASSERT_TRUE(mapdupe.exited && mapdupe.exit_code == 0) << mapdupe;
    EXPECT_EQ(DeletionLines(mapdupe.out), Strings(plan["mapdupe_go_lines"])) << mapdupe;
    std::set<std::string> expected = names_before;
    for (const auto& [name, doomed] : deleted) {
      if (doomed && name != "MAP102.EGA") expected.erase(name);  // MAP102 is read-only: it stays
    }
    EXPECT_EQ(NameSet(copy), expected);

    const RunResult sweeper = e2e::RunIn(copy, e2e::StagedProgram("sweeper"), Options({"go"}));
    ASSERT_TRUE(sweeper.exited && sweeper.exit_code == 0) << sweeper;
    const json::JsonValue& sweep = plan["sweeper_go"];
    EXPECT_NE(sweeper.out.find(e2e::Lines(
                  {std::to_string(sweep["found"].integer()) + " SOLn.DAT file found, " +
                       std::to_string(sweep["without_map"].integer()) + " had no matching MAPn.EGA",
                   std::to_string(sweep["without_map"].integer()) + " marked for deletion."})),
              std::string::npos)
        << sweeper;
    EXPECT_EQ(DeletionLines(sweeper.out), Strings(sweep["lines"])) << sweeper;
    for (const json::JsonValue& file : sweep["data_files"].items()) {
      if (!file["refused"].boolean()) expected.erase(file["file"].string());
    }
    EXPECT_EQ(NameSet(copy), expected);
    EXPECT_TRUE(copy.Exists("SOL202.DAT")) << "read-only";
  }
}

TEST(MaptoolCommandsE2eTest, RestoreGivesBackWhatTheReviewRetired) {
  e2e::TempDir dir;
  mapfile::TrailerFields trailer;
  trailer.projection = "POLAR";
  mapfile::PlaceKeyParameters({"0", "90", "120", "90"}, &trailer);
  trailer.name = "Arctic";
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kSvga, trailer, 1));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, trailer, 2));
  ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, trailer, 3, 0444));
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(dir.WriteFile("SOL" + std::to_string(n) + ".DAT", "data " + std::to_string(n) + "\r\n"));
    SetDate(dir, "MAP" + std::to_string(n) + ".EGA", kBaseDate - n * kDay);
  }
  ASSERT_TRUE(dir.WriteFile("map2.old", "an earlier retirement"));
  const std::vector<e2e::FileEntry> before = dir.Entries();

  // Key wait; drop MAP2 (its map becomes map2.001, map2.old being taken), then MAP3.
  const RunResult review = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), Options({}, "\n2\ny\n3\nyes\n"));
  ASSERT_TRUE(review.exited && review.exit_code == 0) << review;
  EXPECT_NE(review.out.find(e2e::Lines({"map2.ega renamed to map2.001", "sol2.dat renamed to sol2.old"})),
            std::string::npos)
      << review;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MAP1.EGA", "SOL1.DAT", "map2.001", "map2.old", "map3.old",
                                                   "sol2.old", "sol3.old"}));

  const RunResult dry = Maptool(dir, {"restore", "--dry-run"});
  ASSERT_TRUE(dry.exited && dry.exit_code == 0) << dry;
  EXPECT_EQ(dir.Names().size(), 7u);
  const RunResult restored = Maptool(dir, {"restore"});
  ASSERT_TRUE(restored.exited && restored.exit_code == 0) << restored;
  EXPECT_EQ(restored.out, e2e::Lines({"map2.001 restored to MAP2.EGA", "sol2.old restored to SOL2.DAT",
                                      "map2.old left as it is: MAP2.EGA is restored from map2.001",
                                      "map3.old restored to MAP3.EGA", "sol3.old restored to SOL3.DAT"}));
  EXPECT_EQ(dir.Entries(), before) << "names, bytes and permissions as before the review";
  struct stat st;
  ASSERT_EQ(stat((dir.path() / "MAP3.EGA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, kBaseDate - 3 * kDay) << "the date comes back too";

  const RunResult again = Maptool(dir, {"restore"});
  EXPECT_TRUE(again.exited && again.exit_code == 0) << again;
  EXPECT_EQ(again.out, "map2.old left as it is: MAP2.EGA exists\n");
}

// MAP3, an EGA copy of MAP2, is dropped in three reviews; between the second and the third the
// user deletes *.old. The third retirement takes .old again and is the newest: restoring MAP3.EGA by
// its path from elsewhere brings back that map and the data file retired with it.
TEST(MaptoolCommandsE2eTest, RestoreTakesTheLastRetirementAfterOldOnesWereDeleted) {
  e2e::TempDir dir;
  mapfile::TrailerFields trailer;
  trailer.projection = "POLAR";
  mapfile::PlaceKeyParameters({"0", "90", "120", "90"}, &trailer);
  trailer.name = "Arctic";
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kVga, trailer, 2));
  std::vector<uint8_t> third_map;
  for (const int round : {1, 2, 3}) {
    if (round == 3) {
      for (const char* name : {"map3.old", "sol3.old"}) fs::remove(dir.path() / name);
    }
    ASSERT_TRUE(dir.WriteMap("MAP3.EGA", Resolution::kEga, trailer, static_cast<uint8_t>(round + 2)));
    ASSERT_TRUE(dir.WriteFile("SOL3.DAT", "data of round " + std::to_string(round)));
    const std::string bytes = dir.ReadFile("MAP3.EGA");
    third_map.assign(bytes.begin(), bytes.end());
    const RunResult review = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), Options({}, "\n3\ny\n"));
    ASSERT_TRUE(review.exited && review.exit_code == 0) << review;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_EQ(dir.Names(),
            (std::vector<std::string>{"MAP2.EGA", "map3.001", "map3.old", "sol3.001", "sol3.old"}));

  e2e::TempDir elsewhere;
  const RunResult restored = Maptool(elsewhere, {"restore", (dir.path() / "map3.ega").string()});
  ASSERT_TRUE(restored.exited && restored.exit_code == 0) << restored;
  EXPECT_EQ(restored.out, e2e::Lines({"map3.old restored to MAP3.EGA", "sol3.old restored to SOL3.DAT",
                                      "map3.001 left as it is: MAP3.EGA is restored from map3.old"}));
  const std::string map = dir.ReadFile("MAP3.EGA");
  EXPECT_EQ(std::vector<uint8_t>(map.begin(), map.end()), third_map);
  EXPECT_EQ(dir.ReadFile("SOL3.DAT"), "data of round 3");
}

// The first character of text, if any, that a terminal would act on: a C1 control (U+0080 to
// U+009F) or a bidirectional override, isolate or mark, in UTF-8. "" when there is none.
std::string UnsafeCharacterIn(std::string_view text) {
  for (const std::string_view sequence :
       {"\xc2\x80", "\xc2\x85", "\xc2\x9b", "\xc2\x9f", "\xe2\x80\xaa", "\xe2\x80\xae", "\xe2\x81\xa6",
        "\xe2\x81\xa9", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xd8\x9c"}) {
    if (text.find(sequence) != std::string_view::npos) return std::string(sequence);
  }
  return "";
}

// Names and titles holding C1 controls and bidirectional controls as UTF-8 never reach the terminal
// as such from list, plan, restore or export, in text or JSON.
TEST(MaptoolCommandsE2eTest, ControlCharactersOfNamesAndTitlesAreEscaped) {
  const std::vector<std::string> unsafe = {
      "\xc2\x9b"
      "2J",
      "\xc2\x85",
      "\xe2\x80\xae"
      "txt",
      "\xe2\x81\xa6",
      "\xe2\x80\x8f",
      "\xd8\x9c",
      "\xc2\x80"};
  e2e::TempDir dir;
  mapfile::TrailerFields trailer;
  trailer.projection = "POLAR";
  mapfile::PlaceKeyParameters({"0", "90", "120", "90"}, &trailer);
  for (size_t i = 0; i < unsafe.size(); ++i) {
    trailer.name = "T" + unsafe[i];
    ASSERT_TRUE(dir.WriteMap("MAP" + std::to_string(i + 1) + ".EGA", Resolution::kEga, trailer));
    ASSERT_TRUE(dir.WriteMap("MAP" + unsafe[i] + ".EGA", Resolution::kEga, trailer));
    ASSERT_TRUE(dir.WriteFile("SOL" + unsafe[i] + ".DAT", "x"));
  }
  ASSERT_EQ(UnsafeCharacterIn(dir.ReadFile("MAP1.EGA")), "\xc2\x9b") << "the fixture holds them";
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"list", "--json"},
      {"list", "--csv"},
      {"plan"},
      {"plan", "--json"},
      {"restore", "MAP" + unsafe[2] + ".OLD", "sol" + unsafe[0] + ".001"},
      {"export", "MAP" + unsafe[2] + ".EGA", "--png", "out"},
  };
  for (const std::vector<std::string>& args : commands) {
    const RunResult result = Maptool(dir, args);
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(UnsafeCharacterIn(result.out), "") << args[0] << ": " << result;
    EXPECT_EQ(UnsafeCharacterIn(result.err), "") << args[0] << ": " << result;
  }
}

using Image = test_png::RgbImage;

using test_png::ReadPng;

// Rows of a and b that differ.
std::vector<int> DifferingRows(const Image& a, const Image& b) {
  std::vector<int> rows;
  const size_t row = static_cast<size_t>(a.width) * 3;
  for (int y = 0; y < a.height; ++y) {
    if (!std::equal(a.rgb.begin() + y * row, a.rgb.begin() + (y + 1) * row, b.rgb.begin() + y * row)) {
      rows.push_back(y);
    }
  }
  return rows;
}

TEST(MaptoolCommandsE2eTest, ExportEqualsTheViewersFrames) {
  e2e::TempDir dir;
  struct Made {
    const char* name;
    Resolution resolution;
    const char* options;
    std::optional<std::string> stamp;
  };
  // Two groups, one for each palette: MAP1 and MAP3 (option E), MAP2 and MAP4.
  const Made maps[] = {{"MAP1.EGA", Resolution::kSvga, "E", "STAMP ONE"},
                       {"MAP2.EGA", Resolution::kVga, "", "STAMP TWO"},
                       {"MAP3.EGA", Resolution::kEga, "E", std::nullopt},
                       {"MAP4.EGA", Resolution::kEga, "", "STAMP FOUR"}};
  for (const Made& made : maps) {
    mapfile::MapDescription map;
    map.image = mapfile::PixelImage::Filled(made.resolution, 0);
    for (int y = 0; y < map.image.height; ++y) {
      for (int x = 0; x < map.image.width; ++x)
        map.image.at(x, y) = static_cast<uint8_t>((x / 24 + y / 18) % 16);
    }
    mapfile::PlaceKeyParameters({"5", "6", "7", "8"}, &map.trailer);
    map.trailer.options = made.options;
    map.trailer.name = "Pattern";
    map.stamp = made.stamp;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(mapfile::BuildMapFile(map, &bytes, &error)) << error;
    ASSERT_TRUE(dir.WriteFile(made.name, bytes));
  }
  // Key wait; view the first group (MAP1, Enter: MAP3, q: back to the listing), continue; view the
  // second (MAP2, Enter: MAP4, q), quit.
  RunOptions options = Options({}, "\nv\n\nq\nc\nv\n\nq\nq\n");
  options.env[0].second = "png:frames";
  const RunResult review = e2e::RunIn(dir, e2e::StagedProgram("mapdupe"), options);
  ASSERT_TRUE(review.exited && review.exit_code == 0) << review;
  ASSERT_FALSE(dir.Exists("frames/frame-0005.png")) << review;

  const RunResult with_caption = Maptool(dir, {"export", "MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP4.EGA",
                                               "--png", "captioned", "--caption", "--native"});
  ASSERT_TRUE(with_caption.exited && with_caption.exit_code == 0) << with_caption;
  const RunResult plain =
      Maptool(dir, {"export", "MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP4.EGA", "--png", "plain/", "--native"});
  ASSERT_TRUE(plain.exited && plain.exit_code == 0) << plain;
  const std::pair<const char*, const char*> shown[] = {{"frame-0001.png", "MAP1.png"},
                                                       {"frame-0002.png", "MAP3.png"},
                                                       {"frame-0003.png", "MAP2.png"},
                                                       {"frame-0004.png", "MAP4.png"}};
  for (const auto& [frame_name, map_name] : shown) {
    SCOPED_TRACE(map_name);
    const Image frame = ReadPng(dir.path() / "frames" / frame_name);
    const Image captioned = ReadPng(dir.path() / "captioned" / map_name);
    const Image bare = ReadPng(dir.path() / "plain" / map_name);
    ASSERT_EQ(captioned.width, frame.width);
    ASSERT_EQ(captioned.height, frame.height);
    EXPECT_TRUE(captioned.rgb == frame.rgb) << "the export is the viewer's frame";
    // Without the caption only the text rows differ: the caption at row 1, the help line at row 20.
    ASSERT_EQ(bare.rgb.size(), frame.rgb.size());
    for (const int y : DifferingRows(bare, frame))
      EXPECT_TRUE((y >= 1 && y < 15) || (y >= 20 && y < 34)) << y;
  }
  // By default the pictures are 4:3, as a monitor showed the modes; --native keeps the mode's size.
  const std::pair<const char*, std::array<int, 4>> sizes[] = {
      {"MAP1", {800, 600, 800, 600}}, {"MAP2", {640, 480, 640, 480}}, {"MAP3", {640, 480, 640, 350}}};
  for (const auto& [map, size] : sizes) {
    SCOPED_TRACE(map);
    const RunResult shown = Maptool(dir, {"export", std::string(map) + ".EGA", "--png", "shown.png"});
    ASSERT_TRUE(shown.exited && shown.exit_code == 0) << shown;
    const Image four_by_three = ReadPng(dir.path() / "shown.png");
    EXPECT_EQ(four_by_three.width, size[0]);
    EXPECT_EQ(four_by_three.height, size[1]);
    const Image native = ReadPng(dir.path() / "plain" / (std::string(map) + ".png"));
    EXPECT_EQ(native.width, size[2]);
    EXPECT_EQ(native.height, size[3]);
    fs::remove(dir.path() / "shown.png");
  }
}

// export --force replaces a PNG that an earlier export made, a link at the name as a link; it never
// replaces a map, a data file or a retired name, a read-only file, the map being exported, or a file
// that is no PNG, and it never writes through a link.
TEST(MaptoolCommandsE2eTest, ExportForceReplacesOnlyAnEarlierPng) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP7.EGA", Resolution::kVga, {}, 1, 0444));
  ASSERT_TRUE(dir.WriteMap("MAP8.EGA", Resolution::kVga, {}, 2));
  ASSERT_TRUE(dir.WriteFile("SOL8.DAT", "data"));
  const RunResult earlier = Maptool(dir, {"export", "MAP7.EGA", "--png", "earlier.png"});
  ASSERT_TRUE(earlier.exited && earlier.exit_code == 0) << earlier;
  const std::string png = dir.ReadFile("earlier.png");
  ASSERT_TRUE(dir.WriteFile("map9.old", png));
  ASSERT_TRUE(dir.WriteFile("Sol9.003", png));
  ASSERT_TRUE(dir.WriteFile("readonly.png", png, 0444));
  ASSERT_TRUE(dir.WriteFile("notes.png", "not a picture"));
  ASSERT_TRUE(dir.WriteFile("foreign.png", e2e::ForeignPng()));
  ASSERT_TRUE(dir.MakeDirectory("elsewhere"));
  ASSERT_TRUE(dir.WriteFile("elsewhere/linked.png", png));
  ASSERT_TRUE(dir.MakeSymlink("link.png", "elsewhere/linked.png"));
  ASSERT_TRUE(dir.MakeSymlink("to-map.png", "MAP7.EGA"));

  for (const char* target : {"MAP7.EGA", "MAP8.EGA", "SOL8.DAT", "map9.old", "Sol9.003", "readonly.png",
                             "notes.png", "foreign.png", "to-map.png"}) {
    SCOPED_TRACE(target);
    const std::vector<e2e::FileEntry> before = dir.Entries();
    const RunResult refused = Maptool(dir, {"export", "MAP8.EGA", "--png", target, "--force"});
    ASSERT_TRUE(refused.exited) << refused;
    EXPECT_EQ(refused.exit_code, 2) << refused;
    EXPECT_NE(refused.err.find(target), std::string::npos) << refused;
    EXPECT_EQ(dir.Entries(), before);
  }
  const RunResult foreign = Maptool(dir, {"export", "MAP8.EGA", "--png", "foreign.png", "--force"});
  EXPECT_EQ(foreign.err,
            "maptool export: foreign.png is a PNG file of another program; it is left as it is\n");

  const std::vector<std::string> names = dir.Names();
  for (const char* target : {"earlier.png", "link.png"}) {
    SCOPED_TRACE(target);
    const RunResult replaced = Maptool(dir, {"export", "MAP8.EGA", "--png", target, "--force"});
    ASSERT_TRUE(replaced.exited && replaced.exit_code == 0) << replaced;
    const std::string now = dir.ReadFile(target);
    EXPECT_NE(now, png);
    EXPECT_EQ(now.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  }
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.png")) << "the link itself is replaced";
  EXPECT_EQ(dir.ReadFile("elsewhere/linked.png"), png) << "never written through";
  EXPECT_EQ(dir.Names(), names) << "nothing left behind";
}

TEST(MaptoolCommandsE2eTest, ListJsonReadsBackWhatMakeWrote) {
  e2e::TempDir dir;
  // Dates in a zone with summer time, each read back with the offset it has on its day.
  const auto in_zone = [&dir](std::vector<std::string> args) {
    RunOptions options = Options(std::move(args));
    options.env.push_back({"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"});
    return e2e::RunIn(dir, e2e::StagedProgram("maptool"), options);
  };
  struct Made {
    std::vector<std::string> args;
    int number;
    const char* projection;
    const char* resolution;
    const char* date;
    const char* flags;
    const char* title;
    std::array<const char*, 4> parameters;
    std::array<int64_t, 4> tenths;
  };
  const Made made[] = {
      {{"-r", "ega", "-p", "ortho", "-k", "50.04,10,95,-0.25", "-o", "E", "-t", "Europe, \"West\"", "-d",
        "1993-12-01T12:00:02"},
       8,
       "Ortho",
       "EGA",
       "1993-12-01T12:00:02+01:00",
       "E",
       "Europe, \"West\"",
       {"50.04", "10", "95", "-0.25"},
       {500, 100, 950, -2}},
      {{"-r", "ega", "-p", "equiaz", "-k", "40,-100,90", "-d", "2001-07-03"},
       10,
       "EquiAz",
       "EGA",
       "2001-07-03T00:00:00+02:00",
       "",
       "",
       {"40", "-100", "40", "-100"},
       {400, -1000, 400, -1000}},
  };
  for (const Made& m : made) {
    std::vector<std::string> args = {"make"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    args.push_back(std::to_string(m.number));
    const RunResult result = in_zone(args);
    ASSERT_TRUE(result.exited && result.exit_code == 0) << result;
  }
  ASSERT_TRUE(dir.WriteFile("MAP1.EGA", std::string(127, 'x')));
  ASSERT_TRUE(dir.WriteFile("MAPX.EGA", ""));

  const RunResult listed = in_zone({"list", "--json"});
  ASSERT_TRUE(listed.exited && listed.exit_code == 0) << listed;
  const json::JsonValue json = Json(listed);
  EXPECT_EQ(json.members().front().first, "format_version");
  EXPECT_EQ(json["format_version"].integer(), 1);
  ASSERT_EQ(json["maps"].size(), 2u) << listed;
  // In the order of the numbers: MAP8 before MAP10, which the directory search finds first.
  for (size_t i = 0; i < 2; ++i) {
    const json::JsonValue& map = json["maps"].items()[i];
    const Made& m = made[i];
    SCOPED_TRACE(m.number);
    EXPECT_EQ(map["number"].integer(), m.number);
    EXPECT_EQ(map["file"].string(), "MAP" + std::to_string(m.number) + ".EGA");
    EXPECT_EQ(map["projection"].string(), m.projection);
    EXPECT_EQ(map["resolution"].string(), m.resolution);
    EXPECT_EQ(map["date"].string(), m.date);
    EXPECT_EQ(map["flags"].string(), m.flags);
    EXPECT_EQ(map["title"].string(), m.title);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(map["parameters"].items()[k].string(), m.parameters[k]) << k;
      EXPECT_EQ(map["tenths"].items()[k].integer(), m.tenths[k]) << k;
    }
  }
  ASSERT_EQ(json["left_out"].size(), 2u);
  EXPECT_EQ(json["left_out"].items()[0]["file"].string(), "MAP1.EGA");
  EXPECT_EQ(json["left_out"].items()[0]["reason"].string(), "short-file");
  EXPECT_EQ(json["left_out"].items()[1]["reason"].string(), "no-number");

  const RunResult csv = in_zone({"list", "--csv"});
  ASSERT_TRUE(csv.exited && csv.exit_code == 0) << csv;
  EXPECT_NE(
      csv.out.find("\r\n8,MAP8.EGA,Ortho,EGA,1993-12-01 12:00:02,E,\"Europe, \"\"West\"\"\",50.04,10,95,"
                   "-0.25,500,100,950,-2,\r\n"),
      std::string::npos)
      << csv.out;
}

// A command that did what was asked ends with 0: also when there was nothing to do, or an existing
// file was rightly left; only plan --exit-code says by 1 that something would be deleted. Each step
// runs on what the steps before it left.
TEST(MaptoolCommandsE2eTest, ExitStatuses) {
  e2e::TempDir dir;
  mapfile::TrailerFields trailer;
  mapfile::PlaceKeyParameters({"0", "0", "360", "180"}, &trailer);
  trailer.name = "World";
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA", Resolution::kVga, trailer));
  ASSERT_TRUE(dir.WriteMap("MAP2.EGA", Resolution::kEga, trailer));
  ASSERT_TRUE(dir.WriteMap("map3.old", Resolution::kEga, trailer));
  ASSERT_TRUE(dir.MakeDirectory("clean"));
  ASSERT_TRUE(dir.WriteMap("clean/MAP1.EGA", Resolution::kVga, trailer));
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out_part;  // a part of the output, or ""
  };
  const Step steps[] = {
      {{"list"}, 0, "2 maps in the catalogue"},
      {{"plan"}, 0, "MAP2.ega deleted"},
      {{"plan", "--exit-code"}, 1, "MAP2.ega deleted"},
      {{"plan", "--summary", "--exit-code"}, 1, "mapdupe go would delete 1 map file."},
      {{"plan", "clean", "--exit-code"}, 0, "mapdupe go would delete no map file."},
      {{"restore", "--dry-run"}, 0, "map3.old would be restored to MAP3.EGA"},
      {{"restore"}, 0, "map3.old restored to MAP3.EGA"},
      {{"restore"}, 0, "No retired files to restore."},
      {{"export", "MAP1.EGA", "--png", "one.png"}, 0, "MAP1.EGA -> one.png (640x480)"},
      {{"export", "MAP1.EGA", "--png", "one.png"}, 0, "one.png exists; it is left as it is"},
      {{"export", "MAP1.EGA", "--png", "MAP2.EGA", "--force"}, 2, ""},
      {{"export", "MAP1.EGA", "--png", "missing/one.png"}, 2, ""},
      {{"export", "MAP1.EGA", "--png", "missing/deeper/"}, 2, ""},
      {{"list", "missing"}, 2, ""},
      {{"list", "--tsv"}, 2, ""},
      {{"frobnicate"}, 2, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.args));
    const RunResult result = Maptool(dir, step.args);
    ASSERT_TRUE(result.exited) << result;
    EXPECT_EQ(result.exit_code, step.status) << result;
    EXPECT_NE(result.out.find(step.out_part), std::string::npos) << result;
    EXPECT_EQ(result.err.empty(), step.status != 2) << result;
  }
  EXPECT_FALSE(dir.Exists("missing")) << "no missing directory is made";
}

// The messages of the command line read as sentences and say what to do next.
TEST(MaptoolCommandsE2eTest, CommandLineMessages) {
  e2e::TempDir dir;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"},
       "maptool: there is no option '--bogus'.\nRun 'maptool --help' for the list of commands.\n"},
      {{"help", "bogus"},
       "maptool: there is no command 'bogus'.\nRun 'maptool --help' for the list of commands.\n"},
      {{"make", "-o", "e", "1"},
       "maptool make: option letters \"e\" must be capitals A to Z, such as E\nRun 'maptool make --help' for "
       "the options.\n"},
      {{"make", "-k", "0,0,400,180", "1"},
       "maptool make: width \"400\" must be above 0 and at most 360\nRun 'maptool make --help' for the "
       "options.\n"},
      {{"plan", "--summary=yes"},
       "maptool plan: option '--summary' takes no value\nRun 'maptool plan --help' for the options.\n"},
  };
  for (const auto& [args, err] : cases) {
    const RunResult result = Maptool(dir, args);
    EXPECT_TRUE(result.exited && result.exit_code == 2) << result;
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST(MaptoolCommandsE2eTest, BadDirectoriesAndFilesEndWithStatusTwo) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteFile("plain", "not a directory"));
  ASSERT_TRUE(dir.MakeDirectory("maps"));
  ASSERT_TRUE(dir.WriteFile("maps/MAP1.EGA", std::string(300, '\0')));
  ASSERT_TRUE(dir.MakeDirectory("maps/MAP2.EGA"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"list", "nowhere"}, "maptool list: cannot use directory nowhere: No such file or directory\n"},
      {{"list", "plain"}, "maptool list: cannot use directory plain: Not a directory\n"},
      {{"plan", "nowhere"}, "maptool plan: cannot use directory nowhere: No such file or directory\n"},
      {{"plan", "maps"},
       "maptool plan: mapdupe go would stop at MAP2.EGA before deleting anything: Runtime error 5 at "
       "opening MAP2.EGA. (access denied)\n"},
      {{"restore", "nowhere/"},
       "maptool restore: cannot use directory nowhere/: No such file or directory\n"},
      {{"restore", "maps", "MAP1.OLD"}, "maptool restore: MAP1.OLD: no such retired file here\n"},
      {{"export", "maps/MAP1.EGA", "--png", "out.png"},
       "maptool export: MAP1.EGA is not a map file: first word 0 is not 28000 (EGA), 38400 (VGA) or 60000 "
       "(SVGA)\n"},
      {{"export", "nowhere/MAP1.EGA", "--png", "out.png"},
       "maptool export: cannot use directory nowhere: No such file or directory\n"},
      {{"export", "maps/MAP2.EGA", "--png", "out.png"},
       "maptool export: MAP2.EGA: cannot be read: access denied\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Maptool(dir, c.args);
    EXPECT_TRUE(result.exited && result.exit_code == 2) << result;
    EXPECT_EQ(result.err, c.err) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
  }
  // list still reports the directory that mapdupe would stop in.
  const RunResult listed = Maptool(dir, {"list", "maps"});
  EXPECT_TRUE(listed.exited && listed.exit_code == 0) << listed;
  EXPECT_NE(listed.out.find("MAP2.EGA  cannot be read: access denied; mapdupe stops here"), std::string::npos)
      << listed;
  EXPECT_FALSE(dir.Exists("out.png"));
}

}  // namespace
