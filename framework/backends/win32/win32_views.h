// The native windows of the Win32 front-end, one kind per file: each runs
// its core window until the core has ended it.
#pragma once

#include <windows.h>

class Win32Backend;
class Window;

namespace win32_views {

// win32_sheet.cpp: the sheet over PropertySheetA.
void RunSheet(Win32Backend& backend, Window& sheet);
// The core's active page and Apply state shown on the native sheet.
void ShowActivePage(HWND native, const Window& sheet);
void ShowApplyState(HWND native, const Window& sheet);

// win32_dialog.cpp: a dialog from its template, and the dialog procedure
// that dialogs and pages share.
void RunDialog(Win32Backend& backend, Window& dialog);

// What a dialog procedure needs to find its core window.
struct DialogBinding {
  Win32Backend* backend;
  Window* window;
};
// Binds at WM_INITDIALOG when `binding` is given, and routes the commands
// of the bound window's controls to the core.
INT_PTR HandleDialogMessage(HWND native, UINT message, WPARAM wParam, LPARAM lParam, DialogBinding* binding);
// A radio button of any kind, as the control itself says.
bool IsRadioButton(HWND control);
// An arrow key at a control of `native` (a dialog, or a sheet with its
// pages) that does not take the arrows itself: the focus moves round the
// control's group, past its statics. True when it took the message.
bool GroupArrowKey(HWND native, MSG& message);

// win32_message_box.cpp: the system's MessageBoxA.
void RunMessageBox(Win32Backend& backend, Window& box);

// win32_file_dialog.cpp: GetOpenFileNameA and GetSaveFileNameA.
void RunFileDialog(Win32Backend& backend, Window& dialog);

}  // namespace win32_views
