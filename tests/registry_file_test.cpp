#include "platform/posix/registry_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::registry::ReadError;
using platform::registry::ReadRegFile;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;
using platform::registry::WriteRegFile;
using Bytes = std::vector<unsigned char>;

std::span<const unsigned char> Span(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

Bytes Text(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

RegistryFile Read(std::string_view content) {
  RegistryFile file;
  const std::optional<ReadError> error = ReadRegFile(Span(content), file);
  EXPECT_FALSE(error) << "line " << error->line << ": " << error->message;
  return file;
}

std::vector<std::string> Paths(const RegistryFile& file) {
  std::vector<std::string> paths;
  for (const RegistryKey& key : file.Keys()) paths.push_back(key.path);
  return paths;
}

// A path of `depth` parts, each `length` characters long.
std::string DeepPath(std::size_t depth, std::size_t length) {
  std::string path;
  for (std::size_t i = 0; i < depth; ++i) {
    if (i != 0) path += '\\';
    path.append(length, 'k');
  }
  return path;
}

std::vector<std::string> Names(const RegistryKey& key) {
  std::vector<std::string> names;
  for (const RegistryValue& value : key.values) names.push_back(value.name);
  return names;
}

// ---------------------------------------------------------------- reading

struct ValueCase {
  const char* what;
  std::string line;
  std::string name;
  DWORD type;
  Bytes data;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.what; }

class ReadValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ReadValueTest, GivesNameTypeAndBytes) {
  const ValueCase& c = GetParam();
  const RegistryFile file = Read("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n" + c.line + "\n");
  const RegistryKey* key = file.FindKey("K");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), 1u);
  EXPECT_EQ(key->values[0].name, c.name);
  EXPECT_EQ(key->values[0].type, c.type);
  EXPECT_EQ(key->values[0].data, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadValueTest,
    testing::Values(
        ValueCase{"Text", R"("V"="plain text")", "V", REG_SZ, Text("plain text")},
        ValueCase{"EmptyText", R"("V"="")", "V", REG_SZ, Bytes{0}},
        ValueCase{"Escapes", R"("V"="C:\\dir\\\"q\"")", "V", REG_SZ, Text(R"(C:\dir\"q")")},
        ValueCase{"SpecialsInsideQuotes", R"("V"="a;b[c]=@")", "V", REG_SZ, Text("a;b[c]=@")},
        ValueCase{"EscapedName", R"("a\\b\"c"="x")", R"(a\b"c)", REG_SZ, Text("x")},
        ValueCase{"DefaultValue", R"(@="d")", "", REG_SZ, Text("d")},
        ValueCase{"QuotedAtIsAName", R"("@"="d")", "@", REG_SZ, Text("d")},
        ValueCase{"BlanksAroundEquals", "\"V\" \t= \"x\"  ", "V", REG_SZ, Text("x")},
        ValueCase{"CodePageBytesKept", "\"N\xE4me\"=\"\x80\xFF\"", "N\xE4me", REG_SZ, Text("\x80\xFF")},
        ValueCase{"Dword", R"("V"=dword:0000002a)", "V", REG_DWORD, Bytes{0x2a, 0, 0, 0}},
        ValueCase{"DwordFewDigitsUpperCase", R"("V"=DWORD:BEEF)", "V", REG_DWORD, Bytes{0xef, 0xbe, 0, 0}},
        ValueCase{"DwordHighBit", R"("V"=dword:fedcba98)", "V", REG_DWORD, Bytes{0x98, 0xba, 0xdc, 0xfe}},
        ValueCase{"Binary", R"("V"=hex:01,ab,FF)", "V", REG_BINARY, Bytes{0x01, 0xab, 0xff}},
        ValueCase{"BinaryOneDigitBytes", R"("V"=hex:1,f)", "V", REG_BINARY, Bytes{0x01, 0x0f}},
        ValueCase{"EmptyBinary", R"("V"=hex:)", "V", REG_BINARY, Bytes{}},
        ValueCase{"ExpandText", R"("V"=hex(2):25,41,25,00)", "V", REG_EXPAND_SZ, Text("%A%")},
        ValueCase{"MultiText", R"("V"=hex(7):61,00,62,00,00)", "V", REG_MULTI_SZ, Bytes{'a', 0, 'b', 0, 0}},
        ValueCase{"NoneType", R"("V"=hex(0):)", "V", REG_NONE, Bytes{}},
        ValueCase{"TextAsHex", R"("V"=hex(1):61,0a,62)", "V", REG_SZ, Raw("a\nb")},
        ValueCase{"QwordType", R"("V"=hex(b):01,00,00,00,00,00,00,80)", "V", 11,
                  Bytes{1, 0, 0, 0, 0, 0, 0, 0x80}},
        ValueCase{"LargestType", R"("V"=hex(ffffffff):00)", "V", 0xffffffffu, Bytes{0}},
        ValueCase{"ContinuedHex", "\"V\"=hex:01,02,\\\n  03,04,\\\n\t05", "V", REG_BINARY,
                  Bytes{1, 2, 3, 4, 5}},
        ValueCase{"ContinuedHexCrlf", "\"V\"=hex(3):01,\\\r\n  02\r", "V", REG_BINARY, Bytes{1, 2}},
        ValueCase{"ContinuedRightAfterPrefix", "\"V\"=hex:\\\n  aa,bb", "V", REG_BINARY, Bytes{0xaa, 0xbb}}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.what; });

