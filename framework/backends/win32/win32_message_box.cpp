#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace win32_views {

void RunMessageBox(Win32Backend& backend, Window& box) {
  const int answer = ::MessageBoxA(backend.TopNative(), box.Message.c_str(), box.Text.c_str(), box.BoxFlags);
  // A box the system closed without one of the core's answers (it failed).
  if (!AnswerBox(box, answer)) CancelWindow(box);
}

}  // namespace win32_views
