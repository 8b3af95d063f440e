// Tests of the trailer interpretation: fields, projection keywords, parameters, name and flags.
#include "mapfile/map_trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "tests/support/test_maps.h"

namespace mapfile {
namespace {

using ::test_support::MakeTrailer;

// The seven characters stay in place while only the length byte in front of them changes, so a
// text that grew would show bytes of field 1.
TEST(TrailerFieldTextTest, LengthByteAboveSevenCountsAsSeven) {
  MapTrailer trailer = MakeTrailer({{0, "ABCDEFG"}, {1, "XYZ"}});
  for (const uint8_t length : {uint8_t{8}, uint8_t{200}, uint8_t{255}}) {
    trailer[0] = length;
    EXPECT_EQ(TrailerFieldText(trailer, 0), "ABCDEFG") << "length byte " << int{length};
  }
  // Field 15 starts at byte 120 and its characters are bytes 121 to 127, the last of the trailer.
  // A length of 255 taken as it stands would read past the array.
  trailer[15 * 8] = 255;  // the last field: nothing beyond the trailer is read
  EXPECT_EQ(TrailerFieldText(trailer, 15).size(), 7u);
}

TEST(TrailerFieldTextTest, OnlyTheCountedCharactersCount) {
  MapTrailer trailer = MakeTrailer({{13, "Europe"}});
  // Byte 13 * 8 = 104 is the field's length byte. "Europe" is still stored behind it, so the count
  // alone decides where the text ends.
  trailer[13 * 8] = 3;
  EXPECT_EQ(TrailerFieldText(trailer, 13), "Eur");
  trailer[13 * 8] = 0;
  EXPECT_EQ(TrailerFieldText(trailer, 13), "");
}

TEST(ProjectionFromKeywordTest, ExactWholeFieldComparison) {
  // Code 0 is the fallback for any text that matches no keyword, so "EQUIREC" gives 0 by not
  // matching. Case, blanks and a missing letter all count as differences.
  const std::pair<std::string_view, int> cases[] = {
      {"POLAR", 1},  {"ORTHO", 2},  {"EQAZ", 3}, {"polar", 0}, {"Polar", 0},
      {"POLAR ", 0}, {" POLAR", 0}, {"POLA", 0}, {"", 0},      {"EQUIREC", 0},
  };
  for (const auto& [keyword, code] : cases) {
    EXPECT_EQ(ProjectionFromKeyword(keyword), code) << "keyword \"" << keyword << "\"";
  }
}

// A code the trailer cannot give (above 3) has EquiRec's name, as the trailer reads it.
TEST(ProjectionNameTest, PaddedForTheDialogueAndPlain) {
  const std::tuple<uint8_t, std::string_view, std::string_view> cases[] = {
      {0, "EquiRec", "EquiRec"}, {1, "Polar  ", "Polar"},   {2, "Ortho  ", "Ortho"},
      {3, "EquiAz ", "EquiAz"},  {4, "EquiRec", "EquiRec"}, {255, "EquiRec", "EquiRec"},
  };
  for (const auto& [code, padded, plain] : cases) {
    EXPECT_EQ(PaddedProjectionName(code), padded) << int{code};
    EXPECT_EQ(ProjectionName(code), plain) << int{code};
  }
}

TEST(FlagsFromOptionTextTest, DistinctCapitalsAscending) {
  // The letters are gathered as bits and read from the lowest up, so order and repeats vanish:
  // "EaE1B" sets the bits of E and B and gives "BE". In the row with high bytes the blank before A
  // also ends the hex escape, which would otherwise take A as another digit.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"EaE1B", "BE"},         {"", ""}, {"ZYXWVUT", "TUVWXYZ"}, {"abcdefg", ""}, {"AAAAAAA", "A"},
      {"E\xff\x80 A@[", "AE"},  // bytes above 127 and the neighbours of A-Z carry nothing
  };
  for (const auto& [text, flags] : cases) {
    EXPECT_EQ(FlagsFromOptionText(text), flags) << "options \"" << text << "\"";
  }
  // Ten distinct letters from Q to Z: the walk starts at the lowest, so Q to W are kept and X, Y
  // and Z are dropped, although they come first in the text.
  EXPECT_EQ(FlagsFromOptionText("ZYXWVUTSRQ"), "QRSTUVW");  // at most seven are kept
}

TEST(InterpretTrailerTest, NameJoinsTheThreePartsAndFlagsComeFromField12) {
  MapInfo entry;
  // The name parts are joined with nothing between them, and the empty field 14 adds nothing:
  // "Europ" and "Ame" give "EuropAme". Without a keyword the projection is 0, which reads fields 1
  // to 4, so these must hold numbers for the trailer to be accepted.
  ASSERT_TRUE(InterpretTrailer(
      MakeTrailer(
          {{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {12, "EaE1B"}, {13, "Europ"}, {14, ""}, {15, "Ame"}}),
      38400, &entry));
  EXPECT_EQ(entry.map_name, "EuropAme");
  EXPECT_EQ(entry.flags, "BE");
  EXPECT_EQ(entry.resolution, 2);
  EXPECT_EQ(entry.projection, 0);

  // Three full fields of 7 characters fill the name's whole capacity of 21. The entry is used
  // again, so the new name must also replace the shorter one.
  ASSERT_TRUE(InterpretTrailer(
      MakeTrailer(
          {{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {13, "ABCDEFG"}, {14, "HIJKLMN"}, {15, "OPQRSTU"}}),
      28000, &entry));
  EXPECT_EQ(entry.map_name, "ABCDEFGHIJKLMNOPQRSTU");
}

TEST(InterpretTrailerTest, ParametersComeFromTheProjectionsFields) {
  // Every field 1-10 holds a distinct value, so the chosen fields show in the tenths.
  const auto trailer_for = [](std::string_view keyword) {
    // "junk" stands in fields that no projection reads; a table entry pointing at one would make
    // the conversion fail and the trailer be refused. EQAZ reads fields 5 and 6 twice, hence 50,
    // 60, 50, 60.
    return MakeTrailer({{0, keyword},
                        {1, "1"},
                        {2, "2"},
                        {3, "3"},
                        {4, "4"},
                        {5, "5"},
                        {6, "6"},
                        {7, "7"},
                        {8, "junk"},
                        {9, "junk"},
                        {10, "10"},
                        {11, "junk"}});
  };
  struct Case {
    std::string_view keyword;
    uint8_t projection;
    std::array<int64_t, 4> params;
  };
  const Case cases[] = {
      {"", 0, {10, 20, 30, 40}},
      {"POLAR", 1, {10, 20, 30, 40}},
      {"ORTHO", 2, {50, 60, 70, 100}},
      {"EQAZ", 3, {50, 60, 50, 60}},
  };
  for (const Case& c : cases) {
    MapInfo entry;
    ASSERT_TRUE(InterpretTrailer(trailer_for(c.keyword), 28000, &entry)) << c.keyword;
    EXPECT_EQ(entry.projection, c.projection) << c.keyword;
    EXPECT_EQ(entry.params, c.params) << c.keyword;
  }
}

TEST(InterpretTrailerTest, FieldsOutsideTheTableDoNotMatter) {
  // EquiAz reads only fields 5 and 6; Ortho ignores fields 1-4.
  MapInfo entry;
  // The "x" in field 7 and the empty field 10 would each refuse an Ortho map, but EQAZ does not
  // look at them.
  EXPECT_TRUE(
      InterpretTrailer(MakeTrailer({{0, "EQAZ"}, {5, "1"}, {6, "2"}, {7, "x"}, {10, ""}}), 28000, &entry));
  EXPECT_TRUE(InterpretTrailer(MakeTrailer({{0, "ORTHO"}, {1, "?"}, {5, "1"}, {6, "2"}, {7, "3"}, {10, "4"}}),
                               28000, &entry));
}

TEST(InterpretTrailerTest, AcceptanceAndParameterValues) {
  struct Case {
    std::string_view text;  // put into all four Polar parameter fields
    uint16_t header_word;
    bool accepted;
    int64_t tenths;  // when accepted
  };
  // Tenths round half to even: 0.25 is 2.5 tenths and gives 2, while 0.75 is 7.5 and gives 8.
  // 32768 is one more than a signed 16-bit value can hold, so wrapping would show. In the last two
  // rows the text converts well, and the header word alone causes the refusal.
  const Case cases[] = {
      {"0.25", 28000, true, 2},
      {"0.75", 38400, true, 8},
      {"-1.5", 60000, true, -15},
      {" 45.01", 28000, true, 450},  // a leading blank is skipped
      {"45.06", 28000, true, 451},
      {"3276.8", 28000, true, 32768},  // held wider than 16 bits
      {"9830.4", 28000, true, 98304},
      {"4.5e1", 28000, true, 450},
      {"45 ", 28000, false, 0},  // a trailing blank fails
      {"", 28000, false, 0},
      {"1e999", 28000, false, 0},  // not finite
      {"1e20", 28000, false, 0},   // tenths beyond int64
      {"1", 12345, false, 0},      // unknown header word
      {"1", 0, false, 0},
  };
  for (const Case& c : cases) {
    MapInfo entry;
    const bool accepted =
        InterpretTrailer(MakeTrailer({{0, "POLAR"}, {1, c.text}, {2, c.text}, {3, c.text}, {4, c.text}}),
                         c.header_word, &entry);
    EXPECT_EQ(accepted, c.accepted) << "text \"" << c.text << "\" word " << c.header_word;
    // A parameter that does not convert is left as it was, so the values are compared only for an
    // accepted trailer.
    if (accepted) {
      EXPECT_EQ(entry.params, (std::array<int64_t, 4>{c.tenths, c.tenths, c.tenths, c.tenths})) << c.text;
    }
  }
}

// Each of Polar's four fields is spoilt in turn while the other three still convert. With the
// first one bad, this also shows that later good parameters do not turn the result back to true.
TEST(InterpretTrailerTest, OneBadParameterLeavesTheMapOut) {
  for (int bad = 1; bad <= 4; ++bad) {
    MapTrailer trailer = MakeTrailer({{0, "POLAR"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}});
    // The + 1 steps over the length byte, which stays 1, so the field's whole text becomes "x";
    // for field 3 that is byte 25.
    trailer[static_cast<size_t>(bad) * 8 + 1] = 'x';
    MapInfo entry;
    EXPECT_FALSE(InterpretTrailer(trailer, 28000, &entry)) << "bad field " << bad;
  }
}

}  // namespace
}  // namespace mapfile
