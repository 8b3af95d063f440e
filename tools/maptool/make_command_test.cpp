// "maptool make": its command line, and the files it writes read back by the catalogue scan and the
// display unit's map loader, as mapdupe reads them; files that exist are never touched.
#include "tools/maptool/make_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "mapdupe/catalogue.h"
#include "mapfile/map_format.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"
#include "tools/maptool/command_line.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;
using mapfile::Resolution;

// The arguments after "make" parsed as maptool parses them, then made into the request.
bool Parse(std::vector<std::string> args, MakeRequest* request, std::string* error) {
  // ParseMakeRequest runs after ParseCommandArguments has succeeded, so *error holds the first
  // reason met, be it an option's form or its value.
  ParsedArguments parsed;
  return ParseCommandArguments(*FindSubcommand("make"), args, &parsed, error) &&
         ParseMakeRequest(parsed, request, error);
}

// The three parses fill the same request, so the defaults expected after the second one also prove
// that nothing is left from the first: date, stamp and option letters must be gone again.
TEST(MakeArgumentsTest, EveryOption) {
  MakeRequest request;
  std::string error;
  // Mixes the "--name=value" form with short options whose value is the next argument, and gives
  // the resolution in capitals, which must be accepted too.
  ASSERT_TRUE(Parse({"--resolution=SVGA",
                     "-p",
                     "ortho",
                     "-k",
                     "50.04,10,95,0",
                     "-o",
                     "EA",
                     "-t",
                     "Europe, 21 characters",
                     "-s",
                     "A STAMP",
                     "-g",
                     "15",
                     "-i",
                     "pic.jpg",
                     "-C",
                     "out",
                     "-d",
                     "1994-07-09T12:30",
                     "7"},
                    &request, &error))
      << error;
  EXPECT_EQ(request.number, 7);
  EXPECT_EQ(request.resolution, Resolution::kSvga);
  EXPECT_EQ(request.view.projection, Projection::kOrtho);
  // The view keeps each parameter as the text that was typed, not as a number printed again.
  EXPECT_EQ(request.view.texts[0], "50.04");
  EXPECT_EQ(request.options, "EA");
  EXPECT_EQ(PaletteOf(request), PaletteKind::kE);
  EXPECT_EQ(request.title, "Europe, 21 characters");
  EXPECT_EQ(request.stamp, "A STAMP");
  EXPECT_EQ(request.grid_step, 15);
  EXPECT_EQ(request.picture, "pic.jpg");
  EXPECT_EQ(request.directory, "out");
  // A date with "T" and no seconds must equal the same date with a space and ":00".
  EXPECT_EQ(request.date, ParseLocalDate("1994-07-09 12:30:00"));

  // The largest number accepted, with no options at all, so every other field shows its default.
  ASSERT_TRUE(Parse({"65535"}, &request, &error)) << error;
  EXPECT_EQ(request.number, 65535);
  EXPECT_EQ(request.resolution, Resolution::kVga);
  EXPECT_EQ(request.view.projection, Projection::kEquiRec);
  // The four texts are the EquiRec default list "0,0,360,180" split at its commas.
  EXPECT_EQ(request.view.texts, (std::array<std::string, 4>{"0", "0", "360", "180"}));
  EXPECT_EQ(request.picture, kDefaultEarthPicture);
  EXPECT_EQ(request.directory, ".");
  EXPECT_FALSE(request.date);
  EXPECT_FALSE(request.stamp);
  EXPECT_EQ(PaletteOf(request), PaletteKind::kPlain);

  // Other letters than E select the plain palette.
  ASSERT_TRUE(Parse({"-o", "AB", "1"}, &request, &error));
  EXPECT_EQ(PaletteOf(request), PaletteKind::kPlain);
}

