#include "framework/dialog_manager.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.h"
#include "framework/key_press.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"

namespace {

using Where = WindowFocus::Where;
using Key = KeyPress::Name;

struct SheetButton {
  int id;
  const char* text;  // with its mnemonic, as the sheet shows it
};

constexpr SheetButton kSheetButtons[] = {
    {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}, {IDHELP, "Help"}};

WindowFocus OnControl(Window& control) { return {Where::Control, &control, 0}; }
WindowFocus OnSheetButton(int id) { return {Where::SheetButton, nullptr, id}; }
WindowFocus OnTabs() { return {Where::Tabs, nullptr, 0}; }

const SheetModel* SheetOf(const Window& modal) {
  return modal.Kind == WindowKind::Sheet ? modal.Sheet : nullptr;
}

// The window whose controls the user sees in `modal`: the dialog, or the
// sheet's active page (null before it shows one).
Window* ControlsOf(const Window& modal) {
  if (modal.Kind == WindowKind::Dialog) return const_cast<Window*>(&modal);
  const SheetModel* sheet = SheetOf(modal);
  return sheet != nullptr ? sheet->ActivePage() : nullptr;
}

Window& ModalOf(Window& window) {
  Window* modal = &window;
  while (modal->Parent != nullptr) modal = modal->Parent;
  return *modal;
}

uint32_t ButtonType(const Window& control) { return control.Style & BS_TYPEMASK; }

bool IsPushButton(const Window& control) {
  return control.Kind == WindowKind::Button &&
         (ButtonType(control) == BS_PUSHBUTTON || ButtonType(control) == BS_DEFPUSHBUTTON);
}

bool IsRadio(const Window& control) {
  return control.Kind == WindowKind::Button &&
         (ButtonType(control) == BS_RADIOBUTTON || ButtonType(control) == BS_AUTORADIOBUTTON);
}

bool IsUsable(const Window& control) { return control.Enabled && (control.Style & WS_VISIBLE) != 0; }

// The controls of `control`'s group: from the nearest WS_GROUP at or before
// it to the next WS_GROUP, as [first, end) indices of its siblings.
struct Group {
  std::size_t first;
  std::size_t end;
  std::size_t at;
};

Group GroupOf(const Window& control) {
  const auto& siblings = control.Parent->Children;
  std::size_t at = 0;
  while (siblings[at].get() != &control) ++at;
  std::size_t first = at;
  while (first > 0 && (siblings[first]->Style & WS_GROUP) == 0) --first;
  std::size_t end = at + 1;
  while (end < siblings.size() && (siblings[end]->Style & WS_GROUP) == 0) ++end;
  return {first, end, at};
}

// A radio button is a tab stop while it is the checked one of its group, so
// that Tab enters a group at its choice; with none checked, by its style.
bool IsRadioTabStop(const Window& radio) {
  if (radio.Checked) return true;
  const Group group = GroupOf(radio);
  for (std::size_t i = group.first; i < group.end; ++i) {
    const Window& other = *radio.Parent->Children[i];
    if (IsRadio(other) && other.Checked) return false;
  }
  return (radio.Style & WS_TABSTOP) != 0;
}

bool IsControlTabStop(const Window& control) {
  if (!IsUsable(control)) return false;
  if (IsRadio(control) && control.Parent != nullptr) return IsRadioTabStop(control);
  return (control.Style & WS_TABSTOP) != 0;
}

bool IsShownSheetButton(const SheetModel& sheet, int id) {
  if (id == ID_APPLY_NOW) return sheet.applyEnabled;
  if (id == IDHELP) return sheet.hasHelp;
  return true;
}

// Every place the focus can be named in `modal`, in tab order: each control
// of the dialog or page, then a sheet's buttons and its tab strip.
std::vector<WindowFocus> FocusOrder(const Window& modal) {
  std::vector<WindowFocus> order;
  if (Window* controls = ControlsOf(modal))
    for (const auto& child : controls->Children) order.push_back(OnControl(*child));
  if (SheetOf(modal) != nullptr) {
    for (const SheetButton& button : kSheetButtons) order.push_back(OnSheetButton(button.id));
    order.push_back(OnTabs());
  }
  return order;
}

bool IsTabStop(const Window& modal, const WindowFocus& place) {
  switch (place.where) {
    case Where::Control:
      return IsControlTabStop(*place.control);
    case Where::SheetButton:
      return IsShownSheetButton(*SheetOf(modal), place.button);
    case Where::Tabs:
      return true;
    case Where::Nowhere:
      break;
  }
  return false;
}

// The first tab stop after `from` in `order` going forward (or backward),
// round; with `from` not in the order, from the start (or the end).
const WindowFocus* NextTabStop(const Window& modal, const std::vector<WindowFocus>& order,
                               const WindowFocus& from, bool backward) {
  const int count = static_cast<int>(order.size());
  int at = backward ? count : -1;
  for (int i = 0; i < count; ++i)
    if (order[i] == from) at = i;
  for (int step = 1; step <= count; ++step) {
    const int index = ((at + (backward ? -step : step)) % count + count) % count;
    if (IsTabStop(modal, order[index])) return &order[index];
  }
  return nullptr;
}

void MoveFocus(Window& modal, const WindowFocus& focus) {
  if (modal.Focus == focus) return;
  modal.Focus = focus;
  ReportChange(modal, WindowChange::Focus);
}

// The focus moved by the keyboard: an edit reached so has its whole text
// selected, which a view shows as it shows the focus.
void FocusByKeyboard(Window& modal, const WindowFocus& focus) {
  Window* edit =
      focus.where == Where::Control && focus.control->Kind == WindowKind::Edit ? focus.control : nullptr;
  const TextSelection whole{0, edit != nullptr ? edit->Text.size() : 0};
  if (edit == nullptr || (modal.Focus == focus && edit->EditSelection == whole))
    return MoveFocus(modal, focus);
  edit->EditSelection = whole;
  modal.Focus = focus;
  ReportChange(modal, WindowChange::Focus);
}

void FocusFirstIn(Window& modal, const Window* controls, const WindowFocus& otherwise) {
  if (controls != nullptr)
    for (const auto& child : controls->Children)
      if (IsControlTabStop(*child)) return FocusByKeyboard(modal, OnControl(*child));
  FocusByKeyboard(modal, otherwise);
}

bool MoveByTab(Window& modal, bool backward) {
  const std::vector<WindowFocus> order = FocusOrder(modal);
  const WindowFocus* next = NextTabStop(modal, order, modal.Focus, backward);
  if (next == nullptr) return false;
  FocusByKeyboard(modal, *next);
  return true;
}

// ---- Pressing -----------------------------------------------------------------

bool PressAt(Window& modal, const WindowFocus& place) {
  if (place.where == Where::SheetButton) return PressSheetButton(modal, place.button);
  return place.where == Where::Control && ClickControl(*place.control);
}

// Enter: the focused push button, else the default one: the dialog's
// BS_DEFPUSHBUTTON (IDOK for none), the sheet's OK.
bool PressDefault(Window& modal) {
  const WindowFocus& focus = modal.Focus;
  if ((focus.where == Where::Control && IsPushButton(*focus.control)) || focus.where == Where::SheetButton)
    return PressAt(modal, focus);
  if (SheetOf(modal) != nullptr) return PressSheetButton(modal, IDOK);
  for (const auto& child : modal.Children)
    if (child->Kind == WindowKind::Button && ButtonType(*child) == BS_DEFPUSHBUTTON)
      return IsUsable(*child) && ClickControl(*child);
  return AcceptDialog(modal);
}

// ---- Mnemonics ------------------------------------------------------------------

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The character after the one `&` that is not doubled, in upper case; 0 for none.
char MnemonicOf(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return UpperAscii(text[i + 1]);
    ++i;
  }
  return 0;
}

