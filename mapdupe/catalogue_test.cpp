// Tests of the catalogue scan over a temporary directory of small hand-built map files.
#include "mapdupe/catalogue.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mapdupe/test_support.h"
#include "mapfile/file_names.h"
#include "mapfile/map_trailer.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/memory_directory.h"
#include "platform/runtime_stop.h"

namespace mapdupe {
namespace {

using testing::MapFileBytes;
using testing::PolarTrailer;
using testing::WriteFile;

class RecordingProgress : public ScanProgress {
 public:
  void Begin() override { ++begins; }
  void Show(int64_t count, int64_t number) override { shows.emplace_back(count, number); }
  int begins = 0;
  std::vector<std::pair<int64_t, int64_t>> shows;
};

class CatalogueTest : public testing::TempDirTest {
 protected:
  static void WriteMap(const std::string& name, uint16_t word = 38400,
                       const mapfile::MapTrailer& trailer = PolarTrailer(), size_t body = 4) {
    WriteFile(name, MapFileBytes(word, trailer, body));
  }
  // Runs the scan and returns the stop code, 0 when it ended normally.
  int Scan() {
    try {
      ScanCatalogue(&catalogue_, &progress_);
      return 0;
    } catch (const platform::RuntimeStop& stop) {
      return stop.code;
    }
  }
  MapCatalogue catalogue_;
  RecordingProgress progress_;
};

TEST_F(CatalogueTest, EmptyDirectory) {
  catalogue_.Add(MapEntry{});  // the scan starts from an empty catalogue
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(progress_.begins, 1);
  EXPECT_TRUE(progress_.shows.empty());
  EXPECT_EQ(catalogue_.count(), 0u);
}

TEST_F(CatalogueTest, FillsEntriesFromTheFile) {
  WriteMap("map12.ega", 38400, PolarTrailer("EaE1B", "Europe"), 1000);
  const int64_t mtime = 775'000'000;
  const utimbuf times{mtime, mtime};
  ASSERT_EQ(utime("map12.ega", &times), 0);
  ASSERT_EQ(Scan(), 0);
  ASSERT_EQ(catalogue_.count(), 1u);
  const MapEntry& e = catalogue_.entry(1);
  EXPECT_EQ(e.map_number, 12);
  EXPECT_EQ(mapfile::NumberText(e.found_name), "12");
  EXPECT_EQ(e.found_name, "map12.ega");
  EXPECT_EQ(e.resolution, 2);
  EXPECT_EQ(e.projection, 1);
  EXPECT_EQ(e.params, (std::array<int64_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(e.flags, "BE");
  EXPECT_EQ(e.map_name, "Europe");
  EXPECT_EQ(e.file_time, platform::PackDosTime(mtime));
  EXPECT_TRUE(HasCanonicalNumber(e));
}

TEST_F(CatalogueTest, NumberTextsShowsAndLeftOutMaps) {
  WriteMap("MAP$1F.EGA");        // 31
  WriteMap("MAP-1.EGA");         // shown, out of range
  WriteMap("MAP.EGA");           // empty number: no show
  WriteMap("MAP007.EGA");        // 7
  WriteMap("MAP10.EGA", 12345);  // unknown header word
  WriteMap("MAP11.EGA", 28000, testing::MakeTrailer({{1, "1 "}, {2, "2"}, {3, "3"}, {4, "4"}}));
  WriteMap("MAP12 .EGA");                           // a blank after the number: no show
  WriteMap("MAP7.EGA", 60000);                      // 7 again
  WriteMap("MAP70000.EGA");                         // shown, out of range
  WriteFile("MAP9.EGA", std::string(127, '\x60'));  // no trailer
  std::filesystem::create_directory("MAPX.EGA");    // never opened: opening a directory would stop
  WriteMap("MAP65535.EGA", 28000);
  WriteMap("MAP0.EGA", 28000);
  WriteFile("notamap.ega", "");

  ASSERT_EQ(Scan(), 0);
  // Search order: capitalised names in byte order.
  EXPECT_EQ(progress_.shows,
            (std::vector<std::pair<int64_t, int64_t>>{
                {0, 31}, {1, -1}, {1, 0}, {2, 7}, {3, 10}, {3, 11}, {3, 65535}, {4, 7}, {5, 70000}, {5, 9}}));
  ASSERT_EQ(catalogue_.count(), 5u);
  const std::pair<uint16_t, std::string> expected[] = {
      {31, "$1F"}, {0, "0"}, {7, "007"}, {65535, "65535"}, {7, "7"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(catalogue_.entry(i + 1).map_number, expected[i].first) << i + 1;
    EXPECT_EQ(mapfile::NumberText(catalogue_.entry(i + 1).found_name), expected[i].second) << i + 1;
  }
  EXPECT_EQ(catalogue_.entry(1).found_name, "MAP$1F.EGA");
  EXPECT_FALSE(HasCanonicalNumber(catalogue_.entry(1)));
  EXPECT_FALSE(HasCanonicalNumber(catalogue_.entry(3)));
  EXPECT_TRUE(HasCanonicalNumber(catalogue_.entry(5)));
  EXPECT_EQ(catalogue_.entry(5).resolution, 3);
}

TEST_F(CatalogueTest, SmallFilesAndTrailerPosition) {
  WriteFile("MAP1.EGA", std::string(4, '\0'));     // 4 bytes: no trailer, left out
  WriteMap("MAP2.EGA", 28000, PolarTrailer(), 0);  // header word inside the 132 bytes: accepted
  ASSERT_EQ(Scan(), 0);
  ASSERT_EQ(catalogue_.count(), 1u);
  EXPECT_EQ(catalogue_.entry(1).map_number, 2);
}

TEST_F(CatalogueTest, FailuresStop) {
  struct Case {
    std::string what;
    std::function<void()> make;
    int code;
  };
  const Case cases[] = {
      {"file of 3 bytes", [] { WriteFile("MAP3.EGA", "abc"); }, 100},
      {"empty file", [] { WriteFile("MAP3.EGA", ""); }, 100},
      {"directory", [] { std::filesystem::create_directory("MAP3.EGA"); }, platform::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("MAP3.EGA");
    WriteMap("MAP1.EGA");
    c.make();
    WriteMap("MAP5.EGA");
    EXPECT_EQ(Scan(), c.code);
    EXPECT_EQ(progress_.shows.back(), (std::pair<int64_t, int64_t>{1, 3}));  // shown before the open
    EXPECT_EQ(catalogue_.count(), 1u);                                       // MAP5 was never reached
  }
}

class RecordingObserver : public ScanObserver {
 public:
  explicit RecordingObserver(bool go_on = false) : go_on_(go_on) {}
  void Accepted(const MapEntry& entry, const mapfile::MapTrailer& trailer) override {
    accepted.emplace_back(entry.found_name, mapfile::TrailerFieldText(trailer, 1));
  }
  void LeftOut(const LeftOutMap& map) override { left_out.push_back(map); }
  bool ContinuePastFailures() const override { return go_on_; }
  std::vector<std::pair<std::string, std::string>> accepted;  // found name, trailer field 1
  std::vector<LeftOutMap> left_out;

 private:
  bool go_on_;
};

// The observer hears of each candidate in search order, with the first reason that fails; the
// catalogue is the one the plain scan makes.
TEST_F(CatalogueTest, ObserverHearsWhyMapsAreLeftOut) {
  WriteMap("MAP1.EGA");
  WriteMap("MAP2.EGA", 12345);  // header word
  WriteMap("MAP3.EGA", 28000, testing::MakeTrailer({{1, "1"}, {2, "2 "}, {3, ""}, {4, "4"}}));
  WriteFile("MAP4.EGA", std::string(100, 'x'));               // no trailer
  WriteMap("MAP70000.EGA");                                   // number
  WriteMap("MAPX.EGA");                                       // no number, never opened
  WriteMap("MAP6.EGA", 1, testing::MakeTrailer({{1, "x"}}));  // header first, then parameters
  RecordingObserver observer;
  ScanCatalogue(&catalogue_, &progress_, &observer);
  ASSERT_EQ(catalogue_.count(), 1u);
  EXPECT_EQ(observer.accepted, (std::vector<std::pair<std::string, std::string>>{{"MAP1.EGA", "1"}}));
  ASSERT_EQ(observer.left_out.size(), 6u);
  const std::vector<LeftOutMap>& l = observer.left_out;
  EXPECT_EQ(l[0].found_name, "MAP2.EGA");
  EXPECT_EQ(l[0].reason, LeftOutReason::kBadHeader);
  EXPECT_EQ(l[0].header_word, 12345);
  EXPECT_EQ(l[1].found_name, "MAP3.EGA");
  EXPECT_EQ(l[1].reason, LeftOutReason::kBadParameter);
  EXPECT_EQ(l[1].parameter, 2);
  EXPECT_EQ(l[1].field, 2);
  EXPECT_EQ(l[1].field_text, "2 ");
  EXPECT_EQ(l[2].found_name, "MAP4.EGA");
  EXPECT_EQ(l[2].reason, LeftOutReason::kShortFile);
  EXPECT_EQ(l[2].size, 100);
  EXPECT_EQ(l[3].found_name, "MAP6.EGA");
  EXPECT_EQ(l[3].reason, LeftOutReason::kBadHeader);
  EXPECT_EQ(l[4].found_name, "MAP70000.EGA");
  EXPECT_EQ(l[4].reason, LeftOutReason::kNumberOutOfRange);
  EXPECT_EQ(l[4].number, 70000);
  EXPECT_EQ(l[4].number_text, "70000");
  EXPECT_EQ(l[5].found_name, "MAPX.EGA");
  EXPECT_EQ(l[5].reason, LeftOutReason::kNoNumber);
  EXPECT_EQ(progress_.shows.size(), 6u);  // every candidate but MAPX
}

// An observer that goes on past failures hears of them instead of the stop; mapdupe's scan still
// stops at the same file.
TEST_F(CatalogueTest, ObserverCanGoOnPastUnreadableFiles) {
  WriteMap("MAP1.EGA");
  WriteFile("MAP2.EGA", "ab");
  std::filesystem::create_directory("MAP3.EGA");
  WriteMap("MAP4.EGA");
  RecordingObserver observer(true);
  ScanCatalogue(&catalogue_, &progress_, &observer);
  EXPECT_EQ(catalogue_.count(), 2u);
  ASSERT_EQ(observer.left_out.size(), 2u);
  EXPECT_EQ(observer.left_out[0].reason, LeftOutReason::kUnreadable);
  EXPECT_EQ(observer.left_out[0].error, platform::kDiskReadError);
  EXPECT_EQ(observer.left_out[0].place, "reading the header of MAP2.EGA");
  EXPECT_EQ(observer.left_out[1].error, platform::kAccessDenied);
  EXPECT_EQ(observer.left_out[1].place, "opening MAP3.EGA");

  RecordingObserver strict;
  try {
    ScanCatalogue(&catalogue_, &progress_, &strict);
    ADD_FAILURE() << "no stop";
  } catch (const platform::RuntimeStop& stop) {
    EXPECT_EQ(stop.code, platform::kDiskReadError);
    EXPECT_EQ(stop.place, "reading the header of MAP2.EGA");
  }
  EXPECT_TRUE(strict.left_out.empty());
}

// Only "no more files" ends the search: a search that fails, at its start or part way (even with
// "file not found"), stops the scan with that error instead of passing for a shorter directory.
TEST_F(CatalogueTest, FailedSearchStops) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  WriteMap("MAP1.EGA");
  WriteMap("MAP2.EGA");
  for (const char* plan : {"findfirst:1:3", "findfirst:1:2", "findnext:1:2", "findnext:1:31"}) {
    std::string error;
    ASSERT_TRUE(platform::SetFaultPlan(plan, &error)) << error;
    try {
      ScanCatalogue(&catalogue_, &progress_);
      ADD_FAILURE() << plan << ": no stop";
    } catch (const platform::RuntimeStop& stop) {
      EXPECT_EQ(stop.code, std::stoi(std::string(plan).substr(std::string(plan).rfind(':') + 1))) << plan;
      EXPECT_EQ(stop.place, "searching the directory for MAP*.EGA") << plan;
    }
  }
  std::string error;
  ASSERT_TRUE(platform::SetFaultPlan("", &error));
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(catalogue_.count(), 2u);
}

// The files are read in batches ahead of their interpretation: a failing open and a failing search
// still stop the scan with exactly the maps before them in the catalogue and shown, wherever they
// fall in a batch. Under a fault plan the files are read one by one, so the opens count in search
// order.
TEST_F(CatalogueTest, StopsKeepTheirPlaceAcrossTheReadingBatches) {
  if (!platform::kTestSeams) GTEST_SKIP() << "needs the test seams (SOLMARK_TEST_SEAMS)";
  std::vector<std::string> names;
  for (int n = 1; n <= 600; ++n) names.push_back("MAP" + std::to_string(n) + ".EGA");
  for (const std::string& name : names) WriteMap(name);
  std::sort(names.begin(), names.end());  // the search's order
  struct Case {
    std::string plan;
    size_t accepted;  // maps in the catalogue at the stop
  };
  const Case cases[] = {{"open:1:5", 0},          {"open:256:5", 255},      {"open:257:5", 256},
                        {"open:513:5", 512},      {"open:600:5", 599},      {"findnext:255:31", 255},
                        {"findnext:256:31", 256}, {"findnext:257:31", 257}, {"findnext:599:31", 599}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    std::string error;
    ASSERT_TRUE(platform::SetFaultPlan(c.plan, &error)) << error;
    progress_.shows.clear();
    const bool open_fails = c.plan.rfind("open", 0) == 0;
    try {
      ScanCatalogue(&catalogue_, &progress_);
      ADD_FAILURE() << "no stop";
    } catch (const platform::RuntimeStop& stop) {
      EXPECT_EQ(stop.place,
                open_fails ? "opening " + names[c.accepted] : "searching the directory for MAP*.EGA");
    }
    EXPECT_EQ(catalogue_.count(), c.accepted);
    for (size_t i = 0; i < catalogue_.count(); ++i) EXPECT_EQ(catalogue_.entry(i + 1).found_name, names[i]);
    // Every map delivered before the stop was shown, the failing one too.
    ASSERT_EQ(progress_.shows.size(), open_fails ? c.accepted + 1 : c.accepted);
    if (!progress_.shows.empty()) {
      EXPECT_EQ(progress_.shows.back().second, std::stoi(names[progress_.shows.size() - 1].substr(3)));
    }
  }
  std::string error;
  ASSERT_TRUE(platform::SetFaultPlan("", &error));
}

// The same on a directory in memory, for every step of a file's reading and for the search: the
// stop names the step and the file, with exactly the maps before it in the catalogue and shown.
TEST(CatalogueInMemoryTest, EveryStepStopsAtItsFileAcrossTheReadingBatches) {
  using Step = platform::File::EndsStep;
  platform::MemoryDirectory directory;
  std::vector<std::string> names;
  for (int n = 1; n <= 600; ++n) names.push_back("MAP" + std::to_string(n) + ".EGA");
  for (const std::string& name : names) directory.Add(name, MapFileBytes(38400, PolarTrailer()));
  std::sort(names.begin(), names.end());  // the search's order
  struct Case {
    size_t at;                 // the failing file's place in the search, or the failing FindNext
    std::optional<Step> step;  // nullopt: the search fails
    std::string place;         // of the stop, without the file's name
  };
  const Case cases[] = {{0, Step::kOpen, "opening "},
                        {255, Step::kGetTime, "reading the date of "},
                        {256, Step::kReadHead, "reading the header of "},
                        {257, Step::kSize, "reading the size of "},
                        {511, Step::kSeek, "seeking the trailer of "},
                        {512, Step::kReadTail, "reading the trailer of "},
                        {599, Step::kClose, "closing "},
                        {256, std::nullopt, "searching the directory for MAP*.EGA"},
                        {257, std::nullopt, "searching the directory for MAP*.EGA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place + std::to_string(c.at));
    platform::MemoryDirectory failing = directory;
    if (c.step) {
      failing.Fail(names[c.at], *c.step, platform::kGeneralFailure);
    } else {
      failing.FailSearch(c.at, platform::kFileNotFound);
    }
    MapCatalogue catalogue;
    RecordingProgress progress;
    try {
      ScanCatalogue(&catalogue, &progress, nullptr, failing);
      ADD_FAILURE() << "no stop";
    } catch (const platform::RuntimeStop& stop) {
      EXPECT_EQ(stop.code, c.step ? platform::kGeneralFailure : platform::kFileNotFound);
      EXPECT_EQ(stop.place, c.step ? c.place + names[c.at] : c.place);
    }
    ASSERT_EQ(catalogue.count(), c.at);
    for (size_t i = 0; i < catalogue.count(); ++i) EXPECT_EQ(catalogue.entry(i + 1).found_name, names[i]);
    EXPECT_EQ(progress.shows.size(), c.step ? c.at + 1 : c.at);
  }
  MapCatalogue catalogue;
  RecordingProgress progress;
  ScanCatalogue(&catalogue, &progress, nullptr, directory);
  EXPECT_EQ(catalogue.count(), names.size());
}

// Read ahead on other threads (as many as the machine offers), with failures of every kind across
// the batches: an observer that goes on hears of every file in search order with its own reason, and
// the plain scan stops at the first unreadable one, having accepted exactly the maps before it.
TEST_F(CatalogueTest, ReadAheadKeepsTheSearchOrderAndTheFirstStop) {
  std::vector<std::string> names;
  for (int n = 1; n <= 900; ++n) names.push_back("MAP" + std::to_string(n) + ".EGA");
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, LeftOutReason>> left_out;
  std::vector<std::string> accepted;
  size_t first_stop = 0;  // index in names of the first unreadable file
  std::string stop_place;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i % 97 == 40) {
      WriteMap(name, 12345);
      left_out.emplace_back(name, LeftOutReason::kBadHeader);
    } else if (i % 211 == 300 % 211) {
      std::filesystem::create_directory(name);
      left_out.emplace_back(name, LeftOutReason::kUnreadable);
      if (stop_place.empty()) first_stop = i, stop_place = "opening " + name;
    } else if (i % 331 == 500 % 331) {
      WriteFile(name, "ab");
      left_out.emplace_back(name, LeftOutReason::kUnreadable);
    } else if (i % 150 == 77) {
      WriteFile(name, std::string(90, 'x'));
      left_out.emplace_back(name, LeftOutReason::kShortFile);
    } else {
      WriteMap(name, 38400, PolarTrailer("", name.substr(3, 3)));
      accepted.push_back(name);
    }
  }
  ASSERT_FALSE(stop_place.empty());

  RecordingObserver observer(true);
  ScanCatalogue(&catalogue_, &progress_, &observer);
  std::vector<std::pair<std::string, LeftOutReason>> heard;
  for (const LeftOutMap& map : observer.left_out) heard.emplace_back(map.found_name, map.reason);
  EXPECT_EQ(heard, left_out);
  ASSERT_EQ(catalogue_.count(), accepted.size());
  for (size_t i = 0; i < accepted.size(); ++i) {
    EXPECT_EQ(catalogue_.entry(i + 1).found_name, accepted[i]);
    EXPECT_EQ(catalogue_.entry(i + 1).map_name, accepted[i].substr(3, 3));  // its own trailer
  }
  EXPECT_EQ(progress_.shows.size(), names.size());

  const auto before_stop = std::count_if(accepted.begin(), accepted.end(),
                                         [&](const std::string& name) { return name < names[first_stop]; });
  for (int round = 0; round < 3; ++round) {
    progress_.shows.clear();
    try {
      ScanCatalogue(&catalogue_, &progress_);
      ADD_FAILURE() << "no stop";
    } catch (const platform::RuntimeStop& stop) {
      EXPECT_EQ(stop.code, platform::kAccessDenied);
      EXPECT_EQ(stop.place, stop_place);
    }
    EXPECT_EQ(progress_.shows.size(), first_stop + 1);
    EXPECT_EQ(catalogue_.count(), static_cast<size_t>(before_stop));
  }
}

// A map with a bad parameter is left out, but everything else is read, for tools that show it.
TEST_F(CatalogueTest, ReadCatalogueEntryOfABadParameterMap) {
  WriteMap(
      "MAP3.EGA", 60000,
      testing::MakeTrailer({{0, "POLAR"}, {1, "1"}, {2, "x"}, {3, "3"}, {4, "4"}, {12, "Ea"}, {13, "Name"}}));
  MapEntry entry;
  mapfile::MapTrailer trailer{};
  const std::optional<LeftOutMap> left_out = ReadCatalogueEntry("MAP3.EGA", &entry, &trailer);
  ASSERT_TRUE(left_out);
  EXPECT_EQ(left_out->reason, LeftOutReason::kBadParameter);
  EXPECT_EQ(left_out->found_name, "MAP3.EGA");
  EXPECT_EQ(entry.resolution, 3);
  EXPECT_EQ(entry.projection, 1);
  EXPECT_EQ(entry.flags, "E");
  EXPECT_EQ(entry.map_name, "Name");
  EXPECT_EQ(entry.params[0], 10);
  EXPECT_EQ(mapfile::TrailerFieldText(trailer, 2), "x");
}

}  // namespace
}  // namespace mapdupe
