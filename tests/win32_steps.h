// Tests of the Win32 front-end on the system's own windows. The core's
// dialogs and sheets run in the front-end's loops; each step of a test is
// posted to a window of the test's own, so that it runs inside those loops
// on the same thread, as the user's input would arrive.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "framework/backends/win32/win32_backend.h"
#include "framework/window.h"

namespace win32_steps {

constexpr UINT kStep = WM_APP + 0x300;

inline BOOL CALLBACK TakeIfTop(HWND window, LPARAM found) {
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The thread's visible window that takes input: the top one.
inline HWND NativeTop() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), TakeIfTop, reinterpret_cast<LPARAM>(&found));
  return found;
}

inline std::string NativeText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Steps run one per posted message. Each posts the next one when it is done,
// so that what a step sent or posted has been handled before the next step
// looks; a loop that is left without steps fails the test and cancels its
// window, and every window under it in turn.
class Steps {
 public:
  Steps() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Win32TestSteps";
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Steps() { DestroyWindow(window_); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void Start() const { PostMessageA(window_, kStep, 0, 0); }
  bool Done() const { return steps_.empty(); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kStep) return DefWindowProcA(window, message, wParam, lParam);
    auto* steps = reinterpret_cast<Steps*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (steps->steps_.empty()) {
      if (Window* top = TopWindow(); top != nullptr && !top->Ended) {
        ADD_FAILURE() << "no step left for \"" << top->Text << "\"" << (top->Message.empty() ? "" : ": ")
                      << top->Message;
        // A message box is the system's own, whose loop the core cannot end.
        if (top->Kind == WindowKind::Box)
          PostMessageA(NativeTop(), WM_COMMAND, IDCANCEL, 0);
        else
          CancelWindow(*top);
        steps->Start();
      }
      return 0;
    }
    std::function<void()> step = std::move(steps->steps_.front());
    steps->steps_.pop_front();
    step();
    steps->Start();
    return 0;
  }

  HWND window_ = nullptr;
  std::deque<std::function<void()>> steps_;
};

// The Win32 front-end installed for the test's steps; the fixture that
// derives from it names the resources the windows are made from.
class Win32StepsTest : public testing::Test {
 protected:
  Win32StepsTest() { InstallWin32Backend(GetModuleHandleA(nullptr)); }
  ~Win32StepsTest() override { RemoveWin32Backend(); }
  void TearDown() override { EXPECT_TRUE(steps.Done()) << "steps left over"; }

  // CDialog or CPropertySheet.
  template <typename Modal>
  intptr_t Run(Modal& window) {
    steps.Start();
    return window.DoModal();
  }

  Steps steps;
};

}  // namespace win32_steps
