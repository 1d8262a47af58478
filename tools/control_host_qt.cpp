#include "tools/control_host_qt.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "applet/applet.h"
#include "applet/settings.h"
#include "automation/scenario.h"
#include "automation/scenario_commands.h"
#include "framework/automation.h"
#include "framework/backend.h"
#include "framework/front_end.h"
#include "framework/user32.h"

namespace {

constexpr char kNoticeCaption[] = "Vorlane Keskade";

// How long an action or a check may wait for the windows, as on Windows.
constexpr unsigned kPatienceMs = 30000;

[[noreturn]] void GiveUp(const std::string& what) {
  throw ScenarioFailure{what + " (keskade-control gives up after " + std::to_string(kPatienceMs / 1000) +
                        " s)"};
}

// On the driver's thread; the end of the scenario ends the windows' event
// loop.
void PlayScenario(LoadedFrontEnd& frontEnd, const std::function<void()>& doubleClick,
                  const HostScript& script) {
  const std::unique_ptr<Automation> automation = frontEnd.MakeAutomation(kPatienceMs, GiveUp);
  // The applet's modal loops run inside the posted double-click.
  const auto postDoubleClick = [&] {
    frontEnd.Post(doubleClick);
    if (!frontEnd.Settle(kPatienceMs)) GiveUp("the double-click was not handled in time");
  };
  ScenarioDriver driver(script.input, script.shownName, ScenarioMode::Script, *automation,
                        ScenarioHost{ProductKeyPath, postDoubleClick}, std::cout);
  try {
    driver.Run();
  } catch (const ScenarioFailure& failure) {
    // The windows stopped answering outside any line, closing them at the
    // end: the windows' thread cannot be asked to end, so the process ends
    // as a failed line ends it.
    std::cerr << script.shownName << ": " << failure.text << "\n";
    std::_Exit(1);
  }
  frontEnd.Quit();
}

}  // namespace

int RunOnFrontEnd(LoadedFrontEnd& frontEnd, const std::string& shownPath, const AppletEntry& entry,
                  const HostScript& script, const std::string& notice) {
  InstallBackend(&frontEnd.GetBackend());
  const int status = RunApplet(shownPath, entry, [&](intptr_t appletData) {
    const std::function<void()> doubleClick = [&entry, &notice, appletData] {
      entry(CPL_DBLCLK, 0, appletData);
      if (!notice.empty()) MessageBoxA(nullptr, notice.c_str(), kNoticeCaption, MB_ICONERROR);
    };
    if (script.input < 0) return doubleClick();
    std::thread driver(PlayScenario, std::ref(frontEnd), std::cref(doubleClick), std::cref(script));
    frontEnd.RunEvents();
    driver.join();
  });
  InstallBackend(nullptr);
  return status;
}
