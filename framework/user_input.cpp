#include "framework/user_input.h"

#include "framework/file_dialog.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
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

// The framework objects behind a sheet's and a file dialog's windows, while
// they run; null for another window.
CPropertySheet* SheetOf(Window& window) {
  return window.Kind == WindowKind::Sheet ? dynamic_cast<CPropertySheet*>(window.Object) : nullptr;
}

CFileDialog* FileDialogOf(Window& window) {
  return window.Kind == WindowKind::FileDialog ? dynamic_cast<CFileDialog*>(window.Object) : nullptr;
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
  edit.EditSelection = {edit.Text.size(), edit.Text.size()};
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

bool ShowPage(Window& sheet, int index) {
  CPropertySheet* core = SheetOf(sheet);
  return core != nullptr && core->SetActivePage(index);
}

bool PressSheetButton(Window& sheet, int button) {
  CPropertySheet* core = SheetOf(sheet);
  return core != nullptr && core->PressButton(button);
}

bool ChooseFile(Window& dialog, const std::string& path) {
  CFileDialog* core = FileDialogOf(dialog);
  if (core == nullptr || path.empty()) return false;
  core->Choose(path);
  return true;
}

bool TakeFile(Window& dialog, const std::string& path) {
  CFileDialog* core = FileDialogOf(dialog);
  if (core == nullptr || path.empty()) return false;
  core->Take(path);
  return true;
}

bool CancelFile(Window& dialog) {
  CFileDialog* core = FileDialogOf(dialog);
  if (core == nullptr) return false;
  core->Cancel();
  return true;
}

bool AcceptDialog(Window& dialog) {
  return dialog.Object != nullptr && dialog.Object->OnCommand(IDOK, BN_CLICKED);
}

void CancelWindow(Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      if (PressSheetButton(window, IDCANCEL)) return;
      break;
    case WindowKind::Dialog:
      if (window.Object != nullptr) {
        window.Object->OnCommand(IDCANCEL, BN_CLICKED);
        return;
      }
      break;
    case WindowKind::FileDialog:
      if (CancelFile(window)) return;
      break;
    case WindowKind::Box: {
      // A Yes/No box that must close without an answer (no backend) says No.
      const int answer = EscapeAnswer(window.BoxFlags);
      EndModal(window, answer != 0 ? answer : IDNO);
      return;
    }
    default:
      break;
  }
  EndModal(window, IDCANCEL);
}
