#include "framework/backends/headless/headless_automation.h"

#include "framework/user_input.h"
#include "framework/window.h"

namespace {

// The window whose controls the user sees: the top dialog or the sheet's
// active page; null for none.
Window* ControlsWindow() {
  Window* top = TopWindow();
  if (top != nullptr && top->Kind == WindowKind::Dialog) return top;
  return top != nullptr && top->Sheet != nullptr ? top->Sheet->ActivePage() : nullptr;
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

void ShowSheet(const SheetModel& sheet, ShownWindow& shown) {
  for (const SheetTab& tab : sheet.tabs) shown.tabs.push_back(tab.caption);
  shown.activeTab = sheet.active;
  shown.applyEnabled = sheet.applyEnabled;
  shown.hasHelp = sheet.hasHelp;
  if (const Window* page = sheet.ActivePage()) ShowControls(*page, shown);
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

void ShowFileDialog(const FileRequest& request, ShownWindow& shown) {
  shown.openDialog = request.open;
  shown.suggestedName = request.suggestedName;
  shown.defaultExtension = request.defaultExtension;
  shown.filter = request.filter;
  shown.fileFlags = request.flags;
}

}  // namespace

std::optional<ShownWindow> HeadlessAutomation::Top() {
  const Window* top = TopWindow();
  if (top == nullptr) return std::nullopt;
  std::optional<ShownWindow> shown(std::in_place);
  shown->kind = top->Kind;
  shown->caption = top->Text;
  shown->focus = ShowFocus(top->Focus);
  if (top->Sheet != nullptr) {
    ShowSheet(*top->Sheet, *shown);
  } else if (top->File != nullptr) {
    ShowFileDialog(*top->File, *shown);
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
  Window* top = TopWindow();
  if (top == nullptr || top->Sheet == nullptr) return;
  FocusByMouse(*top, {WindowFocus::Where::Tabs, nullptr, 0});
  ShowPage(*top, index);
}

void HeadlessAutomation::PressSheetButton(int button) {
  if (Window* top = TopWindow()) ::PressSheetButton(*top, button);
}

void HeadlessAutomation::AnswerBox(int answer) {
  Window* top = TopWindow();
  if (top != nullptr) ::AnswerBox(*top, answer);
}

void HeadlessAutomation::AnswerFileDialog(const SecretText* path) {
  Window* top = TopWindow();
  if (top == nullptr) return;
  if (path != nullptr)
    ChooseFile(*top, path->String());
  else
    CancelFile(*top);
}

void HeadlessAutomation::PressEscape() {
  if (Window* top = TopWindow()) CancelWindow(*top);
}

void HeadlessAutomation::PressKey(const KeyPress& key) {
  if (Window* top = TopWindow()) ::PressKey(*top, key);
}