// Each case pairs a command line with the whole message expected. An empty reason marks a line
// that must be accepted, so accepted and refused inputs share one table.
TEST(MakeArgumentsTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // The number rows sit on both sides of the range: 65536 would become 0 in 16 bits, and the
  // twenty nines do not fit in 64 bits either, so a conversion that wraps would show up here. The
  // last row ends the command line right where an option's value should stand.
  const std::vector<Case> cases = {
      {{}, "the map number is missing"},
      {{"1", "2"}, "only one map number can be given"},
      {{"0"}, "map number \"0\" is not a number from 1 to 65535"},
      {{"65536"}, "map number \"65536\" is not a number from 1 to 65535"},
      {{"99999999999999999999"}, "map number \"99999999999999999999\" is not a number from 1 to 65535"},
      {{"7a"}, "map number \"7a\" is not a number from 1 to 65535"},
      {{"-r", "cga", "1"}, "resolution \"cga\" is not ega, vga or svga"},
      {{"-p", "mercator", "1"}, "projection \"mercator\" is not equirec, polar, ortho or equiaz"},
      {{"-k", "0,0,360", "1"}, "EquiRec takes 4 parameters, not 3"},
      {{"-p", "polar", "1"}, ""},  // the defaults of the projection given
      {{"-o", "ABCDEFGH", "1"}, "option letters \"ABCDEFGH\" must have at most 7 characters"},
      // mapdupe would drop every letter but the capitals unseen.
      {{"-o", "e", "1"}, "option letters \"e\" must be capitals A to Z, such as E"},
      {{"-o", "E1", "1"}, "option letters \"E1\" must be capitals A to Z, such as E"},
      {{"-o", "E A", "1"}, "option letters \"E A\" must be capitals A to Z, such as E"},
      {{"-t", "A title of 22 letters.", "1"},
       "title \"A title of 22 letters.\" must have at most 21 characters"},
      {{"-t", "Caf\xC3\xA9", "1"}, "title \"Caf\xC3\xA9\" holds characters other than printable ASCII"},
      {{"-t", "tab\there", "1"}, "title \"tab\there\" holds characters other than printable ASCII"},
      {{"-s", "X", "1"}, "stamp \"X\" must have 2 to 19 characters"},
      {{"-s", "twenty characters!!!", "1"}, "stamp \"twenty characters!!!\" must have 2 to 19 characters"},
      {{"-g", "120", "1"}, "grid \"120\" is not 0 or a number of degrees from 1 to 90"},
      {{"-g", "0.5", "1"}, "grid \"0.5\" is not 0 or a number of degrees from 1 to 90"},
      {{"-d", "1979-12-31", "1"},
       "date \"1979-12-31\" is not YYYY-MM-DD[THH:MM[:SS]] of a day from 1980 to 2107"},
      {{"--bogus", "1"}, "unknown option '--bogus'"},
      {{"-x", "1"}, "unknown option '-x'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"1", "--title"}, "option '--title' needs a value"},
  };
  for (const Case& c : cases) {
    // New for each case, so that a message from the case before cannot satisfy this one.
    MakeRequest request;
    std::string error;
    const bool ok = Parse(c.args, &request, &error);
    // The reason is streamed because the cases have no names; for the one accepted row it prints
    // nothing.
    EXPECT_EQ(ok, *c.reason == '\0') << c.reason;
    if (!ok) {
      EXPECT_EQ(error, c.reason);
    }
  }
}

// The expected value comes from mktime in the machine's own time zone, so the test does not depend
// on where it runs.
TEST(MakeArgumentsTest, LocalDates) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 94 and 6 mean July 1994.
  tm.tm_year = 94;
  tm.tm_mon = 6;
  tm.tm_mday = 9;
  tm.tm_hour = 12;
  tm.tm_min = 30;
  tm.tm_sec = 14;
  // A negative value lets mktime work out whether summer time applies; 0 would force standard time
  // and could shift the result by an hour.
  tm.tm_isdst = -1;
  const int64_t expected = std::mktime(&tm);
  EXPECT_EQ(ParseLocalDate("1994-07-09T12:30:14"), expected);
  EXPECT_EQ(ParseLocalDate("1994-07-09 12:30:14"), expected);
  EXPECT_EQ(ParseLocalDate("1994-07-09T12:30"), expected - 14);
  // A date without a time means local midnight: 12:30:14 less 14, 1800 and 43200 seconds, 45014 in
  // all.
  EXPECT_EQ(ParseLocalDate("1994-07-09"), expected - 14 - 30 * 60 - 12 * 3600);
  // The first day and the last second of the years accepted; the list below holds the days just
  // outside, 1979-12-31 and 2108-01-01.
  EXPECT_TRUE(ParseLocalDate("1980-01-01"));
  EXPECT_TRUE(ParseLocalDate("2107-12-31T23:59:59"));
  // Digits must be complete and every field in range. mktime alone would not refuse 1994-02-30 but
  // turn it into 2 March, so the parser has to notice such days itself.
  for (const char* bad :
       {"1994-7-9", "1994-02-30", "1994-13-01", "1994-07-09T24:00", "1994-07-09T12:60", "1994-07-09T12",
        "1994-07-09X12:30", "1994-07-09T12:30:1", "2108-01-01", "1979-12-31", "", "yesterday"}) {
    EXPECT_FALSE(ParseLocalDate(bad)) << bad;
  }
}

