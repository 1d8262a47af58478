#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

using platform::CodePageToUtf16;
using platform::CodePageToUtf8;
using platform::CompareNoCase;
using platform::EqualNoCase;
using platform::EscapedForTerminal;
using platform::Utf16ToCodePage;
using platform::Utf8ToCodePage;

struct Character {
  char16_t utf16;
  const char* utf8;
};

// The bytes 0x80-0x9F; every other byte is the character of the same number.
constexpr Character kHighControls[32] = {
    {0x20AC, "\xE2\x82\xAC"},  // €
    {0x0081, "\xC2\x81"},      // unassigned
    {0x201A, "\xE2\x80\x9A"},  // ‚
    {0x0192, "\xC6\x92"},      // ƒ
    {0x201E, "\xE2\x80\x9E"},  // „
    {0x2026, "\xE2\x80\xA6"},  // …
    {0x2020, "\xE2\x80\xA0"},  // †
    {0x2021, "\xE2\x80\xA1"},  // ‡
    {0x02C6, "\xCB\x86"},      // ˆ
    {0x2030, "\xE2\x80\xB0"},  // ‰
    {0x0160, "\xC5\xA0"},      // Š
    {0x2039, "\xE2\x80\xB9"},  // ‹
    {0x0152, "\xC5\x92"},      // Œ
    {0x008D, "\xC2\x8D"},      // unassigned
    {0x017D, "\xC5\xBD"},      // Ž
    {0x008F, "\xC2\x8F"},      // unassigned
    {0x0090, "\xC2\x90"},      // unassigned
    {0x2018, "\xE2\x80\x98"},  // ‘
    {0x2019, "\xE2\x80\x99"},  // ’
    {0x201C, "\xE2\x80\x9C"},  // “
    {0x201D, "\xE2\x80\x9D"},  // ”
    {0x2022, "\xE2\x80\xA2"},  // •
    {0x2013, "\xE2\x80\x93"},  // –
    {0x2014, "\xE2\x80\x94"},  // —
    {0x02DC, "\xCB\x9C"},      // ˜
    {0x2122, "\xE2\x84\xA2"},  // ™
    {0x0161, "\xC5\xA1"},      // š
    {0x203A, "\xE2\x80\xBA"},  // ›
    {0x0153, "\xC5\x93"},      // œ
    {0x009D, "\xC2\x9D"},      // unassigned
    {0x017E, "\xC5\xBE"},      // ž
    {0x0178, "\xC5\xB8"},      // Ÿ
};

std::string ExpectedUtf8(int byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80].utf8;
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

char16_t ExpectedUtf16(int byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80].utf16 : static_cast<char16_t>(byte);
}

TEST(CodePageTest, EveryByteConvertsAndRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const std::string text(1, static_cast<char>(byte));
    const std::string utf8 = ExpectedUtf8(byte);
    const std::u16string utf16(1, ExpectedUtf16(byte));
    EXPECT_EQ(CodePageToUtf8(text), utf8);
    EXPECT_EQ(CodePageToUtf16(text), utf16);
    EXPECT_EQ(Utf8ToCodePage(utf8), text);
    EXPECT_EQ(Utf16ToCodePage(utf16), text);
  }
}

TEST(CodePageTest, AllBytesInOneTextRoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = CodePageToUtf8(all);
  const std::u16string utf16 = CodePageToUtf16(all);
  EXPECT_EQ(utf16.size(), 256u);
  EXPECT_EQ(Utf8ToCodePage(utf8), all);
  EXPECT_EQ(Utf16ToCodePage(utf16), all);
}

