#include <io.h>
#include <windows.h>

#include "automation/terminal_echo.h"

namespace {

// The console whose echo is off, and its mode before.
HANDLE echoOffConsole = INVALID_HANDLE_VALUE;
DWORD modeBefore = 0;

}  // namespace

// A console that ends the program (Ctrl+C) gets its mode back from the system
// when the program goes, so no handler is needed for that.
EchoOff::EchoOff(int terminal) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(terminal));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return;
  if (!SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) return;
  echoOffConsole = console;
  modeBefore = mode;
  active_ = true;
}

EchoOff::~EchoOff() {
  if (!active_) return;
  SetConsoleMode(echoOffConsole, modeBefore);
  echoOffConsole = INVALID_HANDLE_VALUE;
}
