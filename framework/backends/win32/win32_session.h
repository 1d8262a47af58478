// The Win32 front-end as keskade-control runs it: the applet shows its own
// windows on the host's thread (keskade.cpl installs the front-end), and a
// driver on another thread acts on them through window messages alone
// (win32_automation.h). A message-only window of the windows' thread takes
// the automation's markers and the tasks posted to that thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "framework/front_end_session.h"

class Win32Automation;

class Win32Session final : public FrontEndSession {
 public:
  // Null, with the reason in `error`, when the marker window cannot be made.
  static std::unique_ptr<Win32Session> Start(std::string& error);
  ~Win32Session() override;
  Win32Session(const Win32Session&) = delete;
  Win32Session& operator=(const Win32Session&) = delete;

  Backend* GetBackend() override { return nullptr; }
  std::unique_ptr<Automation> MakeAutomation(unsigned patienceMs,
                                             std::function<void(const std::string&)> stalled) override;
  void Post(std::function<void()> task) override;
  // The windows settle as the automation made last sees them: also until a
  // modal dialog that opened is shown.
  bool Settle(unsigned patienceMs) override;
  void RunEvents() override;
  void Quit() override;

 private:
  class SessionAutomation;
  explicit Win32Session(HWND marker) : marker_(marker) {}
  static LRESULT CALLBACK MarkerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND marker_;
  // Set and cleared by the driver's thread, read by the windows' one.
  std::atomic<Win32Automation*> automation_ = nullptr;
};
