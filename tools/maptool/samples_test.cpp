// The bundled sample directory (samples/maps, made by samples/make-samples.sh): the duplicate groups,
// near misses, stamp row and orphan data file it exists to show, read by the catalogue; and known
// places of the Earth in the colours of their surface, read by the loader from every sample map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/display_unit.h"
#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "mapfile/map_trailer.h"
#include "platform/files.h"
#include "tools/maptool/make_command.h"
#include "tools/maptool/map_view.h"
#include "tools/maptool/surface_colours.h"
#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(SOLMARK_SOURCE_DIR) / "samples";

class NoProgress : public mapdupe::ScanProgress {
 public:
  void Begin() override {}
  void Show(int64_t, int64_t) override {}
};

class SamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(kSamples / "maps");
    NoProgress progress;
    mapdupe::ScanCatalogue(&catalogue_, &progress);
    for (size_t i = 1; i <= catalogue_.count(); ++i) by_number_[catalogue_.entry(i).map_number] = i;
  }
  void TearDown() override { fs::current_path(previous_); }

  const mapdupe::MapEntry& Map(uint16_t number) { return catalogue_.entry(by_number_.at(number)); }

  fs::path previous_;
  mapdupe::MapCatalogue catalogue_;
  std::map<uint16_t, size_t> by_number_;
};

