#include "framework/scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/file_dialog.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
#include "framework/user.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

// A line that does not hold. Only the driver's own checks throw it, before the
// command reaches the framework, and the line's run catches it: it never
// unwinds through a window's code.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(std::string text) { throw Failure{std::move(text)}; }

[[noreturn]] void Expected(const std::string& expected, const std::string& found) {
  Fail("expected " + expected + ", found " + found);
}

[[noreturn]] void Malformed(const std::string& why) { Fail("malformed line: " + why); }

// ---- Windows as the user sees them, in messages and in the console --------

// A text of the code page as a scenario would write it.
std::string Quoted(std::string_view codePageText) {
  std::string shown = "\"";
  for (const char c : platform::CodePageToUtf8(codePageText)) {
    if (c == '\n') {
      shown += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') shown += '\\';
    shown += c;
  }
  return shown + "\"";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string ControlName(int id) { return "control " + std::to_string(id); }

uint32_t ButtonType(const Window& control) { return control.Style & BS_TYPEMASK; }

bool IsCheckable(const Window& control) {
  if (control.Kind != WindowKind::Button) return false;
  const uint32_t type = ButtonType(control);
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON;
}

bool IsClickable(const Window& control) {
  return control.Kind == WindowKind::Button && !control.IsGroupBox();
}

const char* ControlKind(const Window& control) {
  switch (control.Kind) {
    case WindowKind::Button:
      switch (ButtonType(control)) {
        case BS_DEFPUSHBUTTON:
          return "default button";
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
          return "check box";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return "radio button";
        case BS_GROUPBOX:
          return "group box";
        default:
          return "button";
      }
    case WindowKind::Static:
      return control.IsIcon() ? "icon" : "static";
    case WindowKind::Edit:
      return "edit";
    case WindowKind::ComboBox:
      return "combo box";
    default:
      return "window";
  }
}

// What the screen shows of a control's text: a password edit as asterisks.
std::string ShownText(const Window& control) {
  return control.IsMasked() ? std::string(control.Text.size(), '*') : control.Text;
}

std::string EntryList(const Window& combo) {
  std::string list = "(";
  for (int i = 0; i < combo.Entries.Count(); ++i) list += (i == 0 ? "" : ", ") + Quoted(*combo.Entries.At(i));
  return list + ")";
}

const std::string* SelectedEntry(const Window& combo) { return combo.Entries.At(combo.Selection); }

std::string SelectionShown(const Window& combo) {
  const std::string* entry = SelectedEntry(combo);
  return entry != nullptr ? "selected " + Quoted(*entry) : "selected none";
}

std::string DescribeControl(const Window& control) {
  std::string shown = std::to_string(control.Id) + " " + ControlKind(control) + " ";
  if (control.Kind == WindowKind::ComboBox)
    shown += EntryList(control) + " " + SelectionShown(control);
  else
    shown += Quoted(ShownText(control));
  if (IsCheckable(control)) shown += control.Checked ? " checked" : " unchecked";
  if (control.IsMasked()) shown += " masked";
  if (control.IsReadOnly()) shown += " read-only";
  if (!control.Enabled) shown += " disabled";
  return shown;
}

std::string BoxButtons(uint32_t flags) {
  std::string names;
  for (const BoxButton& button : ButtonsOfBox(flags))
    names += (names.empty() ? "" : ", ") + std::string(button.name);
  return names;
}

CFileDialog* FileDialogOf(const Window& window) {
  return window.Kind == WindowKind::FileDialog ? dynamic_cast<CFileDialog*>(window.Object) : nullptr;
}

CPropertySheet* SheetOf(const Window& window) {
  return window.Kind == WindowKind::Sheet ? dynamic_cast<CPropertySheet*>(window.Object) : nullptr;
}

std::string DescribeWindow(const Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      return "sheet " + Quoted(window.Text);
    case WindowKind::Dialog:
      return "dialog " + Quoted(window.Text);
    case WindowKind::MessageBox:
      return "message box " + Quoted(window.Message) + " " + Quoted(window.Text) + " " +
             Hex(window.BoxFlags) + " [" + BoxButtons(window.BoxFlags) + "]";
    case WindowKind::FileDialog: {
      const CFileDialog* dialog = FileDialogOf(window);
      if (dialog == nullptr) return "file dialog";
      return std::string(dialog->IsOpenDialog() ? "open" : "save") + " dialog " +
             Quoted(dialog->SuggestedName()) + " " + Quoted(dialog->DefaultExtension());
    }
    default:
      return DescribeControl(window);
  }
}

std::string DescribeTop() {
  const Window* top = TopWindow();
  return top != nullptr ? DescribeWindow(*top) : "no window open";
}

// The sheet's active page window; null before the sheet has shown one.
Window* ActivePageWindow(const CPropertySheet& sheet) {
  const CPropertyPage* page = sheet.GetPage(sheet.GetActiveIndex());
  return page != nullptr ? page->GetSafeHwnd() : nullptr;
}

void PrintControls(std::ostream& out, const Window& dialog, const char* indent) {
  for (const auto& control : dialog.Children) out << indent << DescribeControl(*control) << "\n";
}

void PrintSheet(std::ostream& out, const Window& window, const CPropertySheet& sheet) {
  out << "sheet " << Quoted(window.Text) << "\n  tabs:";
  for (int i = 0; i < sheet.GetPageCount(); ++i)
    out << (i == 0 ? " " : ", ") << i << " " << Quoted(sheet.GetPage(i)->Caption())
        << (i == sheet.GetActiveIndex() ? " (active)" : "");
  out << "\n  buttons: OK, Cancel, Apply " << (sheet.IsApplyEnabled() ? "enabled" : "disabled")
      << (sheet.HasHelpButton() ? ", Help" : "") << "\n";
  if (const Window* page = ActivePageWindow(sheet)) {
    out << "  page " << sheet.GetActiveIndex() << " " << Quoted(page->Text) << ":\n";
    PrintControls(out, *page, "    ");
  }
}

void PrintTopWindow(std::ostream& out) {
  const Window* top = TopWindow();
  if (top == nullptr) {
    out << "no window open\n";
  } else if (const CPropertySheet* sheet = SheetOf(*top)) {
    PrintSheet(out, *top, *sheet);
  } else if (const CFileDialog* dialog = FileDialogOf(*top)) {
    out << (dialog->IsOpenDialog() ? "open" : "save") << " dialog\n  name " << Quoted(dialog->SuggestedName())
        << ", extension " << Quoted(dialog->DefaultExtension()) << ", filter " << Quoted(dialog->Filter())
        << ", flags " << Hex(dialog->Flags()) << "\n";
  } else if (top->Kind == WindowKind::MessageBox) {
    out << "message box " << Quoted(top->Message) << "\n  caption " << Quoted(top->Text) << ", flags "
        << Hex(top->BoxFlags) << ", buttons: " << BoxButtons(top->BoxFlags) << "\n";
  } else {
    out << "dialog " << Quoted(top->Text) << "\n";
    PrintControls(out, *top, "  ");
  }
  out << "\n";
  out.flush();
}

// ---- What a command addresses ----------------------------------------------

Window& TopFor(const std::string& wanted) {
  Window* top = TopWindow();
  if (top == nullptr) Expected(wanted, "no window open");
  return *top;
}

CPropertySheet& TopSheet() {
  Window& top = TopFor("the sheet on top");
  CPropertySheet* sheet = SheetOf(top);
  if (sheet == nullptr) Expected("the sheet on top", DescribeWindow(top));
  return *sheet;
}

Window& TopOfKind(WindowKind kind, const char* wanted) {
  Window& top = TopFor(wanted);
  if (top.Kind != kind) Expected(wanted, DescribeWindow(top));
  return top;
}

CFileDialog& TopFileDialog() {
  Window& top = TopFor("a file dialog");
  CFileDialog* dialog = FileDialogOf(top);
  if (dialog == nullptr) Expected("a file dialog", DescribeWindow(top));
  return *dialog;
}

// The window whose controls the user sees: the top dialog or the sheet's
// active page.
Window& ControlsWindow() {
  const char* wanted = "a dialog or the sheet on top";
  Window& top = TopFor(wanted);
  if (top.Kind == WindowKind::Dialog) return top;
  if (const CPropertySheet* sheet = SheetOf(top))
    if (Window* page = ActivePageWindow(*sheet)) return *page;
  Expected(wanted, DescribeWindow(top));
}

Window& Control(int id) {
  Window& dialog = ControlsWindow();
  Window* control = dialog.Child(id);
  if (control == nullptr) Expected(ControlName(id), "no such control in " + DescribeWindow(dialog));
  return *control;
}

Window& ControlOfKind(int id, WindowKind kind, const char* kindName) {
  Window& control = Control(id);
  if (control.Kind != kind)
    Expected(std::string(kindName) + " " + std::to_string(id), DescribeControl(control));
  return control;
}

void RequireEnabled(const Window& control) {
  if (!control.Enabled) Expected("an enabled " + ControlName(control.Id), DescribeControl(control));
}

// ---- The commands -----------------------------------------------------------

void DoubleClick(const ScenarioHost& host) {
  if (!host.doubleClick) Expected("an applet to double-click", "none");
  host.doubleClick();
}

void ExpectWindow(const std::string& caption) {
  const Window* top = TopWindow();
  if (top == nullptr || (top->Kind != WindowKind::Sheet && top->Kind != WindowKind::Dialog) ||
      top->Text != caption)
    Expected("a sheet or dialog " + Quoted(caption), DescribeTop());
}

void ExpectTab(int index) {
  const CPropertySheet& sheet = TopSheet();
  if (sheet.GetActiveIndex() != index)
    Expected("tab " + std::to_string(index), "tab " + std::to_string(sheet.GetActiveIndex()));
}

void ExpectBox(const std::vector<std::string>& texts, std::optional<uint32_t> flags) {
  const Window& box = TopOfKind(WindowKind::MessageBox, "a message box");
  const bool holds = (texts.empty() || box.Message == texts[0]) &&
                     (texts.size() < 2 || box.Text == texts[1]) && (!flags || box.BoxFlags == *flags);
  if (holds) return;
  std::string wanted = "message box";
  for (const std::string& text : texts) wanted += " " + Quoted(text);
  if (flags) wanted += " " + Hex(*flags);
  Expected(wanted, DescribeWindow(box));
}

void Answer(int answer, const char* button) {
  Window& box = TopOfKind(WindowKind::MessageBox, "a message box");
  if (!AnswerBox(box, answer)) Expected(std::string("a message box with ") + button, DescribeWindow(box));
}

void ShowTab(int index) {
  CPropertySheet& sheet = TopSheet();
  if (index >= sheet.GetPageCount())
    Expected("tab " + std::to_string(index), "a sheet of " + std::to_string(sheet.GetPageCount()) + " tabs");
  if (!sheet.SetActivePage(index))
    Expected("tab " + std::to_string(index) + " to become active",
             "tab " + std::to_string(sheet.GetActiveIndex()) + " kept active by its page");
}

void Click(int id) {
  Window& control = Control(id);
  if (!IsClickable(control)) Expected("a button " + std::to_string(id), DescribeControl(control));
  RequireEnabled(control);
  ClickControl(control);
}

void Type(int id, const std::string& text) {
  Window& edit = ControlOfKind(id, WindowKind::Edit, "an edit");
  RequireEnabled(edit);
  if (edit.IsReadOnly()) Expected("an editable edit " + std::to_string(id), DescribeControl(edit));
  TypeText(edit, text);
}

void Select(int id, const std::string& text) {
  Window& combo = ControlOfKind(id, WindowKind::ComboBox, "a combo box");
  RequireEnabled(combo);
  int found = -1, count = 0;
  for (int i = 0; i < combo.Entries.Count(); ++i)
    if (*combo.Entries.At(i) == text) found = i, ++count;
  if (count != 1)
    Expected("one entry " + Quoted(text) + " in combo box " + std::to_string(id),
             (count == 0 ? "none" : std::to_string(count)) + " in " + EntryList(combo));
  SelectEntry(combo, found);
}

void Close() {
  Window& top = TopFor("a window to close");
  if (top.Kind == WindowKind::MessageBox && EscapeAnswer(top.BoxFlags) == 0)
    Expected("a window that Esc closes", DescribeWindow(top));
  CancelWindow(top);
}

void ExpectText(int id, const std::string& text) {
  const Window& control = Control(id);
  std::string shown = control.Text;
  if (control.Kind == WindowKind::ComboBox) {  // a list's text is its selected entry, with none empty
    const std::string* entry = SelectedEntry(control);
    shown = entry != nullptr ? *entry : std::string();
  }
  if (shown != text) Expected("text " + Quoted(text) + " in " + ControlName(id), DescribeControl(control));
}

void ExpectChecked(int id, bool checked) {
  const Window& control = Control(id);
  if (!IsCheckable(control))
    Expected("a radio button or check box " + std::to_string(id), DescribeControl(control));
  if (control.Checked != checked)
    Expected(ControlName(id) + (checked ? " checked" : " unchecked"), DescribeControl(control));
}

void ExpectEnabled(int id, bool enabled) {
  const Window& control = Control(id);
  if (control.Enabled != enabled)
    Expected(ControlName(id) + (enabled ? " enabled" : " disabled"), DescribeControl(control));
}

void ExpectItems(int id, const std::vector<std::string>& items) {
  const Window& combo = ControlOfKind(id, WindowKind::ComboBox, "a combo box");
  bool same = combo.Entries.Count() == static_cast<int>(items.size());
  for (int i = 0; same && i < combo.Entries.Count(); ++i) same = *combo.Entries.At(i) == items[i];
  if (same) return;
  std::string wanted = "(";
  for (std::size_t i = 0; i < items.size(); ++i) wanted += (i == 0 ? "" : ", ") + Quoted(items[i]);
  Expected("items " + wanted + ")", DescribeControl(combo));
}

void ExpectSelected(int id, const std::optional<std::string>& text) {
  const Window& combo = ControlOfKind(id, WindowKind::ComboBox, "a combo box");
  const std::string* selected = SelectedEntry(combo);
  const bool holds = text ? selected != nullptr && *selected == *text : selected == nullptr;
  if (!holds) Expected(text ? "selected " + Quoted(*text) : "selected none", DescribeControl(combo));
}

void ExpectApply(bool enabled) {
  const CPropertySheet& sheet = TopSheet();
  if (sheet.IsApplyEnabled() != enabled)
    Expected(std::string("Apply ") + (enabled ? "enabled" : "disabled"),
             std::string("Apply ") + (sheet.IsApplyEnabled() ? "enabled" : "disabled"));
}

void PressSheetButton(int button, const char* name) {
  CPropertySheet& sheet = TopSheet();
  if (!sheet.PressButton(button))
    Expected(std::string("an enabled ") + name + " button", std::string(name) + " disabled");
}

void ExpectFileDialog(bool open, const std::string& name, const std::string& extension) {
  const CFileDialog& dialog = TopFileDialog();
  if (dialog.IsOpenDialog() != open || dialog.SuggestedName() != name ||
      dialog.DefaultExtension() != extension)
    Expected(std::string(open ? "open" : "save") + " dialog " + Quoted(name) + " " + Quoted(extension),
             DescribeTop());
}

void AnswerFileDialog(const std::optional<std::string>& path) {
  CFileDialog& dialog = TopFileDialog();
  if (path)
    dialog.Choose(*path);
  else
    dialog.Cancel();
}

struct StoredValue {
  enum { NoKey, Absent, Text, OtherType } state = NoKey;
  DWORD type = REG_NONE;
  std::string text;
};

// The product key's value as the registry holds it at this moment.
StoredValue ReadStoredValue(const std::string& keyPath, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return StoredValue();
  StoredValue value;
  value.state = StoredValue::Absent;
  DWORD size = 0;
  LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.text.resize(size);
    status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                              reinterpret_cast<BYTE*>(value.text.data()), &size);
    value.text.resize(size);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return value;
  value.state = value.type == REG_SZ ? StoredValue::Text : StoredValue::OtherType;
  if (!value.text.empty() && value.text.back() == '\0') value.text.pop_back();
  return value;
}