TEST(ReadRegFileTest, SkipsCommentsAndBlankLinesAndMergesKeySpellings) {
  const RegistryFile file = Read(
      "REGEDIT4\r\n"
      "; a comment\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Tessorin]\r\n"
      "\"First\"=\"1\"\r\n"
      "   ; an indented comment\r\n"
      "\"Second\"=\"2\"\r\n"
      "\r\n"
      "  [hkey_local_machine\\SOFTWARE\\tessorin]  \r\n"
      "\"FIRST\"=\"one\"\r\n"
      "\"Third\"=\"3\"\r\n");
  // The ancestor is made too; the first spelling of key and value stays.
  EXPECT_EQ(Paths(file), (std::vector<std::string>{"", "Software", "Software\\Tessorin"}));
  const RegistryKey* key = file.FindKey("software\\TESSORIN");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Names(*key), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(key->values[0].data, Text("one"));
}

// The reader finds the values of a key that has many through an index of its
// own: deleting a value or a key must not leave it pointing at the wrong place.
TEST(ReadRegFileTest, ValuesSetAfterDeletionsLandInTheirOwnPlace) {
  std::string many;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    many += "\"V" + number + "\"=\"" + number + "\"\n";
    if (i != 3) expected.push_back("V" + number);
  }
  expected.push_back("W");
  const RegistryFile file = Read("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n" + many +
                                 "\"v3\"=-\n\"v5\"=\"five\"\n\"W\"=\"w\"\n"
                                 "[HKEY_LOCAL_MACHINE\\Gone]\n" +
                                 many +
                                 "[-HKEY_LOCAL_MACHINE\\Gone]\n"
                                 "[HKEY_LOCAL_MACHINE\\Gone]\n\"V1\"=\"new\"\n\"V0\"=\"zero\"\n"
                                 "[HKEY_LOCAL_MACHINE\\k]\n\"V39\"=\"last\"\n\"v4\"=\"four\"\n");
  const RegistryKey* key = file.FindKey("K");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Names(*key), expected);
  EXPECT_EQ(key->FindValue("V4")->data, Text("four"));
  EXPECT_EQ(key->FindValue("V5")->data, Text("five"));
  EXPECT_EQ(key->FindValue("V6")->data, Text("6"));
  EXPECT_EQ(key->FindValue("V39")->data, Text("last"));
  EXPECT_EQ(key->FindValue("W")->data, Text("w"));
  const RegistryKey* again = file.FindKey("Gone");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Names(*again), (std::vector<std::string>{"V1", "V0"}));
}

TEST(ReadRegFileTest, KeysAtTheLimitsAreRead) {
  const std::string longName(platform::registry::kMaxKeyNameLength, 'n');
  const std::string deep = DeepPath(platform::registry::kMaxKeyDepth, 1);
  const RegistryFile file =
      Read("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + longName + "]\n[HKEY_LOCAL_MACHINE\\" + deep + "]\n");
  EXPECT_NE(file.FindKey(longName), nullptr);
  EXPECT_NE(file.FindKey(deep), nullptr);
  EXPECT_EQ(file.Keys().size(), 2u + platform::registry::kMaxKeyDepth);
}

