// keskade-control: the control-panel host for systems without the Windows
// control panel. It loads an applet library, sends it the control panel's
// messages and shows the windows it opens on the Qt front-end, or lets the
// console or a scenario play the user at them: on the headless backend, or
// on Qt through the widgets.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applet/applet.h"
#include "applet/settings.h"
#include "automation/scenario.h"
#include "framework/backends/headless/headless_session.h"
#include "framework/front_end.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/posix/registry_store.h"
#include "tools/account_names.h"
#include "tools/control_host.h"
#include "tools/control_panel.h"

namespace {

// The front-ends that --backend names, the build's list (cmake/front_ends.cmake):
// the headless one first, built in; each other one is a library of its own
// (framework/front_end.h), which knows what it needs to start.
constexpr std::string_view kFrontEnds[] = {KESKADE_FRONT_ENDS};
constexpr std::string_view kHeadless = kFrontEnds[0];

// The usage names the installed applet where this program finds it.
constexpr char kUsageBeforeFrontEnds[] = "Usage: keskade-control [--backend ";
constexpr char kUsageBeforeApplet[] =
    "] [--script FILE | --console] [APPLET.cpl]\n"
    "       keskade-control --help | --version\n"
    "\n"
    "Loads the control-panel applet APPLET.cpl (default: keskade.cpl beside this program, else the\n"
    "installed ";
constexpr char kUsageAfterApplet[] =
    "), sends it CPL_INIT, CPL_GETCOUNT and CPL_NEWINQUIRE,\n"
    "prints its name and description, double-clicks it, and at the end sends CPL_STOP and CPL_EXIT.\n"
    "\n"
    "  --backend qt        the applet's windows on the desktop, drawn by Qt; with --script and no\n"
    "                      display, on Qt's offscreen platform; without --script a display is needed\n"
    "  --backend headless  windows held in memory, driven by the console or a scenario\n"
    "  --console           the commands of the scenario language from standard input; the top window\n"
    "                      is printed after every command (headless only). Its command help lists\n"
    "                      them; on a terminal, `type ID` asks for a password edit's text unseen. The\n"
    "                      end of input closes every open window as Cancel would.\n"
    "  --script FILE       runs the scenario FILE (a regular file of at most 1 MiB), whose own dblclk\n"
    "                      lines double-click; it stops at the first line that does not hold and never\n"
    "                      reads standard input\n"
    "  --help              this text\n"
    "  --version           the product's version\n"
    "\n"
    "Without --backend, --script and --console run headless; otherwise the Qt windows open when a\n"
    "display is there (DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM, is set, and the X display that\n"
    "DISPLAY names answers) and the Qt front-end is built (libkeskade-qt.so beside\n"
    "libkeskade-framework.so), else the console.\n"
    "The registry file is $KESKADE_REGISTRY, else /etc/keskade/hklm.reg.\n"
    "Exit status: 0 when the windows or the console have closed or every line of the scenario held,\n"
    "1 when one did not or the applet could not be run, 2 for a wrong command line.\n";

std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

// The installed applet: the install puts it this far from the programs, so
// it is found from this program's folder wherever the installed tree lies.
std::string InstalledApplet() {
  return (std::filesystem::path(ProgramFolder()) / KESKADE_APPLET_FOLDER_FROM_PROGRAM / "keskade.cpl")
      .lexically_normal()
      .string();
}

// Beside this program, as in the build tree, else the installed one.
std::string DefaultApplet() {
  const std::string beside = ProgramFolder() + "/keskade.cpl";
  return access(beside.c_str(), F_OK) == 0 ? beside : InstalledApplet();
}

std::string UsageText() {
  std::string choices;
  for (const std::string_view name : kFrontEnds) choices.append(choices.empty() ? "" : "|").append(name);
  return kUsageBeforeFrontEnds + choices + kUsageBeforeApplet + Shown(InstalledApplet()) + kUsageAfterApplet;
}

int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

// What was typed, passwords included, stays in this process: no core dump
// holds it, and no other process of the account reads it, as a debugger or
// /proc/PID/mem would (which also keeps the kernel from writing a core).
void KeepMemoryPrivate() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0);
}

