#include "tools/resource_script.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <iterator>
#include <utility>

namespace resource_script {
namespace {

// The window, dialog and control style names and the id names a script may
// use, with their Win32 values. In the resource compiler they are macros of
// the platform headers, so they are matched with their letter case.
struct NamedValue {
  std::string_view name;
  uint32_t value;
};

constexpr NamedValue kStyleNames[] = {
    {"WS_OVERLAPPED", 0x00000000},
    {"WS_POPUP", 0x80000000},
    {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000},
    {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000},
    {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_EX_DLGMODALFRAME", 0x00000001},
    {"WS_EX_NOPARENTNOTIFY", 0x00000004},
    {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_ACCEPTFILES", 0x00000010},
    {"WS_EX_TRANSPARENT", 0x00000020},
    {"WS_EX_TOOLWINDOW", 0x00000080},
    {"WS_EX_WINDOWEDGE", 0x00000100},
    {"WS_EX_CLIENTEDGE", 0x00000200},
    {"WS_EX_CONTEXTHELP", 0x00000400},
    {"WS_EX_RIGHT", 0x00001000},
    {"WS_EX_LEFT", 0x00000000},
    {"WS_EX_RTLREADING", 0x00002000},
    {"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {"WS_EX_CONTROLPARENT", 0x00010000},
    {"WS_EX_STATICEDGE", 0x00020000},
    {"WS_EX_APPWINDOW", 0x00040000},
    {"DS_ABSALIGN", 0x0001},
    {"DS_SYSMODAL", 0x0002},
    {"DS_3DLOOK", 0x0004},
    {"DS_FIXEDSYS", 0x0008},
    {"DS_NOFAILCREATE", 0x0010},
    {"DS_LOCALEDIT", 0x0020},
    {"DS_SETFONT", 0x0040},
    {"DS_MODALFRAME", 0x0080},
    {"DS_NOIDLEMSG", 0x0100},
    {"DS_SETFOREGROUND", 0x0200},
    {"DS_CONTROL", 0x0400},
    {"DS_CENTER", 0x0800},
    {"DS_CENTERMOUSE", 0x1000},
    {"DS_CONTEXTHELP", 0x2000},
    {"DS_SHELLFONT", 0x0048},
    {"BS_PUSHBUTTON", 0x0000},
    {"BS_DEFPUSHBUTTON", 0x0001},
    {"BS_CHECKBOX", 0x0002},
    {"BS_AUTOCHECKBOX", 0x0003},
    {"BS_RADIOBUTTON", 0x0004},
    {"BS_3STATE", 0x0005},
    {"BS_AUTO3STATE", 0x0006},
    {"BS_GROUPBOX", 0x0007},
    {"BS_AUTORADIOBUTTON", 0x0009},
    {"BS_OWNERDRAW", 0x000B},
    {"BS_LEFTTEXT", 0x0020},
    {"BS_RIGHTBUTTON", 0x0020},
    {"BS_TEXT", 0x0000},
    {"BS_ICON", 0x0040},
    {"BS_BITMAP", 0x0080},
    {"BS_LEFT", 0x0100},
    {"BS_RIGHT", 0x0200},
    {"BS_CENTER", 0x0300},
    {"BS_TOP", 0x0400},
    {"BS_BOTTOM", 0x0800},
    {"BS_VCENTER", 0x0C00},
    {"BS_PUSHLIKE", 0x1000},
    {"BS_MULTILINE", 0x2000},
    {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    {"SS_LEFT", 0x0000},
    {"SS_CENTER", 0x0001},
    {"SS_RIGHT", 0x0002},
    {"SS_ICON", 0x0003},
    {"SS_BLACKRECT", 0x0004},
    {"SS_GRAYRECT", 0x0005},
    {"SS_WHITERECT", 0x0006},
    {"SS_BLACKFRAME", 0x0007},
    {"SS_GRAYFRAME", 0x0008},
    {"SS_WHITEFRAME", 0x0009},
    {"SS_SIMPLE", 0x000B},
    {"SS_LEFTNOWORDWRAP", 0x000C},
    {"SS_OWNERDRAW", 0x000D},
    {"SS_BITMAP", 0x000E},
    {"SS_ETCHEDHORZ", 0x0010},
    {"SS_ETCHEDVERT", 0x0011},
    {"SS_ETCHEDFRAME", 0x0012},
    {"SS_REALSIZECONTROL", 0x0040},
    {"SS_NOPREFIX", 0x0080},
    {"SS_NOTIFY", 0x0100},
    {"SS_CENTERIMAGE", 0x0200},
    {"SS_RIGHTJUST", 0x0400},
    {"SS_REALSIZEIMAGE", 0x0800},
    {"SS_SUNKEN", 0x1000},
    {"SS_ENDELLIPSIS", 0x4000},
    {"SS_PATHELLIPSIS", 0x8000},
    {"SS_WORDELLIPSIS", 0xC000},
    {"ES_LEFT", 0x0000},
    {"ES_CENTER", 0x0001},
    {"ES_RIGHT", 0x0002},
    {"ES_MULTILINE", 0x0004},
    {"ES_UPPERCASE", 0x0008},
    {"ES_LOWERCASE", 0x0010},
    {"ES_PASSWORD", 0x0020},
    {"ES_AUTOVSCROLL", 0x0040},
    {"ES_AUTOHSCROLL", 0x0080},
    {"ES_NOHIDESEL", 0x0100},
    {"ES_OEMCONVERT", 0x0400},
    {"ES_READONLY", 0x0800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    {"CBS_SIMPLE", 0x0001},
    {"CBS_DROPDOWN", 0x0002},
    {"CBS_DROPDOWNLIST", 0x0003},
    {"CBS_OWNERDRAWFIXED", 0x0010},
    {"CBS_OWNERDRAWVARIABLE", 0x0020},
    {"CBS_AUTOHSCROLL", 0x0040},
    {"CBS_OEMCONVERT", 0x0080},
    {"CBS_SORT", 0x0100},
    {"CBS_HASSTRINGS", 0x0200},
    {"CBS_NOINTEGRALHEIGHT", 0x0400},
    {"CBS_DISABLENOSCROLL", 0x0800},
    {"CBS_UPPERCASE", 0x2000},
    {"CBS_LOWERCASE", 0x4000},
};

struct NamedId {
  std::string_view name;
  int value;
};

constexpr NamedId kIdNames[] = {{"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2}};

constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
// WS_POPUP | WS_BORDER | WS_SYSMENU, for a dialog without STYLE.
constexpr uint32_t kDialogDefault = 0x80000000 | 0x00800000 | 0x00080000;
constexpr uint32_t kCaption = 0x00C00000;  // WS_CAPTION
constexpr uint32_t kSetFont = 0x0040;      // DS_SETFONT
constexpr uint32_t kGroup = 0x00020000;    // WS_GROUP
constexpr uint32_t kTabStop = 0x00010000;  // WS_TABSTOP
constexpr uint32_t kBorder = 0x00800000;   // WS_BORDER

enum class Form {
  kText,     // STATEMENT text, id, x, y, cx, cy [, style [, exstyle]]
  kNoText,   // STATEMENT id, x, y, cx, cy [, style [, exstyle]]
  kIcon,     // ICON number, id, x, y [, cx, cy [, style [, exstyle]]]
  kControl,  // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
};

// The control statements with their window class and the styles the
// resource compiler gives them besides WS_CHILD | WS_VISIBLE: `always`
// whether or not the statement gives a style, `unstyled` only when it gives
// none (so "LTEXT ..., SS_NOPREFIX" is not a group start, and a radio
// button or combo box with a style of its own is no tab stop unless it
// says so).
struct ControlStatement {
  std::string_view keyword;
  Form form;
  std::string_view windowClass;
  uint32_t always;
  uint32_t unstyled;
};

constexpr ControlStatement kControlStatements[] = {
    {"LTEXT", Form::kText, "Static", 0x0000, kGroup},
    {"CTEXT", Form::kText, "Static", 0x0001, kGroup},
    {"RTEXT", Form::kText, "Static", 0x0002, kGroup},
    {"PUSHBUTTON", Form::kText, "Button", 0x0000 | kTabStop, 0},
    {"DEFPUSHBUTTON", Form::kText, "Button", 0x0001 | kTabStop, 0},
    {"CHECKBOX", Form::kText, "Button", 0x0002 | kTabStop, 0},
    {"AUTOCHECKBOX", Form::kText, "Button", 0x0003 | kTabStop, 0},
    {"RADIOBUTTON", Form::kText, "Button", 0x0004, kTabStop},
    {"AUTORADIOBUTTON", Form::kText, "Button", 0x0009, kTabStop},
    {"GROUPBOX", Form::kText, "Button", 0x0007, 0},
    {"EDITTEXT", Form::kNoText, "Edit", 0x0000 | kBorder | kTabStop, 0},
    {"COMBOBOX", Form::kNoText, "ComboBox", 0, 0x0001 | kTabStop},
    {"ICON", Form::kIcon, "Static", 0x0003, 0},
    {"CONTROL", Form::kControl, "", 0, 0},
};

// The system classes that a CONTROL statement may name, in the spelling the
// tables give them; a backend then compares class names exactly.
constexpr std::string_view kSystemClasses[] = {"Button",   "Static",  "Edit",
                                               "ComboBox", "ListBox", "ScrollBar"};

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Thrown inside the parser only, to end the parse at the first error.
struct Failure {
  int line;
  std::string message;
};

enum class Kind { kEnd, kName, kNumber, kString, kComma, kBar, kMinus, kOpen, kClose };

struct Token {
  Kind kind = Kind::kEnd;
  int line = 0;
  std::string text;  // a name as written, a string's bytes, a number's digits
  uint32_t value = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The next token; at the end of the text, an end token each time.
  Token Next() {
    SkipBlanks();
    Token token;
    token.line = line_;
    if (at_ == text_.size()) return token;
    const char c = text_[at_];
    if (c == '"') {
      token.kind = Kind::kString;
      token.text = StringBytes();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      token.kind = Kind::kNumber;
      token.value = Number(token.text);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = Kind::kName;
      while (at_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
        token.text += text_[at_++];
    } else {
      switch (c) {
        case ',':
          token.kind = Kind::kComma;
          break;
        case '|':
          token.kind = Kind::kBar;
          break;
        case '-':
          token.kind = Kind::kMinus;
          break;
        case '{':
          token.kind = Kind::kOpen;
          break;
        case '}':
          token.kind = Kind::kClose;
          break;
        default: {
          const unsigned byte = static_cast<unsigned char>(c);
          char shown[16];
          if (byte >= 0x20 && byte < 0x7F)
            std::snprintf(shown, sizeof shown, "'%c'", c);
          else
            std::snprintf(shown, sizeof shown, "byte 0x%02X", byte);
          throw Failure{line_, std::string("unexpected character ") + shown};
        }
      }
      token.text = std::string(1, c);
      ++at_;
    }
    return token;
  }

 private:
  // Whitespace, comments and preprocessor lines (with their continuations).
  void SkipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
        lineStart_ = true;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '#' && lineStart_) {
        while (at_ < text_.size() && text_[at_] != '\n') {
          if (text_[at_] == '\\' && NextIsLineEnd(at_ + 1)) {
            at_ = text_.find('\n', at_);
            ++line_;
          }
          ++at_;
        }
      } else if (text_.substr(at_, 2) == "//") {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        const int startLine = line_;
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) throw Failure{startLine, "unterminated comment"};
        line_ += static_cast<int>(std::count(text_.begin() + at_, text_.begin() + end, '\n'));
        at_ = end + 2;
        lineStart_ = false;
      } else {
        lineStart_ = false;
        return;
      }
    }
  }

  bool NextIsLineEnd(std::size_t at) const {
    if (at < text_.size() && text_[at] == '\r') ++at;
    return at < text_.size() && text_[at] == '\n';
  }

  uint32_t Number(std::string& digits) {
    int base = 10;
    if (text_.substr(at_, 2) == "0x" || text_.substr(at_, 2) == "0X") {
      base = 16;
      digits = text_.substr(at_, 2);
      at_ += 2;
    }
    uint64_t value = 0;
    bool any = false;
    while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_]))) {
      const char c = text_[at_];
      const int digit = std::isdigit(static_cast<unsigned char>(c))
                            ? c - '0'
                            : (std::isxdigit(static_cast<unsigned char>(c)) && base == 16
                                   ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                                   : -1);
      digits += c;
      ++at_;
      if (digit < 0 || digit >= base) throw Failure{line_, "malformed number '" + digits + "'"};
      value = value * base + digit;
      if (value > 0xFFFFFFFFu) throw Failure{line_, "number '" + digits + "' is too large"};
      any = true;
    }
    if (!any) throw Failure{line_, "malformed number '" + digits + "'"};
    return static_cast<uint32_t>(value);
  }

  // A quoted text: "" stands for a quote, and backslash escapes as in C.
  std::string StringBytes() {
    const int startLine = line_;
    std::string bytes;
    ++at_;
    for (;;) {
      if (at_ == text_.size() || text_[at_] == '\n') throw Failure{startLine, "unterminated string"};
      const char c = text_[at_++];
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          bytes += '"';
          ++at_;
          continue;
        }
        break;
      }
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (at_ == text_.size()) throw Failure{startLine, "unterminated string"};
      const char e = text_[at_++];
      switch (e) {
        case 'n':
          bytes += '\n';
          break;
        case 'r':
          bytes += '\r';
          break;
        case 't':
          bytes += '\t';
          break;
        case '\\':
          bytes += '\\';
          break;
        case '"':
          bytes += '"';
          break;
        case 'x':
        case 'X': {
          unsigned value = 0;
          int count = 0;
          while (count < 2 && at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
            const char h = text_[at_++];
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                      ? h - '0'
                                      : std::toupper(static_cast<unsigned char>(h)) - 'A' + 10);
            ++count;
          }
          if (count == 0) throw Failure{line_, "\\x without hexadecimal digits"};
          bytes += static_cast<char>(value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int count = 1; count < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
                 ++count)
              value = value * 8 + (text_[at_++] - '0');
            if (value > 0xFF) throw Failure{line_, "octal escape out of range"};
            bytes += static_cast<char>(value);
          } else {
            throw Failure{line_, std::string("unknown escape '\\") + e + "'"};
          }
      }
    }
    if (bytes.find('\0') != std::string::npos) throw Failure{startLine, "a text cannot hold a NUL byte"};
    return bytes;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  bool lineStart_ = true;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  Script Run() {
    Script script;
    while (Peek().kind != Kind::kEnd) {
      if (IsKeyword(Peek(), "STRINGTABLE")) {
        Next();
        StringTable(script);
        continue;
      }
      if (Peek().kind != Kind::kNumber) Fail(Peek(), "expected a resource number or STRINGTABLE");
      const Token& number = Next();
      const int id = ResourceNumber(number);
      const Token& type = Next();
      if (IsKeyword(type, "DIALOG") || IsKeyword(type, "DIALOGEX")) {
        for (const Dialog& dialog : script.dialogs)
          if (dialog.id == id) Fail(number, "dialog " + std::to_string(id) + " is defined twice");
        script.dialogs.push_back(DialogResource(id, number.line, IsKeyword(type, "DIALOGEX")));
      } else if (IsKeyword(type, "ICON")) {
        for (const IconEntry& icon : script.icons)
          if (icon.id == id) Fail(number, "icon " + std::to_string(id) + " is defined twice");
        const Token& file = Expect(Kind::kString, "the icon's file name in quotes");
        script.icons.push_back({id, number.line, file.text});
      } else {
        Fail(type, "unknown resource type");
      }
    }
    return script;
  }