bool HasMnemonic(const Window& modal, const WindowFocus& place, char letter) {
  if (place.where == Where::SheetButton) {
    if (!IsShownSheetButton(*SheetOf(modal), place.button)) return false;
    for (const SheetButton& button : kSheetButtons)
      if (button.id == place.button) return MnemonicOf(button.text) == letter;
  }
  if (place.where != Where::Control) return false;
  const Window& control = *place.control;
  const bool labels =
      control.Kind == WindowKind::Button ||
      (control.Kind == WindowKind::Static && !control.IsIcon() && (control.Style & SS_NOPREFIX) == 0);
  return labels && IsUsable(control) && MnemonicOf(control.Text) == letter;
}

// The control whose mnemonic is `letter`, searched from after the focus
// round, takes the focus, and a button is pressed; a label or group box
// gives the focus to the next tab stop after it.
bool PressMnemonic(Window& modal, char letter) {
  const std::vector<WindowFocus> order = FocusOrder(modal);
  const int count = static_cast<int>(order.size());
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (order[i] == modal.Focus) at = i;
  for (int step = 1; step <= count; ++step) {
    const WindowFocus& place = order[(at + step) % count];
    if (!HasMnemonic(modal, place, letter)) continue;
    if (place.where == Where::Control &&
        (place.control->Kind == WindowKind::Static || place.control->IsGroupBox())) {
      const WindowFocus* next = NextTabStop(modal, order, place, false);
      if (next == nullptr) return false;
      FocusByKeyboard(modal, *next);
      return true;
    }
    FocusByKeyboard(modal, place);
    PressAt(modal, place);
    return true;
  }
  return false;
}

