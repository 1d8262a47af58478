// The scenario driver: plays a user at the open windows from a text of
// commands, one a line (the scenario language of the design document), as
// the input of the headless backend's modal loops.
//
// A command that opens a modal window is complete once the window is open:
// the window's loop enters the driver again and the next line addresses it.
// So the driver runs nested inside the windows it opens, and a script's
// failure ends the process at once (status 1) rather than unwinding through
// the code that opened them.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "framework/backends/headless/headless_backend.h"

// What the host offers a scenario beyond the windows.
struct ScenarioHost {
  std::string productKeyPath;         // under HKEY_LOCAL_MACHINE, read by `expect reg`
  std::function<void()> doubleClick;  // `dblclk`; none: the command fails
};

enum class ScenarioMode {
  // The first line that does not hold is reported on stderr and ends the
  // process with status 1.
  Script,
  // The top window is printed after every command; a failure is printed and
  // the input goes on.
  Console,
};

class ScenarioDriver : public InputDriver {
 public:
  // `input` is UTF-8 (a byte-order mark is skipped) or UTF-16LE with a
  // byte-order mark; `sourceName` names it in failures. The console's
  // transcript, its failures included, goes to `console`.
  ScenarioDriver(std::istream& input, std::string sourceName, ScenarioMode mode, ScenarioHost host,
                 std::ostream& console);
  ~ScenarioDriver() override;
  ScenarioDriver(const ScenarioDriver&) = delete;
  ScenarioDriver& operator=(const ScenarioDriver&) = delete;

  // Runs lines until `window` has ended; input that ends first fails the run.
  void RunUntilEnded(Window& window) override;
  // Runs the remaining lines, which start with no window open. Answers the
  // exit status: 0 when every line held, else 1 (only a console gets here
  // after a failure).
  int Run();

 private:
  class Lines;

  // False at the end of the input.
  bool RunNextLine();
  void Report(int lineNumber, const std::string& line, const std::string& failure);
  [[noreturn]] void EndWithWindowOpen();

  std::unique_ptr<Lines> lines_;
  std::string sourceName_;
  ScenarioMode mode_;
  ScenarioHost host_;
  std::ostream& console_;
  bool failed_ = false;
  bool topChanged_ = true;  // the console owes a print of the top window
};