// Every byte a terminal would act on is escaped; every other converts as
// CodePageToUtf8 converts it.
TEST(CodePageTest, EscapedForTerminalEscapesEveryControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const std::string text(1, static_cast<char>(byte));
    const std::string shown = EscapedForTerminal(text);
    const char32_t character =
        byte >= 0x80 && byte < 0xA0 ? ExpectedUtf16(byte) : static_cast<char32_t>(byte);
    const bool control = character < 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0);
    if (!control) {
      EXPECT_EQ(shown, CodePageToUtf8(text));
      continue;
    }
    for (const char c : shown) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << shown;
    EXPECT_EQ(shown[0], '\\');
  }
  EXPECT_EQ(EscapedForTerminal("a\nb\r\tc"), "a\\nb\\r\\tc");
  EXPECT_EQ(EscapedForTerminal("\x1b[2J\x7F\x9D\xE9"), "\\x1b[2J\\x7f\\x9d\xC3\xA9");
  EXPECT_EQ(EscapedForTerminal(std::string_view("\0\\\"", 3)), "\\x00\\\"");
}

TEST(CodePageTest, RefusesMalformedOrUnrepresentableUtf8) {
  const std::pair<const char*, std::string> cases[] = {
      {"U+0100", "\xC4\x80"},
      {"U+20AD next to the euro sign", "\xE2\x82\xAD"},
      {"U+0080, a C1 control the code page has no byte for", "\xC2\x80"},
      {"U+1F600 emoji", "\xF0\x9F\x98\x80"},
      {"U+FFFF", "\xEF\xBF\xBF"},
      {"unrepresentable inside a text", "abc\xCE\xA9xyz"},
      {"continuation byte alone", "\x80"},
      {"code-page byte passed as UTF-8", "caf\xE9"},
      {"two-byte overlong slash", "\xC0\xAF"},
      {"two-byte overlong letter", "\xC1\x81"},
      {"three-byte overlong", "\xE0\x80\xAF"},
      {"three-byte overlong of e acute", "\xE0\x83\xA9"},
      {"four-byte overlong of the euro sign", "\xF0\x82\x82\xAC"},
      {"four-byte overlong", "\xF0\x80\x80\xAF"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"five-byte form", "\xF8\x88\x80\x80\x80"},
      {"byte 0xFF", "\xFF"},
      {"truncated two-byte", "a\xC3"},
      {"truncated three-byte", "\xE2\x82"},
      {"continuation replaced by ASCII", "\xC3\x28"},
      {"third byte not a continuation", "\xE2\x82\x41"},
  };
  for (const auto& [what, utf8] : cases) EXPECT_EQ(Utf8ToCodePage(utf8), std::nullopt) << what;
}

TEST(CodePageTest, RefusesUnrepresentableOrUnpairedUtf16) {
  const std::pair<const char*, std::u16string> cases[] = {
      {"U+0100", u"\u0100"},
      {"U+20AD", u"\u20AD"},
      {"U+0080", u"\u0080"},
      {"emoji as a surrogate pair", u"\U0001F600"},
      {"pair inside a text", u"ab\U0001F600"},
      {"lone high surrogate", std::u16string(1, 0xD83D)},
      {"lone low surrogate", std::u16string(1, 0xDE00)},
      {"high surrogate at the end", std::u16string{u'a', 0xD83D}},
      {"high surrogate before a letter", std::u16string{0xD83D, u'a'}},
      {"pair in reverse order", std::u16string{0xDE00, 0xD83D}},
  };
  for (const auto& [what, utf16] : cases) EXPECT_EQ(Utf16ToCodePage(utf16), std::nullopt) << what;
}

// The pairs of distinct bytes that are one letter in two cases; no other two
// distinct bytes compare equal.
std::set<std::pair<int, int>> LetterPairs() {
  std::set<std::pair<int, int>> pairs;
  for (int upper = 'A'; upper <= 'Z'; ++upper) pairs.insert({upper, upper + 0x20});
  for (int upper = 0xC0; upper <= 0xDE; ++upper)
    if (upper != 0xD7) pairs.insert({upper, upper + 0x20});  // × and ÷ are not letters
  pairs.insert({0x8A, 0x9A});                                // Š š
  pairs.insert({0x8C, 0x9C});                                // Œ œ
  pairs.insert({0x8E, 0x9E});                                // Ž ž
  pairs.insert({0x9F, 0xFF});                                // Ÿ ÿ
  return pairs;
}

