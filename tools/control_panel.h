// What the hosts of the applet share, on POSIX and on Windows: the control
// panel's conversation with the applet and the way they report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// "keskade-control: MESSAGE" on standard error, after what standard output
// holds; Fail answers the exit status 1.
void Warn(const std::string& message);
int Fail(const std::string& message);

// For `--help` or `--version` alone: prints the usage or the version and
// answers true.
bool AnsweredHelpOrVersion(int argc, char** argv, const char* usage);

// APPLET.cpl from the command line as the path to load: a bare name is the
// file in the current folder, where the loader would search for a library
// of that name.
std::string LoadablePath(const std::string& path);

// The applet's CPlApplet, as the host calls it (without a window).
using AppletEntry = std::function<intptr_t(uint32_t message, intptr_t lParam1, intptr_t lParam2)>;

// CPL_INIT, CPL_GETCOUNT and CPL_NEWINQUIRE, whose name and description are
// printed; then `run` with the applet's lData, which double-clicks or has a
// scenario do so; then CPL_STOP and CPL_EXIT. Answers 1 when the applet
// could not be run (`shownPath` names it), which has been said, else 0.
int RunApplet(const std::string& shownPath, const AppletEntry& entry,
              const std::function<void(intptr_t appletData)>& run);
