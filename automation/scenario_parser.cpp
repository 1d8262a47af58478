/*
 * Turns one line of the scenario language into a command, or into the message that says why it
 * gives none. ParseScenarioLine trims the line, drops blank ones and comments, and has
 * ParseCommand cut the whole rest into tokens before the first of them is looked at; CommandWords
 * then hands the tokens out in the order the command's form demands. A refusal at any depth is
 * thrown and becomes a ScenarioParseError at that one entry. The functions that show a line in
 * messages scan the raw characters instead, so they also serve lines that do not parse. Nothing is
 * kept from one line to the next.
 */
#include "automation/scenario_parser.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/codepage.h"
#include "platform/wipe.h"

namespace {

using Kind = ScenarioCommand::Kind;
using Button = ScenarioCommand::Button;

// Thrown while a line is read, caught by ParseScenarioLine.
struct Refusal {
  std::string message;
};

// Used directly where the line is well formed but the environment cannot supply a variable; errors
// of form go through Malformed, which puts its prefix before the reason.
[[noreturn]] void Refuse(std::string message) { throw Refusal{std::move(message)}; }
[[noreturn]] void Malformed(const std::string& why) { Refuse("malformed line: " + why); }

// A word of the line as messages show it; a text is never shown, as it may
// be a password.
std::string Shown(std::string_view word) { return platform::EscapedForTerminal(word); }

// One word or one quoted text. The word is a view, so the line must outlive the tokens; a text has
// to own its characters, since escapes and variables make it differ from the line.
struct Token {
  bool quoted;
  std::string_view word;  // of the line, when not quoted
  SecretText text;        // when quoted
};

// Compares with ASCII ranges, so the locale has no say: USER_1 passes, 1USER and the empty name do
// not.
bool IsVariableName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// `$` at line[at] of a text: `$$` or `${NAME}`. Answers the index after it.
std::size_t AppendVariable(std::string_view line, std::size_t at, SecretText& text) {
  // The size is checked before the next character is read, as the $ may be the last of the line.
  if (at + 1 < line.size() && line[at + 1] == '$') {
    text.Append('$');
    return at + 2;
  }
  // The brace is searched to the end of the line, even past the closing quote. In "${A" "}" the
  // name becomes A" ", which IsVariableName then refuses. With the { confirmed below, close is at
  // least at + 2, so the length of the name cannot wrap around; ${} gives an empty name, refused
  // as well.
  const std::size_t close = line.find('}', at);
  if (at + 1 >= line.size() || line[at + 1] != '{' || close == std::string_view::npos)
    Malformed("a $ in a text begins ${NAME} or $$");
  const std::string name(line.substr(at + 2, close - at - 2));
  if (!IsVariableName(name)) Malformed("no variable name in ${" + Shown(name) + "}");
  // getenv wants a terminated string, hence the copy of the name. A variable that is set but empty
  // is not null and passes the check below.
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) Refuse("environment variable " + name + " is not set");
  std::optional<std::string> inCodePage = platform::Utf8ToCodePage(value);
  if (!inCodePage) Refuse("environment variable " + name + " holds characters outside Windows-1252");
  // The value goes in as it is: the scan resumes in the line after the brace, so a quote,
  // backslash or $ inside the value has no special meaning.
  text.Append(*inCodePage);
  // The value may be a password, and an ordinary string would leave its characters behind in freed
  // memory.
  platform::Wipe(*inCodePage);
  return close + 1;
}