// Who may write a file or make files in a folder, from its mode: root, its
// owner and its group where their bits let them.
std::string WhoMayWrite(const struct stat& status) {
  std::vector<std::string> writers = {"root"};
  if ((status.st_mode & S_IWUSR) != 0 && status.st_uid != 0)
    writers.push_back("the user " + UserName(status.st_uid));
  if ((status.st_mode & S_IWGRP) != 0) writers.push_back("members of group " + GroupName(status.st_gid));
  std::string who = "only " + writers[0];
  for (std::size_t i = 1; i < writers.size(); ++i)
    who += (i + 1 == writers.size() ? " and " : ", ") + writers[i];
  return who;
}

// Why this account may not change the store, which it may read; nothing when
// it may.
std::optional<std::string> WhyReadOnly(const std::string& path) {
  if (platform::registry::CheckStoreWritable() == ERROR_SUCCESS) return std::nullopt;
  const std::string file = platform::CodePageToUtf8(platform::ResolvePath(path.c_str()));
  const std::string folder = std::filesystem::path(file).parent_path().string();
  const std::string shown = "the registry file " + path;
  struct stat status;
  for (const std::string& denying : {file, folder.empty() ? std::string(".") : folder}) {
    if (faccessat(AT_FDCWD, denying.c_str(), W_OK, AT_EACCESS) == 0) continue;
    if (errno == EROFS) return shown + " lies on a file system mounted read-only";
    if (stat(denying.c_str(), &status) != 0) break;
    if (denying == file)
      return shown + " is read-only for this account: " + WhoMayWrite(status) + " may change it";
    return shown + " cannot be changed by this account: its folder " +
           platform::Utf8ToCodePage(denying).value_or(denying) + " is read-only for it, and " +
           WhoMayWrite(status) + " may change files there";
  }
  return shown + " is read-only for this account";
}

// The folder that KeyDir names, when it is no folder that the applet finds;
// the applet then lists no users and makes none, without a word.
std::optional<std::string> WhyNoKeyFolder(const std::string& path) {
  std::string keyDir;
  platform::registry::ReadStore([&](const platform::registry::RegistryFile& registry) {
    const platform::registry::RegistryKey* key = registry.FindKey(ProductKeyPath);
    if (key == nullptr) return LONG{ERROR_SUCCESS};
    // The applet takes the value of exactly this name.
    for (const platform::registry::RegistryValue& value : key->values)
      if (value.name == "KeyDir")
        keyDir.assign(value.data.begin(), std::find(value.data.begin(), value.data.end(), '\0'));
    return LONG{ERROR_SUCCESS};
  });
  if (keyDir.empty()) return std::nullopt;
  struct stat status;
  const std::string shown = "KeyDir in the registry file " + path + " names the key folder " + keyDir;
  if (stat(platform::CodePageToUtf8(platform::ResolvePath(keyDir.c_str())).c_str(), &status) != 0)
    return shown + ", which does not exist: no users are listed or made until it does";
  if (!S_ISDIR(status.st_mode)) return shown + ", which is no folder";
  return std::nullopt;
}

// What keeps the applet from the registry as this account meets it, in the
// system code page: the applet only says that its KeyDir setting is invalid
// (a store it may not write included), or nothing at all for a key folder
// that is not there, so the host names the cause.
std::vector<std::string> RegistryProblems() {
  const std::string path = platform::registry::StorePath();
  if (path.empty()) return {"KESKADE_REGISTRY names a file outside Windows-1252"};
  const std::string shown = "the registry file " + path;
  struct stat status;
  if (stat(platform::CodePageToUtf8(path).c_str(), &status) != 0) {
    if (errno != ENOENT) return {shown + " cannot be read: " + std::strerror(errno)};
    return {shown + " is missing: an administrator makes it with keskade-reg add \"HKLM\\" + ProductKeyPath +
            "\" /v KeyDir /d FOLDER"};
  }
  platform::registry::ReadError malformed;
  const LONG read =
      platform::registry::ReadStore([](const auto&) { return LONG{ERROR_SUCCESS}; }, &malformed);
  if (read == ERROR_BADDB)
    return {shown + " is malformed at line " + std::to_string(malformed.line) + ": " + malformed.message};
  if (read != ERROR_SUCCESS) return {shown + " cannot be read"};
  std::vector<std::string> problems;
  for (const std::optional<std::string>& problem : {WhyReadOnly(path), WhyNoKeyFolder(path)})
    if (problem) problems.push_back(*problem);
  return problems;
}