// ScanCatalogue reports through this interface; the tests have nothing to show, so both calls do
// nothing.
class NoProgress : public mapdupe::ScanProgress {
 public:
  void Begin() override {}
  void Show(int64_t, int64_t) override {}
};

// The one catalogue entry of the current directory.
mapdupe::MapEntry ScanOne() {
  mapdupe::MapCatalogue catalogue;
  NoProgress progress;
  mapdupe::ScanCatalogue(&catalogue, &progress);
  // EXPECT, not ASSERT, because a fatal assertion can be used only in a function that returns
  // void.
  EXPECT_EQ(catalogue.count(), 1u);
  // Entries are numbered from 1. With any other count an empty entry is returned, so the caller's
  // comparisons fail instead of reading an entry that may not be there.
  return catalogue.count() == 1 ? catalogue.entry(1) : mapdupe::MapEntry{};
}

class MakeFilesTest : public testing::TempDirTest {
 protected:
  // The view goes through ParseMapView, so it holds texts and values that agree, as in a parsed
  // command line. The fields not set here keep the defaults of MakeRequest.
  static MakeRequest Request(uint16_t number, Resolution resolution, Projection projection,
                             std::string_view params) {
    MakeRequest request;
    request.number = number;
    request.resolution = resolution;
    std::string error;
    EXPECT_TRUE(ParseMapView(projection, params, &request.view, &error)) << error;
    return request;
  }
  // Renders and writes the request's files into the current directory.
  std::vector<uint8_t> Make(const MakeRequest& request) {
    // The bytes are built in memory first and then written; returning them lets a test compare the
    // disk with what was meant to be there, or look into the blocks without reading the file
    // again.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildMapBytes(request, earth_, &bytes, &error)) << error;
    EXPECT_TRUE(WriteMapFiles(request, bytes, &error)) << error;
    return bytes;
  }

  // Both the map bytes and the expected image are rendered from this picture, which is what makes
  // them comparable plane by plane.
  EarthPicture earth_ = testing::CartoonEarth();
};