// A quoted text starting at line[at]; answers the index after its quote.
std::size_t ReadText(std::string_view line, std::size_t at, SecretText& text) {
  // The loop has no step of its own because each case moves on by a different amount: one
  // character, two for an escape, the whole ${NAME} for a variable. For "a\"b" at 0, i goes 1, 2,
  // 4, 5 and the answer is 6, with a"b as the text.
  for (std::size_t i = at + 1; i < line.size();) {
    const char c = line[i];
    // An escaped quote does not get here: the backslash case takes it together with its backslash.
    if (c == '"') return i + 1;
    if (c == '$') {
      i = AppendVariable(line, i, text);
      continue;
    }
    if (c == '\\') {
      // A backslash that ends the line yields a zero character, which matches no escape and is
      // refused, so nothing is read past the end.
      const char escaped = i + 1 < line.size() ? line[i + 1] : '\0';
      if (escaped == 'n')
        text.Append('\n');
      else if (escaped == '"' || escaped == '\\')
        text.Append(escaped);
      else
        Malformed("unknown escape \\" + Shown(std::string_view(&escaped, 1)) +
                  " in a text (\\n, \\\" and \\\\ are known)");
      i += 2;
      continue;
    }
    text.Append(c);
    ++i;
  }
  Malformed("a text without its closing quote");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Since all tokens are made first, an error in a text is reported ahead of an unknown command: foo
// "x is refused for its missing quote, not for foo. Variables are looked up here too, so an unset
// one refuses the line at this point.
std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return tokens;
    Token token{line[i] == '"', {}, SecretText()};
    if (token.quoted) {
      // Escapes and $$ only shorten a text, so only the value of a variable can make it longer
      // than the rest of the line.
      token.text.Reserve(line.size() - i);  // what the line holds of it, ${NAME} aside
      i = ReadText(line, i, token.text);
      // Refuses "a""b" and "a"b, which would otherwise pass as two tokens without a blank between
      // them.
      if (i < line.size() && !IsBlank(line[i])) Malformed("no space after a text");
    } else {
      const std::size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) {
        // Only the part before the quote is put in the message, as what follows may be a text.
        if (line[i] == '"') Malformed("a quote inside the word " + Shown(line.substr(start, i - start)));
        ++i;
      }
      token.word = line.substr(start, i - start);
    }
    tokens.push_back(std::move(token));
  }
}

