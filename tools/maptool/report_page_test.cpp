// The report page: escaping of hostile texts (bidirectional controls too), base64, sizes, and a page
// whose every thumbnail is a data: PNG that decodes to a 4:3 picture of its map, every larger view
// one at the picture's own size reached from a thumbnail, with nothing that runs or loads from
// elsewhere.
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

// Each case compares the whole output, so a character dropped or escaped twice fails as much as
// one left raw. EF BF BD in the expected texts is U+FFFD in UTF-8: one for a whole control
// character (C2 85), but one for each byte of a sequence cut short (E2 80 gives two).
TEST(HtmlEscapeTest, Texts) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The bidirectional case is split into adjacent literals because a hex escape takes every hex
  // digit after it: \xAE followed directly by b would be read as the single escape \xAEb.
  const std::vector<Case> cases = {
      {"MAP1.EGA  Europe", "MAP1.EGA  Europe"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a&b \"q\"", "a&amp;b &quot;q&quot;"},
      {"tab\tline\nbell\a del\x7F", "tab\tline\nbell\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x94\x80", "caf\xC3\xA9 \xE2\x94\x80"},            // UTF-8 stays
      {"bad \xC3 cut \xFF end", "bad \xEF\xBF\xBD cut \xEF\xBF\xBD end"},  // not UTF-8
      {"c1 \xC2\x85 nel", "c1 \xEF\xBF\xBD nel"},                          // a C1 control
      // The bidirectional controls: RLO, PDI, LRM, RLM, ALM; U+2010 and U+2030 are plain text.
      {"a\xE2\x80\xAE"
       "b\xE2\x81\xA9"
       "c\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C"
       "d\xE2\x80\x90\xE2\x80\xB0",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "d\xE2\x80\x90\xE2\x80\xB0"},
      {"\xE2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut at the end
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

TEST(Base64Test, StandardVectors) {
  // Lengths 0 to 6 go through every padding: one byte over a multiple of three gives "==", two
  // give "=", none gives no padding. The last case needs its explicit length, since a string made
  // from the bare literal would end before the zero byte; its bits 111111 111111 111000 000000 are
  // 63, 63, 56, 0, which also covers "/".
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

// Decodes until the first character outside the alphabet, be it "=" or the quote that closes an
// attribute. The page test relies on that: it passes everything from the start of the data to the
// end of the tag.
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
    // Old bits are never masked off: they leave at the top of the 32-bit value, and the cast to
    // uint8_t below drops those above the byte wanted. For "Zg", 25 and 32 make 1632 in 12 bits;
    // shifted right by 4 that is 102, "f", and the 4 bits left over are never written.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    // At most 6 bits are waiting when a character adds its 6, so one character completes one byte
    // at most and no loop is needed.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

class ReportPageTest : public testing::TempDirTest {};

// The page is checked in two ways: first as text, for what must and must not stand in it, then
// image by image, each one decoded from its tag and compared by size and pixel with the map it was
// made from.
TEST_F(ReportPageTest, SelfContainedPageWithDecodableThumbnails) {
  // Two maps: blue on the left and yellow on the right at EGA, all white at SVGA.
  mapfile::PixelImage halves = mapfile::PixelImage::Filled(mapfile::Resolution::kEga, 1);
  // The two halves differ in colour so that the pixel checks at the end notice a picture that is
  // mirrored or belongs to the other map.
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
      picture::SignMaps({"MAP1.EGA", "MAP2.EGA"}, {.thumbnails = true, .views = true});
  // The model below copies pictures from both entries, so a map that did not load ends the test
  // here instead of showing up as a puzzling image failure.
  ASSERT_TRUE(maps[0].loaded && maps[1].loaded);

  // Holds a script element, an event handler, both kinds of quote, an ampersand and a
  // right-to-left override. It goes into text fields all over the model, so a field written
  // without escaping puts it raw into the page.
  const std::string hostile = "<script>x</script><img src=x onerror=alert(1)>\"'&\xE2\x80\xAE";
  const auto picture = [&](const std::string& name, const picture::SignedMap& map, std::string anchor) {
    return Picture{name, std::move(anchor), map.thumbnail_png, map.view_png};
  };
  ReportModel model;
  model.title = "Clean-up of " + hostile;
  model.summary = {{"3", "maps"}, {hostile, hostile}};
  Group group;
  group.id = "g1";
  group.heading = hostile;
  group.no_copy_stays = true;
  group.map_bytes_freed = 12345;
  // Three shapes of member: one with a data file, one of unknown size whose name and anchor try to
  // break out of an attribute, and one without pictures that has an error text instead.
  group.members = {Member{picture("MAP1.EGA", maps[0], "m1"),
                          "MAP1.EGA  " + hostile,
                          Decision::kDelete,
                          "the newest",
                          2048,
                          "2027-01-01 10:00:00",
                          {{"SOL1.DAT", 1234, hostile}},
                          {},
                          ""},
                   Member{picture("MAP2.EGA\"><script>", maps[1], "m2" + hostile),
                          "MAP2.EGA  line",
                          Decision::kDelete,
                          hostile,
                          -1,
                          hostile,
                          {},
                          {picture::DifferenceNote("MAP2", "MAP1", 73), hostile},
                          ""},
                   Member{{"MAP3.EGA", "", {}, {}},
                          "MAP3.EGA  gone",
                          Decision::kDelete,
                          "",
                          7,
                          "",
                          {},
                          {},
                          "MAP3.EGA cannot be read " + hostile}};
  // Anchors m1 and m2 are used again here, and m1 once more in the note across groups, to show
  // that repeated use of an anchor still gives one overlay.
  group.picture_notes = {
      {hostile, picture("MAP2.EGA", maps[1], "m2" + hostile), picture("MAP1.EGA", maps[0], "m1")}};
  model.groups.push_back(group);
  model.notes = {{picture::SamePictureNote("MAP4", "MAP5", 0), picture("MAP1.EGA", maps[0], "m1"),
                  picture(hostile, maps[1], "m5")}};
  model.single_maps = {"MAP6.EGA  " + hostile, "MAP7.EGA  plain"};
  model.retired = {{"MAP8.001", 99, "maptool restore MAP8.001 <" + hostile}};
  // Without a thumbnail the page has to say "no picture" and write no image tag, which would fail
  // the data: URL check below.
  model.single_pictures = {{hostile, "", {}, {}}};
  model.picture_errors = {hostile};
  model.left_out = {{"MAP9.EGA", 5, hostile}};
  model.data_files = {{"SOL1.DAT", 1234, hostile}};

  const std::string page = RenderReportPage(model);
  std::string lower = page;
  // Lower case makes the searches catch a tag in any spelling. The lambda takes unsigned char
  // because std::tolower is undefined for negative values, which the UTF-8 bytes can be as plain
  // char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("<script"), std::string::npos);
  EXPECT_EQ(lower.find("http"), std::string::npos);
  // Both searches must stop at the same place: were the first handler text a raw one, the search
  // for its escaped form would land further on or find nothing.
  EXPECT_EQ(lower.find("onerror=alert"), lower.find("onerror=alert(1)&gt;"));  // only as escaped text
  EXPECT_EQ(page.find(hostile), std::string::npos);
  EXPECT_EQ(page.find("\xE2\x80\xAE"), std::string::npos) << "no bidirectional control anywhere";
  // Without this check a page that simply dropped the hostile texts would pass the ones above.
  EXPECT_NE(page.find(HtmlEscape(hostile)), std::string::npos);
  EXPECT_NE(page.find("MAP2&#39;s picture differs from MAP1, the copy kept: 73%"), std::string::npos);
  EXPECT_NE(page.find("MAP7.EGA  plain\n"), std::string::npos);
  EXPECT_NE(page.find("no picture"), std::string::npos);
  // Searching backwards from position 0 can match only at position 0, so this asks whether the
  // page begins with kPageStart.
  EXPECT_EQ(page.rfind(kPageStart, 0), 0u);
  EXPECT_NE(page.find("MAP3.EGA cannot be read " + HtmlEscape(hostile)), std::string::npos);
  // The decision as a badge, the group that loses every member said so, the numbers.
  EXPECT_NE(page.find("<div class=\"member delete\">"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"badge delete\">delete</span>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"badge gone\">no copy of this view stays</span>"), std::string::npos);
  // 12,345 bytes divided by 1,024 is 12.06, shown as 12.1 KB. "size unknown" comes from the second
  // member's -1.
  for (const char* text : {"frees 12.1 KB: maps 12,345 bytes", "2,048 bytes", "2027-01-01 10:00:00",
                           "sweeper go then deletes SOL1.DAT (1,234 bytes)", "size unknown", "7 bytes",
                           "99 bytes", "<td>SOL1.DAT</td><td class=\"n\">1,234 bytes</td>"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }

  // Every image is lazy and its data: URL a PNG of its map: the thumbnails 320 x 240, the larger
  // views at the picture's own size, one overlay per anchor, each reached from a thumbnail.
  const std::string prefix = "src=\"data:image/png;base64,";
  std::vector<test_png::RgbImage> thumbnails, views;
  std::vector<std::string> view_ids;
  // The "<img" inside the hostile text is not met here, as its "<" is written as a character
  // reference; the same escaping lets the first ">" end the tag.
  for (size_t at = page.find("<img"); at != std::string::npos; at = page.find("<img", at + 1)) {
    const size_t end = page.find('>', at);
    const std::string tag = page.substr(at, end - at);
    EXPECT_NE(tag.find("loading=\"lazy\""), std::string::npos);
    const size_t src = tag.find(prefix);
    ASSERT_NE(src, std::string::npos) << tag.substr(0, 80);
    // The number counts both kinds of image, so each one gets a file of its own.
    const std::string png = "image" + std::to_string(thumbnails.size() + views.size()) + ".png";
    ASSERT_TRUE(
        test_support::WriteFile(png, DecodeBase64(std::string_view(tag).substr(src + prefix.size()))));
    test_png::RgbImage image;
    ASSERT_TRUE(test_png::ReadPngRgb(png, &image, &error)) << error;
    // An image belongs to a larger view when the nearest overlay opened before it is not yet
    // closed at the image. This holds as long as no other div ends inside an overlay ahead of its
    // image.
    const size_t view = page.rfind("<div class=\"view\" id=\"", at);
    if (view != std::string::npos && page.find("</div>", view) > at) {
      views.push_back(image);
      // 22 is the length of the overlay's opening text searched for above, so this takes the id up
      // to its closing quote. It is the escaped form, hence HtmlEscape in the comparison below.
      view_ids.push_back(page.substr(view + 22, page.find('"', view + 22) - view - 22));
    } else {
      thumbnails.push_back(image);
      EXPECT_NE(tag.find("width=\"320\" height=\"240\""), std::string::npos) << tag.substr(0, 80);
    }
  }
  ASSERT_EQ(thumbnails.size(), 6u);  // two members, two in the group's note, two in the pair
  for (const test_png::RgbImage& image : thumbnails) {
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
  }
  // Six thumbnails share three anchors. The second map has two overlays because it appears under
  // both the m2 anchor and m5.
  EXPECT_EQ(view_ids, (std::vector<std::string>{"m1", "m2" + HtmlEscape(hostile), "m5"}));
  ASSERT_EQ(views.size(), 3u);
  // 640 x 350 is not 4:3, so these sizes show that the view keeps the map's own pixels while the
  // thumbnail is scaled.
  EXPECT_EQ(views[0].width, 640);
  EXPECT_EQ(views[0].height, 350);
  EXPECT_EQ(views[1].width, 800);
  for (const std::string& id : view_ids)
    EXPECT_NE(page.find("href=\"#" + id + "\""), std::string::npos) << id;
  // The viewer's colours: index 1 is blue, 5 yellow under the map palette; 15 is white.
  EXPECT_EQ(thumbnails[0].at(20, 200), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
  // The colours meet at x = 160 in a thumbnail 320 wide, so x = 20 lies well inside the blue half
  // and x = 300 inside the yellow one.
  EXPECT_EQ(thumbnails[0].at(300, 10), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(thumbnails[1].at(160, 120), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(views[0].at(0, 0), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
  EXPECT_EQ(views[0].at(639, 349), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));
}

// BytesText groups its digits and SizeText does not: 1023 stays "1023 bytes", the last value
// before the units begin. SizeText shows a decimal for 1.0 KB but none for 150 KB. The 5 is
// widened before the shift, as 5 << 30 does not fit an int.
TEST(SizeTextTest, BytesAndUnits) {
  EXPECT_EQ(BytesText(0), "0 bytes");
  EXPECT_EQ(BytesText(1), "1 byte");
  EXPECT_EQ(BytesText(999), "999 bytes");
  EXPECT_EQ(BytesText(1000), "1,000 bytes");
  EXPECT_EQ(BytesText(1234567), "1,234,567 bytes");
  EXPECT_EQ(BytesText(-1), "size unknown");
  EXPECT_EQ(SizeText(1023), "1023 bytes");
  EXPECT_EQ(SizeText(1024), "1.0 KB");
  EXPECT_EQ(SizeText(150 * 1024), "150 KB");
  EXPECT_EQ(SizeText(uint64_t{5} << 30), "5.0 GB");
}

}  // namespace
}  // namespace maptool::report
