// The report page: escaping of hostile texts, base64, and a page whose every thumbnail is a data:
// PNG that decodes to a 4:3 picture of its map, with nothing that runs or loads from elsewhere.
#include "tools/maptool/report_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "mapfile/map_writer.h"
#include "tests/support/png_read.h"
#include "tools/maptool/picture_check.h"
#include "tools/maptool/test_support.h"

namespace maptool::report {
namespace {

// Checks the three functions of report_page.h. HtmlEscape and Base64 run against tables of literal
// input and output. The page test writes two maps, signs them for thumbnails, puts markup into the
// texts of a model and renders it. It then searches the page for text, cuts out each image tag,
// decodes its base64 into a PNG file and compares pixels with the colours the maps were given.
// DecodeBase64 is local to the test and shares no code with Base64.
TEST(HtmlEscapeTest, Texts) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"MAP1.EGA  Europe", "MAP1.EGA  Europe"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a&b \"q\"", "a&amp;b &quot;q&quot;"},
      {"tab\tline\nbell\a del\x7F", "tab\tline\nbell\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x94\x80", "caf\xC3\xA9 \xE2\x94\x80"},            // UTF-8 stays
      {"bad \xC3 cut \xFF end", "bad \xEF\xBF\xBD cut \xEF\xBF\xBD end"},  // not UTF-8
      {"c1 \xC2\x85 nel", "c1 \xEF\xBF\xBD nel"},                          // a C1 control
      {"\xE2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                            // cut at the end
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

// The lengths run through each remainder of three: one byte over gives two "=", two give one, none
// gives none. In the last case FF FE 00 splits into the six-bit values 63, 63, 56 and 0, hence
// "//4A"; its length is given because a plain literal would end at the zero byte.
TEST(Base64Test, StandardVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& [text, encoded] : cases) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(Base64(bytes), encoded) << text;
  }
}

// Decodes up to the first character outside the alphabet, be it "=" or the quote that ends an
// attribute. For "Zg==", Z is 25 and g is 32, so bits is 25 * 64 + 32 = 1632 with 12 bits held;
// 1632 >> 4 is 102, the letter f, and the 4 bits left are dropped.
std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      break;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bits already written stay above the new byte; the cast cuts them off.
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

class ReportPageTest : public testing::TempDirTest {};

