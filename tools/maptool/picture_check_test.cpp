// The picture check over real map files: distances between renderings of one view and of changed
// pictures, per-map load errors, the kept-copy check, and the banded lookup across views.
#include "tools/maptool/picture_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mapfile/map_writer.h"
#include "tests/support/png_read.h"
#include "tools/maptool/render.h"
#include "tools/maptool/test_support.h"

namespace maptool::picture {
namespace {

using mapfile::PixelImage;
using mapfile::Resolution;

class PictureCheckTest : public testing::TempDirTest {
 protected:
  // Writes a map file of the image; view texts and options go into the trailer.
  static void WriteImage(const std::string& name, const PixelImage& image,
                         const std::array<std::string, 4>& parameters = {"0", "0", "360", "180"},
                         const std::string& options = "", const std::string& title = "") {
    mapfile::MapDescription map;
    map.image = image;
    map.trailer = testing::ViewTrailer("", parameters, title, options);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(mapfile::BuildMapFile(map, &bytes, &error)) << error;
    ASSERT_TRUE(mapfile::WriteNewFile(name, bytes, &error)) << error;
  }

  static PixelImage Earth(Resolution resolution, PaletteKind palette = PaletteKind::kPlain,
                          const char* params = "20,10,240,180") {
    static const EarthPicture earth = testing::CartoonEarth();
    MapView view;
    std::string error;
    EXPECT_TRUE(ParseMapView(Projection::kEquiRec, params, &view, &error)) << error;
    return RenderMap(earth, view, RenderSettings{resolution, palette, 30});
  }

  // Colour `right` over the right half of an image of colour `left`.
  static PixelImage Halves(Resolution resolution, uint8_t left, uint8_t right) {
    PixelImage image = PixelImage::Filled(resolution, left);
    for (int y = 0; y < image.height; ++y) {
      for (int x = image.width / 2; x < image.width; ++x) image.at(x, y) = right;
    }
    return image;
  }

  static Signature SignOne(const std::string& name) {
    const std::vector<SignedMap> signed_maps = SignMaps({name}, {.threads = 1});
    EXPECT_TRUE(signed_maps[0].loaded) << signed_maps[0].error;
    return signed_maps[0].signature;
  }
};

// The thumbnail at every resolution: each line one pixel wide of a graticule, wherever it falls,
// still shows in its row or column (by at least a quarter of its contrast), and a field without
// lines keeps its colour. The pictures' own sizes, not 320 x 240, so cells of one, two and three
// pixels all meet a line.
TEST(ThumbnailTest, KeepsEveryOnePixelLineVisible) {
  for (const auto& [width, height] :
       std::vector<std::pair<uint32_t, uint32_t>>{{640, 350}, {640, 480}, {800, 600}}) {
    for (const bool vertical : {true, false}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                   (vertical ? " meridians" : " parallels"));
      RgbImage image{width, height, {}};
      const auto on_line = [&](uint32_t x, uint32_t y) { return (vertical ? x : y) % 7 == 3; };
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t level = on_line(x, y) ? 0xFF : 0x00;
          image.rgb.insert(image.rgb.end(), {level, level, 0xFF});  // white lines on blue
        }
      }
      test_png::RgbImage thumbnail;
      std::string error;
      ASSERT_TRUE(test_png::ReadPngRgb(ThumbnailPng(image), &thumbnail, &error)) << error;
      ASSERT_EQ(thumbnail.width, kThumbnailWidth);
      ASSERT_EQ(thumbnail.height, kThumbnailHeight);
      const uint32_t source = vertical ? width : height;
      const int cells = vertical ? kThumbnailWidth : kThumbnailHeight;
      std::vector<bool> has_line(static_cast<size_t>(cells), false);
      for (uint32_t p = 3; p < source; p += 7) has_line[p * static_cast<uint32_t>(cells) / source] = true;
      for (int c = 0; c < cells; ++c) {
        const std::array<uint8_t, 3> pixel =
            vertical ? thumbnail.at(c, kThumbnailHeight / 2) : thumbnail.at(kThumbnailWidth / 2, c);
        if (has_line[static_cast<size_t>(c)]) {
          EXPECT_GE(pixel[0], 0xFF / 4) << "cell " << c;
        } else {
          EXPECT_EQ(pixel, (std::array<uint8_t, 3>{0, 0, 0xFF})) << "cell " << c;
        }
      }
    }
  }
}

