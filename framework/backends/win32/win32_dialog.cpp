#include <optional>

#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/window.h"

namespace win32_views {

namespace {

// Up and Left go back in the group, Down and Right on; null for another key.
std::optional<BOOL> GroupStepBack(WPARAM key) {
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      return TRUE;
    case VK_DOWN:
    case VK_RIGHT:
      return FALSE;
    default:
      return std::nullopt;
  }
}

bool IsStatic(HWND control) { return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) != 0; }

bool IsUncheckedAutoRadio(HWND control) {
  return IsRadioButton(control) && (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
         SendMessageA(control, BM_GETCHECK, 0, 0) != BST_CHECKED;
}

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

// The system's dialog manager on Windows passes over static controls when
// the arrows move the focus round a group; Wine's moves onto them, so that a
// group whose buttons have descriptions between them cannot be walked from
// the keyboard. This one does what Windows does, before the system's.
bool IsRadioButton(HWND control) {
  return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

bool GroupArrowKey(HWND native, MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  const std::optional<BOOL> back = GroupStepBack(message.wParam);
  const HWND focus = message.hwnd;
  if (!back || focus == nullptr || !IsChild(native, focus)) return false;
  const LRESULT wants =
      SendMessageA(focus, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
  if ((wants & DLGC_WANTARROWS) != 0) return false;
  const HWND dialog = GetParent(focus);
  HWND next = GetNextDlgGroupItem(dialog, focus, *back);
  // A group of statics alone leads back to the focus, or round a cycle that
  // leaves it out.
  for (const HWND first = next; next != nullptr && next != focus && IsStatic(next);) {
    next = GetNextDlgGroupItem(dialog, next, *back);
    if (next == first) next = nullptr;
  }
  if (next == nullptr || next == focus) return true;
  SendMessageA(native, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
  if (IsUncheckedAutoRadio(next)) SendMessageA(next, BM_CLICK, 0, 0);
  return true;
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
  backend.RunNativeLoop(dialog, native, owner, [native](MSG& message) {
    return GroupArrowKey(native, message) || IsDialogMessageA(native, &message) != FALSE;
  });
}

}  // namespace win32_views