// The tokens of one command, taken in order as its form demands.
class CommandWords {
 public:
  // Takes over the tokens, but their words still point into the line that was tokenized, which
  // must stay alive as long as this object and the views it returns.
  explicit CommandWords(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // next_ only moves forward, and Word and Text check for the end before they advance it, so it
  // does not pass the size.
  bool AtEnd() const { return next_ == tokens_.size(); }
  bool NextIsText() const { return !AtEnd() && tokens_[next_].quoted; }
  // A quoted text does not count as a keyword: "absent" in quotes is a text, absent without them
  // is the word.
  bool NextIs(std::string_view word) const {
    return !AtEnd() && !tokens_[next_].quoted && tokens_[next_].word == word;
  }

  // `what` names the expected thing in the message. The token is taken only on success, so Missing
  // still finds the offending one at next_.
  std::string_view Word(std::string_view what) {
    if (AtEnd() || tokens_[next_].quoted) Missing(what);
    return tokens_[next_++].word;
  }

  // The index of the word among `choices`.
  int Choice(std::initializer_list<std::string_view> choices) {
    // Builds the message part first, such as "enabled or disabled", as Word needs it too when
    // there is no word to take. Words match exactly, case included.
    std::string wanted;
    for (const std::string_view choice : choices) {
      if (!wanted.empty()) wanted += " or ";
      wanted += choice;
    }
    const std::string_view word = Word(wanted);
    int index = 0;
    for (const std::string_view choice : choices) {
      if (word == choice) return index;
      ++index;
    }
    Malformed("expected " + wanted + ", found " + Shown(word));
  }

  SecretText Text() {
    // With the prefix of Malformed this gives the very words of kTypeWithoutText in the header;
    // change both together.
    if (AtEnd()) Missing("a text in double quotes");
    // A word where a text belongs may be a password whose quotes were forgotten.
    if (!NextIsText()) Malformed("expected a text in double quotes, found a word");
    // Moves the text out instead of copying it, so no second copy of a possible password is made
    // here. The token left behind is not visited again.
    return std::move(tokens_[next_++].text);
  }

  // The limit is checked after each digit, so the value stays below ten times the limit plus ten
  // and cannot overflow with the limits used here. For 65536 against 65535, 6553 passes and the
  // last digit is refused. A sign is refused like any other character that is no digit; leading
  // zeros are accepted.
  uint64_t Decimal(std::string_view what, uint64_t limit) {
    const std::string_view word = Word(what);
    uint64_t value = 0;
    for (const char c : word) {
      if (c < '0' || c > '9') Malformed("expected " + std::string(what) + ", found " + Shown(word));
      value = value * 10 + static_cast<uint64_t>(c - '0');
      if (value > limit) Malformed("expected " + std::string(what) + ", found the too large " + Shown(word));
    }
    return value;
  }

  // The bound is that of a 16-bit id, so the cast to int loses nothing.
  int Id() { return static_cast<int>(Decimal("a decimal control id", 0xFFFF)); }
  // Only the range is checked; whether the sheet has such a tab is not known while parsing.
  int Index() { return static_cast<int>(Decimal("a decimal tab number", 0xFFFF)); }

  uint32_t Flags() {
    const std::string_view word = Word("flags");
    // Needs a digit after the prefix: 0x alone is read as decimal and refused at its x. 0x14 gives
    // 1 * 16 + 4 = 20, the same as 20.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    uint64_t value = 0;
    for (std::size_t i = hex ? 2 : 0; i < word.size(); ++i) {
      const char c = word[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Malformed("expected flags such as 0x14 or 20, found " + Shown(word));
      value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
      // Checked at each digit, so the 64-bit value cannot wrap before it is found to exceed 32
      // bits.
      if (value > 0xFFFFFFFFu) Malformed("flags out of range: " + Shown(word));
    }
    return static_cast<uint32_t>(value);
  }

  void End() {
    // Without this check surplus words would be silently ignored, and a mistyped line would pass
    // for a shorter command.
    if (!AtEnd()) Malformed("unexpected " + Found() + " at the end");
  }

 private:
  // Must not be called at the end, as it reads the token at next_. A text is named as such,
  // without its content.
  std::string Found() const { return tokens_[next_].quoted ? "text" : Shown(tokens_[next_].word); }

  [[noreturn]] void Missing(std::string_view what) {
    if (AtEnd()) Malformed("expected " + std::string(what) + " at the end");
    Malformed("expected " + std::string(what) + ", found " + (tokens_[next_].quoted ? "a text" : Found()));
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

// Ten to the fifteenth: Decimal can multiply it by ten and add a digit and still fit in 64 bits.
constexpr uint64_t kLargestSize = 1'000'000'000'000'000;

// Sets what most forms need; the other fields keep their defaults, with flags and size unset.
ScenarioCommand Command(Kind kind, int number = 0) {
  ScenarioCommand command;
  command.kind = kind;
  command.number = number;
  return command;
}

// Texts up to the end of the line, or up to `most`.
void TakeTexts(CommandWords& words, ScenarioCommand& command, std::size_t most = SIZE_MAX) {
  while (command.texts.size() < most && words.NextIsText()) command.texts.push_back(words.Text());
}

// `expect ...`: checks that change nothing.
ScenarioCommand ParseExpectation(CommandWords& words) {
  // The second word picks the form. Each branch takes exactly the tokens of its form and leaves
  // any surplus to the End call after the branches.
  const std::string_view what = words.Word("what to expect");
  ScenarioCommand command;
  if (what == "window") {
    command = Command(Kind::ExpectWindow);
    command.texts.push_back(words.Text());
  } else if (what == "tab") {
    command = Command(Kind::ExpectTab, words.Index());
  } else if (what == "box") {
    command = Command(Kind::ExpectBox);
    TakeTexts(words, command, 2);
    // Flags are taken only after both texts. In expect box "T" 0x10 they stay untaken and End
    // refuses the line.
    if (command.texts.size() == 2 && !words.AtEnd()) command.flags = words.Flags();
  } else if (what == "text") {
    command = Command(Kind::ExpectText, words.Id());
    command.texts.push_back(words.Text());
  } else if (what == "checked" || what == "unchecked") {
    command = Command(Kind::ExpectChecked, words.Id());
    // Both words share one kind and differ in state: expect unchecked 5 gives ExpectChecked,
    // number 5, state false.
    command.state = what == "checked";
  } else if (what == "enabled" || what == "disabled") {
    command = Command(Kind::ExpectEnabled, words.Id());
    command.state = what == "enabled";
  } else if (what == "items") {
    command = Command(Kind::ExpectItems, words.Id());
    // No text at all is accepted and leaves the list empty.
    TakeTexts(words, command);
  } else if (what == "selected") {
    command = Command(Kind::ExpectSelected, words.Id());
    // An entry that is itself called none is written in quotes; the bare word leaves texts empty.
    if (words.NextIsText())
      command.texts.push_back(words.Text());
    else
      words.Choice({"none"});
  } else if (what == "apply") {
    command = Command(Kind::ExpectApply);
    command.state = words.Choice({"enabled", "disabled"}) == 0;
  } else if (what == "file" && !words.NextIsText()) {
    // Two forms begin with file, told apart by what follows: a bare word means the file dialog, a
    // quoted path the file on disk. A line that ends here is asked for save or open.
    command = Command(Kind::ExpectFileDialog);
    command.state = words.Choice({"save", "open"}) == 1;
    command.texts.push_back(words.Text());
    command.texts.push_back(words.Text());
  } else if (what == "file") {
    command = Command(Kind::ExpectFile);
    command.texts.push_back(words.Text());
    // Looked at before it is taken, because Decimal would refuse the word. For absent, size stays
    // unset, which differs from a size of 0.
    if (words.NextIs("absent"))
      words.Word("absent");
    else
      command.size = words.Decimal("a size in bytes or absent", kLargestSize);
  } else if (what == "reg") {
    command = Command(Kind::ExpectRegistry);
    command.texts.push_back(words.Text());
    if (words.NextIsText())
      command.texts.push_back(words.Text());
    else
      words.Choice({"absent"});
  } else if (what == "closed") {
    command = Command(Kind::ExpectClosed);
  } else if (what == "focus") {
    command = Command(Kind::ExpectFocus);
    // NextIs only looks, so the word still has to be taken below, or End would refuse it.
    command.state = words.NextIs("tabs");
    if (command.state)
      words.Word("tabs");
    else
      command.number = words.Id();
  } else {
    Malformed("unknown expectation " + Shown(what));
  }
  words.End();
  return command;
}

ScenarioCommand ParseCommand(std::string_view line) {
  CommandWords words(Tokenize(line));
  const std::string_view verb = words.Word("a command");
  // Returned as it is, since ParseExpectation has already checked for surplus words.
  if (verb == "expect") return ParseExpectation(words);
  ScenarioCommand command;
  if (verb == "dblclk") {
    command = Command(Kind::DoubleClick);
  } else if (verb == "box") {
    // Choice answers an index into this array, so its order must match the words passed below: box
    // no gives 2, Button::No.
    static constexpr Button answers[] = {Button::Ok, Button::Yes, Button::No};
    command = Command(Kind::AnswerBox);
    command.button = answers[words.Choice({"ok", "yes", "no"})];
  } else if (verb == "tab") {
    command = Command(Kind::ShowTab, words.Index());
  } else if (verb == "click") {
    command = Command(Kind::Click, words.Id());
  } else if (verb == "type") {
    command = Command(Kind::Type, words.Id());
    // A missing text is not refused: texts stays empty, and the caller has to check for that.
    if (!words.AtEnd()) command.texts.push_back(words.Text());
  } else if (verb == "select") {
    command = Command(Kind::Select, words.Id());
    command.texts.push_back(words.Text());
  } else if (verb == "close") {
    command = Command(Kind::Close);
  } else if (verb == "sheet") {
    // In the order of the words passed to Choice below, as for the message box.
    static constexpr Button buttons[] = {Button::Ok, Button::Cancel, Button::Apply};
    command = Command(Kind::PressSheetButton);
    command.button = buttons[words.Choice({"ok", "cancel", "apply"})];
  } else if (verb == "file") {
    command = Command(Kind::AnswerFileDialog);
    if (words.NextIsText())
      command.texts.push_back(words.Text());
    else
      words.Choice({"cancel"});
  } else if (verb == "key") {
    command = Command(Kind::PressKey);
    const std::string_view name = words.Word("a key name");
    const std::optional<KeyPress> key = ParseKeyPress(name);
    if (!key) Malformed("unknown key " + Shown(name));
    command.key = *key;
  } else if (verb == "help") {
    command = Command(Kind::Help);
  } else {
    Malformed("unknown command " + Shown(verb));
  }
  words.End();
  return command;
}

// Strips the same two characters IsBlank knows. A line of blanks alone gives an empty view.
std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The words before the line's first text.
std::vector<std::string_view> LeadingWords(std::string_view line) {
  // Unlike Tokenize this never refuses, so it also works on malformed lines. A quote ends a word
  // even without a blank before it: type 5"x" gives type and 5.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '"') return words;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '"') ++i;
    words.push_back(line.substr(start, i - start));
  }
}

// Where the words of a line that aims a text at a control may be its text
// with the quotes forgotten: after the id, or after the command where a text
// comes first. The end of the line for other lines.
std::size_t TextWordsStart(std::string_view line) {
  // Past this check there is at least one word, so words[0] below exists.
  if (!AimsTextAtControl(line)) return line.size();
  const std::vector<std::string_view> words = LeadingWords(line);
  // Picks the last word to leave readable. For type 5 secret word that is 5, the second word, and
  // the answer is 6; expect text has its id third. With fewer words, as in type "x", the last one
  // there is taken.
  const std::string_view last = words[std::min(words.size(), words[0] == "type" ? std::size_t{2} : 3) - 1];
  // The words are views of `line`, so the difference of the pointers is an offset into it.
  return static_cast<std::size_t>(last.data() + last.size() - line.data());
}

// An empty form marks a row that continues the meaning of the row before.
struct CommandHelp {
  const char* form;
  const char* meaning;
};

// Written by hand beside ParseCommand and ParseExpectation: a change to a form there needs the
// same change here.
constexpr CommandHelp kCommands[] = {
    {"dblclk", "double-click the applet; no window may be open"},
    {"expect window \"CAPTION\"", "the top window is a sheet or dialog with this caption"},
    {"expect tab N", "page N (from 0) of the sheet is active"},
    {"expect box [\"TEXT\" [\"CAPTION\" [FLAGS]]]", "the top window is a message box, with this text..."},
    {"box ok|yes|no", "answer the message box"},
    {"tab N", "make page N of the sheet active"},
    {"click ID", "click control ID of the top dialog or of the sheet's active page"},
    {"type ID \"TEXT\"", "replace the text of edit ID (on a terminal, `type ID` asks for a password)"},
    {"select ID \"TEXT\"", "pick the entry of combo box ID with exactly this text"},
    {"close", "Esc: close the top window as its Cancel would"},
    {"expect text ID \"TEXT\"", "control ID's text, or a combo box's selected entry"},
    {"expect checked|unchecked ID", "the check of a radio button or check box"},
    {"expect enabled|disabled ID", "whether control ID is enabled"},
    {"expect items ID \"A\" \"B\" ...", "the entries of combo box ID, in order"},
    {"expect selected ID \"TEXT\"|none", "the selection of combo box ID"},
    {"expect apply enabled|disabled", "the sheet's Apply button"},
    {"sheet ok|cancel|apply", "press a button of the sheet"},
    {"expect file save|open \"NAME\" \"EXT\"", "the top window is a file dialog suggesting NAME and EXT"},
    {"file \"PATH\" | file cancel", "answer the file dialog"},
    {"expect reg \"NAME\" \"TEXT\"|absent", "the product key's value NAME as the registry holds it now"},
    {"expect file \"PATH\" SIZE|absent", "a file, its name matched byte for byte, and its size"},
    {"expect closed", "no window is open"},
    {"key NAME", "press a key at the focus: Enter, Esc, Tab, Shift+Tab, Space, Up, Down, Left,"},
    {"", "Right, Home, End, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn, Ctrl+PgUp, Alt+LETTER or one"},
    {"", "printable character"},
    {"expect focus ID|tabs", "the focused control of the top window (the sheet's OK, Cancel, Apply:"},
    {"", "1, 2, 12321), or the sheet's tab strip"},
    {"help", "this list"},
};

}  // namespace

// Only a # that comes first makes a comment; in tab 1 # x it is a surplus word and the line is
// refused. Only a Refusal becomes an error result; other exceptions, such as a failed allocation,
// pass through to the caller.
ParsedLine ParseScenarioLine(std::string_view line) {
  const std::string_view command = Trimmed(line);
  if (command.empty() || command[0] == '#') return std::monostate();
  try {
    return ParseCommand(command);
  } catch (Refusal& refusal) {
    return ScenarioParseError{std::move(refusal.message)};
  }
}

// Judges by the leading words alone, so the answer is also true for a line that goes on to be
// malformed, where hiding the text matters as much.
bool AimsTextAtControl(std::string_view line) {
  const std::vector<std::string_view> words = LeadingWords(line);
  return (!words.empty() && words[0] == "type") ||
         (words.size() > 1 && words[0] == "expect" && words[1] == "text");
}

std::string LineShown(std::string_view line, bool maskTexts) {
  std::string shown(Trimmed(line));
  // Computed on the trimmed copy, not on `line`, so that the offset fits the string masked below.
  const std::size_t wordsMaskedFrom = maskTexts ? TextWordsStart(shown) : shown.size();
  bool inText = false;
  for (std::size_t i = 0; maskTexts && i < shown.size(); ++i) {
    if (shown[i] == '"') {
      // The quotes themselves stay visible. A text without its closing quote is masked to the end
      // of the line.
      inText = !inText;
    } else if (inText) {
      // Masks the backslash and steps to the escaped character, so that an escaped quote does not
      // end the text: type 5 "a\"b" is shown as type 5 "****".
      if (shown[i] == '\\' && i + 1 < shown.size()) shown[i++] = '*';
      shown[i] = '*';
    } else if (i >= wordsMaskedFrom && !IsBlank(shown[i])) {
      shown[i] = '*';
    }
  }
  // Escaping comes last, as the offsets above count the characters of the unescaped line.
  return platform::EscapedForTerminal(shown);
}

std::string ScenarioHelp() {
  // Meanings start at this column: help gets 36 spaces, an empty form 40, and a form that reaches
  // the column a single one.
  constexpr std::size_t kColumn = 40;
  std::string help = "Commands, one a line (ID a control id, N a tab from 0, texts in double quotes):\n";
  for (const CommandHelp& command : kCommands) {
    const std::string form = command.form;
    help +=
        form + std::string(form.size() < kColumn ? kColumn - form.size() : 1, ' ') + command.meaning + "\n";
  }
  return help +
         "In a dialog, OK and Cancel are controls 1 and 2 (click 1, click 2). Texts know \\n, \\\", \\\\, $$ "
         "and\n"
         "${NAME}, the environment variable NAME. The end of input (Ctrl-D) closes every window as Cancel "
         "would.\n";
}
