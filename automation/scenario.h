// The scenario driver: plays a user at the open windows from lines of the
// scenario language (automation/scenario_parser.h), through a front-end's
// automation (framework/automation.h); the console is the same driver
// reading a person's lines.
//
// A command that opens a modal window is complete once the window is open,
// and the next line addresses it. On the headless front-end the window's
// loop enters the driver again (RunUntilEnded), so the driver runs nested
// inside the windows it opens; a front-end with loops of its own has the
// driver run every line from Run() on a thread of its own. Either way a
// script's failure ends the process at once (status 1) rather than
// unwinding through the code that opened the windows.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "automation/line_editor.h"
#include "automation/scenario_commands.h"
#include "automation/scenario_input.h"
#include "framework/backends/headless/headless_backend.h"

class Automation;

enum class ScenarioMode {
  // The first line that does not hold is reported on stderr and ends the
  // process with status 1, as does the end of the script with a window open.
  Script,
  // The top window is printed after every command; a failure is printed and
  // the input goes on; the end of the input closes every open window as
  // Cancel would.
  Console,
  // The console on a terminal: also a prompt that names the top window,
  // lines edited as they are typed with the earlier ones to recall (none
  // that held or checked a masked edit's text), and `type ID` without a text
  // asks for a masked edit's text without echo.
  Terminal,
};

class ScenarioDriver : public InputDriver {
 public:
  // Reads `input` with read(2), which stays the caller's to close; a script
  // whole before its first line. `sourceName` names it in failures, as shown.
  // The console's transcript, its failures included, goes to `console`.
  ScenarioDriver(int input, std::string sourceName, ScenarioMode mode, Automation& automation,
                 ScenarioHost host, std::ostream& console);
  ~ScenarioDriver() override;
  ScenarioDriver(const ScenarioDriver&) = delete;
  ScenarioDriver& operator=(const ScenarioDriver&) = delete;

  // Runs lines until `window`, the top window, has ended (nested).
  void RunUntilEnded(Window& window) override;
  // Runs the remaining lines; at the end of the input the windows still
  // open fail a script, and the console closes them.
  void Run();
  // The console's print of the top window, when a command may have changed
  // it: also its last word once the double-click it plays at has returned.
  void ShowTopIfChanged();

 private:
  // False at the end of the input.
  bool RunNextLine();
  // What reading line `number` gave: a line that cannot run is reported,
  // input that cannot be read ends the process.
  ScenarioLines::Read Handled(ScenarioLines::Read read, int number);
  void RunLine(int number, const SecretText& line);
  // For `type ID` without a text, on a terminal: asks for a masked edit's
  // text. False when no text came (a line that could not be read as one has
  // been reported).
  bool AskForText(ScenarioCommand& command);
  void Report(int number, const std::string& shownLine, std::string failure);
  [[noreturn]] void EndWithError(const std::string& message);
  // The input has ended with a window open: a script fails; the console
  // closes the top window as Cancel would, a Yes/No box with No, and
  // answers the window's description. None when no window is open.
  std::optional<std::string> CloseAtEndOfInput();

  std::unique_ptr<LineEditor> editor_;  // on a terminal
  ScenarioLines lines_;
  int input_;
  std::string sourceName_;
  ScenarioMode mode_;
  Automation& automation_;
  ScenarioHost host_;
  std::ostream& console_;
  bool topChanged_ = true;  // the console owes a print of the top window
  bool inputEnded_ = false;
};
