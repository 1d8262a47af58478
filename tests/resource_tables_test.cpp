// The resource-script reader and the resource-tables generator, on small
// scripts written by the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/test_support.h"
#include "tools/resource_script.h"

extern char** environ;

namespace {

using resource_script::Control;
using resource_script::Dialog;
using resource_script::Error;
using resource_script::Parse;
using resource_script::Script;
using test_support::ReadFileText;
using test_support::WriteFileText;

// Win32 values, written out independently of the reader's table.
constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kChild = 0x40000000;
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kDisabled = 0x08000000;
constexpr uint32_t kCaption = 0x00C00000;
constexpr uint32_t kBorder = 0x00800000;
constexpr uint32_t kVScroll = 0x00200000;
constexpr uint32_t kSysMenu = 0x00080000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kSetFont = 0x0040;
constexpr uint32_t kShown = kChild | kVisible;

// What every script below starts with: none of it is a resource, and the
// errors' line numbers must count its lines.
constexpr char kPreamble[] =
    "#include <windows.h>\n"                    // 1
    "#define LONG_NAME \\\n"                    // 2
    "    (-1)\n"                                // 3
    "// a comment with \"quotes\" and BEGIN\n"  // 4
    "/* a comment\n"                            // 5
    "   over two lines */\n"                    // 6
    "#pragma code_page(1252)\n";                // 7
constexpr int kPreambleLines = 7;

Script Parsed(const std::string& body) {
  const std::variant<Script, Error> result = Parse(kPreamble + body);
  if (const Error* error = std::get_if<Error>(&result)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message << "\nin:\n" << body;
    return {};
  }
  return std::get<Script>(result);
}

// The one control of a dialog holding just `statement`.
Control OnlyControl(const std::string& statement) {
  const Script script = Parsed("1 DIALOGEX 0, 0, 100, 50\nBEGIN\n    " + statement + "\nEND\n");
  if (script.dialogs.size() != 1 || script.dialogs[0].controls.size() != 1) {
    ADD_FAILURE() << "no single control in: " << statement;
    return {};
  }
  return script.dialogs[0].controls[0];
}

TEST(ResourceScriptTest, StringsTakeDoubledQuotesAndBackslashEscapes) {
  struct Case {
    const char* literal;
    std::string bytes;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("say ""hi""")", "say \"hi\""},
      {R"("\"quoted\"")", "\"quoted\""},
      {R"("C:\\Keys\\")", "C:\\Keys\\"},
      {R"("line\nnext\ttab\rcr")", "line\nnext\ttab\rcr"},
      {R"("\x41\x4a!")", "AJ!"},
      {R"("\x4142")", "A42"},                                              // two hexadecimal digits at most
      {R"("\101\60\0601")", "A001"},                                       // three octal digits at most
      {"\"Copyright \xA9 Tessorin\xAE\"", "Copyright \xA9 Tessorin\xAE"},  // code-page bytes as they are
      {R"("a // b /* c")", "a // b /* c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const Script script = Parsed(std::string("STRINGTABLE\nBEGIN\n    7, ") + c.literal + "\nEND\n");
    ASSERT_EQ(script.strings.size(), 1u);
    EXPECT_EQ(script.strings[0].id, 7);
    EXPECT_EQ(script.strings[0].text, c.bytes);
  }
}

