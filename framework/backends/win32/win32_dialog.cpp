#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/window.h"

namespace win32_views {

namespace {

INT_PTR CALLBACK DialogProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  return HandleDialogMessage(native, message, wParam, lParam,
                             message == WM_INITDIALOG ? reinterpret_cast<DialogBinding*>(lParam) : nullptr);
}

}  // namespace

INT_PTR HandleDialogMessage(HWND native, UINT message, WPARAM wParam, LPARAM lParam, DialogBinding* binding) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(native, DWLP_USER, reinterpret_cast<LONG_PTR>(binding));
    binding->backend->BindDialog(*binding->window, native);
    return TRUE;  // the first control in tab order takes the focus
  }
  binding = reinterpret_cast<DialogBinding*>(GetWindowLongPtrA(native, DWLP_USER));
  if (binding == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      binding->backend->ControlCommand(*binding->window, static_cast<short>(LOWORD(wParam)), HIWORD(wParam),
                                       reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_DESTROY:
      binding->backend->Unbind(*binding->window);
      SetWindowLongPtrA(native, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

void RunDialog(Win32Backend& backend, Window& dialog) {
  HWND owner = backend.TopNative();
  DialogBinding binding{&backend, &dialog};
  HWND native = CreateDialogParamA(backend.Module(), MAKEINTRESOURCEA(dialog.Id), owner, DialogProc,
                                   reinterpret_cast<LPARAM>(&binding));
  if (native == nullptr) {
    CancelWindow(dialog);
    return;
  }
  ShowWindow(native, SW_SHOW);
  backend.RunNativeLoop(dialog, native, owner,
                        [native](MSG& message) { return IsDialogMessageA(native, &message) != FALSE; });
}

}  // namespace win32_views
