// What keskade-control does alike on every platform, over a front-end
// session (framework/front_end_session.h): its command line, the scenario
// file it opens, and the run of the applet with a scenario, the console or
// the user at the windows, under one rule of how long the windows may take
// to answer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "automation/scenario.h"
#include "tools/control_panel.h"

class FrontEndSession;

namespace platform {
class Library;
}

struct HostOptions {
  std::optional<std::string> backend;
  std::optional<std::string> script;
  bool console = false;
  std::optional<std::string> applet;
};

// `--backend` names one of `frontEnds`, and `--console` plays at the
// "headless" one, so a host that lists none takes neither. False when the
// command line is wrong.
bool ParseHostOptions(int argc, char** argv, std::span<const std::string_view> frontEnds,
                      HostOptions& options);

// A path or name from the command line, for a terminal.
std::string Shown(const std::string& argument);

// The scenario FILE, opened for the driver; -1 when it cannot serve, which
// has been said.
int OpenScript(const std::string& path);
void CloseScript(int script);

// The applet at `path` loaded into `library`, and its CPlApplet as an
// entry; none when it cannot be, which has been said.
std::optional<AppletEntry> LoadApplet(platform::Library& library, const std::string& path);
// Unloads it: `status`, or 1 when that fails, which is said.
int UnloadApplet(platform::Library& library, const std::string& path, int status);

// What plays at the windows: a scenario or the console read from `input`,
// or, with none, the user.
struct HostScript {
  int input = -1;  // read(2) from, the caller's to close
  std::string shownName;
  ScenarioMode mode = ScenarioMode::Script;
};

// Runs the applet (RunApplet) with the session's backend installed: the
// double-click on this thread while the user plays, or the driver's,
// played as the session plays it. After each double-click a `notice` that
// is not empty shows in an error box of the host's own. Answers the exit
// status; a scenario's failure ends the process with status 1.
int RunOnFrontEnd(FrontEndSession& session, const std::string& shownPath, const AppletEntry& entry,
                  const HostScript& script, const std::string& notice);