// A style given to a text, radio button or combo box replaces the group or
// tab stop it has without one; buttons, check boxes and edits keep theirs.
// NOT clears bits, implicit ones included. The bare numbers are the values
// of the BS_, SS_, ES_ and CBS_ names in each statement.
TEST(ResourceScriptTest, ControlStatementsAddTheirImplicitStylesAndNotTakesThemAway) {
  struct Case {
    const char* statement;
    const char* windowClass;
    int id;
    const char* text;
    uint32_t style;
    uint32_t extendedStyle;
  };
  const Case cases[] = {
      {R"(AUTORADIOBUTTON "&Normal", 1044, 31, 29, 68, 10)", "Button", 1044, "&Normal",
       kShown | 0x9 | kTabStop, 0},
      {R"(AUTORADIOBUTTON "&Normal", 1044, 31, 29, 68, 10, WS_GROUP)", "Button", 1044, "&Normal",
       kShown | 0x9 | kGroup, 0},
      {R"(AUTORADIOBUTTON "r", 1, 1, 2, 3, 4, WS_GROUP | WS_TABSTOP)", "Button", 1, "r",
       kShown | 0x9 | kGroup | kTabStop, 0},
      {R"(RADIOBUTTON "r", 1, 1, 2, 3, 4)", "Button", 1, "r", kShown | 0x4 | kTabStop, 0},
      {R"(RADIOBUTTON "r", 1, 1, 2, 3, 4, BS_LEFTTEXT)", "Button", 1, "r", kShown | 0x4 | 0x20, 0},
      {R"(CHECKBOX "c", 1, 1, 2, 3, 4, WS_GROUP)", "Button", 1, "c", kShown | 0x2 | kTabStop | kGroup, 0},
      {R"(CHECKBOX "c", 1, 1, 2, 3, 4, NOT WS_TABSTOP)", "Button", 1, "c", kShown | 0x2, 0},
      {R"(AUTOCHECKBOX "c", 1, 1, 2, 3, 4)", "Button", 1, "c", kShown | 0x3 | kTabStop, 0},
      {R"(AUTOCHECKBOX "c", 1, 1, 2, 3, 4, NOT BS_AUTOCHECKBOX)", "Button", 1, "c", kShown | kTabStop, 0},
      {R"(PUSHBUTTON "&Ok", IDOK, 1, 2, 3, 4)", "Button", 1, "&Ok", kShown | kTabStop, 0},
      {R"(PUSHBUTTON "&Ok", IDOK, 1, 2, 3, 4, WS_GROUP)", "Button", 1, "&Ok", kShown | kTabStop | kGroup, 0},
      {R"(DEFPUSHBUTTON "&Cancel", IDCANCEL, 1, 2, 3, 4)", "Button", 2, "&Cancel", kShown | 0x1 | kTabStop,
       0},
      {R"(GROUPBOX "User Details", 1013, 20, 20, 183, 63)", "Button", 1013, "User Details", kShown | 0x7, 0},
      {R"(GROUPBOX "g", 1, 1, 2, 3, 4, WS_TABSTOP)", "Button", 1, "g", kShown | 0x7 | kTabStop, 0},
      {R"(LTEXT "t", IDC_STATIC, 1, 2, 3, 4)", "Static", -1, "t", kShown | kGroup, 0},
      {R"(LTEXT "t", -1, 1, 2, 3, 4, SS_NOPREFIX)", "Static", -1, "t", kShown | 0x80, 0},
      {R"(LTEXT "t", -1, 1, 2, 3, 4, NOT WS_GROUP | SS_NOPREFIX)", "Static", -1, "t", kShown | 0x80, 0},
      {R"(LTEXT "t", -1, 1, 2, 3, 4, NOT WS_VISIBLE)", "Static", -1, "t", kChild, 0},
      {R"(CTEXT "t", -1, 1, 2, 3, 4)", "Static", -1, "t", kShown | 0x1 | kGroup, 0},
      {R"(CTEXT "t", -1, 1, 2, 3, 4, WS_GROUP)", "Static", -1, "t", kShown | 0x1 | kGroup, 0},
      {R"(RTEXT "t", -1, 1, 2, 3, 4, NOT WS_GROUP)", "Static", -1, "t", kShown | 0x2, 0},
      {R"(EDITTEXT 1028, 75, 56, 115, 14, ES_AUTOHSCROLL | ES_READONLY)", "Edit", 1028, "",
       kShown | kBorder | kTabStop | 0x80 | 0x800, 0},
      {R"(EDITTEXT 1038, 1, 2, 3, 4, ES_PASSWORD | ES_AUTOHSCROLL | NOT WS_BORDER, WS_EX_CLIENTEDGE)", "Edit",
       1038, "", kShown | kTabStop | 0x20 | 0x80, 0x200},
      {R"(COMBOBOX 1043, 75, 35, 116, 63)", "ComboBox", 1043, "", kShown | 0x1 | kTabStop, 0},
      {R"(COMBOBOX 1043, 75, 35, 116, 63, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL)", "ComboBox", 1043, "",
       kShown | 0x3 | 0x100 | kVScroll, 0},
      {R"(COMBOBOX 1043, 75, 35, 116, 63, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP)", "ComboBox",
       1043, "", kShown | 0x3 | 0x100 | kVScroll | kTabStop, 0},
      {R"(ICON 131, -1, 7, 15)", "Static", -1, "131", kShown | 0x3, 0},
      {R"(ICON 145, IDC_STATIC, 105, 20, 18, 20, SS_CENTERIMAGE)", "Static", -1, "145", kShown | 0x3 | 0x200,
       0},
      {R"(CONTROL "", 5, "button", BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 3, 4)", "Button", 5, "",
       kShown | 0x3 | kTabStop, 0},
      {R"(CONTROL "x", 6, STATIC, 0x1000 | NOT WS_VISIBLE, 1, 2, 3, 4)", "Static", 6, "x", kChild | 0x1000,
       0},
      {R"(CONTROL "x", 7, "msctls_trackbar32", WS_BORDER, 1, 2, 3, 4, WS_EX_STATICEDGE)", "msctls_trackbar32",
       7, "x", kShown | kBorder, 0x20000},
      {R"(control 129, 8, "Static", SS_ICON, 1, 2, 3, 4)", "Static", 8, "129", kShown | 0x3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const Control control = OnlyControl(c.statement);
    EXPECT_EQ(control.windowClass, c.windowClass);
    EXPECT_EQ(control.id, c.id);
    EXPECT_EQ(control.text, c.text);
    EXPECT_EQ(control.style, c.style) << std::hex << control.style;
    EXPECT_EQ(control.extendedStyle, c.extendedStyle) << std::hex << control.extendedStyle;
  }
}

TEST(ResourceScriptTest, ControlPositionsAndSizes) {
  const Control edit = OnlyControl("EDITTEXT 1028, 75, -56, 0x73, 14");
  EXPECT_EQ(edit.x, 75);
  EXPECT_EQ(edit.y, -56);
  EXPECT_EQ(edit.cx, 115);
  EXPECT_EQ(edit.cy, 14);
  const Control sized = OnlyControl(R"(CONTROL 131, -1, "Static", SS_ICON, 195, 76, 18, 20)");
  EXPECT_EQ(sized.x, 195);
  EXPECT_EQ(sized.y, 76);
  EXPECT_EQ(sized.cx, 18);
  EXPECT_EQ(sized.cy, 20);
  // An ICON statement keeps no size, given or not: the icon sizes the control.
  for (const char* statement : {"ICON 131, -1, 7, 15", "ICON 131, -1, 7, 15, 18, 20"}) {
    SCOPED_TRACE(statement);
    const Control icon = OnlyControl(statement);
    EXPECT_EQ(icon.x, 7);
    EXPECT_EQ(icon.y, 15);
    EXPECT_EQ(icon.cx, 0);
    EXPECT_EQ(icon.cy, 0);
  }
}

TEST(ResourceScriptTest, DialogStylesFollowStyleCaptionAndFont) {
  struct Case {
    const char* statements;
    uint32_t style;
    uint32_t extendedStyle;
  };
  const uint32_t popup = kPopup | kBorder | kSysMenu;  // without STYLE
  const Case cases[] = {
      {"", popup, 0},
      {"CAPTION \"c\"\n", popup | kCaption, 0},
      {"FONT 8, \"MS Sans Serif\"\n", popup | kSetFont, 0},
      {"STYLE WS_CHILD | WS_DISABLED\n", kChild | kDisabled, 0},
      {"STYLE WS_CHILD | WS_DISABLED\nCAPTION \"c\"\nFONT 8, \"MS Sans Serif\"\n",
       kChild | kDisabled | kCaption | kSetFont, 0},
      {"STYLE WS_CHILD | WS_VISIBLE | NOT WS_VISIBLE\n", kChild, 0},
      {"STYLE 0x48C00040\n", kChild | kDisabled | kCaption | kSetFont, 0},
      {"STYLE WS_CHILD\nEXSTYLE WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE\n", kChild, 0x10200},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"DIALOG", "DIALOGEX"}) {
      SCOPED_TRACE(std::string(kind) + "\n" + c.statements);
      const Script script =
          Parsed(std::string("7 ") + kind + " 0, 0, 100, 50\n" + c.statements + "BEGIN\nEND\n");
      ASSERT_EQ(script.dialogs.size(), 1u);
      EXPECT_EQ(script.dialogs[0].style, c.style) << std::hex << script.dialogs[0].style;
      EXPECT_EQ(script.dialogs[0].extendedStyle, c.extendedStyle);
    }
  }
}

