#include "framework/scenario_commands.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/file_dialog.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
#include "framework/user.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/window_description.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

using Kind = ScenarioCommand::Kind;
using Button = ScenarioCommand::Button;

[[noreturn]] void Fail(std::string text) { throw ScenarioFailure{std::move(text)}; }

[[noreturn]] void Expected(const std::string& expected, const std::string& found) {
  Fail("expected " + expected + ", found " + found);
}

std::string ControlName(int id) { return "control " + std::to_string(id); }

bool IsClickable(const Window& control) {
  return control.Kind == WindowKind::Button && !control.IsGroupBox();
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
// active page; null for none.
Window* FindControlsWindow() {
  Window* top = TopWindow();
  if (top == nullptr) return nullptr;
  if (top->Kind == WindowKind::Dialog) return top;
  const CPropertySheet* sheet = SheetOf(*top);
  return sheet != nullptr ? ActivePageWindow(*sheet) : nullptr;
}

Window* FindControl(int id) {
  const Window* dialog = FindControlsWindow();
  return dialog != nullptr ? dialog->Child(id) : nullptr;
}

Window& ControlsWindow() {
  const char* wanted = "a dialog or the sheet on top";
  Window& top = TopFor(wanted);
  Window* dialog = FindControlsWindow();
  if (dialog == nullptr) Expected(wanted, DescribeWindow(top));
  return *dialog;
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

// A user cannot reach the applet's icon through a modal window.
void DoubleClick(const ScenarioHost& host) {
  if (!host.doubleClick) Expected("an applet to double-click", "none");
  if (TopWindow() != nullptr) Expected("no window open", DescribeTop());
  host.doubleClick();
}

void ExpectWindow(std::string_view caption) {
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

void ExpectBox(const std::vector<SecretText>& texts, std::optional<uint32_t> flags) {
  const Window& box = TopOfKind(WindowKind::Box, "a message box");
  const bool holds = (texts.empty() || box.Message == texts[0].View()) &&
                     (texts.size() < 2 || box.Text == texts[1].View()) && (!flags || box.BoxFlags == *flags);
  if (holds) return;
  std::string wanted = "message box";
  for (const SecretText& text : texts) {
    wanted += ' ';
    wanted += Quoted(text.View());
  }
  if (flags) {
    wanted += ' ';
    wanted += Hex(*flags);
  }
  Expected(wanted, DescribeWindow(box));
}

void Answer(Button button) {
  const int answer = button == Button::Yes ? IDYES : button == Button::No ? IDNO : IDOK;
  const char* name = button == Button::Yes ? "Yes" : button == Button::No ? "No" : "OK";
  Window& box = TopOfKind(WindowKind::Box, "a message box");
  if (!AnswerBox(box, answer)) Expected(std::string("a message box with ") + name, DescribeWindow(box));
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

void Type(int id, const std::vector<SecretText>& texts) {
  if (texts.empty()) Fail(kTypeWithoutText);
  Window& edit = ControlOfKind(id, WindowKind::Edit, "an edit");
  RequireEnabled(edit);
  if (edit.IsReadOnly()) Expected("an editable edit " + std::to_string(id), DescribeControl(edit));
  TypeText(edit, texts[0].View());
}

void Select(int id, std::string_view text) {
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
  if (top.Kind == WindowKind::Box && EscapeAnswer(top.BoxFlags) == 0)
    Expected("a window that Esc closes", DescribeWindow(top));
  CancelWindow(top);
}

void ExpectText(int id, std::string_view text) {
  const Window& control = Control(id);
  std::string_view shown = control.Text;
  if (control.Kind == WindowKind::ComboBox) {  // a list's text is its selected entry, with none empty
    const std::string* entry = SelectedEntry(control);
    shown = entry != nullptr ? std::string_view(*entry) : std::string_view();
  }
  if (shown == text) return;
  const std::string wanted = control.IsMasked() ? Quoted(std::string(text.size(), '*')) : Quoted(text);
  Expected("text " + wanted + " in " + ControlName(id), DescribeControl(control));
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

void ExpectItems(int id, const std::vector<SecretText>& items) {
  const Window& combo = ControlOfKind(id, WindowKind::ComboBox, "a combo box");
  bool same = combo.Entries.Count() == static_cast<int>(items.size());
  for (int i = 0; same && i < combo.Entries.Count(); ++i) same = *combo.Entries.At(i) == items[i].View();
  if (same) return;
  std::string wanted = "items (";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) wanted += ", ";
    wanted += Quoted(items[i].View());
  }
  Expected(wanted + ")", DescribeControl(combo));
}

void ExpectSelected(int id, const std::vector<SecretText>& texts) {
  const Window& combo = ControlOfKind(id, WindowKind::ComboBox, "a combo box");
  const std::string* selected = SelectedEntry(combo);
  const bool holds =
      texts.empty() ? selected == nullptr : selected != nullptr && *selected == texts[0].View();
  if (!holds)
    Expected(texts.empty() ? "selected none" : "selected " + Quoted(texts[0].View()), DescribeControl(combo));
}

void ExpectApply(bool enabled) {
  const CPropertySheet& sheet = TopSheet();
  if (sheet.IsApplyEnabled() != enabled)
    Expected(std::string("Apply ") + (enabled ? "enabled" : "disabled"),
             std::string("Apply ") + (sheet.IsApplyEnabled() ? "enabled" : "disabled"));
}

void PressSheetButton(Button button) {
  const int id = button == Button::Apply ? ID_APPLY_NOW : button == Button::Cancel ? IDCANCEL : IDOK;
  const char* name = button == Button::Apply ? "Apply" : button == Button::Cancel ? "Cancel" : "OK";
  CPropertySheet& sheet = TopSheet();
  if (!sheet.PressButton(id))
    Expected(std::string("an enabled ") + name + " button", std::string(name) + " disabled");
}

void ExpectFileDialog(bool open, std::string_view name, std::string_view extension) {
  const CFileDialog& dialog = TopFileDialog();
  if (dialog.IsOpenDialog() != open || dialog.SuggestedName() != name ||
      dialog.DefaultExtension() != extension)
    Expected(std::string(open ? "open" : "save") + " dialog " + Quoted(name) + " " + Quoted(extension),
             DescribeTop());
}

void AnswerFileDialog(const std::vector<SecretText>& path) {
  CFileDialog& dialog = TopFileDialog();
  if (path.empty())
    dialog.Cancel();
  else
    dialog.Choose(path[0].String());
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

void ExpectRegistry(const ScenarioHost& host, const std::vector<SecretText>& texts) {
  const std::string& name = texts[0].String();
  const StoredValue value = ReadStoredValue(host.productKeyPath, name);
  const bool wantsText = texts.size() > 1;
  const bool holds = wantsText ? value.state == StoredValue::Text && value.text == texts[1].View()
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
  Expected("value " + Quoted(name) + " " + (wantsText ? Quoted(texts[1].View()) : "absent"), found);
}

// The file system's own lookup, which matches names byte for byte, not the
// platform's Windows-like one.
void ExpectFile(std::string_view path, std::optional<uint64_t> size) {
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

}  // namespace

void RunScenarioCommand(const ScenarioCommand& command, const ScenarioHost& host) {
  const std::vector<SecretText>& texts = command.texts;
  switch (command.kind) {
    case Kind::DoubleClick:
      return DoubleClick(host);
    case Kind::ExpectWindow:
      return ExpectWindow(texts[0].View());
    case Kind::ExpectTab:
      return ExpectTab(command.number);
    case Kind::ExpectBox:
      return ExpectBox(texts, command.flags);
    case Kind::AnswerBox:
      return Answer(command.button);
    case Kind::ShowTab:
      return ShowTab(command.number);
    case Kind::Click:
      return Click(command.number);
    case Kind::Type:
      return Type(command.number, texts);
    case Kind::Select:
      return Select(command.number, texts[0].View());
    case Kind::Close:
      return Close();
    case Kind::ExpectText:
      return ExpectText(command.number, texts[0].View());
    case Kind::ExpectChecked:
      return ExpectChecked(command.number, command.state);
    case Kind::ExpectEnabled:
      return ExpectEnabled(command.number, command.state);
    case Kind::ExpectItems:
      return ExpectItems(command.number, texts);
    case Kind::ExpectSelected:
      return ExpectSelected(command.number, texts);
    case Kind::ExpectApply:
      return ExpectApply(command.state);
    case Kind::PressSheetButton:
      return PressSheetButton(command.button);
    case Kind::ExpectFileDialog:
      return ExpectFileDialog(command.state, texts[0].View(), texts[1].View());
    case Kind::AnswerFileDialog:
      return AnswerFileDialog(texts);
    case Kind::ExpectRegistry:
      return ExpectRegistry(host, texts);
    case Kind::ExpectFile:
      return ExpectFile(texts[0].View(), command.size);
    case Kind::ExpectClosed:
      return ExpectClosed();
    case Kind::Help:
      Fail("malformed line: help is a command of the console");
  }
}

bool TextsShownInFailures(const ScenarioCommand& command) {
  const Window* control = FindControl(command.number);
  switch (command.kind) {
    case Kind::Type:
      return control != nullptr && control->Kind == WindowKind::Edit && !control->IsMasked();
    case Kind::ExpectText:
      return control != nullptr && !control->IsMasked();
    default:
      return true;
  }
}

const Window* MaskedEdit(int id) {
  const Window* control = FindControl(id);
  return control != nullptr && control->Kind == WindowKind::Edit && control->IsMasked() ? control : nullptr;
}
