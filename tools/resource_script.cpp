#include "tools/resource_script.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "framework/window_styles.h"

namespace resource_script {
namespace {

// The style names a script may use, with their Win32 values: the one table
// of framework/window_styles.h. In the resource compiler they are macros of
// the platform headers, so they are matched with their letter case.
struct NamedValue {
  std::string_view name;
  uint32_t value;
};

#define KESKADE_NAMED_STYLE(name, value) {#name, name},
constexpr NamedValue kStyleNames[] = {KESKADE_WINDOW_STYLES(KESKADE_NAMED_STYLE)};
#undef KESKADE_NAMED_STYLE

// The id names of the platform headers, which a script may use without
// defining them.
struct NamedId {
  std::string_view name;
  int value;
};

constexpr NamedId kIdNames[] = {{"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2}};

constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;
// For a dialog without STYLE.
constexpr uint32_t kDialogDefault = WS_POPUP | WS_BORDER | WS_SYSMENU;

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
    {"LTEXT", Form::kText, "Static", SS_LEFT, WS_GROUP},
    {"CTEXT", Form::kText, "Static", SS_CENTER, WS_GROUP},
    {"RTEXT", Form::kText, "Static", SS_RIGHT, WS_GROUP},
    {"PUSHBUTTON", Form::kText, "Button", BS_PUSHBUTTON | WS_TABSTOP, 0},
    {"DEFPUSHBUTTON", Form::kText, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {"CHECKBOX", Form::kText, "Button", BS_CHECKBOX | WS_TABSTOP, 0},
    {"AUTOCHECKBOX", Form::kText, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"RADIOBUTTON", Form::kText, "Button", BS_RADIOBUTTON, WS_TABSTOP},
    {"AUTORADIOBUTTON", Form::kText, "Button", BS_AUTORADIOBUTTON, WS_TABSTOP},
    {"GROUPBOX", Form::kText, "Button", BS_GROUPBOX, 0},
    {"EDITTEXT", Form::kNoText, "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, 0},
    {"COMBOBOX", Form::kNoText, "ComboBox", 0, CBS_SIMPLE | WS_TABSTOP},
    {"ICON", Form::kIcon, "Static", SS_ICON, 0},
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
  std::string file;
  int line;
  std::string message;
};

enum class Kind { kEnd, kName, kNumber, kString, kComma, kBar, kMinus, kOpen, kClose, kDirective };

struct Token {
  Kind kind = Kind::kEnd;
  std::string_view file;  // as Error::file names it
  int line = 0;
  // A name as written, a string's bytes, a number's digits (a #defined
  // name's number: the name), a directive's line after its '#'.
  std::string text;
  uint32_t value = 0;
};

[[noreturn]] void FailAt(const Token& token, const std::string& message) {
  throw Failure{std::string(token.file), token.line, message};
}

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  // The next token; at the end of the text, an end token each time.
  Token Next() {
    SkipBlanks();
    Token token;
    token.file = file_;
    token.line = line_;
    if (at_ == text_.size()) return token;
    const bool lineStart = lineStart_;
    lineStart_ = false;
    const char c = text_[at_];
    if (c == '#' && lineStart) {
      token.kind = Kind::kDirective;
      token.text = Directive();
    } else if (c == '"') {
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
          Fail(line_, std::string("unexpected character ") + shown);
        }
      }
      token.text = std::string(1, c);
      ++at_;
    }
    return token;
  }

  // Passes over text up to the next preprocessor line, as in a group that
  // is not taken: whatever it holds, only its comments are looked at.
  void SkipToDirective() {
    for (;;) {
      SkipBlanks();
      if (at_ == text_.size() || (text_[at_] == '#' && lineStart_)) return;
      lineStart_ = false;
      while (at_ < text_.size() && text_[at_] != '\n') {
        if (text_.substr(at_, 2) == "/*") {
          SkipBlockComment();
        } else if (text_.substr(at_, 2) == "//") {
          break;
        } else {
          ++at_;
        }
      }
    }
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw Failure{std::string(file_), line, message};
  }

  // Whitespace and comments.
  void SkipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
        lineStart_ = true;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        SkipBlockComment();
        lineStart_ = false;
      } else {
        return;
      }
    }
  }

  void SkipBlockComment() {
    const std::size_t end = text_.find("*/", at_ + 2);
    if (end == std::string_view::npos) Fail(line_, "unterminated comment");
    line_ += static_cast<int>(std::count(text_.begin() + at_, text_.begin() + end, '\n'));
    at_ = end + 2;
  }

  // A preprocessor line after its '#', with its continuations, and with each
  // comment a space.
  std::string Directive() {
    std::string text;
    for (++at_; at_ < text_.size() && text_[at_] != '\n';) {
      if (text_[at_] == '\\' && NextIsLineEnd(at_ + 1)) {
        at_ = text_.find('\n', at_) + 1;
        ++line_;
        text += ' ';
      } else if (text_.substr(at_, 2) == "//") {
        at_ = std::min(text_.find('\n', at_), text_.size());
      } else if (text_.substr(at_, 2) == "/*") {
        SkipBlockComment();
        text += ' ';
      } else {
        text += text_[at_++];
      }
    }
    return text;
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
      if (digit < 0 || digit >= base) Fail(line_, "malformed number '" + digits + "'");
      value = value * base + digit;
      if (value > 0xFFFFFFFFu) Fail(line_, "number '" + digits + "' is too large");
      any = true;
    }
    if (!any) Fail(line_, "malformed number '" + digits + "'");
    return static_cast<uint32_t>(value);
  }

  // A quoted text: "" stands for a quote, and backslash escapes as in C.
  std::string StringBytes() {
    const int startLine = line_;
    std::string bytes;
    ++at_;
    for (;;) {
      if (at_ == text_.size() || text_[at_] == '\n') Fail(startLine, "unterminated string");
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
      if (at_ == text_.size()) Fail(startLine, "unterminated string");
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
          if (count == 0) Fail(line_, "\\x without hexadecimal digits");
          bytes += static_cast<char>(value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int count = 1; count < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
                 ++count)
              value = value * 8 + (text_[at_++] - '0');
            if (value > 0xFF) Fail(line_, "octal escape out of range");
            bytes += static_cast<char>(value);
          } else {
            Fail(line_, std::string("unknown escape '\\") + e + "'");
          }
      }
    }
    if (bytes.find('\0') != std::string::npos) Fail(startLine, "a text cannot hold a NUL byte");
    return bytes;
  }

  std::string_view text_;
  std::string_view file_;
  std::size_t at_ = 0;
  int line_ = 1;
  bool lineStart_ = true;
};

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string_view TrimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\f\v") - first + 1);
}

