#include "framework/backends/headless/headless_automation.h"

#include "framework/file_dialog.h"
#include "framework/property_sheet.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace {

CPropertySheet* SheetOf(const Window* window) {
  return window != nullptr && window->Kind == WindowKind::Sheet
             ? dynamic_cast<CPropertySheet*>(window->Object)
             : nullptr;
}

CFileDialog* FileDialogOf(const Window* window) {
  return window != nullptr && window->Kind == WindowKind::FileDialog
             ? dynamic_cast<CFileDialog*>(window->Object)
             : nullptr;
}

// The window whose controls the user sees: the top dialog or the sheet's
// active page; null for none.
Window* ControlsWindow() {
  Window* top = TopWindow();
  if (top != nullptr && top->Kind == WindowKind::Dialog) return top;
  const CPropertySheet* sheet = SheetOf(top);
  const CPropertyPage* page = sheet != nullptr ? sheet->GetPage(sheet->GetActiveIndex()) : nullptr;
  return page != nullptr ? page->GetSafeHwnd() : nullptr;
}

Window* Control(int id) {
  Window* window = ControlsWindow();
  return window != nullptr ? window->Child(id) : nullptr;
}

void ShowControls(const Window& window, ShownWindow& shown) {
  shown.pageCaption = window.Text;
  shown.controls.reserve(window.Children.size());
  for (const auto& child : window.Children) {
    ShownControl& control = shown.controls.emplace_back();
    control.id = child->Id;
    control.kind = child->Kind;
    control.style = child->Style;
    control.text.Append(child->Text);
    control.enabled = child->Enabled;
    control.checked = child->Checked;
    for (int i = 0; i < child->Entries.Count(); ++i) control.entries.push_back(*child->Entries.At(i));
    control.selection = child->Selection;
  }
}

void ShowSheet(const CPropertySheet& sheet, ShownWindow& shown) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) shown.tabs.push_back(sheet.GetPage(i)->Caption());
  shown.activeTab = sheet.GetActiveIndex();
  shown.applyEnabled = sheet.IsApplyEnabled();
  shown.hasHelp = sheet.HasHelpButton();
  const CPropertyPage* page = sheet.GetPage(shown.activeTab);
  if (page != nullptr && page->GetSafeHwnd() != nullptr) ShowControls(*page->GetSafeHwnd(), shown);
}

ShownFocus ShowFocus(const WindowFocus& focus) {
  switch (focus.where) {
    case WindowFocus::Where::Control:
      return {ShownFocus::Where::Control, focus.control->Id};
    case WindowFocus::Where::SheetButton:
      return {ShownFocus::Where::Control, focus.button};
    case WindowFocus::Where::Tabs:
      return {ShownFocus::Where::Tabs, 0};
    case WindowFocus::Where::Nowhere:
      break;
  }
  return {};
}

void ShowFileDialog(const CFileDialog& dialog, ShownWindow& shown) {
  shown.openDialog = dialog.IsOpenDialog();
  shown.suggestedName = dialog.SuggestedName();
  shown.defaultExtension = dialog.DefaultExtension();
  shown.filter = dialog.Filter();
  shown.fileFlags = dialog.Flags();
}

}  // namespace

std::optional<ShownWindow> HeadlessAutomation::Top() {
  const Window* top = TopWindow();
  if (top == nullptr) return std::nullopt;
  std::optional<ShownWindow> shown(std::in_place);
  shown->kind = top->Kind;
  shown->caption = top->Text;
  shown->focus = ShowFocus(top->Focus);
  if (const CPropertySheet* sheet = SheetOf(top)) {
    ShowSheet(*sheet, *shown);
  } else if (const CFileDialog* dialog = FileDialogOf(top)) {
    ShowFileDialog(*dialog, *shown);
  } else if (top->Kind == WindowKind::Box) {
    shown->message = top->Message;
    shown->boxFlags = top->BoxFlags;
  } else if (top->Kind == WindowKind::Dialog) {
    ShowControls(*top, *shown);
  }
  return shown;
}

// A button takes the focus as the mouse presses it.
void HeadlessAutomation::Click(int id) {
  Window* control = Control(id);
  if (control == nullptr) return;
  FocusByMouse(*TopWindow(), {WindowFocus::Where::Control, control, 0});
  ClickControl(*control);
}

void HeadlessAutomation::Type(int id, const SecretText& text) {
  if (Window* control = Control(id)) TypeText(*control, text.View());
}

void HeadlessAutomation::Select(int id, int index) {
  if (Window* control = Control(id)) SelectEntry(*control, index);
}

// A click on the tab: the strip takes the focus as the mouse presses it.
void HeadlessAutomation::ShowTab(int index) {
  CPropertySheet* sheet = SheetOf(TopWindow());
  if (sheet == nullptr) return;
  FocusByMouse(*TopWindow(), {WindowFocus::Where::Tabs, nullptr, 0});
  sheet->SetActivePage(index);
}

void HeadlessAutomation::PressSheetButton(int button) {
  if (CPropertySheet* sheet = SheetOf(TopWindow())) sheet->PressButton(button);
}

void HeadlessAutomation::AnswerBox(int answer) {
  Window* top = TopWindow();
  if (top != nullptr) ::AnswerBox(*top, answer);
}

void HeadlessAutomation::AnswerFileDialog(const SecretText* path) {
  CFileDialog* dialog = FileDialogOf(TopWindow());
  if (dialog == nullptr) return;
  if (path != nullptr)
    dialog->Choose(path->String());
  else
    dialog->Cancel();
}

void HeadlessAutomation::PressEscape() {
  if (Window* top = TopWindow()) CancelWindow(*top);
}

void HeadlessAutomation::PressKey(const KeyPress& key) {
  if (Window* top = TopWindow()) ::PressKey(*top, key);
}