TEST(ResourceScriptTest, ReadsAWholeScript) {
  const Script script = Parsed(
      "129 ICON \"applet.ico\"\n"
      "stringtable {\n 1 \"Caption\"\n 2, \"Second\"\n}\n"
      "148 dialogex 1, 2, 224, 170\n"
      "style WS_CHILD\ncaption \"File Overwrite\"\nfont 8, \"MS Sans Serif\"\n"
      "begin\n"
      "    GROUPBOX \"Group\", 1042, 18, 13, 187, 142\n"
      "    AUTORADIOBUTTON \"&Normal\", 1044, 31, 29,\n        68, 10, WS_GROUP\n"
      "end\n"
      "149 DIALOG 0, 0, 225, 169 { }\n");
  ASSERT_EQ(script.icons.size(), 1u);
  EXPECT_EQ(script.icons[0].id, 129);
  EXPECT_EQ(script.icons[0].file, "applet.ico");
  EXPECT_EQ(script.icons[0].line, kPreambleLines + 1);
  ASSERT_EQ(script.strings.size(), 2u);
  EXPECT_EQ(script.strings[1].id, 2);
  EXPECT_EQ(script.strings[1].text, "Second");
  ASSERT_EQ(script.dialogs.size(), 2u);
  const Dialog& page = script.dialogs[0];
  EXPECT_EQ(page.id, 148);
  EXPECT_EQ(page.caption, "File Overwrite");
  EXPECT_EQ(page.fontName, "MS Sans Serif");
  EXPECT_EQ(page.fontSize, 8);
  EXPECT_EQ(page.x, 1);
  EXPECT_EQ(page.y, 2);
  EXPECT_EQ(page.cx, 224);
  EXPECT_EQ(page.cy, 170);
  ASSERT_EQ(page.controls.size(), 2u);
  EXPECT_EQ(page.controls[1].id, 1044);
  EXPECT_EQ(page.controls[1].cx, 68);
  EXPECT_EQ(page.controls[1].cy, 10);
  EXPECT_EQ(script.dialogs[1].id, 149);
  EXPECT_TRUE(script.dialogs[1].controls.empty());
}