void ExpectRegistry(const ScenarioHost& host, const std::string& name,
                    const std::optional<std::string>& text) {
  const StoredValue value = ReadStoredValue(host.productKeyPath, name);
  const bool holds = text ? value.state == StoredValue::Text && value.text == *text
                          : value.state == StoredValue::NoKey || value.state == StoredValue::Absent;
  if (holds) return;
  std::string found;
  switch (value.state) {
    case StoredValue::NoKey:
      found = "no key " + Quoted(host.productKeyPath);
      break;
    case StoredValue::Absent:
      found = "no value " + Quoted(name);
      break;
    case StoredValue::Text:
      found = Quoted(value.text);
      break;
    case StoredValue::OtherType:
      found = "a value of type " + std::to_string(value.type);
      break;
  }
  Expected("value " + Quoted(name) + " " + (text ? Quoted(*text) : "absent"), found);
}

// The file system's own lookup, which matches names byte for byte, not the
// platform's Windows-like one.
void ExpectFile(const std::string& path, std::optional<uint64_t> size) {
  namespace fs = std::filesystem;
  const std::string utf8 = platform::CodePageToUtf8(path);
  const fs::path location(std::u8string(utf8.begin(), utf8.end()));
  std::error_code error;
  const fs::file_status status = fs::status(location, error);
  std::string found = "absent";
  if (fs::exists(status))
    found = fs::is_regular_file(status) ? std::to_string(fs::file_size(location, error)) + " bytes"
                                        : "no regular file";
  const std::string wanted = size ? std::to_string(*size) + " bytes" : "absent";
  if (found != wanted) Expected("file " + Quoted(path) + " " + wanted, found);
}