// The name at the start of `text` (after blanks), which it removes; empty
// when there is none.
std::string TakeName(std::string_view& text) {
  text = TrimmedBlanks(text);
  std::size_t end = 0;
  if (!text.empty() && IsNameStart(text[0]))
    while (end < text.size() && IsNameChar(text[end])) ++end;
  std::string name(text.substr(0, end));
  text.remove_prefix(end);
  return name;
}

// The number a #define gives: decimal or 0x hexadecimal digits with an
// optional U or L suffix, a minus sign before them and parentheses round
// them allowed, as resource headers write ids; none for any other text.
std::optional<int64_t> DefinedNumber(std::string_view text) {
  text = TrimmedBlanks(text);
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = TrimmedBlanks(text.substr(1, text.size() - 2));
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text = TrimmedBlanks(text.substr(1));
  while (!text.empty() &&
         (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
    text.remove_suffix(1);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                          : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  return negative ? -value : value;
}

// The script's tokens as the resource compiler's preprocessor leaves them.
// It carries out #include of a file in quotes (read through the caller's
// reader), #define, #undef, #ifdef, #ifndef, #else and #endif; it passes
// over #pragma and #include of a platform header in angle brackets, whose
// names the statements know themselves. Text in a group not taken is
// skipped. A name #defined as a number stands for that number; one defined
// as anything else can only be tested.
class Preprocessor {
 public:
  Preprocessor(std::string_view text, const IncludeReader& readInclude) : readInclude_(readInclude) {
    sources_.push_back({Lexer(text, ""), 0});
  }

  Token Next() {
    for (;;) {
      if (!pending_.empty()) {
        Token token = std::move(pending_.front());
        pending_.pop_front();
        return token;
      }
      Lexer& lexer = sources_.back().lexer;
      if (!Taking()) lexer.SkipToDirective();
      Token token = lexer.Next();
      if (token.kind == Kind::kEnd) {
        if (conditionals_.size() > sources_.back().outerConditionals) {
          std::string_view opening = conditionals_.back().opening.text;
          FailAt(conditionals_.back().opening, "#" + TakeName(opening) + " without #endif");
        }
        if (sources_.size() == 1) return token;
        sources_.pop_back();
        continue;
      }
      if (token.kind == Kind::kDirective) {
        Directive(token);
        continue;
      }
      if (token.kind == Kind::kName) {
        const auto macro = macros_.find(token.text);
        if (macro != macros_.end()) {
          Expand(token, macro->second);
          continue;
        }
      }
      return token;
    }
  }

 private:
  static constexpr std::size_t kMaximumIncludeDepth = 16;

  struct Source {
    Lexer lexer;
    std::size_t outerConditionals;  // those open where the file was included
  };

  // One #ifdef or #ifndef up to its #endif.
  struct Conditional {
    Token opening;
    bool outerTaken;  // the enclosing groups are taken
    bool anyTaken;    // a group of this conditional was taken
    bool taken;       // the current group is taken
    bool sawElse;
  };

  bool Taking() const { return conditionals_.empty() || conditionals_.back().taken; }

  void Directive(const Token& directive) {
    std::string_view rest = directive.text;
    const std::string name = TakeName(rest);
    if (name.empty()) {
      if (!TrimmedBlanks(rest).empty()) FailAt(directive, "expected a directive name after '#'");
      return;
    }
    if (name == "ifdef" || name == "ifndef") {
      const std::string macro = TakeName(rest);
      if (macro.empty()) FailAt(directive, "expected a name after #" + name);
      const bool holds = macros_.contains(macro) == (name == "ifdef");
      conditionals_.push_back({directive, Taking(), holds, Taking() && holds, false});
    } else if (name == "else" || name == "endif") {
      if (conditionals_.size() <= sources_.back().outerConditionals)
        FailAt(directive, "#" + name + " without #ifdef or #ifndef");
      Conditional& conditional = conditionals_.back();
      if (name == "endif") {
        conditionals_.pop_back();
        return;
      }
      if (conditional.sawElse) FailAt(directive, "a second #else");
      conditional.sawElse = true;
      conditional.taken = conditional.outerTaken && !conditional.anyTaken;
      conditional.anyTaken = true;
    } else if (name == "if" || name == "elif") {
      FailAt(directive, "#" + name + " is not supported: use #ifdef or #ifndef");
    } else if (!Taking() || name == "pragma") {
      return;
    } else if (name == "include") {
      Include(directive, TrimmedBlanks(rest));
    } else if (name == "define") {
      Define(directive, rest);
    } else if (name == "undef") {
      macros_.erase(TakeName(rest));
    } else {
      FailAt(directive, "unsupported directive '#" + name + "'");
    }
  }

  void Include(const Token& directive, std::string_view target) {
    if (target.size() >= 2 && target.front() == '<' && target.back() == '>') return;
    if (target.size() < 3 || target.front() != '"' || target.back() != '"')
      FailAt(directive, "expected \"FILE\" or <FILE> after #include");
    if (sources_.size() > kMaximumIncludeDepth) FailAt(directive, "#include nested too deeply");
    const std::string file(target.substr(1, target.size() - 2));
    std::optional<std::string> text = readInclude_ ? readInclude_(file) : std::nullopt;
    if (!text) FailAt(directive, "cannot read the included file '" + file + "'");
    texts_.push_back(std::move(*text));
    files_.push_back(file);
    sources_.push_back({Lexer(texts_.back(), files_.back()), conditionals_.size()});
  }

  void Define(const Token& directive, std::string_view rest) {
    const std::string name = TakeName(rest);
    if (name.empty()) FailAt(directive, "expected a name after #define");
    if (!rest.empty() && rest.front() == '(') FailAt(directive, "macros with parameters are not supported");
    const std::string_view body = TrimmedBlanks(rest);
    const auto [known, inserted] = macros_.try_emplace(name, body);
    if (!inserted && known->second != body)
      FailAt(directive, "'" + name + "' is defined again with another value");
  }

  // The name's number where the name is, with the name's place and as its
  // text. A name defined as anything else is there to be tested only.
  void Expand(const Token& name, std::string_view body) {
    const std::optional<int64_t> value = DefinedNumber(body);
    if (!value) FailAt(name, "'" + name.text + "' is not defined as a number");
    Token number = name;
    number.kind = Kind::kNumber;
    number.value = static_cast<uint32_t>(*value < 0 ? -*value : *value);
    if (*value < 0) {
      Token minus = name;
      minus.kind = Kind::kMinus;
      pending_.push_back(std::move(minus));
    }
    pending_.push_back(std::move(number));
  }

  const IncludeReader& readInclude_;
  std::vector<Source> sources_;
  std::deque<std::string> texts_;  // where the included files' lexers read
  std::deque<std::string> files_;
  std::map<std::string, std::string, std::less<>> macros_;  // name and body
  std::vector<Conditional> conditionals_;
  std::deque<Token> pending_;
};

class Parser {
 public:
  Parser(std::string_view text, const IncludeReader& readInclude) : tokens_in_(text, readInclude) {}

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
    if (at_ == tokens_.size()) tokens_.push_back(tokens_in_.Next());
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
    FailAt(token, message + ", found " + Describe(token));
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
    if (value < low || value > high) FailAt(number, what + " " + std::to_string(value) + " is out of range");
    return static_cast<int>(value);
  }

  int Coordinate(const std::string& what) { return SignedNumber(what, -32768, 32767); }

  int ControlId() {
    if (Peek().kind == Kind::kName) {
      const Token& name = Next();
      for (const NamedId& id : kIdNames)
        if (id.name == name.text) return id.value;
      FailAt(name, "unknown id name '" + name.text + "'");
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
        if (found == std::end(kStyleNames)) FailAt(term, "unknown style name '" + term.text + "'");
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
    dialog.style = (styled ? style : kDialogDefault) | (captioned ? WS_CAPTION : 0) |
                   (dialog.fontName.empty() ? 0 : DS_SETFONT);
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

  Preprocessor tokens_in_;
  std::deque<Token> tokens_;
  std::size_t at_ = 0;
};

}  // namespace

std::variant<Script, Error> Parse(std::string_view text, const IncludeReader& readInclude) {
  try {
    return Parser(text, readInclude).Run();
  } catch (const Failure& failure) {
    return Error{failure.file, failure.line, failure.message};
  }
}

}  // namespace resource_script
