// The Win32 front-end: the core's sheets, dialogs, message boxes and file
// dialogs shown as the system's own windows. It mirrors what the core
// reports and turns what the user does natively into the core's input
// calls; the rules stay in the core.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/backends/mirrored_backend.h"

class Window;

class Win32Backend : public MirroredBackend {
 public:
  // `module` holds the dialog templates the native windows are made from.
  explicit Win32Backend(HINSTANCE module);

  void RunModalLoop(Window& window) override;
  void Changed(Window& window, WindowChange change) override;
  void EntriesChanged(Window& combo, EntryChange change, int index) override;

  // What the views (win32_sheet.cpp, win32_dialog.cpp, ...) share.
  HINSTANCE Module() const { return module_; }
  // The native window of the newest open modal window; null for none.
  HWND TopNative() const;
  // Runs the thread's messages until the core has ended `window`, shown as
  // `native`, with `owner` disabled meanwhile; then destroys `native`.
  // `keys` is the window's IsDialogMessage: true when it took the message.
  void RunNativeLoop(Window& window, HWND native, HWND owner, const std::function<bool(MSG&)>& keys);
  void Bind(Window& window, HWND native);
  // A dialog or page at WM_INITDIALOG: binds it and its controls by id and
  // copies the core's state onto them.
  void BindDialog(Window& dialog, HWND native);
  void UnbindDialog(Window& dialog);
  // A WM_COMMAND from a control of a bound dialog or page.
  void ControlCommand(Window& dialog, int id, int notification, HWND control);
  // Called after input reached the core: a modal window it ended leaves its
  // loop even when the input came as a message sent from another thread,
  // which GetMessage handles without returning.
  void AfterInput() const;

 private:
  struct Frame {
    Window* window;
    HWND native;
  };
  void Typed(Window& edit, HWND control);

  HINSTANCE module_;
  std::vector<Frame> frames_;
  std::unordered_map<const Window*, HWND> natives_;
};

// keskade.cpl's front-end, installed by the library's entry once the
// framework has started, unless the host installed one of its own first,
// and removed before the framework ends.
void InstallWin32Backend(HINSTANCE module);
void RemoveWin32Backend();