// Follows each map through three readers: the raw bytes, the catalogue's entry and the display
// unit's memory. A change to the format has to keep all three in agreement.
TEST_F(MakeFilesTest, ReadBackByTheCatalogueAndTheLoader) {
  struct Case {
    MakeRequest request;
    uint8_t projection;
    std::array<int64_t, 4> tenths;
  };
  // The expected key parameters are in tenths: 50.04 reads back as 500 and -60.25 as -602. An
  // EquiAz entry repeats its centre in the last two places, so 40,-100,90 gives 400, -1000, 400,
  // -1000. The four cases cover each projection once and use all three resolutions.
  std::vector<Case> cases = {
      {Request(1, Resolution::kSvga, Projection::kEquiRec, "0,0,360,180"), 0, {0, 0, 3600, 1800}},
      {Request(2, Resolution::kEga, Projection::kPolar, "-30,-60.25,120,90"), 1, {-300, -602, 1200, 900}},
      {Request(300, Resolution::kVga, Projection::kOrtho, "50.04,10,95,-12.5"), 2, {500, 100, 950, -125}},
      {Request(65535, Resolution::kEga, Projection::kEquiAz, "40,-100,90"), 3, {400, -1000, 400, -1000}},
  };
  // Exactly 21 characters, the longest title the command line accepts.
  cases[0].request.title = "World, 21 characters!";
  // Set directly, past ParseMakeRequest, which would refuse the small letter and the digit. The
  // catalogue must still read "EG": sorted, the second E dropped, and nothing but capitals.
  cases[0].request.options = "GEaE1";  // flags EG, second palette
  cases[0].request.stamp = "STAMPED";
  cases[1].request.title = "Antarctica";
  cases[1].request.grid_step = 30;

  for (const Case& c : cases) {
    const MakeRequest& request = c.request;
    const std::string name = MapFileName(request.number);
    SCOPED_TRACE(name);
    // A directory of its own, so the catalogue sees this map alone.
    fs::create_directory(name + ".d");
    // Undone at the end of the loop body; without that the next case's directory would be created
    // inside this one.
    fs::current_path(name + ".d");
    const std::vector<uint8_t> bytes = Make(request);
    EXPECT_EQ(testing::ReadBytes(name), bytes);
    const std::string text = DataFileText(request);
    EXPECT_EQ(testing::ReadBytes(DataFileName(request.number)),
              std::vector<uint8_t>(text.begin(), text.end()));

    // The file's layout: whole records, four blocks of the resolution's plane size, then the trailer.
    const uint16_t plane_size = mapfile::PlaneSize(request.resolution);
    ASSERT_EQ(bytes.size() % mapfile::kRecordSize, 0u);
    size_t offset = 0;
    for (int k = 0; k < 4; ++k) {
      // Guards the four header bytes read below, as a wrong length in an earlier block could lead
      // past the end.
      ASSERT_LT(offset + 4, bytes.size());
      // Both header words are stored low byte first: the plane size, then the length from which
      // BlockRecords gives the number of records to skip.
      EXPECT_EQ(bytes[offset] | bytes[offset + 1] << 8, plane_size) << "plane " << k;
      const uint16_t length = static_cast<uint16_t>(bytes[offset + 2] | bytes[offset + 3] << 8);
      offset += mapfile::BlockRecords(length) * mapfile::kRecordSize;
    }
    // After the fourth block nothing but the trailer may remain, so a spare or lacking record
    // shows up here.
    EXPECT_EQ(offset + mapfile::kTrailerSize, bytes.size());

    // The catalogue reads the view as it was asked for.
    const mapdupe::MapEntry entry = ScanOne();
    EXPECT_EQ(entry.projection, c.projection);
    EXPECT_EQ(entry.params, c.tenths);
    EXPECT_EQ(entry.resolution, static_cast<uint8_t>(request.resolution));
    EXPECT_EQ(entry.map_number, request.number);
    EXPECT_EQ(entry.map_name, request.title);
    EXPECT_EQ(entry.flags, c.request.options.empty() ? "" : "EG");
    if (request.view.projection == Projection::kEquiAz) {
      // The radius sits in field 7, which EquiAz maps are not compared on.
      const uint8_t* field7 = &bytes[bytes.size() - mapfile::kTrailerSize + 7 * 8];
      // Trailer fields are 8 bytes wide: a length byte, then up to 7 characters. "90" is therefore
      // stored as 2, '9', '0', and field 7 begins 56 bytes into the trailer.
      EXPECT_EQ(std::string(field7 + 1, field7 + 1 + field7[0]), "90");
    }

    // The loader puts the rendered image into video memory; a stamp row reads back cleared.
    RenderSettings settings;
    // The expected image is rendered again with the request's own settings; a setting left out
    // here would make the planes differ although the file is right.
    settings.resolution = request.resolution;
    settings.palette = PaletteOf(request);
    settings.grid_step = request.grid_step;
    mapfile::Planes planes;
    std::string error;
    ASSERT_TRUE(mapfile::ImageToPlanes(RenderMap(earth_, request.view, settings), &planes, &error));
    if (request.stamp) std::fill(planes[3].begin(), planes[3].begin() + mapfile::kStampRowBytes, 0);
    display::DisplayUnit unit;
    mapfile::MapTrailer trailer;
    // A fatal failure inside the helper ends just the helper; this wrapper ends the test as well,
    // before planes that were not loaded are compared.
    ASSERT_NO_FATAL_FAILURE(maptool::testing::LoadThroughDisplay(name, &unit, &trailer));
    // The display unit numbers its modes one below the Resolution values.
    EXPECT_EQ(unit.current_mode(), static_cast<int>(request.resolution) - 1);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::equal(planes[k].begin(), planes[k].end(), unit.adapter().plane(k))) << "plane " << k;
    }
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), bytes.end() - mapfile::kTrailerSize));
    fs::current_path("..");
  }
}