TEST(ReadRegFileTest, EmptyFileHoldsNothingButHeaderIsRequiredOtherwise) {
  EXPECT_EQ(Read(""), RegistryFile());
  EXPECT_EQ(Read("REGEDIT4"), RegistryFile());
  RegistryFile file;
  EXPECT_TRUE(ReadRegFile(Span("\n"), file));
}

TEST(ReadRegFileTest, ImportDeletesKeysWithTheirSubkeysAndValues) {
  RegistryFile file = Read(
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"c\"=\"1\"\n"
      "[HKEY_LOCAL_MACHINE\\A\\Bx]\n"
      "[HKEY_LOCAL_MACHINE\\A B]\n"
      "[HKEY_LOCAL_MACHINE\\AB]\n@=\"d\"\n\"Gone\"=\"g\"\n\"Kept\"=\"k\"\n");
  const auto error = ReadRegFile(Span("REGEDIT4\n"
                                      "[-HKEY_LOCAL_MACHINE\\a\\b]\n"
                                      "\"Ignored\"=\"in a deleted key\"\n"
                                      "[-HKEY_LOCAL_MACHINE\\Missing]\n"
                                      "[HKEY_LOCAL_MACHINE\\ab]\n"
                                      "\"gone\"=-\n"
                                      "@=-\n"
                                      "\"NeverThere\"=-\n"),
                                 file);
  ASSERT_FALSE(error);
  // Keys that merely share the prefix stay.
  EXPECT_EQ(Paths(file), (std::vector<std::string>{"", "A", "A\\Bx", "A B", "AB"}));
  EXPECT_EQ(Names(*file.FindKey("AB")), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(file.FindKey("A\\B"), nullptr);
  EXPECT_EQ(file.FindKey("A\\B\\C"), nullptr);
  for (const RegistryKey& key : file.Keys()) EXPECT_EQ(key.FindValue("Ignored"), nullptr) << key.path;
}

std::string Utf16WithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Version 5.00 texts are Unicode, including the UTF-16LE bytes of hex(2).
const char16_t kVersion5Text[] =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\S\u00f8ftware]\r\n"
    u"\"N\u00e4me\"=\"\u20acuro \u2122\"\r\n"
    u"\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    u"\"Bytes\"=hex:25,00\r\n";
const char kVersion5Utf8[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\S\xC3\xB8"
    "ftware]\r\n"
    "\"N\xC3\xA4me\"=\"\xE2\x82\xAC"
    "uro \xE2\x84\xA2\"\r\n"
    "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Bytes\"=hex:25,00\r\n";

struct EncodingCase {
  const char* what;
  std::string content;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.what; }

class Version5Test : public testing::TestWithParam<EncodingCase> {};

TEST_P(Version5Test, ConvertsToTheCodePage) {
  const RegistryFile file = Read(GetParam().content);
  const RegistryKey* key = file.FindKey(
      "S\xF8"
      "ftware");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), 3u);
  EXPECT_EQ(key->values[0].name, "N\xE4me");
  EXPECT_EQ(key->values[0].data, Text("\x80uro \x99"));
  EXPECT_EQ(key->values[1].type, REG_EXPAND_SZ);
  EXPECT_EQ(key->values[1].data, Text("%A%"));
  EXPECT_EQ(key->values[2].data, (Bytes{0x25, 0x00}));  // binary stays as it is
}

INSTANTIATE_TEST_SUITE_P(Encodings, Version5Test,
                         testing::Values(EncodingCase{"Utf16WithBom", Utf16WithBom(kVersion5Text)},
                                         EncodingCase{"Utf8WithBom",
                                                      std::string("\xEF\xBB\xBF") + kVersion5Utf8},
                                         EncodingCase{"Utf8", kVersion5Utf8}),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.what; });

// ---------------------------------------------------------------- errors

struct BadCase {
  const char* what;
  std::string content;
  std::size_t line;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class ReadErrorTest : public testing::TestWithParam<BadCase> {};

TEST_P(ReadErrorTest, NamesTheLine) {
  const BadCase& c = GetParam();
  RegistryFile file;
  const std::optional<ReadError> error = ReadRegFile(Span(c.content), file);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, c.line) << error->message;
  EXPECT_FALSE(error->message.empty());
}

const std::string kKey = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n";  // values start at line 4