TEST_F(PictureCheckTest, DistancesBetweenPictures) {
  struct Case {
    const char* what;
    PixelImage a;
    PixelImage b;
    std::string options_b;
    double low, high;  // the distance in percent lies in [low, high]
  };
  const std::vector<Case> cases = {
      {"identical", Earth(Resolution::kVga), Earth(Resolution::kVga), "", 0, 0},
      {"EGA and VGA of one view", Earth(Resolution::kEga), Earth(Resolution::kVga), "", 0, 3},
      {"VGA and SVGA of one view", Earth(Resolution::kVga), Earth(Resolution::kSvga), "", 0, 3},
      {"EGA and SVGA of one view", Earth(Resolution::kEga), Earth(Resolution::kSvga), "", 0, 3},
      // Colour 15 is white in both map palettes; colour 1 is two blues.
      {"palettes agreeing on the colours used", PixelImage::Filled(Resolution::kVga, 15),
       PixelImage::Filled(Resolution::kVga, 15), "E", 0, 0},
      {"the other palette over the same pixels", PixelImage::Filled(Resolution::kVga, 1),
       PixelImage::Filled(Resolution::kVga, 1), "E", 30, 36},
      {"each palette's own rendering of one view", Earth(Resolution::kVga),
       Earth(Resolution::kVga, PaletteKind::kE), "E", 15, 40},
      {"another view", Earth(Resolution::kVga),
       Earth(Resolution::kVga, PaletteKind::kPlain, "-100,-20,90,60"), "", 20, 100},
      {"half the picture changed", Halves(Resolution::kVga, 1, 1), Halves(Resolution::kSvga, 1, 5), "", 48,
       52},
      {"every cell changed", PixelImage::Filled(Resolution::kEga, 4), PixelImage::Filled(Resolution::kVga, 7),
       "", 100, 100},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string a = "MAPA" + std::to_string(i) + ".EGA";
    const std::string b = "MAPB" + std::to_string(i) + ".EGA";
    WriteImage(a, c.a);
    WriteImage(b, c.b, {"0", "0", "360", "180"}, c.options_b);
    const double d = Distance(SignOne(a), SignOne(b));
    EXPECT_GE(d, c.low) << c.what;
    EXPECT_LE(d, c.high) << c.what;
    EXPECT_DOUBLE_EQ(d, Distance(SignOne(b), SignOne(a))) << c.what;
  }
}

TEST_F(PictureCheckTest, MapsThatCannotBeLoadedGetTheirOwnErrorAndTheRunGoesOn) {
  WriteImage("MAP1.EGA", Earth(Resolution::kVga));
  std::vector<uint8_t> bytes;
  std::string error;
  mapfile::MapDescription map{
      Earth(Resolution::kVga), testing::ViewTrailer("", {"0", "0", "360", "180"}), {}};
  ASSERT_TRUE(mapfile::BuildMapFile(map, &bytes, &error)) << error;
  bytes.erase(bytes.begin() + 200, bytes.end() - 128);  // the trailer stays, the planes are cut short
  ASSERT_TRUE(mapfile::WriteNewFile("MAP2.EGA", bytes, &error)) << error;
  ASSERT_TRUE(test_support::WriteFile("MAP3.EGA", {1, 2, 3}));
  WriteImage("MAP4.EGA", Earth(Resolution::kEga));

  const std::vector<SignedMap> maps = SignMaps({"MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP5.EGA", "MAP4.EGA"},
                                               {.threads = 3, .thumbnails = true});
  ASSERT_EQ(maps.size(), 5u);
  EXPECT_TRUE(maps[0].loaded);
  EXPECT_TRUE(maps[4].loaded);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_FALSE(maps[i].loaded) << maps[i].name;
    EXPECT_NE(maps[i].error.find(maps[i].name), std::string::npos) << maps[i].error;
    EXPECT_TRUE(maps[i].thumbnail_png.empty());
  }
  EXPECT_NE(maps[1].error.find("Runtime error 100"), std::string::npos) << maps[1].error;
  EXPECT_NE(maps[3].error.find("file not found"), std::string::npos) << maps[3].error;
  EXPECT_FALSE(maps[0].thumbnail_png.empty());
  EXPECT_LT(Distance(maps[0].signature, maps[4].signature), kDefaultThreshold);
}

TEST_F(PictureCheckTest, KeptCopyCheckNamesTheMembersThatDiffer) {
  WriteImage("MAP1.EGA", Halves(Resolution::kVga, 1, 1));
  WriteImage("MAP2.EGA", Halves(Resolution::kEga, 1, 1));
  WriteImage("MAP3.EGA", Halves(Resolution::kVga, 1, 5));
  const std::vector<SignedMap> maps = SignMaps({"MAP1.EGA", "MAP2.EGA", "MAP3.EGA", "MAP9.EGA"});
  const std::vector<size_t> group = {0, 1, 2, 3};

  const std::vector<DifferingMember> differing = DifferencesFromKept(maps, group, 1);
  ASSERT_EQ(differing.size(), 1u);
  EXPECT_EQ(differing[0].map, 2u);
  EXPECT_EQ(DifferenceNote("MAP3", "MAP2", differing[0].percent),
            "MAP3's picture differs from MAP2, the copy kept: 50%");
  EXPECT_TRUE(DifferencesFromKept(maps, group, 1, 60).empty());  // a wider threshold
  EXPECT_TRUE(DifferencesFromKept(maps, group, 3).empty());      // the kept copy did not load
  EXPECT_EQ(DifferenceNote("A", "B", 0.2), "A's picture differs from B, the copy kept: 1%");
  EXPECT_EQ(SamePictureNote("MAP7", "MAP9", 99.7),
            "MAP7 and MAP9 show the same picture (99%) but are not duplicates by view");
}

