/*
 * Runs one parsed scenario command at a time: RunScenarioCommand picks a function by the command's
 * kind, and that function either compares what is shown or stored with what the line expects, or
 * performs a user's action. Window checks receive a fresh snapshot from Automation::Top(), while
 * actions receive the automation itself, since they must look first and act afterwards. Small
 * helpers narrow the snapshot step by step, from any window to one kind of window, to a control,
 * to a control of one kind, each throwing if its step fails. Mismatches end in a thrown
 * ScenarioFailure, so a normal return means the command held. Nothing is remembered between
 * commands.
 */
#include "automation/scenario_commands.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "automation/window_description.h"
#include "framework/automation.h"
#include "framework/message_box_buttons.h"
#include "framework/user32.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace {

using Kind = ScenarioCommand::Kind;
using Button = ScenarioCommand::Button;
using Top = std::optional<ShownWindow>;

// Being noreturn, this lets callers use a pointer or an optional right after the check that
// rejects its empty state, with no else branch.
[[noreturn]] void Fail(std::string text) { throw ScenarioFailure{std::move(text)}; }

// Gives mismatches one wording: Expected("tab 2", "tab 0") throws "expected tab 2, found tab 0".
// Both arguments must therefore read as noun phrases.
[[noreturn]] void Expected(const std::string& expected, const std::string& found) {
  Fail("expected " + expected + ", found " + found);
}

std::string ControlName(int id) { return "control " + std::to_string(id); }

// A group box has the Button window kind too, so the kind alone would let a script click a frame.
bool IsClickable(const ShownControl& control) {
  return control.kind == WindowKind::Button && !control.IsGroupBox();
}

// ---- What a command addresses ----------------------------------------------

const ShownWindow& TopFor(const Top& top, const std::string& wanted) {
  // The reference returned here and by the helpers built on it points into the caller's optional.
  // A caller that uses it beyond one statement must hold the snapshot in a named variable.
  if (!top) Expected(wanted, "no window open");
  return *top;
}

// TopFor has already thrown when nothing is open, so the mismatch message has a window to
// describe.
const ShownWindow& TopOfKind(const Top& top, WindowKind kind, const char* wanted) {
  const ShownWindow& window = TopFor(top, wanted);
  if (window.kind != kind) Expected(wanted, DescribeWindow(window));
  return window;
}

const ShownWindow& TopSheet(const Top& top) { return TopOfKind(top, WindowKind::Sheet, "the sheet on top"); }

const ShownWindow& TopFileDialog(const Top& top) {
  return TopOfKind(top, WindowKind::FileDialog, "a file dialog");
}

// Whether the top window shows controls: a dialog, or the sheet once it
// shows a page.
bool ShowsControls(const ShownWindow& window) {
  return window.kind == WindowKind::Dialog || (window.kind == WindowKind::Sheet && window.activeTab >= 0);
}

// The quiet counterpart of Control: no window, a window without controls and an unknown id all
// give null instead of a failure. The two queries at the end of the file use it because they must
// answer, not throw.
const ShownControl* FindControl(const Top& top, int id) {
  return top && ShowsControls(*top) ? top->Control(id) : nullptr;
}

// A sheet with no active page fails here as well, although it is a sheet, because it has no
// controls to address.
const ShownWindow& ControlsWindow(const Top& top) {
  const char* wanted = "a dialog or the sheet on top";
  const ShownWindow& window = TopFor(top, wanted);
  if (!ShowsControls(window)) Expected(wanted, DescribeWindow(window));
  return window;
}

// Fails in order: no window, a window without controls, then an id the window lacks. The message
// thus names the first thing that is missing.
const ShownControl& Control(const Top& top, int id) {
  const ShownWindow& window = ControlsWindow(top);
  const ShownControl* control = window.Control(id);
  if (control == nullptr) Expected(ControlName(id), "no such control in " + DescribeControlsWindow(window));
  return *control;
}

// kindName carries its own article, as the id is appended to it: "an edit" with id 12 reads "an
// edit 12".
const ShownControl& ControlOfKind(const Top& top, int id, WindowKind kind, const char* kindName) {
  const ShownControl& control = Control(top, id);
  if (control.kind != kind)
    Expected(std::string(kindName) + " " + std::to_string(id), DescribeControl(control));
  return control;
}

// Called before the actions on a control. The checks leave it out, so a script can still read the
// text or state of a disabled control.
void RequireEnabled(const ShownControl& control) {
  if (!control.enabled) Expected("an enabled " + ControlName(control.id), DescribeControl(control));
}

// ---- The commands -----------------------------------------------------------

