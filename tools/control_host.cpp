#include "tools/control_host.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "applet/applet.h"
#include "applet/settings.h"
#include "automation/scenario_commands.h"
#include "framework/automation.h"
#include "framework/backend.h"
#include "framework/front_end_session.h"
#include "framework/user32.h"
#include "platform/codepage.h"
#include "platform/library.h"

namespace {

constexpr char kNoticeCaption[] = "Vorlane Keskade";

// How long an action or a check may wait for the windows.
constexpr unsigned kPatienceMs = 30000;

[[noreturn]] void GiveUp(const std::string& what) {
  throw ScenarioFailure{what + " (keskade-control gives up after " + std::to_string(kPatienceMs / 1000) +
                        " s)"};
}

// The driver at the windows, as the session plays it; the end of the
// scenario or of the console ends the windows' events.
void PlayDriver(FrontEndSession& session, const std::function<void()>& doubleClick,
                const HostScript& script) {
  const std::unique_ptr<Automation> automation = session.MakeAutomation(kPatienceMs, GiveUp);
  // The applet's modal loops run inside the posted double-click.
  const auto postDoubleClick = [&] {
    session.Post(doubleClick);
    if (!session.Settle(kPatienceMs)) GiveUp("the double-click was not handled in time");
  };
  ScenarioDriver driver(script.input, script.shownName, script.mode, *automation,
                        ScenarioHost{ProductKeyPath, postDoubleClick}, std::cout);
  session.Play(driver, [&] {
    try {
      if (script.mode == ScenarioMode::Script) return driver.Run();
      // The console ends as the double-click returns: its last window has closed.
      postDoubleClick();
      driver.ShowTopIfChanged();
    } catch (const ScenarioFailure& failure) {
      // The windows stopped answering outside any line, closing them at the
      // end: the windows' thread cannot be asked to end, so the process ends
      // as a failed line ends it.
      std::cerr << script.shownName << ": " << failure.text << "\n";
      std::_Exit(1);
    }
  });
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, std::span<const std::string_view> frontEnds,
                      HostOptions& options) {
  const auto listed = [&](std::string_view name) {
    return std::find(frontEnds.begin(), frontEnds.end(), name) != frontEnds.end();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--backend" && hasValue && !frontEnds.empty()) {
      options.backend = argv[++i];
      if (!listed(*options.backend)) return false;
    } else if (arg == "--script" && hasValue && !options.script) {
      options.script = argv[++i];
    } else if (arg == "--console" && listed("headless")) {
      options.console = true;
    } else if (!arg.starts_with("-") && !options.applet) {
      options.applet = std::string(arg);
    } else {
      return false;
    }
  }
  return !(options.script && options.console) &&
         !(options.console && options.backend && *options.backend != "headless");
}

#ifdef _WIN32
// The command line is in the system code page already.
std::string Shown(const std::string& argument) { return platform::EscapedForTerminal(argument); }

void CloseScript(int script) { _close(script); }
#else
std::string Shown(const std::string& argument) {
  return platform::EscapedForTerminal(platform::Utf8ToCodePage(argument).value_or(argument));
}

void CloseScript(int script) { close(script); }
#endif

#ifdef _WIN32
using CPlAppletFunction = LONG(APIENTRY*)(HWND window, UINT message, LPARAM lParam1, LPARAM lParam2);
#else
using CPlAppletFunction = int32_t (*)(void* window, uint32_t message, intptr_t lParam1, intptr_t lParam2);
#endif

std::optional<AppletEntry> LoadApplet(platform::Library& library, const std::string& path) {
  if (!library.Open(path.c_str())) {
    Fail("cannot load " + Shown(path) + ": " + Shown(library.Error()));
    return std::nullopt;
  }
  const auto cplApplet = reinterpret_cast<CPlAppletFunction>(library.Symbol("CPlApplet"));
  if (cplApplet == nullptr) {
    Fail(Shown(path) + " is no control-panel applet: " + Shown(library.Error()));
    return std::nullopt;
  }
  return [cplApplet](uint32_t message, intptr_t lParam1, intptr_t lParam2) {
    return cplApplet(nullptr, message, lParam1, lParam2);
  };
}

int UnloadApplet(platform::Library& library, const std::string& path, int status) {
  return library.Close() ? status : Fail("cannot unload " + Shown(path) + ": " + Shown(library.Error()));
}

int OpenScript(const std::string& path) {
#ifdef _WIN32
  // Binary: the reader takes CRLF and UTF-16 itself.
  const int script = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  struct _stat64 status;
  const bool regular =
      script >= 0 && _fstat64(script, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  // Opening does not wait for a writer, should it be a FIFO.
  const int script = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  const bool regular = script >= 0 && fstat(script, &status) == 0 && S_ISREG(status.st_mode);
#endif
  if (script < 0) {
    Warn("cannot read the scenario " + Shown(path) + ": " + std::strerror(errno));
    return -1;
  }
  if (!regular) {
    CloseScript(script);
    Warn("the scenario " + Shown(path) + " is no regular file");
    return -1;
  }
  return script;
}

int RunOnFrontEnd(FrontEndSession& session, const std::string& shownPath, const AppletEntry& entry,
                  const HostScript& script, const std::string& notice) {
  Backend* const backend = session.GetBackend();
  if (backend != nullptr) InstallBackend(backend);
  const int status = RunApplet(shownPath, entry, [&](intptr_t appletData) {
    const std::function<void()> doubleClick = [&entry, &notice, appletData] {
      entry(CPL_DBLCLK, 0, appletData);
      if (!notice.empty()) MessageBoxA(nullptr, notice.c_str(), kNoticeCaption, MB_ICONERROR);
    };
    if (script.input < 0) return doubleClick();
    PlayDriver(session, doubleClick, script);
  });
  if (backend != nullptr) InstallBackend(nullptr);
  return status;
}
