#include "automation/terminal_echo.h"

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <iterator>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// For the signal handler: the terminal whose echo is off (-1 for none), its
// modes before, and what the signals did before.
volatile sig_atomic_t echoOffTerminal = -1;
termios modesBefore;
struct sigaction actionsBefore[std::size(kEndingSignals)];

// The terminal echoes again; then the signal does what it did before.
void OnEndingSignal(int signal) {
  if (echoOffTerminal >= 0) tcsetattr(echoOffTerminal, TCSANOW, &modesBefore);
  echoOffTerminal = -1;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == signal) sigaction(signal, &actionsBefore[i], nullptr);
  raise(signal);
}

}  // namespace

EchoOff::EchoOff(int terminal) {
  termios modes;
  if (tcgetattr(terminal, &modes) != 0) return;
  modesBefore = modes;
  struct sigaction restoring = {};
  restoring.sa_handler = OnEndingSignal;
  sigemptyset(&restoring.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &actionsBefore[i]);
    if (actionsBefore[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &restoring, nullptr);
  }
  active_ = true;
  echoOffTerminal = terminal;
  // The Enter that ends the line still shows as a line break.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  modes.c_lflag |= ECHONL;
  tcsetattr(terminal, TCSANOW, &modes);
}

EchoOff::~EchoOff() {
  if (!active_) return;
  if (echoOffTerminal >= 0) tcsetattr(echoOffTerminal, TCSANOW, &modesBefore);
  echoOffTerminal = -1;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &actionsBefore[i], nullptr);
}