void ExpectClosed() {
  if (TopWindow() != nullptr) Expected("no window open", DescribeTop());
}

// ---- Reading a line ---------------------------------------------------------

struct Token {
  bool quoted;
  std::string text;
};

bool IsVariableName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// `$` at line[at] of a text: `$$` or `${NAME}`. Answers the index after it.
std::size_t AppendVariable(std::string_view line, std::size_t at, std::string& text) {
  if (at + 1 < line.size() && line[at + 1] == '$') {
    text += '$';
    return at + 2;
  }
  const std::size_t close = line.find('}', at);
  if (at + 1 >= line.size() || line[at + 1] != '{' || close == std::string_view::npos)
    Malformed("a $ in a text begins ${NAME} or $$");
  const std::string name(line.substr(at + 2, close - at - 2));
  if (!IsVariableName(name)) Malformed("no variable name in ${" + name + "}");
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) Fail("environment variable " + name + " is not set");
  const std::optional<std::string> inCodePage = platform::Utf8ToCodePage(value);
  if (!inCodePage) Fail("environment variable " + name + " holds characters outside Windows-1252");
  text += *inCodePage;
  return close + 1;
}

// A quoted text starting at line[at]; answers the index after its quote.
std::size_t ReadText(std::string_view line, std::size_t at, std::string& text) {
  for (std::size_t i = at + 1; i < line.size();) {
    const char c = line[i];
    if (c == '"') return i + 1;
    if (c == '$') {
      i = AppendVariable(line, i, text);
      continue;
    }
    if (c == '\\') {
      const char escaped = i + 1 < line.size() ? line[i + 1] : '\0';
      if (escaped == 'n')
        text += '\n';
      else if (escaped == '"' || escaped == '\\')
        text += escaped;
      else
        Malformed("unknown escape \\" + std::string(1, escaped) +
                  " in a text (\\n, \\\" and \\\\ are known)");
      i += 2;
      continue;
    }
    text += c;
    ++i;
  }
  Malformed("a text without its closing quote");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return tokens;
    Token token{line[i] == '"', std::string()};
    if (token.quoted) {
      i = ReadText(line, i, token.text);
      if (i < line.size() && !IsBlank(line[i])) Malformed("no space after a text");
    } else {
      while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] == '"') Malformed("a quote inside the word " + Quoted(token.text));
        token.text += line[i++];
      }
    }
    tokens.push_back(std::move(token));
  }
}

