// keskade-control: the control-panel host for systems without the Windows
// control panel. It loads an applet library, sends it the control panel's
// messages and lets the console or a scenario play the user at the windows
// it opens, on the headless backend.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "applet/applet.h"
#include "applet/settings.h"
#include "framework/backend.h"
#include "framework/backends/headless/headless_backend.h"
#include "framework/scenario.h"
#include "platform/codepage.h"
#include "platform/library.h"

namespace {

constexpr char kUsage[] =
    "Usage: keskade-control [--backend headless|qt] [--script FILE | --console] [APPLET.cpl]\n"
    "\n"
    "Loads the control-panel applet APPLET.cpl (default: keskade.cpl beside this program, else the\n"
    "installed " KESKADE_INSTALLED_APPLET
    "), sends it CPL_INIT, CPL_GETCOUNT and CPL_NEWINQUIRE,\n"
    "prints its name and description, double-clicks it, and at the end sends CPL_STOP and CPL_EXIT.\n"
    "\n"
    "  --backend headless  windows held in memory, driven by the console or a scenario (the default)\n"
    "  --backend qt        the Qt desktop backend (not built here)\n"
    "  --console           the commands of the scenario language from standard input; the top window\n"
    "                      is printed after every command (the default)\n"
    "  --script FILE       runs the scenario FILE, whose own dblclk lines double-click; it stops at the\n"
    "                      first line that does not hold and never reads standard input\n"
    "  --help              this text\n"
    "\n"
    "The registry file is $KESKADE_REGISTRY, else /etc/keskade/hklm.reg.\n"
    "Exit status: 0 when every command held, 1 when one did not or the applet could not be run,\n"
    "2 for a wrong command line.\n";

using CPlAppletFunction = int32_t (*)(void* window, uint32_t message, intptr_t lParam1, intptr_t lParam2);

struct Options {
  std::string backend = "headless";
  std::optional<std::string> script;
  bool console = false;
  std::optional<std::string> applet;
};

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "keskade-control: %s\n", message.c_str());
  return 1;
}

// False when the command line is wrong.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--backend" && hasValue) {
      options.backend = argv[++i];
      if (options.backend != "headless" && options.backend != "qt") return false;
    } else if (arg == "--script" && hasValue && !options.script) {
      options.script = argv[++i];
    } else if (arg == "--console") {
      options.console = true;
    } else if (!arg.starts_with("-") && !options.applet) {
      options.applet = std::string(arg);
    } else {
      return false;
    }
  }
  return !(options.script && options.console);
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

std::string DefaultApplet() {
  const std::string beside = ProgramFolder() + "/keskade.cpl";
  return access(beside.c_str(), F_OK) == 0 ? beside : KESKADE_INSTALLED_APPLET;
}

// A path without a slash would make the loader search its library path.
std::string LoadablePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

// A text field of the record, which need not hold its terminator.
std::string RecordText(const char* field, std::size_t size) {
  return platform::CodePageToUtf8(std::string_view(field, strnlen(field, size)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  if (options.backend == "qt") return Fail("the Qt backend is not built");

  std::ifstream scriptFile;
  if (options.script) {
    scriptFile.open(*options.script, std::ios::binary);
    if (!scriptFile) return Fail("cannot read the scenario " + *options.script + ": " + std::strerror(errno));
  }

  const std::string appletPath = options.applet ? LoadablePath(*options.applet) : DefaultApplet();
  platform::Library library;
  if (!library.Open(appletPath.c_str())) return Fail("cannot load " + appletPath + ": " + library.Error());
  const auto cplApplet = reinterpret_cast<CPlAppletFunction>(library.Symbol("CPlApplet"));
  if (cplApplet == nullptr) return Fail(appletPath + " is no control-panel applet: " + library.Error());

  int32_t appletData = 0;  // NEWCPLINFO's lData, given back with the double-click
  const auto doubleClick = [&] { cplApplet(nullptr, CPL_DBLCLK, 0, appletData); };
  ScenarioDriver driver(options.script ? static_cast<std::istream&>(scriptFile) : std::cin,
                        options.script ? *options.script : "console",
                        options.script ? ScenarioMode::Script : ScenarioMode::Console,
                        ScenarioHost{ProductKeyPath, doubleClick}, std::cout);
  HeadlessBackend backend(driver);
  InstallBackend(&backend);

  int status = 0;
  if (cplApplet(nullptr, CPL_INIT, 0, 0) == 0) {
    status = Fail("the applet " + appletPath + " failed to start");
  } else if (cplApplet(nullptr, CPL_GETCOUNT, 0, 0) < 1) {
    cplApplet(nullptr, CPL_EXIT, 0, 0);
    status = Fail(appletPath + " offers no applet");
  } else {
    NEWCPLINFO info;
    std::memset(&info, 0, sizeof info);
    cplApplet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<intptr_t>(&info));
    appletData = info.lData;
    std::printf("%s: %s\n", RecordText(info.szName, sizeof info.szName).c_str(),
                RecordText(info.szInfo, sizeof info.szInfo).c_str());
    std::fflush(stdout);
    if (!options.script) doubleClick();
    status = driver.Run();
    cplApplet(nullptr, CPL_STOP, 0, appletData);
    cplApplet(nullptr, CPL_EXIT, 0, 0);
  }
  InstallBackend(nullptr);
  if (!library.Close()) status = Fail("cannot unload " + appletPath + ": " + library.Error());
  return status;
}
