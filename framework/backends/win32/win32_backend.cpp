#include "framework/backends/win32/win32_backend.h"

#include <commctrl.h>

#include <memory>

#include "framework/backends/win32/win32_views.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/wipe.h"

namespace {

std::unique_ptr<Win32Backend> installedWin32Backend;

}  // namespace

Win32Backend::Win32Backend(HINSTANCE module) : module_(module) {}

void Win32Backend::RunSheet(Window& sheet) { win32_views::RunSheet(*this, sheet); }
void Win32Backend::RunDialog(Window& dialog) { win32_views::RunDialog(*this, dialog); }
void Win32Backend::RunMessageBox(Window& box) { win32_views::RunMessageBox(*this, box); }
void Win32Backend::RunFileDialog(Window& dialog) { win32_views::RunFileDialog(*this, dialog); }

void Win32Backend::ShowActivePage(HWND sheetNative, const Window& sheet) {
  win32_views::ShowActivePage(sheetNative, sheet);
}

void Win32Backend::ShowApplyState(HWND sheetNative, const Window& sheet) {
  win32_views::ShowApplyState(sheetNative, sheet);
}

void Win32Backend::SetText(HWND native, const Window& window) { SetWindowTextA(native, window.Text.c_str()); }

void Win32Backend::SetCheck(HWND button, const Window& window) {
  SendMessageA(button, BM_SETCHECK, window.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32Backend::SetEnabled(HWND native, const Window& window) {
  EnableWindow(native, window.Enabled ? TRUE : FALSE);
}

void Win32Backend::SetSelection(HWND combo, const Window& window) {
  SendMessageA(combo, CB_SETCURSEL, window.Selection, 0);
}

// By position, so that a sorted combo keeps the core's order.
void Win32Backend::InsertEntry(HWND combo, const Window& window, int index) {
  SendMessageA(combo, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(window.Entries.At(index)->c_str()));
}

void Win32Backend::EraseEntry(HWND combo, const Window& /*window*/, int index) {
  SendMessageA(combo, CB_DELETESTRING, index, 0);
}

void Win32Backend::ClearEntries(HWND combo, const Window& /*window*/) {
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}

// The system's dialog manager keeps the focus of the native windows.
void Win32Backend::ShowFocus(HWND /*modalNative*/, const Window& /*modal*/) {}

void Win32Backend::LeaveLoop(const Frame& /*frame*/) { PostMessageA(nullptr, WM_NULL, 0, 0); }

void Win32Backend::RunNativeLoop(Window& window, HWND native, HWND owner,
                                 const std::function<bool(MSG&)>& keys) {
  PushFrame(window, native, nullptr);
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
  PopFrame();
}

void Win32Backend::BindDialog(Window& dialog, HWND native) {
  Bind(dialog, native);
  MirrorAll(dialog);
  for (const auto& child : dialog.Children) {
    if (child->Id == -1) continue;  // a control without an id of its own never changes
    HWND control = GetDlgItem(native, child->Id);
    if (control == nullptr) continue;
    Bind(*child, control);
    MirrorAll(*child);
  }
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
      else if (id == IDOK)
        AcceptDialog(dialog);  // Enter without a default button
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