// A command that acts checks what the top window shows first, and lets the
// snapshot go before it acts: it holds copies of the texts shown, and an
// action that opens a window returns only when that window has closed.

void ExpectClosed(const Top& top) {
  if (top) Expected("no window open", DescribeWindow(*top));
}

// A user cannot reach the applet's icon through a modal window.
void DoubleClick(Automation& automation, const ScenarioHost& host) {
  // Tested first because calling an empty std::function would throw std::bad_function_call, which
  // is not a ScenarioFailure.
  if (!host.doubleClick) Expected("an applet to double-click", "none");
  ExpectClosed(automation.Top());
  host.doubleClick();
}

// DescribeTop takes the optional itself, so the case of no open window needs no branch of its own.
void ExpectWindow(const Top& top, std::string_view caption) {
  if (!top || (top->kind != WindowKind::Sheet && top->kind != WindowKind::Dialog) || top->caption != caption)
    Expected("a sheet or dialog " + Quoted(caption), DescribeTop(top));
}

void ExpectTab(const Top& top, int index) {
  const ShownWindow& sheet = TopSheet(top);
  if (sheet.activeTab != index)
    Expected("tab " + std::to_string(index), "tab " + std::to_string(sheet.activeTab));
}

// Flags are compared in the bits the front-end can show.
void ExpectBox(const Top& top, const std::vector<SecretText>& texts, std::optional<uint32_t> flags) {
  const ShownWindow& box = TopOfKind(top, WindowKind::Box, "a message box");
  // texts[0] is the message and texts[1] the caption; whatever the line leaves out is not
  // compared. Both flag values are masked before comparing: with shown bits 0x0F, a box of 0x04
  // satisfies a wanted 0x24, since both reduce to 0x04.
  const bool holds = (texts.empty() || box.message == texts[0].View()) &&
                     (texts.size() < 2 || box.caption == texts[1].View()) &&
                     (!flags || (box.boxFlags & box.boxFlagsShown) == (*flags & box.boxFlagsShown));
  if (holds) return;
  // Names just the parts the line gave, so the failure does not suggest that an omitted caption or
  // flags were compared. The flags appear as written, unmasked.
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

void Answer(Automation& automation, Button button) {
  // Buttons other than Yes and No fall through to OK, here and in the name below. The two chains
  // must stay in step, or a failure would name a different button from the one looked for.
  const int answer = button == Button::Yes ? IDYES : button == Button::No ? IDNO : IDOK;
  const char* name = button == Button::Yes ? "Yes" : button == Button::No ? "No" : "OK";
  {
    // The block ends the snapshot's life before the answer is given. `box` refers into it, so only
    // `answer` may be used after the closing brace.
    const Top top = automation.Top();
    const ShownWindow& box = TopOfKind(top, WindowKind::Box, "a message box");
    if (!BoxHasButton(box.boxFlags, answer))
      Expected(std::string("a message box with ") + name, DescribeWindow(box));
  }
  automation.AnswerBox(answer);
}

// The page may refuse to let go; when instead the change opened a window,
// the command is complete and the next line addresses that window.
void ShowTab(Automation& automation, int index) {
  // The snapshot is a temporary that dies with this statement, so only the count is kept. Indices
  // start at 0: a sheet of 4 tabs accepts up to 3, and 4 fails.
  const int count = static_cast<int>(TopSheet(automation.Top()).tabs.size());
  if (index >= count)
    Expected("tab " + std::to_string(index), "a sheet of " + std::to_string(count) + " tabs");
  automation.ShowTab(index);
  // Needs a new snapshot, as the first predates the change. Only a sheet still on top with another
  // active tab counts as a refusal; a window of another kind, or none at all, passes.
  const Top after = automation.Top();
  if (after && after->kind == WindowKind::Sheet && after->activeTab != index)
    Expected("tab " + std::to_string(index) + " to become active",
             "tab " + std::to_string(after->activeTab) + " kept active by its page");
}

void Click(Automation& automation, int id) {
  {
    const Top top = automation.Top();
    const ShownControl& control = Control(top, id);
    // The kind is checked before the enabled state, so a disabled edit is reported as not being a
    // button.
    if (!IsClickable(control)) Expected("a button " + std::to_string(id), DescribeControl(control));
    RequireEnabled(control);
  }
  // May return only after a window opened by the click has closed, so nothing checked above can be
  // assumed to hold afterwards.
  automation.Click(id);
}

void Type(Automation& automation, int id, const std::vector<SecretText>& texts) {
  // Comes before any look at the windows, so a missing text is reported even when the control is
  // wrong too. It also guards texts[0] below.
  if (texts.empty()) Fail(kTypeWithoutText);
  {
    const Top top = automation.Top();
    const ShownControl& edit = ControlOfKind(top, id, WindowKind::Edit, "an edit");
    RequireEnabled(edit);
    if (edit.IsReadOnly()) Expected("an editable edit " + std::to_string(id), DescribeControl(edit));
  }
  // The text is handed on as the SecretText it arrived in; no plain string of it is made here.
  automation.Type(id, texts[0]);
}

void Select(Automation& automation, int id, std::string_view text) {
  int found = -1;
  {
    const Top top = automation.Top();
    const ShownControl& combo = ControlOfKind(top, id, WindowKind::ComboBox, "a combo box");
    RequireEnabled(combo);
    int count = 0;
    // Runs through all entries instead of stopping at the first match, in order to count
    // duplicates. With entries A, B, A, selecting B gives count 1 and index 1, while A gives count
    // 2 and fails as ambiguous. `found` is used only when the count is 1.
    for (std::size_t i = 0; i < combo.entries.size(); ++i)
      if (combo.entries[i] == text) found = static_cast<int>(i), ++count;
    if (count != 1)
      Expected("one entry " + Quoted(text) + " in combo box " + std::to_string(id),
               (count == 0 ? "none" : std::to_string(count)) + " in " + EntryList(combo));
  }
  automation.Select(id, found);
}

void Close(Automation& automation) {
  {
    const Top top = automation.Top();
    const ShownWindow& window = TopFor(top, "a window to close");
    // An answer of 0 means Esc does nothing to this box, as with a Windows box that has Yes and No
    // but no Cancel. Other kinds of window are not checked further.
    if (window.kind == WindowKind::Box && EscapeAnswer(window.boxFlags) == 0)
      Expected("a window that Esc closes", DescribeWindow(window));
  }
  automation.PressEscape();
}

void ExpectText(const Top& top, int id, std::string_view text) {
  const ShownControl& control = Control(top, id);
  // The view points into the snapshot, either at the control's text or at the selected entry, and
  // is valid as long as `top` is.
  std::string_view shown = control.text.View();
  if (control.kind == WindowKind::ComboBox) {  // a list's text is its selected entry, with none empty
    const std::string* entry = control.SelectedEntry();
    shown = entry != nullptr ? std::string_view(*entry) : std::string_view();
  }
  if (shown == text) return;
  // For a masked control the expected text is replaced by as many asterisks as it has characters,
  // so "abc" is reported as "***" and the failure does not reveal it.
  const std::string wanted = control.IsMasked() ? Quoted(std::string(text.size(), '*')) : Quoted(text);
  Expected("text " + wanted + " in " + ControlName(id), DescribeControl(control));
}

void ExpectChecked(const Top& top, int id, bool checked) {
  const ShownControl& control = Control(top, id);
  // Without this test, expecting "unchecked" would hold for a control that cannot be checked at
  // all.
  if (!control.IsCheckable())
    Expected("a radio button or check box " + std::to_string(id), DescribeControl(control));
  if (control.checked != checked)
    Expected(ControlName(id) + (checked ? " checked" : " unchecked"), DescribeControl(control));
}

void ExpectEnabled(const Top& top, int id, bool enabled) {
  const ShownControl& control = Control(top, id);
  if (control.enabled != enabled)
    Expected(ControlName(id) + (enabled ? " enabled" : " disabled"), DescribeControl(control));
}

void ExpectItems(const Top& top, int id, const std::vector<SecretText>& items) {
  const ShownControl& combo = ControlOfKind(top, id, WindowKind::ComboBox, "a combo box");
  // Comparing the sizes first keeps the loop within both lists. Order and duplicates count, and an
  // empty list of items holds only for an empty combo box.
  bool same = combo.entries.size() == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) same = combo.entries[i] == items[i].View();
  if (same) return;
  std::string wanted = "items (";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) wanted += ", ";
    wanted += Quoted(items[i].View());
  }
  Expected(wanted + ")", DescribeControl(combo));
}

