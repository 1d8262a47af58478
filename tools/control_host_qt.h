// keskade-control on a front-end loaded from a library of its own (the Qt
// one): its windows run on this thread, and a scenario, when there is one,
// plays at them from a thread of its own through the front-end's
// automation, as the Win32 host's does. Nothing here needs the toolkit.
#pragma once

#include <string>

#include "tools/control_panel.h"

class LoadedFrontEnd;

// The scenario a run plays; none when the user does.
struct HostScript {
  int input = -1;  // read(2) from, the caller's to close
  std::string shownName;
};

// Runs the applet (RunApplet) with `frontEnd`'s backend installed: the
// double-click on this thread while the user plays, or the scenario's own
// `dblclk` lines. After each double-click a `notice` that is not empty shows
// in an error box of the host's own. Answers the exit status; a scenario's
// failure ends the process with status 1 from the driver's thread.
int RunOnFrontEnd(LoadedFrontEnd& frontEnd, const std::string& shownPath, const AppletEntry& entry,
                  const HostScript& script, const std::string& notice);