INSTANTIATE_TEST_SUITE_P(
    Files, ReadErrorTest,
    testing::Values(
        BadCase{"NoHeader", "[HKEY_LOCAL_MACHINE\\K]\n", 1}, BadCase{"WrongVersion", "REGEDIT5\n", 1},
        BadCase{"BlankFirstLine", "\nREGEDIT4\n", 1}, BadCase{"ValueBeforeKey", "REGEDIT4\n\"V\"=\"x\"\n", 2},
        BadCase{"OtherRoot", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n", 3},
        BadCase{"RootPrefixOnly", "REGEDIT4\n[HKEY_LOCAL_MACHINEX\\K]\n", 2},
        BadCase{"UnclosedKey", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\n", 2},
        BadCase{"EmptyKeyPart", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 2},
        BadCase{"TrailingBackslash", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\]\n", 2},
        BadCase{"KeyNameTooLong", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\" + std::string(256, 'k') + "]\n", 2},
        BadCase{"KeyTooDeep", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + DeepPath(513, 1) + "]\n", 3},
        BadCase{"DeletedKeyTooDeep", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\" + DeepPath(513, 1) + "]\n", 2},
        // Every ancestor is made with its full path: these two alone would
        // make a registry file larger than the store may be.
        BadCase{"AncestorsOutgrowTheStore",
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\" + DeepPath(400, 255) + "]\n[HKEY_LOCAL_MACHINE\\B\\" +
                    DeepPath(400, 255) + "]\n",
                3},
        BadCase{"DeleteRoot", "REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", 2},
        BadCase{"UnclosedText", kKey + "\"V\"=\"abc\n", 4},
        BadCase{"UnclosedName", kKey + "\"V=\"abc\"\n", 4},
        BadCase{"UnknownEscape", kKey + "\"V\"=\"a\\qb\"\n", 4},
        BadCase{"TextAfterQuote", kKey + "\"V\"=\"x\" y\n", 4},
        BadCase{"NoEquals", kKey + "\"V\" \"x\"\n", 4}, BadCase{"AtWithName", kKey + "@x=\"v\"\n", 4},
        BadCase{"BareWord", kKey + "\"V\"=text\n", 4},
        BadCase{"DwordTooLong", kKey + "\"V\"=dword:123456789\n", 4},
        BadCase{"DwordNotHex", kKey + "\"V\"=dword:12g4\n", 4},
        BadCase{"DwordEmpty", kKey + "\"V\"=dword:\n", 4},
        BadCase{"HexBadDigit", kKey + "\"V\"=hex:01,zz\n", 4},
        BadCase{"HexThreeDigits", kKey + "\"V\"=hex:123\n", 4},
        BadCase{"HexNoComma", kKey + "\"V\"=hex:01 02\n", 4},
        BadCase{"HexDoubleComma", kKey + "\"V\"=hex:01,,02\n", 4},
        BadCase{"HexTypeNotHex", kKey + "\"V\"=hex(zz):01\n", 4},
        BadCase{"HexTypeUnclosed", kKey + "\"V\"=hex(2:01\n", 4}, BadCase{"Junk", kKey + "junk\n", 4},
        BadCase{"BadContinuedLine", kKey + "\"V\"=hex:01,\\\n  02,\\\n  zz\n", 6},
        BadCase{"ContinuedPastEnd", kKey + "\"V\"=hex:01,\\", 4},
        BadCase{"ErrorAfterContinuedValue", kKey + "\"V\"=hex:01,\\\n  02\n\"W\"=bad\n", 6},
        BadCase{"NulInLine", kKey + std::string("\"V\"=\"a\0b\"\n", 10), 4},
        BadCase{"LineBreakInName", kKey + "\"a\rb\"=\"x\"\n", 4},
        BadCase{"CrlfLineCount", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"x\"\r\nbad\r\n", 5},
        BadCase{"Version5OddUtf16Text",
                "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=hex(1):41\n", 3},
        BadCase{"Version5Utf8Invalid",
                "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=\"\xC3\"\n", 3},
        BadCase{"Version5OutsideCodePage",
                "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\n\"V\"=\"\xE4\xB8\xAD\"\n",
                4},
        BadCase{"Utf16OutsideCodePage",
                Utf16WithBom(u"Windows Registry Editor Version 5.00\r\n\"\u4e2d\"\r\n"), 2},
        BadCase{"Utf16OddByteCount", Utf16WithBom(u"Windows Registry Editor Version 5.00\r\n") + "x", 2}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.what; });

// ---------------------------------------------------------------- writing

TEST(WriteRegFileTest, WritesRegedit4WithCrlf) {
  RegistryFile file;
  file.CreateKey("").SetValue("", REG_SZ, Text("root"));
  RegistryKey& key = file.CreateKey("Software\\K");
  key.SetValue("Text", REG_SZ, Text(R"(C:\dir "quoted")"));
  key.SetValue("", REG_SZ, Text(""));
  key.SetValue("Count", REG_DWORD, Bytes{0x2a, 0, 0, 0x80});
  key.SetValue("Bytes", REG_BINARY, Bytes{0x00, 0xab});
  key.SetValue("Lines", REG_SZ, Text("a\nb"));
  key.SetValue("Path", REG_EXPAND_SZ, Text("%A%"));
  file.CreateKey("Software\\Empty");
  EXPECT_EQ(WriteRegFile(file),
            "REGEDIT4\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE]\r\n"
            "@=\"root\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\K]\r\n"
            "\"Text\"=\"C:\\\\dir \\\"quoted\\\"\"\r\n"
            "@=\"\"\r\n"
            "\"Count\"=dword:8000002a\r\n"
            "\"Bytes\"=hex:00,ab\r\n"
            "\"Lines\"=hex(1):61,0a,62,00\r\n"
            "\"Path\"=hex(2):25,41,25,00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Empty]\r\n"
            "\r\n");
}

TEST(WriteRegFileTest, EmptyRegistryIsTheHeaderAlone) {
  EXPECT_EQ(WriteRegFile(RegistryFile()), "REGEDIT4\r\n\r\n");
}

TEST(WriteRegFileTest, WrapsLongHexDataAt80Columns) {
  RegistryFile file;
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37);
  file.CreateKey("K").SetValue("A rather long value name", REG_BINARY, data);
  const std::string text = WriteRegFile(file);
  std::size_t continued = 0;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.empty() && line.back() == '\\') ++continued;
  }
  EXPECT_GE(continued, 10u);
  EXPECT_EQ(Read(text), file);
}