void ExpectSelected(const Top& top, int id, const std::vector<SecretText>& texts) {
  const ShownControl& combo = ControlOfKind(top, id, WindowKind::ComboBox, "a combo box");
  const std::string* selected = combo.SelectedEntry();
  // No text means that nothing may be selected. A selected entry that is an empty string differs
  // from no selection here, whereas ExpectText treats the two alike.
  const bool holds =
      texts.empty() ? selected == nullptr : selected != nullptr && *selected == texts[0].View();
  if (!holds)
    Expected(texts.empty() ? "selected none" : "selected " + Quoted(texts[0].View()), DescribeControl(combo));
}

void ExpectApply(const Top& top, bool enabled) {
  const ShownWindow& sheet = TopSheet(top);
  if (sheet.applyEnabled != enabled)
    Expected(std::string("Apply ") + (enabled ? "enabled" : "disabled"),
             std::string("Apply ") + (sheet.applyEnabled ? "enabled" : "disabled"));
}

void PressSheetButton(Automation& automation, Button button) {
  const int id = button == Button::Apply ? ID_APPLY_NOW : button == Button::Cancel ? IDCANCEL : IDOK;
  // TopSheet must stay the left operand: it also verifies for OK and Cancel that a sheet is on
  // top. With the operands swapped, the short circuit would skip that check for those two buttons.
  if (!TopSheet(automation.Top()).applyEnabled && id == ID_APPLY_NOW)
    Expected("an enabled Apply button", "Apply disabled");
  automation.PressSheetButton(id);
}

