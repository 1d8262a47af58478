#include "framework/user_input.h"

#include "framework/message_box_buttons.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "framework/wnd.h"

namespace {

void Notify(Window& control, int notification) {
  if (control.Parent != nullptr && control.Parent->Object != nullptr)
    control.Parent->Object->OnCommand(control.Id, notification);
}

// An automatic radio button's group runs from the nearest control with
// WS_GROUP at or before it to the next control with WS_GROUP.
void UncheckRestOfGroup(Window& button) {
  if (button.Parent == nullptr) return;
  auto& siblings = button.Parent->Children;
  std::size_t index = 0;
  while (siblings[index].get() != &button) ++index;
  std::size_t first = index;
  while (first > 0 && (siblings[first]->Style & WS_GROUP) == 0) --first;
  for (std::size_t other = first; other < siblings.size(); ++other) {
    if (other > index && (siblings[other]->Style & WS_GROUP) != 0) break;
    if (other != index && siblings[other]->IsAutoRadio()) siblings[other]->SetChecked(false);
  }
}

bool IsEditable(const Window& edit) {
  return edit.Kind == WindowKind::Edit && !edit.IsReadOnly() && edit.Enabled;
}

}  // namespace

bool ClickControl(Window& control) {
  if (control.Kind != WindowKind::Button || control.IsGroupBox() || !control.Enabled) return false;
  if (control.IsAutoRadio()) {
    UncheckRestOfGroup(control);
    control.SetChecked(true);
  } else if ((control.Style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    control.SetChecked(!control.Checked);
  }
  Notify(control, BN_CLICKED);
  return true;
}

bool TypeText(Window& edit, std::string_view text) {
  if (!IsEditable(edit)) return false;
  edit.SetText(text);
  Notify(edit, EN_CHANGE);
  return true;
}

bool EditText(Window& edit, std::size_t at, std::size_t removed, std::string_view inserted) {
  if (!IsEditable(edit) || at > edit.Text.size() || removed > edit.Text.size() - at) return false;
  edit.ReplaceTextRange(at, removed, inserted);
  Notify(edit, EN_CHANGE);
  return true;
}

bool SelectEntry(Window& combo, int index) {
  if (combo.Kind != WindowKind::ComboBox || !combo.Enabled || index < 0 || index >= combo.Entries.Count())
    return false;
  combo.SetSelection(index);
  Notify(combo, CBN_SELCHANGE);
  return true;
}

bool AnswerBox(Window& box, int answer) {
  if (box.Kind != WindowKind::Box || !BoxHasButton(box.BoxFlags, answer)) return false;
  EndModal(box, answer);
  return true;
}