struct RoundTripCase {
  const char* what;
  std::string name;
  DWORD type;
  Bytes data;
  const char* written;  // how the data part must appear
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.what; }

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ReadsBackByteForByte) {
  const RoundTripCase& c = GetParam();
  RegistryFile file;
  file.CreateKey("K").SetValue(c.name, c.type, c.data);
  const std::string text = WriteRegFile(file);
  EXPECT_NE(text.find(c.written), std::string::npos) << text;
  EXPECT_EQ(Read(text), file);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundTripTest,
    testing::Values(
        RoundTripCase{"PlainText", "V", REG_SZ, Text("x"), "=\"x\""},
        RoundTripCase{"EmptyText", "V", REG_SZ, Bytes{0}, "=\"\""},
        RoundTripCase{"TextWithNewline", "V", REG_SZ, Text("a\nb"), "=hex(1):"},
        RoundTripCase{"TextWithCarriageReturn", "V", REG_SZ, Text("a\r"), "=hex(1):"},
        RoundTripCase{"TextWithNulInside", "V", REG_SZ, Raw(std::string_view("a\0b\0", 4)), "=hex(1):"},
        RoundTripCase{"TextWithoutTerminator", "V", REG_SZ, Raw("abc"), "=hex(1):61,62,63\r\n"},
        RoundTripCase{"TextOfNoBytes", "V", REG_SZ, Bytes{}, "=hex(1):\r\n"},
        RoundTripCase{"HighBytesText", "V", REG_SZ, Text("\x80\xA0\xFF"), "=\"\x80\xA0\xFF\""},
        RoundTripCase{"Dword", "V", REG_DWORD, Bytes{1, 2, 3, 4}, "=dword:04030201"},
        RoundTripCase{"ShortDword", "V", REG_DWORD, Bytes{1, 2, 3}, "=hex(4):01,02,03"},
        RoundTripCase{"LongDword", "V", REG_DWORD, Bytes{1, 2, 3, 4, 5}, "=hex(4):"},
        RoundTripCase{"Binary", "V", REG_BINARY, Bytes{0, 0xff}, "=hex:00,ff"},
        RoundTripCase{"EmptyBinary", "V", REG_BINARY, Bytes{}, "=hex:\r\n"},
        RoundTripCase{"None", "V", REG_NONE, Bytes{7}, "=hex(0):07"},
        RoundTripCase{"Multi", "V", REG_MULTI_SZ, Raw(std::string_view("a\0b\0\0", 5)), "=hex(7):"},
        RoundTripCase{"Qword", "V", 11, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "=hex(b):"},
        RoundTripCase{"OddType", "V", 0x12345678, Bytes{9}, "=hex(12345678):09"},
        RoundTripCase{"DefaultName", "", REG_SZ, Text("d"), "@=\"d\""},
        RoundTripCase{"NameOfAt", "@", REG_SZ, Text("d"), "\"@\"=\"d\""},
        RoundTripCase{"NameWithEscapes", R"(a\"b)", REG_SZ, Text("d"), R"("a\\\"b"=)"},
        RoundTripCase{"NameWithBlanks", " a b ", REG_SZ, Text("d"), "\" a b \"="},
        RoundTripCase{"NameWithHighBytes", "\xE4\x80", REG_SZ, Text("d"), "\"\xE4\x80\"="}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.what; });