// The tokens of one command, taken in order as its form demands.
class CommandWords {
 public:
  explicit CommandWords(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool AtEnd() const { return next_ == tokens_.size(); }
  bool NextIsText() const { return !AtEnd() && tokens_[next_].quoted; }
  bool NextIs(const char* word) const {
    return !AtEnd() && !tokens_[next_].quoted && tokens_[next_].text == word;
  }

  std::string Word(const char* what) {
    if (AtEnd() || tokens_[next_].quoted) Missing(what);
    return tokens_[next_++].text;
  }

  // The index of the word among `choices`.
  int Choice(std::initializer_list<const char*> choices) {
    std::string wanted;
    for (const char* choice : choices) wanted += (wanted.empty() ? "" : " or ") + std::string(choice);
    const std::string word = Word(wanted.c_str());
    int index = 0;
    for (const char* choice : choices) {
      if (word == choice) return index;
      ++index;
    }
    Malformed("expected " + wanted + ", found " + word);
  }

  std::string Text() {
    if (!NextIsText()) Missing("a text in double quotes");
    return tokens_[next_++].text;
  }

  uint64_t Decimal(const char* what, uint64_t limit) {
    const std::string word = Word(what);
    uint64_t value = 0;
    for (const char c : word) {
      if (c < '0' || c > '9') Malformed(std::string("expected ") + what + ", found " + word);
      value = value * 10 + static_cast<uint64_t>(c - '0');
      if (value > limit) Malformed(std::string("expected ") + what + ", found the too large " + word);
    }
    return value;
  }

  int Id() { return static_cast<int>(Decimal("a decimal control id", 0xFFFF)); }
  int Index() { return static_cast<int>(Decimal("a decimal tab number", 0xFFFF)); }

  uint32_t Flags() {
    const std::string word = Word("flags");
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    uint64_t value = 0;
    for (std::size_t i = hex ? 2 : 0; i < word.size(); ++i) {
      const char c = word[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Malformed("expected flags such as 0x14 or 20, found " + word);
      value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
      if (value > 0xFFFFFFFFu) Malformed("flags out of range: " + word);
    }
    return static_cast<uint32_t>(value);
  }

  void End() {
    if (!AtEnd())
      Malformed("unexpected " + (tokens_[next_].quoted ? Quoted(tokens_[next_].text) : tokens_[next_].text) +
                " at the end");
  }

 private:
  [[noreturn]] void Missing(const char* what) {
    if (AtEnd()) Malformed(std::string("expected ") + what + " at the end");
    const Token& token = tokens_[next_];
    Malformed(std::string("expected ") + what + ", found " +
              (token.quoted ? Quoted(token.text) : token.text));
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

constexpr uint64_t kLargestSize = 1'000'000'000'000'000;

using Action = std::function<void(const ScenarioHost&)>;

// `expect ...`: checks that change nothing.
Action ParseExpectation(CommandWords& words) {
  const std::string what = words.Word("what to expect");
  if (what == "window") {
    std::string caption = words.Text();
    words.End();
    return [caption](const ScenarioHost&) { ExpectWindow(caption); };
  }
  if (what == "tab") {
    const int index = words.Index();
    words.End();
    return [index](const ScenarioHost&) { ExpectTab(index); };
  }
  if (what == "box") {
    std::vector<std::string> texts;
    while (texts.size() < 2 && words.NextIsText()) texts.push_back(words.Text());
    std::optional<uint32_t> flags;
    if (texts.size() == 2 && !words.AtEnd()) flags = words.Flags();
    words.End();
    return [texts, flags](const ScenarioHost&) { ExpectBox(texts, flags); };
  }
  if (what == "text") {
    const int id = words.Id();
    std::string text = words.Text();
    words.End();
    return [id, text](const ScenarioHost&) { ExpectText(id, text); };
  }
  if (what == "checked" || what == "unchecked") {
    const int id = words.Id();
    words.End();
    return [id, checked = what == "checked"](const ScenarioHost&) { ExpectChecked(id, checked); };
  }
  if (what == "enabled" || what == "disabled") {
    const int id = words.Id();
    words.End();
    return [id, enabled = what == "enabled"](const ScenarioHost&) { ExpectEnabled(id, enabled); };
  }
  if (what == "items") {
    const int id = words.Id();
    std::vector<std::string> items;
    while (!words.AtEnd()) items.push_back(words.Text());
    return [id, items](const ScenarioHost&) { ExpectItems(id, items); };
  }
  if (what == "selected") {
    const int id = words.Id();
    std::optional<std::string> text;
    if (words.NextIsText())
      text = words.Text();
    else
      words.Choice({"none"});
    words.End();
    return [id, text](const ScenarioHost&) { ExpectSelected(id, text); };
  }
  if (what == "apply") {
    const bool enabled = words.Choice({"enabled", "disabled"}) == 0;
    words.End();
    return [enabled](const ScenarioHost&) { ExpectApply(enabled); };
  }
  if (what == "file") {
    if (!words.NextIsText()) {
      const bool open = words.Choice({"save", "open"}) == 1;
      std::string name = words.Text();
      std::string extension = words.Text();
      words.End();
      return [open, name, extension](const ScenarioHost&) { ExpectFileDialog(open, name, extension); };
    }
    std::string path = words.Text();
    std::optional<uint64_t> size;
    if (words.NextIs("absent"))
      words.Word("absent");
    else
      size = words.Decimal("a size in bytes or absent", kLargestSize);
    words.End();
    return [path, size](const ScenarioHost&) { ExpectFile(path, size); };
  }
  if (what == "reg") {
    std::string name = words.Text();
    std::optional<std::string> text;
    if (words.NextIsText())
      text = words.Text();
    else
      words.Choice({"absent"});
    words.End();
    return [name, text](const ScenarioHost& host) { ExpectRegistry(host, name, text); };
  }
  if (what == "closed") {
    words.End();
    return [](const ScenarioHost&) { ExpectClosed(); };
  }
  Malformed("unknown expectation " + what);
}

Action ParseCommand(std::string_view line) {
  CommandWords words(Tokenize(line));
  const std::string verb = words.Word("a command");
  if (verb == "expect") return ParseExpectation(words);
  if (verb == "dblclk") {
    words.End();
    return DoubleClick;
  }
  if (verb == "box") {
    static constexpr int answers[] = {IDOK, IDYES, IDNO};
    static constexpr const char* buttons[] = {"OK", "Yes", "No"};
    const int choice = words.Choice({"ok", "yes", "no"});
    words.End();
    return [choice](const ScenarioHost&) { Answer(answers[choice], buttons[choice]); };
  }
  if (verb == "tab") {
    const int index = words.Index();
    words.End();
    return [index](const ScenarioHost&) { ShowTab(index); };
  }
  if (verb == "click") {
    const int id = words.Id();
    words.End();
    return [id](const ScenarioHost&) { Click(id); };
  }
  if (verb == "type" || verb == "select") {
    const int id = words.Id();
    std::string text = words.Text();
    words.End();
    if (verb == "type") return [id, text](const ScenarioHost&) { Type(id, text); };
    return [id, text](const ScenarioHost&) { Select(id, text); };
  }
  if (verb == "close") {
    words.End();
    return [](const ScenarioHost&) { Close(); };
  }
  if (verb == "sheet") {
    static constexpr int buttons[] = {IDOK, IDCANCEL, ID_APPLY_NOW};
    static constexpr const char* names[] = {"OK", "Cancel", "Apply"};
    const int choice = words.Choice({"ok", "cancel", "apply"});
    words.End();
    return [choice](const ScenarioHost&) { PressSheetButton(buttons[choice], names[choice]); };
  }
  if (verb == "file") {
    std::optional<std::string> path;
    if (words.NextIsText())
      path = words.Text();
    else
      words.Choice({"cancel"});
    words.End();
    return [path](const ScenarioHost&) { AnswerFileDialog(path); };
  }
  Malformed("unknown command " + verb);
}

bool IsBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The input a line at a time, in the code page; a line that is not text of
// the code page comes as nullopt so that the failure can name it.
class ScenarioDriver::Lines {
 public:
  explicit Lines(std::istream& input) : input_(input) {}

  bool Next(int& number, std::optional<std::string>& line) {
    if (utf16_) {
      if (next_ == utf16Lines_.size()) return false;
      line = std::move(utf16Lines_[next_++]);
      number = static_cast<int>(next_);
      return true;
    }
    std::string raw;
    if (!std::getline(input_, raw)) return false;
    if (++number_ == 1) {
      if (raw.starts_with("\xFF\xFE")) {
        ReadUtf16(std::move(raw));
        return Next(number, line);
      }
      if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    number = number_;
    line = platform::Utf8ToCodePage(raw);
    return true;
  }

 private:
  // The whole input as UTF-16LE; `start` is what was read of it as the first
  // line, up to a byte 0x0A.
  void ReadUtf16(std::string start) {
    std::string bytes = std::move(start);
    if (!input_.eof()) bytes += '\n';
    bytes.append(std::istreambuf_iterator<char>(input_), std::istreambuf_iterator<char>());
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
    const bool oddByte = bytes.size() % 2 != 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
      std::size_t end = text.find(u'\n', begin);
      if (end == std::u16string::npos) end = text.size();
      std::u16string_view raw(text.data() + begin, end - begin);
      if (!raw.empty() && raw.back() == u'\r') raw.remove_suffix(1);
      utf16Lines_.push_back(platform::Utf16ToCodePage(raw));
      begin = end + 1;
    }
    if (oddByte) utf16Lines_.push_back(std::nullopt);
    utf16_ = true;
  }

  std::istream& input_;
  int number_ = 0;
  bool utf16_ = false;
  std::vector<std::optional<std::string>> utf16Lines_;
  std::size_t next_ = 0;
};

ScenarioDriver::ScenarioDriver(std::istream& input, std::string sourceName, ScenarioMode mode,
                               ScenarioHost host, std::ostream& console)
    : lines_(std::make_unique<Lines>(input)),
      sourceName_(std::move(sourceName)),
      mode_(mode),
      host_(std::move(host)),
      console_(console) {}

ScenarioDriver::~ScenarioDriver() = default;

void ScenarioDriver::RunUntilEnded(Window& window) {
  while (!window.Ended)
    if (!RunNextLine()) EndWithWindowOpen();
}

int ScenarioDriver::Run() {
  while (RunNextLine()) {
  }
  if (TopWindow() != nullptr) EndWithWindowOpen();
  return failed_ ? 1 : 0;
}

bool ScenarioDriver::RunNextLine() {
  if (mode_ == ScenarioMode::Console && topChanged_) {
    PrintTopWindow(console_);
    topChanged_ = false;
  }
  int number = 0;
  std::optional<std::string> line;
  if (!lines_->Next(number, line)) return false;
  if (!line) {
    Report(number, "", "malformed line: not text of Windows-1252 in UTF-8 or UTF-16");
    return true;
  }
  if (IsBlankOrComment(*line)) return true;
  try {
    const Action action = ParseCommand(*line);
    // Set before the action too: a window it opens prints before its first line.
    topChanged_ = true;
    action(host_);
  } catch (const Failure& failure) {
    topChanged_ = false;  // a refused command changed nothing
    Report(number, std::string(Trimmed(*line)), failure.text);
  }
  return true;
}

void ScenarioDriver::Report(int lineNumber, const std::string& line, const std::string& failure) {
  const std::string message = sourceName_ + ":" + std::to_string(lineNumber) + ": " +
                              (line.empty() ? "" : platform::CodePageToUtf8(line) + ": ") + failure + "\n";
  if (mode_ == ScenarioMode::Console) {
    console_ << message;
    console_.flush();
    failed_ = true;
    return;
  }
  console_.flush();
  std::fflush(stdout);
  std::cerr << message;
  std::cerr.flush();
  std::_Exit(1);
}

void ScenarioDriver::EndWithWindowOpen() {
  const std::string message =
      sourceName_ + ": the scenario ended: expected no window open, found " + DescribeTop() + "\n";
  std::ostream& out = mode_ == ScenarioMode::Console ? console_ : std::cerr;
  console_.flush();
  std::fflush(stdout);
  out << message;
  out.flush();
  std::_Exit(1);
}