// Looks at the stored bytes themselves, because the loader shows the stamp row cleared and so
// cannot tell whether the length was written properly.
TEST_F(MakeFilesTest, TheStampRow) {
  MakeRequest request = Request(7, Resolution::kVga, Projection::kEquiRec, "0,0,360,180");
  request.stamp = "SOLMARK SAMPLE";
  const std::vector<uint8_t> bytes = Make(request);
  // Plane 3's decoded first byte, unscrambled, is the stamp's length.
  size_t offset = 0;
  // Steps over planes 0 to 2 using the length word of each block header, which leaves offset at
  // the header of plane 3.
  for (int k = 0; k < 3; ++k) {
    offset += mapfile::BlockRecords(static_cast<uint16_t>(bytes[offset + 2] | bytes[offset + 3] << 8)) *
              mapfile::kRecordSize;
  }
  const uint8_t first = bytes[offset + 4];  // a literal: the scrambled length is neither 00h nor FFh
  // The scrambling is an XOR with a fixed byte, so applying the same byte again gives back the
  // length: "SOLMARK SAMPLE" has 14 characters.
  EXPECT_EQ(first ^ mapfile::kStampKey, 14);
  // IsStampLength is given the byte as stored, still scrambled.
  EXPECT_TRUE(mapfile::IsStampLength(first));
}

TEST_F(MakeFilesTest, TheDateGoesOnBothFiles) {
  MakeRequest request = Request(7, Resolution::kEga, Projection::kEquiRec, "0,0,360,180");
  request.date = ParseLocalDate("1994-07-09T12:30:14");
  Make(request);
  // The map and its data file must carry the same time, so each is asked for separately.
  for (const std::string& name : {MapFileName(7), DataFileName(7)}) {
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtime, *request.date) << name;
  }
  // The catalogue keeps the time in packed DOS form, so the date is packed before comparing.
  // ScanOne also shows that the data file beside the map is not counted as a map.
  EXPECT_EQ(ScanOne().file_time, platform::PackDosTime(*request.date));
}