TEST(WriteRegFileTest, ExportsTheKeyAndWhatIsBelowItOnly) {
  RegistryFile file = Read(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE]\n\"r\"=\"1\"\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"b\"=\"2\"\n"
      "[HKEY_LOCAL_MACHINE\\AB]\n\"x\"=\"3\"\n");
  EXPECT_EQ(
      WriteRegFile(file, "a"),
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\r\n[HKEY_LOCAL_MACHINE\\A\\B]\r\n\"b\"=\"2\"\r\n\r\n");
  EXPECT_EQ(WriteRegFile(file, ""), WriteRegFile(file));
}

// ---------------------------------------------------------------- the model

TEST(RegistryFileTest, FindsKeysAndValuesIgnoringCodePageCase) {
  RegistryFile file;
  file.CreateKey("Caf\xE9\\\xC4rger")
      .SetValue(
          "Stra\xDF"
          "e",
          REG_SZ, Text("x"));
  const RegistryKey* key = file.FindKey("CAF\xC9\\\xE4RGER");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->path, "Caf\xE9\\\xC4rger");
  EXPECT_NE(key->FindValue("STRA\xDF"
                           "E"),
            nullptr);
  EXPECT_EQ(file.FindKey("Cafe"), nullptr);
}

TEST(RegistryFileTest, CreateKeyAppendsToTheStoredSpellingOfAncestors) {
  RegistryFile file;
  file.CreateKey("SOFTWARE");
  RegistryKey& key = file.CreateKey("software\\Tessorin\\Keskade");
  EXPECT_EQ(key.path, "SOFTWARE\\Tessorin\\Keskade");
  EXPECT_EQ(Paths(file),
            (std::vector<std::string>{"", "SOFTWARE", "SOFTWARE\\Tessorin", "SOFTWARE\\Tessorin\\Keskade"}));
  EXPECT_EQ(&file.CreateKey("Software\\TESSORIN"), file.FindKey("SOFTWARE\\Tessorin"));
  EXPECT_EQ(file.Keys().size(), 4u);
}

TEST(RegistryFileTest, SetValueKeepsStoredSpellingAndPlaceAndAppendsNewOnes) {
  RegistryKey key;
  key.SetValue("KeyDir", REG_SZ, Text("a"));
  key.SetValue("Other", REG_SZ, Text("b"));
  key.SetValue("KEYDIR", REG_BINARY, Bytes{1});
  key.SetValue("New", REG_SZ, Text("c"));
  EXPECT_EQ(Names(key), (std::vector<std::string>{"KeyDir", "Other", "New"}));
  EXPECT_EQ(key.values[0].type, REG_BINARY);
  EXPECT_EQ(key.values[0].data, Bytes{1});
  EXPECT_TRUE(key.DeleteValue("other"));
  EXPECT_FALSE(key.DeleteValue("other"));
  EXPECT_EQ(Names(key), (std::vector<std::string>{"KeyDir", "New"}));
}

