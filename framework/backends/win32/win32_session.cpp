/*
 * Runs the thread that owns the applet's windows and lets a driver on another thread reach it.
 * Start makes a message-only window whose procedure receives two kinds of posted message: markers,
 * passed to the attached automation, and tasks, run on the spot. RunEvents pumps that thread until
 * Quit posts WM_QUIT to it. The automation pointer is the state both threads share, hence atomic;
 * it is set and cleared by the life of a SessionAutomation.
 */
#include "framework/backends/win32/win32_session.h"

#include "framework/backends/win32/win32_automation.h"

namespace {

// Posted to the marker window with a task to run, which it owns.
constexpr UINT kTaskMessage = WM_APP + 0x4C;

// Trailing line ends and full stops are cut so that the text can end a longer message: "Access is
// denied.\r\n" becomes "Access is denied". If the system has no text for code 1234, the length is
// 0 and the result is "error 1234".
std::string SystemError(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

// The marker window hands its markers to this automation while it lives.
class Win32Session::SessionAutomation final : public Win32Automation {
 public:
  SessionAutomation(std::atomic<Win32Automation*>& attached, HWND marker, DWORD patienceMs,
                    std::function<void(const std::string&)> stalled)
      : Win32Automation(marker, patienceMs, std::move(stalled)), attached_(attached) {
    attached_ = this;  // before the first marker is posted
  }
  // Runs before the base class is destroyed. From then on Settle returns false and markers are
  // swallowed.
  ~SessionAutomation() override { attached_ = nullptr; }

 private:
  std::atomic<Win32Automation*>& attached_;
};

// The marker window belongs to the calling thread, so this must be called on the thread that will
// run RunEvents.
std::unique_ptr<Win32Session> Win32Session::Start(std::string& error) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MarkerProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KeskadeControlMarker";
  const HWND marker = RegisterClassA(&windowClass) == 0
                          ? nullptr
                          : CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, windowClass.hInstance, nullptr);
  if (marker == nullptr) {
    error = "cannot make the window that the scenario's input is marked on: " + SystemError(GetLastError());
    return nullptr;
  }
  std::unique_ptr<Win32Session> session(new Win32Session(marker));
  // Messages sent during creation came before this and found a null session, so they took the
  // default handling. The session lives on the heap, so its address holds when the unique_ptr is
  // moved.
  SetWindowLongPtrA(marker, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(session.get()));
  return session;
}

// Windows lets only the thread that created a window destroy it, so the session must end on the
// thread that called Start.
Win32Session::~Win32Session() { DestroyWindow(marker_); }

std::unique_ptr<Automation> Win32Session::MakeAutomation(unsigned patienceMs,
                                                         std::function<void(const std::string&)> stalled) {
  return std::make_unique<SessionAutomation>(automation_, marker_, patienceMs, std::move(stalled));
}

void Win32Session::Post(std::function<void()> task) {
  PostMessageA(marker_, kTaskMessage, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// The automation waits with its own patience and tells its `stalled` when
// the windows do not answer.
bool Win32Session::Settle(unsigned) {
  Win32Automation* automation = automation_.load();
  if (automation == nullptr) return false;
  automation->Settle();
  return true;
}

void Win32Session::RunEvents() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// PostQuitMessage would reach only the caller's thread, so the target is looked up from the marker
// window, which must still exist. With a dialog open, RunNativeLoop takes the WM_QUIT, cancels the
// dialog and posts it again, until RunEvents sees it.
void Win32Session::Quit() { PostThreadMessageA(GetWindowThreadProcessId(marker_, nullptr), WM_QUIT, 0, 0); }

LRESULT CALLBACK Win32Session::MarkerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* session = reinterpret_cast<const Win32Session*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (session != nullptr && message == Win32Automation::kMarkerMessage) {
    if (Win32Automation* automation = session->automation_.load()) automation->Marked(wParam);
    return 0;
  }
  // The applet's modal loops run inside a task, the double-click.
  if (message == kTaskMessage) {
    // Takes back the ownership that Post released into lParam. While the task runs a modal loop,
    // this procedure is entered again for later markers and tasks.
    const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    (*task)();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
