// keskade-control on Windows: the host loads the applet (platform/library.h)
// and sends it the control panel's messages; the applet shows its own Win32
// windows. With --script, a driver thread plays the scenario at them through
// window messages alone (framework/backends/win32/win32_automation.h) while
// this thread, the one that runs the windows, pumps messages.
#include <windows.h>
// After windows.h, which it needs.
#include <cpl.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "applet/settings.h"
#include "automation/scenario.h"
#include "framework/backends/win32/win32_automation.h"
#include "platform/codepage.h"
#include "platform/library.h"
#include "tools/control_panel.h"

namespace {

constexpr char kUsage[] =
    "Usage: keskade-control [--script FILE] [APPLET.cpl]\n"
    "       keskade-control --help | --version\n"
    "\n"
    "Loads the control-panel applet APPLET.cpl (default: keskade.cpl beside this program), sends it\n"
    "CPL_INIT, CPL_GETCOUNT and CPL_NEWINQUIRE, prints its name and description, double-clicks it,\n"
    "and at the end sends CPL_STOP and CPL_EXIT. The applet shows its own windows.\n"
    "\n"
    "  --script FILE       runs the scenario FILE (a regular file of at most 1 MiB) at the applet's\n"
    "                      windows, whose own dblclk lines double-click; it stops at the first line\n"
    "                      that does not hold and never reads standard input\n"
    "  --help              this text\n"
    "  --version           the product's version\n"
    "\n"
    "Exit status: 0 when the applet's windows have closed or every line of the scenario held, 1 when\n"
    "one did not or the applet could not be run, 2 for a wrong command line.\n";

// How long an action or a check may wait for the applet's windows.
constexpr DWORD kPatienceMs = 30000;

// Posted to the marker window by `dblclk`.
constexpr UINT kDoubleClickMessage = WM_APP + 0x4C;

struct Options {
  std::optional<std::string> script;
  std::optional<std::string> applet;
};

// What the marker window's procedure works with, on the windows' thread.
struct Host {
  APPLET_PROC cplApplet = nullptr;
  LONG_PTR appletData = 0;  // NEWCPLINFO's lData, given back with the double-click
  // Set and cleared by the driver's thread, read by this one.
  std::atomic<Win32Automation*> automation = nullptr;
};

// A path or name from the command line, for a console.
std::string Shown(const std::string& text) { return platform::EscapedForTerminal(text); }

std::string SystemError(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

// False when the command line is wrong.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--script" && i + 1 < argc && !options.script)
      options.script = argv[++i];
    else if (!arg.starts_with("-") && !options.applet)
      options.applet = std::string(arg);
    else
      return false;
  }
  return true;
}

// The scenario FILE, opened for the driver; -1 when it cannot serve, which
// has been said. Binary: the reader takes CRLF and UTF-16 itself.
int OpenScript(const std::string& path) {
  const int script = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (script < 0) {
    Warn("cannot read the scenario " + Shown(path) + ": " + std::strerror(errno));
    return -1;
  }
  struct _stat64 status;
  if (_fstat64(script, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    _close(script);
    Warn("the scenario " + Shown(path) + " is no regular file");
    return -1;
  }
  return script;
}

std::string DefaultApplet() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "keskade.cpl";
  const std::string program(path, length);
  return program.substr(0, program.find_last_of("\\/") + 1) + "keskade.cpl";
}

LRESULT CALLBACK MarkerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Host* host = reinterpret_cast<Host*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (host != nullptr && message == Win32Automation::kMarkerMessage) {
    if (Win32Automation* automation = host->automation.load()) automation->Marked(wParam);
    return 0;
  }
  // The applet's modal loops run inside this call.
  if (host != nullptr && message == kDoubleClickMessage) {
    host->cplApplet(nullptr, CPL_DBLCLK, 0, host->appletData);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A message-only window of this thread, on which the driver's markers and
// double-clicks arrive.
HWND MakeMarkerWindow(Host& host) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MarkerProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KeskadeControlMarker";
  if (RegisterClassA(&windowClass) == 0) return nullptr;
  const HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
  if (window != nullptr) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host));
  return window;
}

// The scenario on a thread of its own, driving the windows that this thread
// runs; the end of the scenario ends the message loop.
void RunScenario(Host& host, HWND marker, int input, const std::string& scriptName) {
  Win32Automation automation(marker, kPatienceMs, [](const std::string& what) {
    throw ScenarioFailure{what + " (keskade-control gives up after " + std::to_string(kPatienceMs / 1000) +
                          " s)"};
  });
  host.automation = &automation;  // before the first marker is posted
  const auto doubleClick = [&] {
    PostMessageA(marker, kDoubleClickMessage, 0, 0);
    automation.Settle();
  };
  ScenarioDriver driver(input, Shown(scriptName), ScenarioMode::Script, automation,
                        ScenarioHost{ProductKeyPath, doubleClick}, std::cout);
  driver.Run();
  host.automation = nullptr;
  PostThreadMessageA(GetWindowThreadProcessId(marker, nullptr), WM_QUIT, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, kUsage)) return 0;
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int input = -1;
  if (options.script) {
    input = OpenScript(*options.script);
    if (input < 0) return 1;
  }

  const std::string appletPath = options.applet ? LoadablePath(*options.applet) : DefaultApplet();
  platform::Library library;
  if (!library.Open(appletPath.c_str()))
    return Fail("cannot load " + Shown(appletPath) + ": " + Shown(library.Error()));
  Host host;
  host.cplApplet = reinterpret_cast<APPLET_PROC>(library.Symbol("CPlApplet"));
  if (host.cplApplet == nullptr)
    return Fail(Shown(appletPath) + " is no control-panel applet: " + Shown(library.Error()));
  const AppletEntry entry = [&](uint32_t message, intptr_t lParam1, intptr_t lParam2) {
    return host.cplApplet(nullptr, message, lParam1, lParam2);
  };
  const HWND marker = options.script ? MakeMarkerWindow(host) : nullptr;
  if (options.script && marker == nullptr) {
    return Fail("cannot make the window that the scenario's input is marked on: " +
                SystemError(GetLastError()));
  }
  int status = RunApplet(Shown(appletPath), entry, [&](intptr_t data) {
    host.appletData = data;
    if (!options.script) {
      host.cplApplet(nullptr, CPL_DBLCLK, 0, host.appletData);
      return;
    }
    std::thread driver(RunScenario, std::ref(host), marker, input, *options.script);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    driver.join();
  });
  if (marker != nullptr) DestroyWindow(marker);
  if (input >= 0) _close(input);
  if (!library.Close()) status = Fail("cannot unload " + Shown(appletPath) + ": " + Shown(library.Error()));
  return status;
}