// ---- Arrows -------------------------------------------------------------------

// Arrows at a button move round the buttons of its group that are usable;
// an automatic radio button reached is clicked, as it is checked so.
bool MoveInGroup(Window& modal, Window& button, bool backward) {
  const Group group = GroupOf(button);
  const auto& siblings = button.Parent->Children;
  const std::size_t size = group.end - group.first;
  for (std::size_t step = 1; step < size; ++step) {
    const std::size_t offset = (group.at - group.first + (backward ? size - step : step)) % size;
    Window& other = *siblings[group.first + offset];
    if (other.Kind != WindowKind::Button || other.IsGroupBox() || !IsUsable(other)) continue;
    FocusByKeyboard(modal, OnControl(other));
    if (other.IsAutoRadio() && !other.Checked) ClickControl(other);
    return true;
  }
  return false;
}

// A list's entry chosen by the keyboard notifies only when the selection moves.
bool SelectFromKeyboard(Window& combo, int index) {
  if (index < 0 || index >= combo.Entries.Count() || index == combo.Selection) return false;
  return SelectEntry(combo, index);
}

bool ComboKey(Window& combo, const KeyPress& key) {
  const int last = combo.Entries.Count() - 1;
  const int selection = combo.Selection;
  switch (key.name) {
    case Key::Down:
      return SelectFromKeyboard(combo, selection < 0 ? 0 : selection + 1);
    case Key::Up:
      return SelectFromKeyboard(combo, selection < 0 ? 0 : selection - 1);
    case Key::Home:
      return SelectFromKeyboard(combo, 0);
    case Key::End:
      return SelectFromKeyboard(combo, last);
    case Key::Character:
      // The next entry after the selection that begins with the character.
      for (int step = 1; step <= last + 1; ++step) {
        const int index = (selection + step) % (last + 1);
        const std::string& entry = *combo.Entries.At(index);
        if (!entry.empty() &&
            platform::EqualNoCase(std::string_view(entry).substr(0, 1), {&key.character, 1}))
          return SelectFromKeyboard(combo, index);
      }
      return false;
    default:
      return false;
  }
}

bool MoveCaret(Window& edit, const KeyPress& key) {
  TextSelection& selection = edit.EditSelection;
  std::size_t caret = selection.end;
  switch (key.name) {
    case Key::Home:
      caret = 0;
      break;
    case Key::End:
      caret = edit.Text.size();
      break;
    case Key::Left:
      caret = selection.start != selection.end ? std::min(selection.start, selection.end)
                                               : (caret > 0 ? caret - 1 : 0);
      break;
    case Key::Right:
      caret = selection.start != selection.end ? std::max(selection.start, selection.end)
                                               : std::min(caret + 1, edit.Text.size());
      break;
    default:
      return false;
  }
  selection = {caret, caret};
  return true;
}

// A character typed replaces the selection or goes at the caret.
bool TypeCharacter(Window& edit, char character) {
  const std::size_t start = std::min(edit.EditSelection.start, edit.EditSelection.end);
  const std::size_t end = std::max(edit.EditSelection.start, edit.EditSelection.end);
  return EditText(edit, start, end - start, std::string_view(&character, 1));
}

bool EditKey(Window& edit, const KeyPress& key) {
  if (key.name == Key::Character) return TypeCharacter(edit, key.character);
  if (key.name == Key::Space) return TypeCharacter(edit, ' ');
  return MoveCaret(edit, key);
}

bool ButtonKey(Window& modal, Window& button, const KeyPress& key) {
  switch (key.name) {
    case Key::Space:
      return ClickControl(button);
    case Key::Up:
    case Key::Left:
      return MoveInGroup(modal, button, true);
    case Key::Down:
    case Key::Right:
      return MoveInGroup(modal, button, false);
    case Key::Character:
      return PressMnemonic(modal, UpperAscii(key.character));
    default:
      return false;
  }
}

bool ChangePage(Window& modal, int step, bool absolute) {
  const SheetModel* sheet = SheetOf(modal);
  if (sheet == nullptr) return false;
  const int count = static_cast<int>(sheet->tabs.size());
  const int index = absolute ? step : ((sheet->active + step) % count + count) % count;
  return index != sheet->active && ShowPage(modal, index);
}

