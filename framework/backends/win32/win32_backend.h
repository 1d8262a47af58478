// The Win32 front-end: the core's sheets, dialogs, message boxes and file
// dialogs shown as the system's own windows. It mirrors what the core
// reports and turns what the user does natively into the core's input
// calls; the rules stay in the core.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/backends/native_backend.h"

class Window;

class Win32Backend : public NativeBackend<HWND> {
 public:
  // `module` holds the dialog templates the native windows are made from.
  explicit Win32Backend(HINSTANCE module);

  // What the views (win32_sheet.cpp, win32_dialog.cpp, ...) share.
  HINSTANCE Module() const { return module_; }
  // Runs the thread's messages until the core has ended `window`, shown as
  // `native`, with `owner` disabled meanwhile; then destroys `native`.
  // `keys` is the window's IsDialogMessage: true when it took the message.
  void RunNativeLoop(Window& window, HWND native, HWND owner, const std::function<bool(MSG&)>& keys);
  // A dialog or page at WM_INITDIALOG: binds it and its controls by id and
  // copies the core's state onto them.
  void BindDialog(Window& dialog, HWND native);
  // A WM_COMMAND from a control of a bound dialog or page.
  void ControlCommand(Window& dialog, int id, int notification, HWND control);

 private:
  void RunSheet(Window& sheet) override;
  void RunDialog(Window& dialog) override;
  void RunMessageBox(Window& box) override;
  void RunFileDialog(Window& dialog) override;
  void ShowActivePage(HWND sheetNative, const Window& sheet) override;
  void ShowApplyState(HWND sheetNative, const Window& sheet) override;
  void SetText(HWND native, const Window& window) override;
  void SetCheck(HWND button, const Window& window) override;
  void SetEnabled(HWND native, const Window& window) override;
  void SetSelection(HWND combo, const Window& window) override;
  void InsertEntry(HWND combo, const Window& window, int index) override;
  void EraseEntry(HWND combo, const Window& window, int index) override;
  void ClearEntries(HWND combo, const Window& window) override;
  void ShowFocus(HWND modalNative, const Window& modal) override;
  // A modal window it ended leaves its loop even when the input came as a
  // message sent from another thread, which GetMessage handles without
  // returning.
  void LeaveLoop(const Frame& frame) override;
  void Typed(Window& edit, HWND control);

  HINSTANCE module_;
};

// keskade.cpl's front-end, installed by the library's entry once the
// framework has started, unless the host installed one of its own first,
// and removed before the framework ends.
void InstallWin32Backend(HINSTANCE module);
void RemoveWin32Backend();
