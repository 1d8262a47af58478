// keskade-control on Windows: the host loads the applet (platform/library.h)
// and sends it the control panel's messages; the applet shows its own Win32
// windows. With --script, a driver thread plays the scenario at them through
// window messages alone (framework/backends/win32/win32_session.h) while
// this thread, the one that runs the windows, pumps messages.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/backends/win32/win32_session.h"
#include "platform/library.h"
#include "tools/control_host.h"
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

std::string DefaultApplet() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "keskade.cpl";
  const std::string program(path, length);
  return program.substr(0, program.find_last_of("\\/") + 1) + "keskade.cpl";
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredHelpOrVersion(argc, argv, kUsage)) return 0;
  // The only front-end is the applet's own: none to name, and no console.
  HostOptions options;
  if (!ParseHostOptions(argc, argv, {}, options)) {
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
  const std::optional<AppletEntry> entry = LoadApplet(library, appletPath);
  if (!entry) return 1;
  std::string error;
  std::unique_ptr<Win32Session> session = Win32Session::Start(error);
  if (session == nullptr) return Fail(error);
  int status = RunOnFrontEnd(*session, Shown(appletPath), *entry,
                             HostScript{input, options.script ? Shown(*options.script) : ""}, "");
  session.reset();
  if (input >= 0) CloseScript(input);
  return UnloadApplet(library, appletPath, status);
}