TEST_F(SamplesTest, TheDuplicatesAndNearMissesTheReviewShows) {
  ASSERT_EQ(catalogue_.count(), 12u);
  std::set<int> resolutions, projections;
  for (size_t i = 1; i <= catalogue_.count(); ++i) {
    resolutions.insert(catalogue_.entry(i).resolution);
    projections.insert(catalogue_.entry(i).projection);
  }
  EXPECT_EQ(resolutions, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(projections, (std::set<int>{0, 1, 2, 3}));

  // Exactly these pairs are duplicates: the world at three resolutions, the E world at two, the
  // Arctic under two titles, Europe at 50.01 and 50.04.
  const std::set<std::pair<int, int>> duplicates = {{1, 2}, {1, 3}, {2, 3}, {4, 12}, {5, 6}, {7, 8}};
  for (const auto& [a, ia] : by_number_) {
    for (const auto& [b, ib] : by_number_) {
      if (a >= b) continue;
      EXPECT_EQ(mapdupe::AreDuplicates(catalogue_.entry(ia), catalogue_.entry(ib)),
                duplicates.count({a, b}) == 1)
          << "MAP" << a << " and MAP" << b;
    }
  }
  EXPECT_EQ((std::set<int>{Map(1).resolution, Map(2).resolution, Map(3).resolution}),
            (std::set<int>{1, 2, 3}));
  EXPECT_EQ(Map(5).resolution, Map(6).resolution);
  EXPECT_NE(Map(5).map_name, Map(6).map_name);
  // The E world is the plain world's view but for the option letter.
  EXPECT_EQ(Map(4).params, Map(1).params);
  EXPECT_EQ(Map(4).flags, "E");
  EXPECT_EQ(Map(1).flags, "");
  // The near miss: the next tenth in the first parameter only.
  EXPECT_EQ(Map(9).params[0], Map(7).params[0] + 1);
  EXPECT_EQ(Map(9).projection, Map(7).projection);
  EXPECT_EQ(Map(9).map_name, Map(7).map_name);
}

TEST_F(SamplesTest, DataFilesDatesAndTheStampRow) {
  // Every map has its data file; SOL13.DAT is an orphan.
  for (const auto& [number, index] : by_number_)
    EXPECT_TRUE(fs::exists("SOL" + std::to_string(number) + ".DAT"));
  EXPECT_TRUE(fs::exists("SOL13.DAT"));
  EXPECT_FALSE(fs::exists("MAP13.EGA"));

  // dates.txt names every file of the directory once.
  std::ifstream dates(kSamples / "dates.txt");
  std::multiset<std::string> listed;
  for (std::string line; std::getline(dates, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, day, time;
    fields >> name >> day >> time;
    EXPECT_TRUE(ParseLocalDate(day + "T" + time)) << line;
    listed.insert(name);
  }
  std::multiset<std::string> present;
  for (const auto& entry : fs::directory_iterator(".")) present.insert(entry.path().filename().string());
  EXPECT_EQ(listed, present);

  // MAP7's plane 3 starts with a stamp; no other map has one.
  for (const auto& [number, index] : by_number_) {
    std::ifstream in("MAP" + std::to_string(number) + ".EGA", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t offset = 0;
    for (int k = 0; k < 3; ++k) {
      offset += mapfile::BlockRecords(static_cast<uint16_t>(bytes[offset + 2] | bytes[offset + 3] << 8)) *
                mapfile::kRecordSize;
    }
    const uint8_t first = bytes[offset + 4];  // a run code (00h, FFh) can never be a stamp length
    EXPECT_EQ(mapfile::IsStampLength(first), number == 7) << "MAP" << number;
  }
}

// The view a sample's trailer describes, with the texts the catalogue read.
MapView ViewOf(const mapfile::MapTrailer& trailer) {
  const auto projection =
      static_cast<Projection>(mapfile::ProjectionFromKeyword(mapfile::TrailerFieldText(trailer, 0)));
  const std::array<int, 4> fields = projection == Projection::kEquiAz  ? std::array<int, 4>{5, 6, 7, 0}
                                    : projection == Projection::kOrtho ? std::array<int, 4>{5, 6, 7, 10}
                                                                       : std::array<int, 4>{1, 2, 3, 4};
  std::string list;
  for (int field : fields) {
    if (field == 0) continue;
    if (!list.empty()) list += ",";
    list += mapfile::TrailerFieldText(trailer, field);
  }
  MapView view;
  std::string error;
  EXPECT_TRUE(ParseMapView(projection, list, &view, &error)) << error;
  return view;
}

enum class Kind { kWater, kLand, kIce };

TEST_F(SamplesTest, KnownPlacesShowTheirColours) {
  struct Place {
    const char* name;
    GeoPoint point;
    Kind kind;
  };
  // Inland and open-sea points, each at least 3 degrees from the sample graticules' lines.
  const std::vector<Place> places = {
      {"North Pacific", {20, -140}, Kind::kWater},
      {"South Indian Ocean", {-38, 80}, Kind::kWater},
      {"North Atlantic", {38, -40}, Kind::kWater},
      {"Mediterranean", {35, 18}, Kind::kWater},
      {"Sahara", {23, 8}, Kind::kLand},
      {"Amazonia", {-7, -63}, Kind::kLand},
      {"Siberia", {63, 98}, Kind::kLand},
      {"Central Australia", {-23, 128}, Kind::kLand},
      {"Germany", {51, 8}, Kind::kLand},
      {"Greenland", {72, -40}, Kind::kIce},
      {"Antarctica", {-82, 40}, Kind::kIce},
  };
  for (const auto& [number, index] : by_number_) {
    const mapdupe::MapEntry& entry = catalogue_.entry(index);
    const std::string name = "MAP" + std::to_string(number) + ".EGA";
    display::DisplayUnit unit;
    mapfile::MapTrailer trailer;
    ASSERT_NO_FATAL_FAILURE(maptool::testing::LoadThroughDisplay(name, &unit, &trailer));
    const MapView view = ViewOf(trailer);
    const auto resolution = static_cast<mapfile::Resolution>(entry.resolution);
    const PaletteKind palette =
        entry.flags.view().find('E') != std::string_view::npos ? PaletteKind::kE : PaletteKind::kPlain;
    auto indices = [palette](std::initializer_list<Surface> surfaces) {
      std::set<int> out;
      for (Surface s : surfaces) out.insert(ColourIndex(s, palette));
      return out;
    };
    const std::map<Kind, std::set<int>> expected = {
        {Kind::kWater, indices({Surface::kDeepWater, Surface::kShallowWater})},
        {Kind::kLand, indices({Surface::kForest, Surface::kGrassland, Surface::kDryLand, Surface::kDesert})},
        {Kind::kIce, indices({Surface::kIce})},
    };
    const int stride = mapfile::Dimensions(resolution).width / 8;
    int shown = 0;
    for (const Place& place : places) {
      const std::optional<PixelPoint> pixel = GeoToPixel(view, resolution, place.point);
      if (!pixel) continue;
      ++shown;
      int colour = 0;
      for (int k = 0; k < 4; ++k) {
        const uint8_t byte = unit.adapter().plane(k)[pixel->y * stride + pixel->x / 8];
        colour |= ((byte >> (7 - pixel->x % 8)) & 1) << k;
      }
      EXPECT_EQ(expected.at(place.kind).count(colour), 1u)
          << name << ", " << place.name << ": colour " << colour;
    }
    EXPECT_GE(shown, 3) << name;
  }
}

}  // namespace
}  // namespace maptool