 private:
  // Tokens are read as the parse needs them, so the first error in the text
  // is the one reported; a deque keeps earlier tokens where they are.
  const Token& Peek() {
    if (at_ == tokens_.size()) tokens_.push_back(lexer_.Next());
    return tokens_[at_];
  }
  const Token& Next() {
    const Token& token = Peek();
    if (token.kind != Kind::kEnd) ++at_;
    return token;
  }

  static bool IsKeyword(const Token& token, std::string_view keyword) {
    return token.kind == Kind::kName && SameLetters(token.text, keyword);
  }

  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case Kind::kEnd:
        return "the end of the file";
      case Kind::kString:
        return "a string";
      case Kind::kName:
      case Kind::kNumber:
      default:
        return "'" + token.text + "'";
    }
  }

  [[noreturn]] static void Fail(const Token& token, const std::string& message) {
    throw Failure{token.line, message + ", found " + Describe(token)};
  }

  const Token& Expect(Kind kind, const std::string& what) {
    if (Peek().kind != kind) Fail(Peek(), "expected " + what);
    return Next();
  }

  void Comma(const std::string& after) { Expect(Kind::kComma, "',' after " + after); }

  bool TakeComma() {
    if (Peek().kind != Kind::kComma) return false;
    Next();
    return true;
  }

  static bool IsBlockOpen(const Token& token) {
    return token.kind == Kind::kOpen || IsKeyword(token, "BEGIN");
  }
  static bool IsBlockClose(const Token& token) {
    return token.kind == Kind::kClose || IsKeyword(token, "END");
  }

  void BlockOpen() {
    if (!IsBlockOpen(Peek())) Fail(Peek(), "expected BEGIN");
    Next();
  }

  static int ResourceNumber(const Token& token) {
    if (token.value < 1 || token.value > 0xFFFF) Fail(token, "resource numbers run from 1 to 65535");
    return static_cast<int>(token.value);
  }

  // An optionally negative number in [low, high].
  int SignedNumber(const std::string& what, int low, int high) {
    const bool negative = Peek().kind == Kind::kMinus;
    if (negative) Next();
    const Token& number = Expect(Kind::kNumber, what);
    const int64_t value = negative ? -static_cast<int64_t>(number.value) : number.value;
    if (value < low || value > high)
      throw Failure{number.line, what + " " + std::to_string(value) + " is out of range"};
    return static_cast<int>(value);
  }

  int Coordinate(const std::string& what) { return SignedNumber(what, -32768, 32767); }

  int ControlId() {
    if (Peek().kind == Kind::kName) {
      const Token& name = Next();
      for (const NamedId& id : kIdNames)
        if (id.name == name.text) return id.value;
      throw Failure{name.line, "unknown id name '" + name.text + "'"};
    }
    return SignedNumber("control id", -32768, 65535);
  }

  // Names and numbers joined by '|'; NOT clears bits from what is there so
  // far, starting from the statement's implicit styles.
  uint32_t Style(uint32_t style) {
    for (;;) {
      const bool clear = IsKeyword(Peek(), "NOT");
      if (clear) Next();
      uint32_t value = 0;
      const Token& term = Next();
      if (term.kind == Kind::kNumber) {
        value = term.value;
      } else if (term.kind == Kind::kName && !IsKeyword(term, "NOT") && !IsBlockOpen(term) &&
                 !IsBlockClose(term)) {
        const auto* found = std::find_if(std::begin(kStyleNames), std::end(kStyleNames),
                                         [&](const NamedValue& named) { return named.name == term.text; });
        if (found == std::end(kStyleNames))
          throw Failure{term.line, "unknown style name '" + term.text + "'"};
        value = found->value;
      } else {
        Fail(term, "expected a style name or number");
      }
      style = clear ? style & ~value : style | value;
      if (Peek().kind != Kind::kBar) return style;
      Next();
    }
  }

  void StringTable(Script& script) {
    BlockOpen();
    while (!IsBlockClose(Peek())) {
      if (Peek().kind != Kind::kNumber) Fail(Peek(), "expected a string number or END");
      const Token& number = Next();
      if (number.value > 0xFFFF) Fail(number, "string numbers run from 0 to 65535");
      const int id = static_cast<int>(number.value);
      for (const StringEntry& entry : script.strings)
        if (entry.id == id) Fail(number, "string " + std::to_string(id) + " is defined twice");
      TakeComma();
      script.strings.push_back({id, Expect(Kind::kString, "the string in quotes").text});
    }
    Next();
  }

  Dialog DialogResource(int id, int line, bool extended) {
    Dialog dialog;
    dialog.id = id;
    dialog.line = line;
    dialog.x = Coordinate("x");
    Comma("x");
    dialog.y = Coordinate("y");
    Comma("y");
    dialog.cx = Coordinate("width");
    Comma("width");
    dialog.cy = Coordinate("height");
    if (extended && Peek().kind == Kind::kComma) Fail(Peek(), "help ids are not supported");
    bool styled = false;
    bool captioned = false;
    uint32_t style = 0;
    while (!IsBlockOpen(Peek())) {
      const Token& statement = Next();
      if (IsKeyword(statement, "CAPTION")) {
        dialog.caption = Expect(Kind::kString, "the caption in quotes").text;
        captioned = true;
      } else if (IsKeyword(statement, "STYLE")) {
        style = Style(0);
        styled = true;
      } else if (IsKeyword(statement, "EXSTYLE")) {
        dialog.extendedStyle = Style(0);
      } else if (IsKeyword(statement, "FONT")) {
        dialog.fontSize = SignedNumber("font size", 1, 0x7FFF);
        Comma("the font size");
        dialog.fontName = Expect(Kind::kString, "the font name in quotes").text;
        if (Peek().kind == Kind::kComma)
          Fail(Peek(), "font weight, italic and character set are not supported");
      } else {
        Fail(statement, "expected CAPTION, STYLE, EXSTYLE, FONT or BEGIN");
      }
    }
    Next();
    // As the resource compiler does: the default style unless STYLE is
    // given, a caption bar for CAPTION, and the template's font for FONT.
    dialog.style = (styled ? style : kDialogDefault) | (captioned ? kCaption : 0) |
                   (dialog.fontName.empty() ? 0 : kSetFont);
    while (!IsBlockClose(Peek())) dialog.controls.push_back(ControlStatementOf(Next()));
    Next();
    return dialog;
  }

  Control ControlStatementOf(const Token& keyword) {
    const auto* statement =
        std::find_if(std::begin(kControlStatements), std::end(kControlStatements),
                     [&](const ControlStatement& known) { return IsKeyword(keyword, known.keyword); });
    if (statement == std::end(kControlStatements)) Fail(keyword, "expected a control statement or END");
    Control control;
    control.windowClass = statement->windowClass;
    const uint32_t implicit = kChildVisible | statement->always;
    if (statement->form == Form::kText) {
      control.text = Expect(Kind::kString, "the control's text in quotes").text;
      Comma("the text");
    } else if (statement->form == Form::kIcon) {
      const Token& icon = Expect(Kind::kNumber, "the icon's resource number");
      control.text = std::to_string(ResourceNumber(icon));
      Comma("the icon number");
    } else if (statement->form == Form::kControl) {
      if (Peek().kind == Kind::kNumber)
        control.text = std::to_string(ResourceNumber(Next()));
      else
        control.text = Expect(Kind::kString, "the control's text in quotes").text;
      Comma("the text");
    }
    control.id = ControlId();
    Comma("the id");
    if (statement->form == Form::kControl) {
      control.windowClass = WindowClass();
      Comma("the class");
      control.style = Style(implicit);
      Comma("the style");
    } else {
      control.style = implicit | statement->unstyled;
    }
    control.x = Coordinate("x");
    Comma("x");
    control.y = Coordinate("y");
    const bool sized = statement->form != Form::kIcon || TakeComma();
    if (sized) {
      if (statement->form != Form::kIcon) Comma("y");
      control.cx = Coordinate("width");
      Comma("width");
      control.cy = Coordinate("height");
      if (statement->form != Form::kControl && TakeComma()) control.style = Style(implicit);
      // The resource compiler keeps no size for an ICON statement: the
      // control takes its icon's. A sized icon is a CONTROL of SS_ICON.
      if (statement->form == Form::kIcon) control.cx = control.cy = 0;
    }
    if (sized && TakeComma()) control.extendedStyle = Style(0);
    if (Peek().kind == Kind::kComma) Fail(Peek(), "help ids are not supported");
    return control;
  }

  std::string WindowClass() {
    const Token& name = Next();
    if (name.kind != Kind::kString && name.kind != Kind::kName) Fail(name, "expected a window class");
    for (std::string_view known : kSystemClasses)
      if (SameLetters(name.text, known)) return std::string(known);
    if (name.kind == Kind::kName) Fail(name, "expected a window class");
    return name.text;
  }

  Lexer lexer_;
  std::deque<Token> tokens_;
  std::size_t at_ = 0;
};

}  // namespace

std::variant<Script, Error> Parse(std::string_view text) {
  try {
    return Parser(text).Run();
  } catch (const Failure& failure) {
    return Error{failure.line, failure.message};
  }
}

}  // namespace resource_script