TEST(ResourceScriptTest, ErrorsNameTheLineOfWhatIsWrong) {
  struct Case {
    const char* body;  // after the preamble
    int line;          // counted from the body's first line
    const char* message;
  };
  const Case cases[] = {
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    AUTORADIOBUTTON \"x\" 10, 1, 2, 30, 10\nEND\n", 3,
       "expected ',' after the text, found '10'"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    LTEXT \"t\", -1, 1, 2, 3, 4,\n        WS_CHILDD\nEND\n", 4,
       "unknown style name 'WS_CHILDD'"},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE ws_child\nBEGIN\nEND\n", 2, "unknown style name 'ws_child'"},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD |\nBEGIN\nEND\n", 3,
       "expected a style name or number, found 'BEGIN'"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    PUSHBUTTON \"x\", IDC_MISSING, 1, 2, 3, 4\nEND\n", 3,
       "unknown id name 'IDC_MISSING'"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    LISTBOX 5, 1, 2, 3, 4\nEND\n", 3,
       "expected a control statement or END, found 'LISTBOX'"},
      {"1 DIALOG 0, 0, 10, 10\nMENU 3\nBEGIN\nEND\n", 2, "expected CAPTION, STYLE, EXSTYLE, FONT or BEGIN"},
      {"1 DIALOG 0, 0, 10, 10\nCAPTION \"open\nBEGIN\nEND\n", 2, "unterminated string"},
      {"STRINGTABLE\nBEGIN\n    1 \"a\\qb\"\nEND\n", 3, "unknown escape '\\q'"},
      {"STRINGTABLE\nBEGIN\n    1 \"a\\0b\"\nEND\n", 3, "NUL"},
      {"STRINGTABLE\nBEGIN\n    1 \"a\"\n    1 \"b\"\nEND\n", 4, "string 1 is defined twice"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n\n1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", 5,
       "dialog 1 is defined twice"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    LTEXT \"t\", -1, 1, 2, 3, 4\n", 4, "found the end of the file"},
      {"IDD_ABOUT DIALOG 0, 0, 10, 10\nBEGIN\nEND\n", 1, "expected a resource number or STRINGTABLE"},
      {"1 MENU\nBEGIN\nEND\n", 1, "unknown resource type, found 'MENU'"},
      {"0 ICON \"a.ico\"\n", 1, "resource numbers run from 1 to 65535"},
      {"1 ICON a.ico\n", 1, "expected the icon's file name in quotes"},
      {"1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n", 1, "width 40000 is out of range"},
      {"1 DIALOG 0, 0, 10, 0x1G\nBEGIN\nEND\n", 1, "malformed number '0x1G'"},
      {"1 DIALOG 0, 0, 10, 10\nFONT 8, \"MS Sans Serif\", 0, 0, 0x1\nBEGIN\nEND\n", 2, "not supported"},
      {"1 DIALOGEX 0, 0, 10, 10, 55\nBEGIN\nEND\n", 1, "help ids are not supported"},
      {"1 DIALOG 0, 0, 10, 10 # 5\nBEGIN\nEND\n", 1, "unexpected character '#'"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  /* open\n\n", 3, "unterminated comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::variant<Script, Error> result = Parse(kPreamble + std::string(c.body));
    const Error* error = std::get_if<Error>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, kPreambleLines + c.line);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }
}

// Headers by name, for the scripts' #include "NAME".
resource_script::IncludeReader Headers(std::map<std::string, std::string> headers) {
  return [headers = std::move(headers)](const std::string& name) -> std::optional<std::string> {
    const auto header = headers.find(name);
    if (header == headers.end()) return std::nullopt;
    return header->second;
  };
}

// Resource numbers, ids and styles may be names that an included header
// #defines, in the forms resource headers write them; groups of #ifdef and
// #ifndef that are not taken are skipped, bad resource text in them too.
TEST(ResourceScriptTest, NamesDefinedInAnIncludedHeaderStandForTheirNumbers) {
  const std::string header =
      "#pragma once\n"
      "#define IDD_PAGE 148 // the page\n"
      "#define IDC_RADIO 0x414\n"
      "#define IDC_TEXT (1047)\n"
      "#define IDC_NONE ( -1 )\n"
      "#define IDI_KEY 129U\n"
      "#define IDS_CAPTION \\\n    1L\n"
      "#define ALL_OF_IT WS_CHILD | WS_DISABLED\n"
      "#ifndef IDC_STATIC\n"
      "#define IDC_STATIC (-1)\n"
      "#else\n"
      "#define IDC_STATIC 5\n"
      "#endif\n"
      "#ifdef NOT_DEFINED\n"
      "#include \"missing.h\"\n"
      "#define IDC_RADIO 1\n"
      "9 DIALOG 'not a resource'\n"
      "#ifndef NOT_DEFINED\n"
      "#define IDD_PAGE 1\n"
      "#endif\n"
      "#endif\n"
      "#define GONE 7\n"
      "#undef GONE\n";
  const std::variant<Script, Error> result = Parse(
      "#include <windows.h>\n"
      "#include \"names.h\"\n"
      "#define IDD_PAGE 148\n"  // the same definition again
      "IDI_KEY ICON \"key.ico\"\n"
      "STRINGTABLE\nBEGIN\n    IDS_CAPTION \"Caption\"\nEND\n"
      "IDD_PAGE DIALOGEX 0, 0, 100, 50\n"
      "STYLE WS_CHILD\n"
      "BEGIN\n"
      "    AUTORADIOBUTTON \"&One\", IDC_RADIO, 1, 2, 3, 4, WS_GROUP\n"
      "    LTEXT \"t\", IDC_TEXT, 1, 2, 3, 4\n"
      "    LTEXT \"u\", IDC_NONE, 1, 2, 3, 4\n"
      "    CONTROL IDI_KEY, IDC_STATIC, \"Static\", SS_ICON, 1, 2, 3, 4\n"
      "END\n"
      "#ifdef GONE\n"
      "GONE DIALOG 0, 0, 1, 1\nBEGIN\nEND\n"
      "#endif\n",
      Headers({{"names.h", header}}));
  if (const Error* error = std::get_if<Error>(&result))
    FAIL() << error->file << ":" << error->line << ": " << error->message;
  const Script& script = std::get<Script>(result);
  ASSERT_EQ(script.icons.size(), 1u);
  EXPECT_EQ(script.icons[0].id, 129);
  ASSERT_EQ(script.strings.size(), 1u);
  EXPECT_EQ(script.strings[0].id, 1);
  ASSERT_EQ(script.dialogs.size(), 1u);
  EXPECT_EQ(script.dialogs[0].id, 148);
  std::vector<int> ids;
  for (const Control& control : script.dialogs[0].controls) ids.push_back(control.id);
  EXPECT_EQ(ids, (std::vector<int>{0x414, 1047, -1, -1}));
  EXPECT_EQ(script.dialogs[0].controls[3].text, "129");
}

TEST(ResourceScriptTest, PreprocessorErrorsNameTheFileAndLine) {
  struct Case {
    std::string header;  // included by the script's first line
    std::string body;    // from the script's second line on
    std::string file;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"#define IDD_X 1\n", "IDD_Y DIALOG 0, 0, 1, 1\nBEGIN\nEND\n", "", 2,
       "expected a resource number or STRINGTABLE, found 'IDD_Y'"},
      {"#define NAME \"text\"\n", "NAME DIALOG 0, 0, 1, 1\nBEGIN\nEND\n", "", 2,
       "'NAME' is not defined as a number"},
      {"#define ONE 1\n#define ONE 2\n", "", "h.h", 2, "'ONE' is defined again with another value"},
      {"\n#define F(x) x\n", "", "h.h", 2, "macros with parameters are not supported"},
      {"#if 1\n#endif\n", "", "h.h", 1, "#if is not supported"},
      {"#endif\n", "", "h.h", 1, "#endif without #ifdef or #ifndef"},
      {"#ifdef X\n#else\n#else\n#endif\n", "", "h.h", 3, "a second #else"},
      {"\n#ifndef GUARD\n#define GUARD\n", "", "h.h", 2, "#ifndef without #endif"},
      {"#ifdef X\n", "#endif\n", "h.h", 1, "#ifdef without #endif"},
      {"#include \"other.h\"\n", "", "h.h", 1, "cannot read the included file 'other.h'"},
      {"#include names.h\n", "", "h.h", 1, "expected \"FILE\" or <FILE> after #include"},
      {"#error stop\n", "", "h.h", 1, "unsupported directive '#error'"},
      {"#define IDC_X 5\n\n1 DIALOG 0, 0, 1, 1\nBEGIN\n    LTEXT IDC_X, 5, 1, 2, 3, 4\nEND\n", "", "h.h", 5,
       "expected the control's text in quotes, found 'IDC_X'"},
      {"#include \"h.h\"\n", "", "h.h", 1, "#include nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + "--\n" + c.body);
    const std::variant<Script, Error> result =
        Parse("#include \"h.h\"\n" + c.body, Headers({{"h.h", c.header}}));
    const Error* error = std::get_if<Error>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->file, c.file);
    EXPECT_EQ(error->line, c.line);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }
  // Without a reader no file can be included.
  const std::variant<Script, Error> unread = Parse("#include \"h.h\"\n");
  ASSERT_TRUE(std::holds_alternative<Error>(unread));
  EXPECT_EQ(std::get<Error>(unread).message, "cannot read the included file 'h.h'");
}

// The generator run as the build runs it, in a folder of each test's own.
class ResourceTablesTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "tables-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = std::filesystem::current_path() / name;
    script_ = (folder_ / "fixture.rc").string();
    output_ = (folder_ / "tables.cpp").string();
  }

  // The exit status, with standard error in error_.
  int Generate() {
    const std::string errors = (folder_ / "errors.txt").string();
    std::vector<std::string> words = {RESOURCE_TABLES_PROGRAM, script_, output_};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    error_ = ReadFileText(errors);
    return WEXITSTATUS(status);
  }

  // The smallest well-formed icon file: one 1 x 1 entry and its 4 bytes.
  static std::string TinyIcon() {
    return std::string("\0\0\1\0\1\0", 6) + std::string("\1\1\0\0\1\0\40\0\4\0\0\0\26\0\0\0", 16) +
           std::string(4, '\x7F');
  }

  std::filesystem::path folder_;
  std::string script_;
  std::string output_;
  std::string error_;
};

TEST_F(ResourceTablesTest, WritesTheTablesOfAGoodScript) {
  WriteFileText((folder_ / "tiny.ico").string(), TinyIcon());
  WriteFileText(script_,
                "#include <windows.h>\n"
                "5 ICON \"tiny.ico\"\n"
                "STRINGTABLE\nBEGIN\n    9 \"a\"\"b\\\\c\xE9"
                "2\"\nEND\n");
  ASSERT_EQ(Generate(), 0) << error_;
  EXPECT_EQ(error_, "");
  const std::string tables = ReadFileText(output_);
  EXPECT_NE(tables.find("extern constinit const ResourceModule kAppletResources"), std::string::npos);
  // Octal escapes end after three digits, so the digit after the é stays a digit.
  EXPECT_NE(tables.find(R"({9, "a\"b\\c\3512"})"), std::string::npos) << tables;
  EXPECT_NE(tables.find("0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01,"), std::string::npos) << tables;
  EXPECT_FALSE(std::filesystem::exists(output_ + ".tmp"));
}

// Headers are read from the script's folder, and an error in one names it.
TEST_F(ResourceTablesTest, ReadsIncludedHeadersBesideTheScript) {
  WriteFileText((folder_ / "names.h").string(), "#define IDS_GREETING 9\n");
  WriteFileText(script_, "#include \"names.h\"\nSTRINGTABLE\nBEGIN\n    IDS_GREETING \"hello\"\nEND\n");
  ASSERT_EQ(Generate(), 0) << error_;
  EXPECT_NE(ReadFileText(output_).find(R"({9, "hello"})"), std::string::npos);

  std::filesystem::remove(output_);
  WriteFileText((folder_ / "names.h").string(), "\n#define IDS_GREETING 9\n#if 1\n");
  EXPECT_EQ(Generate(), 1);
  EXPECT_EQ(error_,
            (folder_ / "names.h").string() + ":3: error: #if is not supported: use #ifdef or #ifndef\n");
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(ResourceTablesTest, FailsWithTheScriptAndLineAndWritesNothing) {
  WriteFileText((folder_ / "tiny.ico").string(), TinyIcon());
  WriteFileText((folder_ / "broken.ico").string(), "not an icon");
  struct Case {
    const char* script;
    std::string error;
  };
  const Case cases[] = {
      {"#include <windows.h>\n\n1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD | WS_BOGUS\nBEGIN\nEND\n",
       ":4: error: unknown style name 'WS_BOGUS'\n"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n    LTEXT \"t\" -1, 1, 2, 3, 4\nEND\n",
       ":3: error: expected ',' after the text, found '-'\n"},
      {"1 ICON \"tiny.ico\"\n2 ICON \"missing.ico\"\n",
       ":2: error: cannot read the icon file 'missing.ico'\n"},
      {"\n3 ICON \"broken.ico\"\n", ":2: error: 'broken.ico' is not an icon file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    WriteFileText(script_, c.script);
    EXPECT_EQ(Generate(), 1);
    EXPECT_EQ(error_, script_ + c.error);
    EXPECT_FALSE(std::filesystem::exists(output_));
    EXPECT_FALSE(std::filesystem::exists(output_ + ".tmp"));
  }
}

}  // namespace