void ExpectFileDialog(const Top& top, bool open, std::string_view name, std::string_view extension) {
  const ShownWindow& dialog = TopFileDialog(top);
  if (dialog.openDialog != open || dialog.suggestedName != name || dialog.defaultExtension != extension)
    Expected(std::string(open ? "open" : "save") + " dialog " + Quoted(name) + " " + Quoted(extension),
             DescribeWindow(dialog));
}

void AnswerFileDialog(Automation& automation, const std::vector<SecretText>& path) {
  // Called only for its failure when no file dialog is on top; the result is not needed.
  TopFileDialog(automation.Top());
  // A line without a path passes null. Otherwise the pointer leads into the command's own texts,
  // which outlive this call.
  automation.AnswerFileDialog(path.empty() ? nullptr : &path[0]);
}

void PressKey(Automation& automation, const KeyPress& key) {
  // Requires only that some window is open. Whether the key has any effect there is left for a
  // later check to find out.
  TopFor(automation.Top(), "a window for key " + KeyPressName(key));
  automation.PressKey(key);
}

void ExpectFocus(const Top& top, bool tabs, int id) {
  const ShownWindow& window = ControlsWindow(top);
  const ShownFocus& focus = window.focus;
  // The conditional binds looser than &&, so the id is compared only in the control case and
  // ignored for the tab strip.
  const bool holds = tabs ? focus.where == ShownFocus::Where::Tabs
                          : focus.where == ShownFocus::Where::Control && focus.id == id;
  if (!holds)
    Expected(std::string("focus on ") + (tabs ? "the tab strip" : ControlName(id)), DescribeFocus(window));
}

// NoKey and Absent both satisfy an expected absence; they are kept apart so that a failure can say
// which was found. `type` is reported only for OtherType.
struct StoredValue {
  enum { NoKey, Absent, Text, OtherType } state = NoKey;
  DWORD type = REG_NONE;
  std::string text;
};

// The product key's value as the registry holds it at this moment.
StoredValue ReadStoredValue(const std::string& keyPath, const std::string& name) {
  HKEY key = nullptr;
  // Any failure to open the key counts as NoKey, not just a key that does not exist.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return StoredValue();
  StoredValue value;
  value.state = StoredValue::Absent;
  DWORD size = 0;
  // With no buffer given, this call yields the type and the size in bytes, which includes a
  // terminating null if one was stored.
  LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.text.resize(size);
    status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                              reinterpret_cast<BYTE*>(value.text.data()), &size);
    // The second query sets `size` to the bytes it delivered, and the text is cut to that.
    value.text.resize(size);
  }
  // Closed ahead of both returns below, so the handle is released whether or not the queries
  // succeeded.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return value;
  // Only REG_SZ counts as text; a REG_EXPAND_SZ value, for one, is reported by its type number.
  value.state = value.type == REG_SZ ? StoredValue::Text : StoredValue::OtherType;
  // Registry strings may be stored with or without their terminator, so one null is dropped only
  // if present: "abc" stored in 4 bytes and in 3 both compare equal to "abc".
  if (!value.text.empty() && value.text.back() == '\0') value.text.pop_back();
  return value;
}

