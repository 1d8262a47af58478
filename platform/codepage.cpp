#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/wipe.h"

namespace platform {

namespace {

// Characters of the bytes 0x80-0x9F; the five unassigned bytes stand for the
// C1 control of the same number, as Windows' own conversion maps them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t CharacterOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// The byte of a character, or -1 when the code page has none.
int ByteOf(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == character) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {  // every character of the code page lies in the basic plane
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one well-formed UTF-8 sequence at `i`, advancing it; -1 for a
// malformed, truncated, overlong or surrogate sequence, or one past U+10FFFF.
long DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length;
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return -1;  // a continuation byte alone, an overlong lead, or no lead at all
  }
  if (text.size() - i < length) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
  }
  i += length;
  return static_cast<long>(value);
}

// What a refused conversion had converted may be part of a password.
std::nullopt_t Refused(std::string& converted) {
  platform::Wipe(converted);
  return std::nullopt;
}

constexpr unsigned char UpperOf(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0x9A:  // š
    case 0x9C:  // œ
    case 0x9E:  // ž
      return c - 0x10;
    case 0xFF:  // ÿ
      return 0x9F;
    default:
      return c;
  }
}

// UpperOf of every byte, looked up: a sorted insert compares its text at
// every level of the tree.
constexpr std::array<unsigned char, 256> kUpperOf = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = UpperOf(static_cast<unsigned char>(c));
  return table;
}();

// How many bytes two texts share from the start, compared eight at a time.
std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  const std::size_t length = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; length - i >= 8; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x == y) continue;
    // The first differing byte of the eight is the lowest-addressed one.
    const uint64_t differ = x ^ y;
    const int bits =
        std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
    return i + bits / 8;
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

std::string CodePageToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, CharacterOf(static_cast<unsigned char>(c)));
  return out;
}

std::u16string CodePageToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<char16_t>(CharacterOf(static_cast<unsigned char>(c)));
  return out;
}

std::string EscapedForTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const char32_t character = CharacterOf(byte);
    if (character >= 0x20 && character != 0x7F && (character < 0x80 || character >= 0xA0)) {
      AppendUtf8(shown, character);
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0x0F];
    }
  }
  return shown;
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());  // never fewer bytes than characters: no growth leaves a copy behind
  // A leading run of ASCII, all of most names, is the same bytes in the code page.
  std::size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  out.append(utf8.substr(0, i));
  while (i < utf8.size()) {
    const long character = DecodeUtf8(utf8, i);
    const int byte = character < 0 ? -1 : ByteOf(static_cast<char32_t>(character));
    if (byte < 0) return Refused(out);
    out += static_cast<char>(byte);
  }
  return out;
}

std::optional<std::string> Utf16ToCodePage(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());  // never fewer units than characters
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t character = utf16[i];
    if (character >= 0xD800 && character <= 0xDFFF) {
      const bool pair =
          character <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
      if (!pair) return Refused(out);
      character = 0x10000 + ((character - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    const int byte = ByteOf(character);
    if (byte < 0) return Refused(out);
    out += static_cast<char>(byte);
  }
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // Equal bytes need no folding, and sorted lists compare texts of long
  // common prefixes.
  for (std::size_t i = 0;; ++i) {
    i += CommonPrefixLength(a.substr(i), b.substr(i));
    if (i == common) break;
    const int x = kUpperOf[static_cast<unsigned char>(a[i])];
    const int y = kUpperOf[static_cast<unsigned char>(b[i])];
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

}  // namespace platform