TEST(CompareNoCaseTest, EqualExactlyForTheLettersOfTheCodePage) {
  const std::set<std::pair<int, int>> pairs = LetterPairs();
  ASSERT_EQ(pairs.size(), 26u + 30u + 4u);
  for (int a = 0; a < 256; ++a) {
    for (int b = a; b < 256; ++b) {
      const std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      const bool expected = a == b || pairs.count({a, b}) == 1;
      EXPECT_EQ(EqualNoCase(x, y), expected) << std::hex << "0x" << a << " 0x" << b;
      EXPECT_EQ(CompareNoCase(x, y) == 0, expected) << std::hex << "0x" << a << " 0x" << b;
    }
  }
}

// Every pair of bytes where two texts first differ, after a common prefix
// of each length round the eight-byte steps, the same bytes or the same
// letters in the other case, against a fold of the letter pairs byte by byte.
TEST(CompareNoCaseTest, EveryBytePairAfterEveryPrefixLengthOrdersAsFoldedBytes) {
  int fold[256];
  for (int c = 0; c < 256; ++c) fold[c] = c;
  for (const auto& [upper, lower] : LetterPairs()) fold[lower] = upper;
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  const std::string prefix = "aBcDeFgHiJkLmNoPqRsT";
  const std::string swapped = "AbCdEfGhIjKlMnOpQrSt";
  for (const std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17}) {
    for (const bool sameBytes : {true, false}) {
      // The tails decide where the bytes fold equal: the shorter text first.
      std::string a = prefix.substr(0, length) + "?x";
      std::string b = (sameBytes ? prefix : swapped).substr(0, length) + "?xy";
      for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
          a[length] = static_cast<char>(x);
          b[length] = static_cast<char>(y);
          const int expected = fold[x] != fold[y] ? sign(fold[x] - fold[y]) : -1;
          ASSERT_EQ(sign(CompareNoCase(a, b)), expected)
              << std::hex << "0x" << x << " 0x" << y << std::dec << " after " << length << " bytes";
          ASSERT_EQ(sign(CompareNoCase(b, a)), -expected)
              << std::hex << "0x" << y << " 0x" << x << std::dec << " after " << length << " bytes";
        }
      }
    }
  }
}

TEST(CompareNoCaseTest, NamedLetters) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"\xE9", "\xC9", true},   // é É
      {"\x9A", "\x8A", true},   // š Š
      {"\xFF", "\x9F", true},   // ÿ Ÿ
      {"\xFF", "\xDF", false},  // ÿ is not ß, although 0xFF - 0x20 is 0xDF
      {"\xDF", "SS", false},    // ß has no one-byte upper case
      {"\xB5", "\xB5", true},   // µ unchanged
      {"\xF7", "\xD7", false},  // ÷ ×
      {"\x9B", "\x8B", false},  // › ‹ are not letters
      {"@", "`", false},        // neighbours of the ASCII letters
      {"[", "{", false},          {"Carol.KEY", "cAROL.key", true}, {"\xC9lan", "\xE9LAN", true},
      {"carol", "carol ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(CompareNoCaseTest, OrdersFoldedUnsignedBytesShorterPrefixFirst) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view a;
    std::string_view b;
    int sign;
  } cases[] = {
      {"b", "B", 0},
      {"", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"AB", "abc", -1},
      {"abc", "abd", -1},
      {"alpha", "Zeta", -1},
      {"a", "_", -1},     // letters fold to upper case, which sorts before '_'
      {"z", "\xE9", -1},  // bytes compare unsigned
      {"\x7F", "\x80", -1},
      {"\xE0", "\xC9", -1},      // à folds to 0xC0, before É
      {"\xFF", "\xA0", -1},      // ÿ folds to Ÿ, 0x9F
      {"a\0b"sv, "a\0c"sv, -1},  // a NUL is an ordinary byte
      {"a"sv, "a\0"sv, -1},
  };
  for (const auto& c : cases) {
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(CompareNoCase(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(sign(CompareNoCase(c.b, c.a)), -c.sign) << c.b << " / " << c.a;
  }
}

}  // namespace