// The bytes are built once and offered to three writes that must all fail, so each refusal comes
// from the files or the directory and not from the rendering.
TEST_F(MakeFilesTest, ExistingFilesInAnyCaseAreLeftAlone) {
  const MakeRequest request = Request(7, Resolution::kEga, Projection::kEquiRec, "0,0,360,180");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildMapBytes(request, earth_, &bytes, &error));

  // The name differs from MAP7.EGA in case alone. A plain check for the wanted name would miss it
  // on a file system that tells cases apart.
  ASSERT_TRUE(test_support::WriteFile("map7.ega", {'o', 'l', 'd'}));
  EXPECT_FALSE(WriteMapFiles(request, bytes, &error));
  // The message gives the name as found on disk, not the name the command wanted to write.
  EXPECT_EQ(error, "./map7.ega exists already; it is left as it is");
  EXPECT_EQ(testing::ReadBytes("map7.ega"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists("SOL7.DAT"));
  // Removed so that the next refusal can come from the data file alone.
  fs::remove("map7.ega");

  // A data file alone (an orphan) also stops the command before the map is written.
  ASSERT_TRUE(test_support::WriteFile("Sol7.Dat", {'d'}));
  EXPECT_FALSE(WriteMapFiles(request, bytes, &error));
  EXPECT_EQ(error, "./Sol7.Dat exists already; it is left as it is");
  // The map must be absent: had it been written before the data file was checked, a refused
  // command would leave half a pair behind.
  EXPECT_FALSE(fs::exists("MAP7.EGA"));
  EXPECT_EQ(testing::ReadBytes("Sol7.Dat"), (std::vector<uint8_t>{'d'}));

  MakeRequest elsewhere = request;
  elsewhere.directory = "no such directory";
  EXPECT_FALSE(WriteMapFiles(elsewhere, bytes, &error));
  // Tests the start of the message alone and leaves the reason after the directory's name open.
  EXPECT_EQ(error.rfind("no such directory: ", 0), 0u) << error;
}

TEST_F(MakeFilesTest, TheWholeCommand) {
  ASSERT_TRUE(test_support::WriteFile("cartoon.jpg", testing::EncodeJpeg(earth_)));
  fs::create_directory("maps");
  // Replaces both texts on every call, so each check sees the output of the latest run.
  auto run = [](std::vector<std::string> args, std::string* out, std::string* err) {
    const testing::CommandOutcome outcome = testing::RunCommand("make", std::move(args));
    *out = outcome.out;
    *err = outcome.err;
    return outcome.status;
  };
  std::string out, err;
  // No -k is given, so the Polar defaults "0,90,120,90" must appear in the message below.
  const std::vector<std::string> args = {"-i", "cartoon.jpg", "-C", "maps", "-r", "ega", "-p", "polar", "3"};
  ASSERT_EQ(run(args, &out, &err), 0) << err;
  // The size is taken from the disk, so the byte count in the message is checked against the real
  // file and not against a fixed number.
  const uintmax_t size = fs::file_size("maps/MAP3.EGA");
  EXPECT_EQ(out, "wrote MAP3.EGA (EGA Polar 0 90 120 90, " + std::to_string(size) + " bytes) and SOL3.DAT\n");
  EXPECT_EQ(err, "");

  // Again: the files exist now.
  EXPECT_EQ(run(args, &out, &err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "maptool make: maps/MAP3.EGA exists already; it is left as it is\n");
  EXPECT_EQ(fs::file_size("maps/MAP3.EGA"), size);

  // Number 4 has not been used yet, so the failure is due to the picture, and no map may be left
  // behind.
  EXPECT_EQ(run({"-i", "missing.jpg", "-C", "maps", "4"}, &out, &err), 2);
  EXPECT_EQ(err, "maptool make: missing.jpg: No such file or directory\n");
  EXPECT_FALSE(fs::exists("maps/MAP4.EGA"));
  // A FIFO (or a device) as the picture is refused at once, never waited on.
  ASSERT_EQ(mkfifo("pipe.jpg", 0600), 0);
  EXPECT_EQ(run({"-i", "pipe.jpg", "-C", "maps", "4"}, &out, &err), 2);
  EXPECT_EQ(err, "maptool make: pipe.jpg: not a regular file\n");
  EXPECT_FALSE(fs::exists("maps/MAP4.EGA"));

  // An error in the command line adds a line pointing to the help; the failures above, met while
  // doing the work, do not.
  EXPECT_EQ(run({"-r", "cga", "4"}, &out, &err), 2);
  EXPECT_EQ(err,
            "maptool make: resolution \"cga\" is not ega, vga or svga\nRun 'maptool make --help' for the "
            "options.\n");

  // Help succeeds with status 0 although the map number is missing.
  EXPECT_EQ(run({"--help"}, &out, &err), 0);
  EXPECT_EQ(out, kMakeHelp);
}

}  // namespace
}  // namespace maptool