// The problems as the host's own message box says them: a sentence each.
std::string NoticeText(const std::vector<std::string>& problems) {
  std::string notice;
  for (std::string sentence : problems) {
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    notice += (notice.empty() ? "" : "\n") + sentence + ".";
  }
  return notice;
}

// The one --backend names. Without it the console and a scenario play on
// the headless front-end, and a person gets the windows of the first
// front-end of the list that is built (which may yet find no display).
std::string_view ChosenFrontEnd(const HostOptions& options) {
  if (options.backend) return *options.backend;
  if (!options.script && !options.console)
    for (const std::string_view name : kFrontEnds)
      if (name != kHeadless && access(FrontEndLibraryPath(std::string(name)).c_str(), F_OK) == 0) return name;
  return kHeadless;
}

std::unique_ptr<FrontEndSession> StartFrontEnd(std::string_view name, FrontEndUse use, FrontEndError& error) {
  if (name == kHeadless) return std::make_unique<HeadlessSession>();
  // A toolkit takes no options of ours: it sees the program's name alone.
  static int toolkitArgc = 1;
  static char* toolkitArgv[] = {const_cast<char*>("keskade-control"), nullptr};
  return LoadFrontEnd(std::string(name), toolkitArgc, toolkitArgv, use, error);
}

}  // namespace

int main(int argc, char** argv) {
  KeepMemoryPrivate();
  if (AnsweredHelpOrVersion(argc, argv, UsageText().c_str())) return 0;
  HostOptions options;
  if (!ParseHostOptions(argc, argv, kFrontEnds, options)) return Usage();
  int input = STDIN_FILENO;
  ScenarioMode mode =
      isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? ScenarioMode::Terminal : ScenarioMode::Console;
  if (options.script) {
    input = OpenScript(*options.script);
    if (input < 0) return 1;
    mode = ScenarioMode::Script;
  }
  const std::vector<std::string> problems = RegistryProblems();
  for (const std::string& problem : problems) Warn(platform::EscapedForTerminal(problem));

  const std::string appletPath = options.applet ? LoadablePath(*options.applet) : DefaultApplet();
  platform::Library library;
  const std::optional<AppletEntry> entry = LoadApplet(library, appletPath);
  if (!entry) return 1;
  int status;
  FrontEndError error;
  std::string_view frontEnd = ChosenFrontEnd(options);
  const FrontEndUse use = options.script ? FrontEndUse::Script : FrontEndUse::Person;
  std::unique_ptr<FrontEndSession> session = StartFrontEnd(frontEnd, use, error);
  if (session == nullptr && error.noDisplay && !options.backend) {
    // Chosen for a display that is not there: the console.
    frontEnd = kHeadless;
    session = StartFrontEnd(frontEnd, use, error);
  }
  if (session == nullptr) {
    status = Fail(Shown(error.text));
  } else {
    // The headless windows are the console's or the scenario's; others are
    // the user's without a scenario.
    const bool headless = frontEnd == kHeadless;
    const HostScript script{headless || options.script ? input : -1,
                            options.script ? Shown(*options.script) : "console", mode};
    // Started from the desktop, no one reads standard error: the problems
    // also come in a box of the host's own, after the applet's.
    const std::string notice = headless || isatty(STDERR_FILENO) ? "" : NoticeText(problems);
    status = RunOnFrontEnd(*session, Shown(appletPath), *entry, script, notice);
  }
  session.reset();  // the front-end ends before the applet's library goes
  if (options.script) CloseScript(input);
  return UnloadApplet(library, appletPath, status);
}