// The tab strip's arrows stop at either end; Ctrl+Tab and the others go round.
bool TabsKey(Window& modal, const KeyPress& key) {
  const SheetModel& sheet = *SheetOf(modal);
  const int active = sheet.active;
  const int count = static_cast<int>(sheet.tabs.size());
  switch (key.name) {
    case Key::Left:
      return active > 0 && ChangePage(modal, active - 1, true);
    case Key::Right:
      return active + 1 < count && ChangePage(modal, active + 1, true);
    case Key::Home:
      return ChangePage(modal, 0, true);
    case Key::End:
      return ChangePage(modal, count - 1, true);
    case Key::Character:
      return PressMnemonic(modal, UpperAscii(key.character));
    default:
      return false;
  }
}

bool KeyAtFocus(Window& modal, const KeyPress& key) {
  const WindowFocus& focus = modal.Focus;
  switch (focus.where) {
    case Where::Control: {
      Window& control = *focus.control;
      if (control.Kind == WindowKind::Edit) return EditKey(control, key);
      if (control.Kind == WindowKind::ComboBox) return ComboKey(control, key);
      if (control.Kind == WindowKind::Button) return ButtonKey(modal, control, key);
      return false;
    }
    case Where::SheetButton:
      if (key.name == Key::Space) return PressAt(modal, focus);
      if (key.name == Key::Character) return PressMnemonic(modal, UpperAscii(key.character));
      return false;
    case Where::Tabs:
      return TabsKey(modal, key);
    case Where::Nowhere:
      return key.name == Key::Character && PressMnemonic(modal, UpperAscii(key.character));
  }
  return false;
}

// A message box has its first button as the focus and Esc's answer.
bool BoxKey(Window& box, const KeyPress& key) {
  switch (key.name) {
    case Key::Enter:
    case Key::Space:
      return AnswerBox(box, ButtonsOfBox(box.BoxFlags)[0].answer);
    case Key::Escape:
      return EscapeAnswer(box.BoxFlags) != 0 && AnswerBox(box, EscapeAnswer(box.BoxFlags));
    default:
      return false;
  }
}

}  // namespace

void FocusFirstTabStop(Window& dialog) { FocusFirstIn(dialog, &dialog, WindowFocus{}); }

void FocusAfterPageShown(Window& sheet) {
  const Window* page = ControlsOf(sheet);
  const WindowFocus& focus = sheet.Focus;
  const bool inOldPage = focus.where == Where::Control && focus.control->Parent != page;
  if (focus.where == Where::Nowhere || inOldPage) FocusFirstIn(sheet, page, OnTabs());
}

void PassFocusFromDisabled(Window& control) {
  Window& modal = ModalOf(control);
  if (&modal == &control || modal.Focus != OnControl(control)) return;
  const std::vector<WindowFocus> order = FocusOrder(modal);
  const WindowFocus* next = NextTabStop(modal, order, modal.Focus, false);
  FocusByKeyboard(modal, next != nullptr ? *next : WindowFocus{});
}

void PassFocusFromApply(Window& sheet) {
  if (sheet.Focus == OnSheetButton(ID_APPLY_NOW)) MoveFocus(sheet, OnSheetButton(IDOK));
}

bool PressKey(Window& top, const KeyPress& key) {
  if (top.Kind == WindowKind::Box) return BoxKey(top, key);
  if (top.Kind != WindowKind::Dialog && top.Kind != WindowKind::Sheet) {
    if (key.name != Key::Escape) return false;
    CancelWindow(top);
    return true;
  }
  switch (key.name) {
    case Key::Tab:
      return MoveByTab(top, false);
    case Key::ShiftTab:
      return MoveByTab(top, true);
    case Key::Enter:
      return PressDefault(top);
    case Key::Escape:
      CancelWindow(top);
      return true;
    case Key::Alt:
      return PressMnemonic(top, key.character);
    case Key::CtrlTab:
    case Key::CtrlPageDown:
      return ChangePage(top, 1, false);
    case Key::CtrlShiftTab:
    case Key::CtrlPageUp:
      return ChangePage(top, -1, false);
    default:
      return KeyAtFocus(top, key);
  }
}

bool FocusByMouse(Window& modal, const WindowFocus& focus) {
  switch (focus.where) {
    case Where::Control: {
      const Window& control = *focus.control;
      const bool takesFocus = (control.Kind == WindowKind::Button && !control.IsGroupBox()) ||
                              control.Kind == WindowKind::Edit || control.Kind == WindowKind::ComboBox;
      if (!takesFocus || !IsUsable(control) || control.Parent != ControlsOf(modal)) return false;
      break;
    }
    case Where::SheetButton:
      if (SheetOf(modal) == nullptr || !IsShownSheetButton(*SheetOf(modal), focus.button)) return false;
      break;
    case Where::Tabs:
      if (SheetOf(modal) == nullptr) return false;
      break;
    case Where::Nowhere:
      return false;
  }
  MoveFocus(modal, focus);
  return true;
}
