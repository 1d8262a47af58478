#include "tools/control_panel.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "applet/applet.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

// A text field of the record, which need not hold its terminator.
std::string RecordText(const char* field, std::size_t size) {
  return platform::EscapedForTerminal(std::string_view(field, strnlen(field, size)));
}

}  // namespace

void Warn(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "keskade-control: %s\n", message.c_str());
}

int Fail(const std::string& message) {
  Warn(message);
  return 1;
}

std::string LoadablePath(const std::string& path) {
  if (path.find_first_of(platform::kFolderMarks) != std::string::npos) return path;
  return std::string(".") + platform::kPathSeparator + path;
}

bool AnsweredHelpOrVersion(int argc, char** argv, const char* usage) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return true;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts("keskade-control " KESKADE_VERSION);
    return true;
  }
  return false;
}

int RunApplet(const std::string& shownPath, const AppletEntry& entry,
              const std::function<void(intptr_t appletData)>& run) {
  if (entry(CPL_INIT, 0, 0) == 0) return Fail("the applet " + shownPath + " failed to start");
  if (entry(CPL_GETCOUNT, 0, 0) < 1) {
    entry(CPL_EXIT, 0, 0);
    return Fail(shownPath + " offers no applet");
  }
  NEWCPLINFO info;
  std::memset(&info, 0, sizeof info);
  entry(CPL_NEWINQUIRE, 0, reinterpret_cast<intptr_t>(&info));
  std::printf("%s: %s\n", RecordText(info.szName, sizeof info.szName).c_str(),
              RecordText(info.szInfo, sizeof info.szInfo).c_str());
  std::fflush(stdout);
  run(info.lData);
  entry(CPL_STOP, 0, info.lData);
  entry(CPL_EXIT, 0, 0);
  return 0;
}
