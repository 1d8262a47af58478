// A front-end as a host runs it: the backend it installs, the automation a
// driver acts through, and the events of the thread that runs its windows.
// The headless, Qt and Win32 front-ends each implement it beside themselves,
// so that keskade-control runs any of them the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>

class Automation;
class Backend;
class InputDriver;

class FrontEndSession {
 public:
  virtual ~FrontEndSession();

  // The backend to install while its windows may be shown; null where the
  // applet installs its own (Win32, inside keskade.cpl).
  virtual Backend* GetBackend() = 0;
  // An automation of its windows for a driver. `stalled` is told what did
  // not answer within `patienceMs`; it must not return (it throws or ends
  // the process).
  virtual std::unique_ptr<Automation> MakeAutomation(unsigned patienceMs,
                                                     std::function<void(const std::string&)> stalled) = 0;

  // From any thread: runs `task` on the windows' thread from whichever of
  // its event loops runs (a modal window's too), and returns at once.
  virtual void Post(std::function<void()> task) = 0;
  // From another thread: true once the windows' thread has handled what was
  // posted to it so far and what that posted in turn, so a modal window it
  // opened is running its loop; false after `patienceMs`.
  virtual bool Settle(unsigned patienceMs) = 0;
  // On the windows' thread: handles events until Quit(), which any thread
  // may call.
  virtual void RunEvents() = 0;
  virtual void Quit() = 0;

  // Runs `play`, a driver at the windows, until it returns, the driver being
  // `input` (headless_backend.h). Here on a thread of its own while this
  // thread runs the events, which end with it; a front-end whose modal loops
  // take their input from the driver runs it on this thread instead.
  virtual void Play(InputDriver& input, const std::function<void()>& play);
};
