// A front-end that lives in a library of its own and is loaded on request:
// the Qt one, which needs Qt's libraries and a display (or Qt's offscreen
// platform), so that nothing else in the process does. Its windows run on
// the thread that started it; a scenario played at them runs on another
// thread and acts through its automation, as the Win32 host's does.
#pragma once

#include <functional>
#include <memory>
#include <string>

class Automation;
class Backend;

class LoadedFrontEnd {
 public:
  virtual ~LoadedFrontEnd();

  // The backend to install while its windows may be shown.
  virtual Backend& GetBackend() = 0;
  // An automation of its windows for a driver on another thread. `stalled`
  // is told what did not answer within `patienceMs`; it must not return (it
  // throws or ends the process).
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
};

// Why a front-end did not start.
struct FrontEndError {
  std::string text;
  // No display was named or the one named cannot be reached: a host that
  // chose the front-end itself may do without its windows.
  bool noDisplay = false;
};

// What a front-end library exports, with C linkage, as kFrontEndEntry: it
// starts the front-end on the calling thread with the process's command line
// (which must outlive it), or answers null and says why in `error`.
using FrontEndEntry = LoadedFrontEnd* (*)(int& argc, char** argv, FrontEndError& error);
inline constexpr char kFrontEndEntry[] = "KeskadeStartFrontEnd";

// The library of front-end `name` ("qt"): libkeskade-NAME.so beside the
// framework library.
std::string FrontEndLibraryPath(const std::string& name);
// Loads that library and starts its front-end; null with `error` said when
// it is not built or will not start. The library stays loaded until the
// process ends: a toolkit does not survive being unloaded.
std::unique_ptr<LoadedFrontEnd> LoadFrontEnd(const std::string& name, int& argc, char** argv,
                                             FrontEndError& error);
