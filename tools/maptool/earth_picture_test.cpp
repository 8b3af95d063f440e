// Decoding the Earth picture with libjpeg, its failures, and sampling across the date line.
#include "tools/maptool/earth_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/maptool/test_support.h"

namespace maptool {
namespace {

using PictureTest = testing::TempDirTest;

TEST_F(PictureTest, DecodesAJpeg) {
  ASSERT_TRUE(test_support::WriteFile("earth.jpg", testing::EncodeJpeg(testing::CartoonEarth())));
  EarthPicture picture;
  std::string error;
  ASSERT_TRUE(EarthPicture::LoadJpeg("earth.jpg", &picture, &error)) << error;
  EXPECT_EQ(picture.width(), 360);
  EXPECT_EQ(picture.height(), 180);
  const Rgb desert = picture.Sample({25, 25});  // reference 235, 205, 150
  EXPECT_NEAR(desert.r, 235, 8);
  EXPECT_NEAR(desert.g, 205, 8);
  EXPECT_NEAR(desert.b, 150, 8);
}

TEST_F(PictureTest, FailuresLeaveThePictureAlone) {
  const std::vector<uint8_t> jpeg = testing::EncodeJpeg(testing::CartoonEarth());
  ASSERT_TRUE(test_support::WriteFile("half.jpg",
                                      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)));
  ASSERT_TRUE(
      test_support::WriteFile("text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
  ASSERT_TRUE(test_support::WriteFile("empty.jpg", ""));
  std::filesystem::create_directory("folder.jpg");
  ASSERT_EQ(mkfifo("fifo.jpg", 0600), 0);  // never waited on
  struct Case {
    const char* name;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"missing.jpg", "missing.jpg: No such file or directory"},
      {"half.jpg", "half.jpg: Premature end of JPEG file"},
      {"text.jpg", "text.jpg: Not a JPEG file: starts with 0x6e 0x6f"},
      {"empty.jpg", "empty.jpg: Empty input file"},
      {"folder.jpg", "folder.jpg: not a regular file"},
      {"fifo.jpg", "fifo.jpg: not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  EarthPicture picture(1, 1, {1, 2, 3});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(EarthPicture::LoadJpeg(c.name, &picture, &error)) << c.name;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.name << ": " << error;
    EXPECT_EQ(picture.width(), 1) << c.name;
  }
}

TEST(PictureSampleTest, WrapsLongitudesAndClampsLatitudes) {
  // Four columns of 90 degrees (red 0, 100, 200, 60), two rows; the top row's blue is 10, the lower 30.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 2; ++y) {
    for (uint8_t red : {0, 100, 200, 60}) rgb.insert(rgb.end(), {red, 0, static_cast<uint8_t>(10 + 20 * y)});
  }
  const EarthPicture picture(4, 2, rgb);
  EXPECT_DOUBLE_EQ(picture.Sample({45, -135}).r, 0);  // the first column's centre
  EXPECT_DOUBLE_EQ(picture.Sample({45, -90}).r, 50);  // between the first two
  EXPECT_DOUBLE_EQ(picture.Sample({45, 180}).r, 30);  // across the date line: last and first
  EXPECT_DOUBLE_EQ(picture.Sample({45, -180}).r, 30);
  EXPECT_DOUBLE_EQ(picture.Sample({90, -135}).b, 10);   // above the top row's centres
  EXPECT_DOUBLE_EQ(picture.Sample({0, -135}).b, 20);    // between the rows
  EXPECT_DOUBLE_EQ(picture.Sample({-90, -135}).b, 30);  // below the bottom row's centres
}

}  // namespace
}  // namespace maptool