TEST(RegistryFileTest, DeleteKeyTakesTheSubtreeAndSparesPrefixSiblings) {
  RegistryFile file;
  for (const char* path : {"A\\B\\C", "A\\B!", "A\\BC", "A\\B C", "A\\B_x", "A\\Z"}) file.CreateKey(path);
  EXPECT_TRUE(file.DeleteKey("a\\b"));
  EXPECT_EQ(Paths(file), (std::vector<std::string>{"", "A", "A\\B!", "A\\BC", "A\\B C", "A\\B_x", "A\\Z"}));
  EXPECT_FALSE(file.DeleteKey("A\\B"));
  EXPECT_FALSE(file.DeleteKey(""));
  // The index forgot the deleted keys: they can be made again.
  EXPECT_EQ(file.FindKey("A\\B\\C"), nullptr);
  EXPECT_EQ(file.CreateKey("A\\B\\C").path, "A\\B\\C");
  EXPECT_NE(file.FindKey("a\\b"), nullptr);
}

TEST(RegistryFileTest, SubKeysAreTheDirectChildrenOnly) {
  RegistryFile file;
  for (const char* path : {"P\\One", "P\\One\\Deep", "P\\two", "P2\\Three", "Q"}) file.CreateKey(path);
  std::vector<std::string> children;
  for (const RegistryKey* key : file.SubKeys("p")) children.push_back(key->path);
  EXPECT_EQ(children, (std::vector<std::string>{"P\\One", "P\\two"}));
  children.clear();
  for (const RegistryKey* key : file.SubKeys("")) children.push_back(key->path);
  EXPECT_EQ(children, (std::vector<std::string>{"P", "P2", "Q"}));
  EXPECT_TRUE(file.SubKeys("Missing").empty());
}

TEST(RegistryFileTest, PathBytesCountWhatIsMadeAndDeleted) {
  RegistryFile file;
  file.CreateKey("Ab\\Cd\\Ef");
  EXPECT_EQ(file.PathBytes(), 2u + 5u + 8u);
  file.CreateKey("ab\\X");
  EXPECT_EQ(file.PathBytes(), 2u + 5u + 8u + 4u);
  EXPECT_EQ(file.FindKey("AB\\X")->path, "Ab\\X");
  file.DeleteKey("ab\\cd");
  EXPECT_EQ(file.PathBytes(), 2u + 4u);
  const RegistryFile copy = file;
  EXPECT_EQ(copy.PathBytes(), 2u + 4u);
}

TEST(RegistryFileTest, CopyIsIndependentOfTheOriginal) {
  RegistryFile original;
  original.CreateKey("K").SetValue("V", REG_SZ, Text("old"));
  RegistryFile copy = original;
  copy.FindKey("K")->SetValue("V", REG_SZ, Text("new"));
  copy.DeleteKey("K");
  copy.CreateKey("Other");
  EXPECT_EQ(original.FindKey("K")->values[0].data, Text("old"));
  EXPECT_EQ(original.FindKey("Other"), nullptr);
  RegistryFile assigned;
  assigned = original;
  assigned.FindKey("K")->SetValue("V", REG_SZ, Text("assigned"));
  EXPECT_EQ(original.FindKey("K")->values[0].data, Text("old"));
}

TEST(RegistryFileTest, ValidNamesHaveNoLineBreakOrEmptyPartAndKeepTheLimits) {
  using platform::registry::IsValidKeyPath;
  using platform::registry::IsWithinKeyLimits;
  EXPECT_TRUE(IsValidKeyPath(""));
  EXPECT_TRUE(IsValidKeyPath("A\\B c\\[d]"));
  for (const char* bad : {"\\A", "A\\", "A\\\\B", "A\nB", "A\rB"}) EXPECT_FALSE(IsValidKeyPath(bad)) << bad;
  const std::string longest(255, 'n');
  for (const std::string& fits : {longest, "A\\" + longest, longest + "\\B", DeepPath(512, 1)}) {
    EXPECT_TRUE(IsWithinKeyLimits(fits)) << fits.size();
    EXPECT_TRUE(IsValidKeyPath(fits)) << fits.size();
  }
  for (const std::string& over : {longest + "n", "A\\" + longest + "n", longest + "n\\B", DeepPath(513, 1)}) {
    EXPECT_FALSE(IsWithinKeyLimits(over)) << over.size();
    EXPECT_FALSE(IsValidKeyPath(over)) << over.size();
  }
  EXPECT_TRUE(platform::registry::IsValidValueName(""));
  EXPECT_FALSE(platform::registry::IsValidValueName("a\nb"));
}

}  // namespace
