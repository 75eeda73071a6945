#include <gtest/gtest.h>

#include <array>

#include "text/cp1252.h"
#include "text/short_string.h"

namespace mk {
namespace {

TEST(ShortString, AssignmentCutsAtCapacity) {
  ShortString<3> s("3.2 beta");
  EXPECT_EQ(s.view(), "3.2");
  EXPECT_EQ(s.size(), 3u);
  s = "";
  EXPECT_TRUE(s.empty());
}

TEST(ShortString, StoredAsLengthByteAndCapacity) {
  std::array<std::uint8_t, 6> out{};
  out.fill(0xEE);
  ShortString<5>("ab").store(out);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{2, 'a', 'b', 0, 0, 0}));
}

TEST(ShortString, DamagedLengthByteStaysInsideTheField) {
  const std::array<std::uint8_t, 4> in{200, 'x', 'y', 'z'};
  EXPECT_EQ(ShortString<3>::load(in).view(), "xyz");
}

struct Ordered {
  const char* lesser;
  const char* greater;
};

class CompareBytes : public ::testing::TestWithParam<Ordered> {};

TEST_P(CompareBytes, OrdersByUnsignedBytesShorterFirst) {
  const auto [a, b] = GetParam();
  EXPECT_TRUE(compare_bytes(a, b) < 0) << a << " < " << b;
  EXPECT_TRUE(compare_bytes(b, a) > 0) << b << " > " << a;
  EXPECT_TRUE(ShortString<10>(a) < ShortString<10>(b));
}

INSTANTIATE_TEST_SUITE_P(Versions, CompareBytes,
                         ::testing::Values(Ordered{"3.1", "3.2"}, Ordered{"3.10", "3.2"},
                                           Ordered{"3.1", "3.10"}, Ordered{"3", "3.1"},
                                           Ordered{"", "3.1"}, Ordered{"3.2", "3.2 "},
                                           Ordered{"3.2", "3.3"}, Ordered{"3.2", "4.0"},
                                           Ordered{"Z", "\xC4"}, Ordered{"", "C"}));

TEST(CompareBytes, EqualTexts) { EXPECT_TRUE(compare_bytes("3.2", "3.2") == 0); }

TEST(Cp1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  bool lossless = false;
  EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(utf16_to_cp1252(cp1252_to_utf16(all), &lossless), all);
  EXPECT_TRUE(lossless);
}

TEST(Cp1252, KnownCharacters) {
  EXPECT_EQ(cp1252_to_utf8("f\xFCr \x80 \x84\x93"), "für € „“");
  EXPECT_EQ(cp1252_to_utf16("\x81\x8D\x8F\x90\x9D"), std::u16string(u"\u0081\u008D\u008F\u0090\u009D"));
  EXPECT_EQ(utf8_to_cp1252("Vereinsbuchführung"), "Vereinsbuchf\xFChrung");
}

TEST(Cp1252, UnmappableAndMalformedInputBecomesQuestionMark) {
  bool lossless = true;
  EXPECT_EQ(utf8_to_cp1252("a\xE2\x82", &lossless), "a?");
  EXPECT_FALSE(lossless);
  EXPECT_EQ(utf8_to_cp1252("\xE4\xB8\xAD", &lossless), "?");  // a CJK character
  EXPECT_EQ(utf8_to_cp1252("\xC0\x80"), "?");                 // overlong NUL
  EXPECT_EQ(utf16_to_cp1252(u"\u4E2D\xD800"), "??");
}

TEST(Cp1252, UpperCaseFoldsLikeWindowsFileNames) {
  EXPECT_EQ(cp1252_upper("wmerakond"), "WMERAKOND");
  EXPECT_EQ(cp1252_upper("\xE4\xF6\xFC\xDF\x9A\xFF\xF7"), "\xC4\xD6\xDC\xDF\x8A\x9F\xF7");
  EXPECT_TRUE(equal_ignoring_case("stamm.dat", "STAMM.DAT"));
  EXPECT_FALSE(equal_ignoring_case("stamm.dat", "STAMM.DA"));
}

}  // namespace
}  // namespace mk
