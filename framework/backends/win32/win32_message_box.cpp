#include <cstdint>

#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/message_box_buttons.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace win32_views {

namespace {

// The box that takes this thread's input: the one opened last.
struct OpenBox {
  uint32_t flags;
  HWND owner;
};
thread_local const OpenBox* openBox = nullptr;

// Esc leaves a box without Cancel open unless OK is its only button, as the
// system's box does on Windows; Wine's answers a Yes/No box No, as if the
// user had chosen it.
LRESULT CALLBACK BoxEscapeFilter(int code, WPARAM wParam, LPARAM lParam) {
  const MSG& message = *reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && openBox != nullptr && message.message == WM_KEYDOWN &&
      message.wParam == VK_ESCAPE && EscapeAnswer(openBox->flags) == 0 &&
      GetWindow(GetAncestor(message.hwnd, GA_ROOT), GW_OWNER) == openBox->owner)
    return TRUE;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void RunMessageBox(Win32Backend& backend, Window& box) {
  const OpenBox shown{box.BoxFlags, backend.TopNative()};
  const OpenBox* const under = openBox;
  openBox = &shown;
  const HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, BoxEscapeFilter, nullptr, GetCurrentThreadId());
  const int answer = ::MessageBoxA(shown.owner, box.Message.c_str(), box.Text.c_str(), box.BoxFlags);
  if (filter != nullptr) UnhookWindowsHookEx(filter);
  openBox = under;
  // A box the system closed without one of the core's answers (it failed).
  if (!AnswerBox(box, answer)) CancelWindow(box);
}

}  // namespace win32_views
