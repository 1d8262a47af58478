#include "framework/backends/win32/win32_backend.h"

#include <commctrl.h>

#include <memory>

#include "framework/backends/win32/win32_views.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/wnd.h"
#include "platform/wipe.h"

namespace {

std::unique_ptr<Win32Backend> installedWin32Backend;

// Sets one native control to what the core holds for it.
void Mirror(HWND native, const Window& window, WindowChange change) {
  switch (change) {
    case WindowChange::Text:
      // An icon's text names its resource and a list combo shows its selection.
      if (!window.IsIcon() && window.Kind != WindowKind::ComboBox)
        SetWindowTextA(native, window.Text.c_str());
      break;
    case WindowChange::Check:
      if (window.Kind == WindowKind::Button)
        SendMessageA(native, BM_SETCHECK, window.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case WindowChange::Enable:
      EnableWindow(native, window.Enabled ? TRUE : FALSE);
      break;
    case WindowChange::Selection:
      if (window.Kind == WindowKind::ComboBox) SendMessageA(native, CB_SETCURSEL, window.Selection, 0);
      break;
    default:
      break;
  }
}

// By position, so that a sorted combo keeps the core's order.
void InsertEntry(HWND native, const Window& window, int index) {
  SendMessageA(native, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(window.Entries.At(index)->c_str()));
}

// A list made for a combo shows all its entries.
void MirrorEntries(HWND native, const Window& window) {
  if (window.Kind != WindowKind::ComboBox) return;
  SendMessageA(native, CB_RESETCONTENT, 0, 0);
  for (int index = 0; index < window.Entries.Count(); ++index) InsertEntry(native, window, index);
  SendMessageA(native, CB_SETCURSEL, window.Selection, 0);
}

}  // namespace

Win32Backend::Win32Backend(HINSTANCE module) : module_(module) {}

void Win32Backend::RunModalLoop(Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      win32_views::RunSheet(*this, window);
      break;
    case WindowKind::Dialog:
      win32_views::RunDialog(*this, window);
      break;
    case WindowKind::Box:
      win32_views::RunMessageBox(*this, window);
      break;
    case WindowKind::FileDialog:
      win32_views::RunFileDialog(*this, window);
      break;
    default:
      CancelWindow(window);
      break;
  }
}

void Win32Backend::Changed(Window& window, WindowChange change) {
  const auto found = natives_.find(&window);
  if (found == natives_.end()) return;
  if (IsTypedText(window, change)) return;
  MirrorScope mirroring(*this);
  switch (change) {
    case WindowChange::PageShown:
      win32_views::ShowActivePage(found->second, window);
      break;
    case WindowChange::ApplyState:
      win32_views::ShowApplyState(found->second, window);
      break;
    default:
      Mirror(found->second, window, change);
      break;
  }
}

// A list keeps its selection with its entry as the core does, and the
// core's Selection change follows when it moved.
void Win32Backend::EntriesChanged(Window& combo, EntryChange change, int index) {
  const auto found = natives_.find(&combo);
  if (found == natives_.end() || combo.Kind != WindowKind::ComboBox) return;
  MirrorScope mirroring(*this);
  switch (change) {
    case EntryChange::Inserted:
      InsertEntry(found->second, combo, index);
      break;
    case EntryChange::Erased:
      SendMessageA(found->second, CB_DELETESTRING, index, 0);
      break;
    case EntryChange::Cleared:
      SendMessageA(found->second, CB_RESETCONTENT, 0, 0);
      break;
  }
}

HWND Win32Backend::TopNative() const {
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
    if (frame->native != nullptr) return frame->native;
  return nullptr;
}

void Win32Backend::RunNativeLoop(Window& window, HWND native, HWND owner,
                                 const std::function<bool(MSG&)>& keys) {
  frames_.push_back({&window, native});
  if (owner != nullptr) EnableWindow(owner, FALSE);
  MSG message;
  while (!window.Ended) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The thread is asked to quit: the window closes as cancelled and
      // the loops below see the request again.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      CancelWindow(window);
      break;
    }
    if (keys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The owner is enabled first so that it takes the activation back.
  if (owner != nullptr) EnableWindow(owner, TRUE);
  DestroyWindow(native);
  frames_.pop_back();
}

void Win32Backend::Bind(Window& window, HWND native) { natives_[&window] = native; }

void Win32Backend::BindDialog(Window& dialog, HWND native) {
  MirrorScope mirroring(*this);
  Bind(dialog, native);
  Mirror(native, dialog, WindowChange::Text);
  for (const auto& child : dialog.Children) {
    if (child->Id == -1) continue;  // a control without an id of its own never changes
    HWND control = GetDlgItem(native, child->Id);
    if (control == nullptr) continue;
    Bind(*child, control);
    for (WindowChange change : {WindowChange::Text, WindowChange::Check, WindowChange::Enable})
      Mirror(control, *child, change);
    MirrorEntries(control, *child);
  }
}

void Win32Backend::UnbindDialog(Window& dialog) {
  for (const auto& child : dialog.Children) natives_.erase(child.get());
  natives_.erase(&dialog);
}

void Win32Backend::ControlCommand(Window& dialog, int id, int notification, HWND control) {
  if (Mirroring()) return;
  Window* child = id != -1 ? dialog.Child(id) : nullptr;
  switch (notification) {
    case BN_CLICKED:
      if (child != nullptr)
        ClickControl(*child);
      else if (id == IDCANCEL)
        CancelWindow(dialog);  // Esc in a dialog without a Cancel button
      else if (id == IDOK && dialog.Object != nullptr)
        dialog.Object->OnCommand(IDOK, BN_CLICKED);  // Enter without a default button
      break;
    case EN_CHANGE:
      if (child != nullptr) Typed(*child, control);
      break;
    case CBN_SELCHANGE:
      if (child != nullptr) SelectEntry(*child, static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0)));
      break;
    default:
      return;
  }
  AfterInput();
}

void Win32Backend::Typed(Window& edit, HWND control) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
  HandTypedText(edit, text);
  platform::Wipe(text);  // it may be a password
}

void Win32Backend::AfterInput() const {
  for (const Frame& frame : frames_) {
    if (frame.window->Ended) {
      PostMessageA(nullptr, WM_NULL, 0, 0);
      return;
    }
  }
}

void InstallWin32Backend(HINSTANCE module) {
  if (InstalledBackend() != nullptr) return;
  const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  installedWin32Backend = std::make_unique<Win32Backend>(module);
  InstallBackend(installedWin32Backend.get());
}

void RemoveWin32Backend() {
  if (!installedWin32Backend) return;
  if (InstalledBackend() == installedWin32Backend.get()) InstallBackend(nullptr);
  installedWin32Backend.reset();
}
