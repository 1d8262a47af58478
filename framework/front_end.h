// A front-end that lives in a library of its own and is loaded on request:
// the Qt one, which needs Qt's libraries and a display (or Qt's offscreen
// platform), so that nothing else in the process does. Its windows run on
// the thread that started it; a scenario played at them runs on another
// thread and acts through its automation, as the Win32 host's does.
#pragma once

#include <memory>
#include <string>

#include "framework/front_end_session.h"

// Why a front-end did not start.
struct FrontEndError {
  std::string text;
  // No display was named or the one named cannot be reached: a host that
  // chose the front-end itself may do without its windows.
  bool noDisplay = false;
};

// Who plays at the windows: a front-end that needs a display may do without
// one for a script, which no person watches.
enum class FrontEndUse { Person, Script };

// What a front-end library exports, with C linkage, as kFrontEndEntry: it
// starts the front-end on the calling thread with the process's command line
// (which must outlive it), or answers null and says why in `error`.
using FrontEndEntry = FrontEndSession* (*)(int& argc, char** argv, FrontEndUse use, FrontEndError& error);
inline constexpr char kFrontEndEntry[] = "KeskadeStartFrontEnd";

// The library of front-end `name` ("qt"): libkeskade-NAME.so beside the
// framework library.
std::string FrontEndLibraryPath(const std::string& name);
// Loads that library and starts its front-end; null with `error` said when
// it is not built or will not start. The library stays loaded until the
// process ends: a toolkit does not survive being unloaded.
std::unique_ptr<FrontEndSession> LoadFrontEnd(const std::string& name, int& argc, char** argv,
                                              FrontEndUse use, FrontEndError& error);