void ExpectRegistry(const ScenarioHost& host, const std::vector<SecretText>& texts) {
  const std::string& name = texts[0].String();
  const StoredValue value = ReadStoredValue(host.productKeyPath, name);
  const bool wantsText = texts.size() > 1;
  // A wanted text needs a value of the text type as well as equal content. Without one, a value of
  // whatever type fails the check, even an empty string.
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

// The name matched byte for byte, not as the platform's Windows-like lookup
// matches it.
void ExpectFile(std::string_view path, std::optional<uint64_t> size) {
  // The view need not end in a null, so it is copied into a string, which lives until the call has
  // returned.
  const platform::ExactFile file = platform::ExactFileState(std::string(path).c_str());
  std::string found = "absent";
  if (file.state == platform::ExactFile::NotRegular) found = "no regular file";
  if (file.state == platform::ExactFile::Regular) found = std::to_string(file.size) + " bytes";
  const std::string wanted = size ? std::to_string(*size) + " bytes" : "absent";
  // Comparing the two descriptions covers all cases at once: "absent" matches "absent", and "12
  // bytes" matches only that size. "no regular file" equals neither form, so a directory fails an
  // expected absence too.
  if (found != wanted) Expected("file " + Quoted(path) + " " + wanted, found);
}

}  // namespace

// Several cases index texts[0], and the file dialog check texts[1], without looking at the size,
// so the command must carry the texts its kind needs. `number` serves as a control id or a tab
// index, and `state` as checked, enabled, open rather than save, or focus on the tab strip. A
// snapshot passed as an argument lives until the check returns.
void RunScenarioCommand(const ScenarioCommand& command, Automation& automation, const ScenarioHost& host) {
  const std::vector<SecretText>& texts = command.texts;
  switch (command.kind) {
    case Kind::DoubleClick:
      return DoubleClick(automation, host);
    case Kind::ExpectWindow:
      return ExpectWindow(automation.Top(), texts[0].View());
    case Kind::ExpectTab:
      return ExpectTab(automation.Top(), command.number);
    case Kind::ExpectBox:
      return ExpectBox(automation.Top(), texts, command.flags);
    case Kind::AnswerBox:
      return Answer(automation, command.button);
    case Kind::ShowTab:
      return ShowTab(automation, command.number);
    case Kind::Click:
      return Click(automation, command.number);
    case Kind::Type:
      return Type(automation, command.number, texts);
    case Kind::Select:
      return Select(automation, command.number, texts[0].View());
    case Kind::Close:
      return Close(automation);
    case Kind::ExpectText:
      return ExpectText(automation.Top(), command.number, texts[0].View());
    case Kind::ExpectChecked:
      return ExpectChecked(automation.Top(), command.number, command.state);
    case Kind::ExpectEnabled:
      return ExpectEnabled(automation.Top(), command.number, command.state);
    case Kind::ExpectItems:
      return ExpectItems(automation.Top(), command.number, texts);
    case Kind::ExpectSelected:
      return ExpectSelected(automation.Top(), command.number, texts);
    case Kind::ExpectApply:
      return ExpectApply(automation.Top(), command.state);
    case Kind::PressSheetButton:
      return PressSheetButton(automation, command.button);
    case Kind::ExpectFileDialog:
      return ExpectFileDialog(automation.Top(), command.state, texts[0].View(), texts[1].View());
    case Kind::AnswerFileDialog:
      return AnswerFileDialog(automation, texts);
    case Kind::ExpectRegistry:
      return ExpectRegistry(host, texts);
    case Kind::ExpectFile:
      return ExpectFile(texts[0].View(), command.size);
    case Kind::ExpectClosed:
      return ExpectClosed(automation.Top());
    case Kind::PressKey:
      return PressKey(automation, command.key);
    case Kind::ExpectFocus:
      return ExpectFocus(automation.Top(), command.state, command.number);
    case Kind::Help:
      Fail("malformed line: help is a command of the console");
  }
}

bool TextsShownInFailures(const ScenarioCommand& command, Automation& automation) {
  if (command.kind != Kind::Type && command.kind != Kind::ExpectText) return true;
  // Held in a variable because the control pointer leads into it. The answer describes the window
  // on top now; running an action can change which window that is.
  const Top top = automation.Top();
  const ShownControl* control = FindControl(top, command.number);
  // A missing control gives false, so doubt hides the text. Typing demands more than checking: for
  // a combo box, typing gives false, but an expected text may be shown.
  if (command.kind == Kind::Type)
    return control != nullptr && control->kind == WindowKind::Edit && !control->IsMasked();
  return control != nullptr && !control->IsMasked();
}

bool IsMaskedEdit(Automation& automation, int id) {
  const Top top = automation.Top();
  const ShownControl* control = FindControl(top, id);
  // Here a missing control gives false, meaning not known to be masked, so callers cannot tell it
  // from an ordinary edit.
  return control != nullptr && control->kind == WindowKind::Edit && control->IsMasked();
}