TEST_F(ReportPageTest, SelfContainedPageWithDecodableThumbnails) {
  // Two maps: blue on the left and yellow on the right at EGA, all white at SVGA.
  mapfile::PixelImage halves = mapfile::PixelImage::Filled(mapfile::Resolution::kEga, 1);
  for (int y = 0; y < halves.height; ++y) {
    for (int x = halves.width / 2; x < halves.width; ++x) halves.at(x, y) = 5;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(
      mapfile::BuildMapFile({halves, testing::ViewTrailer("", {"0", "0", "360", "180"}), {}}, &bytes, &error))
      << error;
  ASSERT_TRUE(mapfile::WriteNewFile("MAP1.EGA", bytes, &error)) << error;
  testing::WriteMapFile("MAP2.EGA", mapfile::Resolution::kSvga,
                        testing::ViewTrailer("", {"0", "0", "360", "180"}), 0, 15);
  const std::vector<picture::SignedMap> maps =
      picture::SignMaps({"MAP1.EGA", "MAP2.EGA"}, {.thumbnails = true});
  // The colour checks at the end need a picture of both maps, so the test stops here without them.
  ASSERT_TRUE(maps[0].loaded && maps[1].loaded);

  // Holds all five characters that HtmlEscape replaces by references, so it tries both element
  // content and quoted attributes.
  const std::string hostile = "<script>x</script><img src=x onerror=alert(1)>\"'&";
  ReportModel model;
  model.title = "Clean-up of " + hostile;
  model.summary = {{"maps", 3}, {hostile, 1}};
  // The second member's name tries to close an attribute and its tag; the third has no thumbnail,
  // only an error text.
  model.groups.push_back(
      {hostile,
       {Member{"MAP1.EGA", "MAP1.EGA  " + hostile, "keep", "the newest", {}, maps[0].thumbnail_png, ""},
        Member{"MAP2.EGA\"><script>",
               "MAP2.EGA  line",
               "delete",
               hostile,
               {picture::DifferenceNote("MAP2", "MAP1", 73), hostile},
               maps[1].thumbnail_png,
               ""},
        Member{"MAP3.EGA", "MAP3.EGA  gone", "keep", "", {}, {}, "MAP3.EGA cannot be read " + hostile}}});
  model.notes = {picture::SamePictureNote("MAP4", "MAP5", 0)};
  model.single_maps = {"MAP6.EGA  " + hostile, "MAP7.EGA  plain"};
  model.retired = {{"MAP8.001", "maptool restore MAP8.001 <" + hostile}};
  model.single_thumbnails = {{hostile, {}}};
  model.picture_errors = {hostile};
  model.left_out = {"MAP9.EGA: " + hostile};

  const std::string page = RenderReportPage(model);
  // A lower-case copy, so that a tag in any case is found. The lambda takes unsigned char because
  // tolower is undefined for negative values.
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("<script"), std::string::npos);
  EXPECT_EQ(lower.find("http"), std::string::npos);
  EXPECT_EQ(lower.find("onerror=alert"), lower.find("onerror=alert(1)&gt;"));  // only as escaped text
  EXPECT_EQ(page.find(hostile), std::string::npos);
  EXPECT_NE(page.find(HtmlEscape(hostile)), std::string::npos);
  EXPECT_NE(page.find("MAP2&#39;s picture differs from MAP1, the copy kept: 73%"), std::string::npos);
  EXPECT_NE(page.find("MAP7.EGA  plain\n"), std::string::npos);
  EXPECT_NE(page.find("no picture"), std::string::npos);
  // With position 0, rfind can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(page.rfind(kPageStart, 0), 0u);
  EXPECT_NE(page.find("MAP3.EGA cannot be read " + HtmlEscape(hostile)), std::string::npos);

  // Every thumbnail: a lazy image whose data: URL is a 160 x 120 PNG of its map.
  const std::string prefix = "src=\"data:image/png;base64,";
  std::vector<test_png::RgbImage> images;
  for (size_t at = page.find("<img"); at != std::string::npos; at = page.find("<img", at + 1)) {
    // The first ">" ends the tag only because names are escaped inside attributes and base64 has
    // no such character.
    const size_t end = page.find('>', at);
    const std::string tag = page.substr(at, end - at);
    EXPECT_NE(tag.find("loading=\"lazy\""), std::string::npos);
    const size_t src = tag.find(prefix);
    ASSERT_NE(src, std::string::npos) << tag.substr(0, 80);
    const std::string png = "thumb" + std::to_string(images.size()) + ".png";
    // The text passed on runs past the URL to the end of the tag; the decoder stops at the closing
    // quote.
    ASSERT_TRUE(testing::WriteBytes(png, DecodeBase64(std::string_view(tag).substr(src + prefix.size()))));
    test_png::RgbImage image;
    ASSERT_TRUE(test_png::ReadPngRgb(png, &image, &error)) << error;
    images.push_back(image);
  }
  // Only the first two members carry PNG bytes. The third member and the single thumbnail are
  // empty and must add no image tag.
  ASSERT_EQ(images.size(), 2u);
  for (const test_png::RgbImage& image : images) {
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 120);
  }
  // The viewer's colours: index 1 is blue, 5 yellow under the map palette; 15 is white.
  EXPECT_EQ(images[0].at(20, 100), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
  // At 160 pixels wide the halves meet at x = 80, so x = 20 lies in the blue half and x = 140 in
  // the yellow one.
  EXPECT_EQ(images[0].at(140, 10), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(images[1].at(80, 60), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace maptool::report
