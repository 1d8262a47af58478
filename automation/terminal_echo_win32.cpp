#include <io.h>
#include <windows.h>

#include "automation/terminal_echo.h"

namespace {

// For the control handler: the console whose echo is off and its mode before.
HANDLE echoOffConsole = INVALID_HANDLE_VALUE;
DWORD modeBefore = 0;

// Ctrl+C, Ctrl+Break or the console closing: the console echoes again, and
// the system's own handler then ends the program.
BOOL WINAPI OnConsoleControl(DWORD /*event*/) {
  if (echoOffConsole != INVALID_HANDLE_VALUE) SetConsoleMode(echoOffConsole, modeBefore);
  return FALSE;
}

}  // namespace

EchoOff::EchoOff(int terminal) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(terminal));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return;
  modeBefore = mode;
  echoOffConsole = console;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (!SetConsoleMode(console, mode & ~ENABLE_ECHO_INPUT)) {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    echoOffConsole = INVALID_HANDLE_VALUE;
    return;
  }
  active_ = true;
}

EchoOff::~EchoOff() {
  if (!active_) return;
  SetConsoleMode(echoOffConsole, modeBefore);
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  echoOffConsole = INVALID_HANDLE_VALUE;
}