// Random pictures of coloured rectangles: distinct from one another, with structure in every band.
PixelImage RandomBlocks(std::mt19937& rng, Resolution resolution) {
  PixelImage image = PixelImage::Filled(resolution, static_cast<uint8_t>(rng() % 16));
  for (int r = 0; r < 12; ++r) {
    const int x0 = static_cast<int>(rng() % static_cast<unsigned>(image.width));
    const int y0 = static_cast<int>(rng() % static_cast<unsigned>(image.height));
    const int w = image.width / 8 + static_cast<int>(rng() % static_cast<unsigned>(image.width / 3));
    const int h = image.height / 8 + static_cast<int>(rng() % static_cast<unsigned>(image.height / 3));
    const auto colour = static_cast<uint8_t>(rng() % 16);
    for (int y = y0; y < std::min(image.height, y0 + h); ++y) {
      for (int x = x0; x < std::min(image.width, x0 + w); ++x) image.at(x, y) = colour;
    }
  }
  return image;
}

TEST_F(PictureCheckTest, BandedLookupFindsPlantedTwinsOnly) {
  std::mt19937 rng(7);
  constexpr size_t kMaps = 300;
  std::vector<std::string> names;
  for (size_t i = 0; i < kMaps; ++i) {
    names.push_back("MAP" + std::to_string(i) + ".EGA");
    WriteImage(names.back(), RandomBlocks(rng, Resolution::kVga),
               {std::to_string(i % 180), "0", "360", "180"});
  }
  // A re-titled copy of map 17 under another view, a copy of map 40 at another resolution, and a
  // copy of map 99 under map 99's own view (a plain duplicate: no pair).
  const auto twin = [&](size_t of, Resolution resolution, const std::string& lon) {
    std::mt19937 again(7);
    PixelImage image;
    for (size_t i = 0; i <= of; ++i) image = RandomBlocks(again, Resolution::kVga);
    if (resolution != Resolution::kVga) {
      PixelImage scaled = PixelImage::Filled(resolution, 0);
      for (int y = 0; y < scaled.height; ++y) {
        for (int x = 0; x < scaled.width; ++x) {
          scaled.at(x, y) = image.at(x * image.width / scaled.width, y * image.height / scaled.height);
        }
      }
      image = scaled;
    }
    names.push_back("MAP" + std::to_string(names.size()) + ".EGA");
    WriteImage(names.back(), image, {lon, "0", "360", "180"}, "", "Renamed");
  };
  twin(17, Resolution::kVga, "179.5");
  twin(40, Resolution::kSvga, "-3");
  twin(99, Resolution::kVga, std::to_string(99 % 180));

  const std::vector<SignedMap> maps = SignMaps(names);
  std::vector<size_t> view_of;
  for (size_t i = 0; i < kMaps; ++i) view_of.push_back(i % 180);
  view_of.insert(view_of.end(), {1000, 1001, 99 % 180});

  const std::vector<PicturePair> pairs = SamePictureDifferentView(maps, view_of);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (PicturePair{17, kMaps, 0.0}));
  EXPECT_EQ(pairs[1].a, 40u);
  EXPECT_EQ(pairs[1].b, kMaps + 1);
  EXPECT_LE(pairs[1].percent, kDefaultThreshold);

  // Signing on one thread or many gives the same signatures.
  const std::vector<SignedMap> alone = SignMaps(names, {.threads = 1});
  for (size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(alone[i].signature, maps[i].signature) << i;
}

TEST_F(PictureCheckTest, NoFalsePairsAmongDifferentPictures) {
  // One-colour maps collapse to sets of the very same grid; within one view they pair with nothing,
  // across views they pair as one star per set.
  std::vector<std::string> names;
  std::vector<size_t> view_of;
  for (uint8_t colour = 0; colour < 16; ++colour) {
    for (int copy = 0; copy < 3; ++copy) {
      names.push_back("MAP" + std::to_string(names.size()) + ".EGA");
      WriteImage(names.back(), PixelImage::Filled(copy == 2 ? Resolution::kEga : Resolution::kVga, colour));
      view_of.push_back(colour);
    }
  }
  std::vector<SignedMap> maps = SignMaps(names);
  // Colours that show alike under the plain palette (the map palette repeats itself) are one picture.
  std::vector<PicturePair> pairs = SamePictureDifferentView(maps, view_of);
  for (const PicturePair& pair : pairs) {
    EXPECT_EQ(pair.percent, 0.0);
    EXPECT_EQ(maps[pair.a].signature.grid, maps[pair.b].signature.grid);
  }
  // Within one view everything is a plain duplicate.
  EXPECT_TRUE(SamePictureDifferentView(maps, std::vector<size_t>(maps.size(), 0)).empty());
  // A view per map: each set of equal pictures is a star from its first map.
  std::vector<size_t> own(maps.size());
  for (size_t i = 0; i < own.size(); ++i) own[i] = i;
  pairs = SamePictureDifferentView(maps, own);
  for (const PicturePair& pair : pairs) EXPECT_EQ(maps[pair.a].signature.grid, maps[pair.b].signature.grid);
  EXPECT_GE(pairs.size(), 32u);  // at least the three copies of each colour
}

}  // namespace
}  // namespace maptool::picture
