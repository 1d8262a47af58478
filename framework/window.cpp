#include "framework/window.h"

#include <cstdio>

#include "framework/backend.h"
#include "framework/dialog_manager.h"
#include "framework/file_dialog.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
#include "framework/replace_text.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"
#include "platform/wipe.h"

namespace {

std::vector<Window*> modalWindows;

WindowKind KindOfClass(const char* windowClass) {
  if (platform::EqualNoCase(windowClass, "Button")) return WindowKind::Button;
  if (platform::EqualNoCase(windowClass, "Edit")) return WindowKind::Edit;
  if (platform::EqualNoCase(windowClass, "ComboBox")) return WindowKind::ComboBox;
  return WindowKind::Static;
}

}  // namespace

Window::Window(WindowKind kind, int id, uint32_t style, std::string text)
    : Kind(kind), Id(id), Style(style), Text(std::move(text)), Enabled((style & WS_DISABLED) == 0) {}

Window::~Window() {
  if (Object != nullptr && Object->m_hWnd == this) Object->m_hWnd = nullptr;
  platform::Wipe(Text);
}

std::unique_ptr<Window> Window::FromTemplate(const DialogTemplate& dialog) {
  auto window = std::make_unique<Window>(WindowKind::Dialog, dialog.id, dialog.style, dialog.caption);
  window->Template = &dialog;
  for (const ControlTemplate& control : dialog.controls)
    window->AddChild(
        std::make_unique<Window>(KindOfClass(control.windowClass), control.id, control.style, control.text));
  return window;
}

Window* Window::Child(int id) const {
  for (const auto& child : Children)
    if (child->Id == id) return child.get();
  return nullptr;
}

void Window::SetText(std::string_view text) {
  if (Text == text) return;
  ReplaceWipingOld(Text, text);
  EditSelection = {};
  ReportChange(*this, WindowChange::Text);
}

void Window::ReplaceTextRange(std::size_t at, std::size_t removed, std::string_view inserted) {
  if (removed == 0 && inserted.empty()) return;
  ReplaceRangeWipingOld(Text, at, removed, inserted);
  EditSelection.start = EditSelection.end = at + inserted.size();
  ReportChange(*this, WindowChange::Text);
}

void Window::SetChecked(bool checked) {
  if (Checked == checked) return;
  Checked = checked;
  ReportChange(*this, WindowChange::Check);
}

void Window::SetEnabled(bool enabled) {
  if (Enabled == enabled) return;
  Enabled = enabled;
  ReportChange(*this, WindowChange::Enable);
  if (!enabled) PassFocusFromDisabled(*this);
}

void Window::SetSelection(int index) {
  const int selection = index >= 0 && index < Entries.Count() ? index : -1;
  if (Selection == selection) return;
  Selection = selection;
  ReportChange(*this, WindowChange::Selection);
}

// The selection moves with its entry before the entry's change is reported,
// so that a front-end sees the core's whole state at each report.
int Window::AddEntry(std::string_view text) {
  const int index = IsSorted() ? Entries.InsertSorted(text) : Entries.InsertAt(Entries.Count(), text);
  const bool selectionMoves = Selection >= index;
  if (selectionMoves) ++Selection;
  ReportEntriesChange(*this, EntryChange::Inserted, index);
  if (selectionMoves) ReportChange(*this, WindowChange::Selection);
  return index;
}

bool Window::EraseEntry(int index) {
  if (!Entries.Erase(index)) return false;
  const int selection = Selection == index ? -1 : Selection > index ? Selection - 1 : Selection;
  const bool selectionMoves = selection != Selection;
  Selection = selection;
  ReportEntriesChange(*this, EntryChange::Erased, index);
  if (selectionMoves) ReportChange(*this, WindowChange::Selection);
  return true;
}

void Window::ClearEntries() {
  if (Entries.Count() == 0) return;
  Entries.Clear();
  const bool selectionMoves = Selection != -1;
  Selection = -1;
  ReportEntriesChange(*this, EntryChange::Cleared, -1);
  if (selectionMoves) ReportChange(*this, WindowChange::Selection);
}

Window* Window::AddChild(std::unique_ptr<Window> child) {
  child->Parent = this;
  Children.push_back(std::move(child));
  return Children.back().get();
}

bool Window::IsSorted() const { return Kind == WindowKind::ComboBox && (Style & CBS_SORT) != 0; }

const std::vector<Window*>& ModalWindows() { return modalWindows; }

Window* TopWindow() { return modalWindows.empty() ? nullptr : modalWindows.back(); }

int RunModal(Window& window) {
  modalWindows.push_back(&window);
  // A window ended by its own initialisation is never shown.
  const bool shown = !window.Ended;
  if (shown) {
    ReportChange(window, WindowChange::Opened);
    if (Backend* backend = InstalledBackend()) {
      backend->RunModalLoop(window);
    } else {
      std::fprintf(stderr, "No user-interface backend is installed: \"%s\" closed as cancelled.\n",
                   platform::CodePageToUtf8(window.Text).c_str());
      CancelWindow(window);
    }
  }
  // A window whose cancel handler refused to end cannot stay open without input.
  if (!window.Ended) EndModal(window, IDCANCEL);
  if (shown) ReportChange(window, WindowChange::Ended);
  modalWindows.pop_back();
  return window.Result;
}

void EndModal(Window& window, int result) {
  window.Ended = true;
  window.Result = result;
}

void CancelWindow(Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      if (auto* sheet = dynamic_cast<CPropertySheet*>(window.Object)) {
        sheet->PressButton(IDCANCEL);
        return;
      }
      break;
    case WindowKind::Dialog:
      if (window.Object != nullptr) {
        window.Object->OnCommand(IDCANCEL, BN_CLICKED);
        return;
      }
      break;
    case WindowKind::FileDialog:
      if (auto* dialog = dynamic_cast<CFileDialog*>(window.Object)) {
        dialog->Cancel();
        return;
      }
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
