#include "automation/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <variant>

#include "automation/scenario_input.h"
#include "automation/terminal_echo.h"
#include "automation/window_description.h"
#include "framework/automation.h"
#include "framework/message_box_buttons.h"
#include "framework/secret_text.h"
#include "framework/user32.h"
#include "framework/window.h"
#include "platform/wipe.h"

using Read = ScenarioLines::Read;

ScenarioDriver::ScenarioDriver(int input, std::string sourceName, ScenarioMode mode, Automation& automation,
                               ScenarioHost host, std::ostream& console)
    : editor_(mode == ScenarioMode::Terminal ? std::make_unique<LineEditor>(input) : nullptr),
      lines_(editor_ ? editor_->Lines() : input, mode == ScenarioMode::Script),
      input_(input),
      sourceName_(std::move(sourceName)),
      mode_(mode),
      automation_(automation),
      host_(std::move(host)),
      console_(console) {}

ScenarioDriver::~ScenarioDriver() = default;

void ScenarioDriver::RunUntilEnded(Window& window) {
  while (!window.Ended) {
    if (RunNextLine()) continue;
    // The loops around this one close their own windows as it returns, and
    // RunModal ends a window whose cancel handler refuses.
    CloseAtEndOfInput();
    return;
  }
}

void ScenarioDriver::Run() {
  while (RunNextLine()) {
  }
  // Not nested, the windows left open close here, the top one first. One
  // still on top after its close refuses to go, and the console stops.
  while (const std::optional<std::string> closed = CloseAtEndOfInput()) {
    if (DescribeTop(automation_.Top()) == *closed) {
      console_ << "end of input: " << *closed << " stays open\n";
      break;
    }
  }
  ShowTopIfChanged();
}

void ScenarioDriver::ShowTopIfChanged() {
  if (mode_ == ScenarioMode::Script || !topChanged_) return;
  PrintTopWindow(console_, automation_.Top());
  topChanged_ = false;
}

bool ScenarioDriver::RunNextLine() {
  ShowTopIfChanged();
  if (inputEnded_) return false;
  if (editor_) {
    // Appended piece by piece: GCC 12 at -O3 takes "[" + text for an
    // overlapping copy and warns.
    std::string prompt(1, '[');
    prompt += TopWindowTitle(automation_.Top());
    prompt += "] > ";
    editor_->EditLine(console_, prompt);
  }
  SecretText line;
  int number = 0;
  const Read read = lines_.Next(line, number);
  if (Handled(read, number) == Read::Line) RunLine(number, line);
  return read != Read::End;
}

Read ScenarioDriver::Handled(Read read, int number) {
  switch (read) {
    case Read::Line:
      break;
    case Read::End:
      inputEnded_ = true;
      if (mode_ == ScenarioMode::Terminal) console_ << "\n";
      break;
    case Read::TooLong:
      Report(number, "", "a line longer than " + std::to_string(ScenarioLines::kLongestLine) + " bytes");
      break;
    case Read::NotText:
      Report(number, "", "malformed line: not text of Windows-1252 in UTF-8 or UTF-16");
      break;
    case Read::TooLarge:
      EndWithError(sourceName_ + ": larger than " + std::to_string(ScenarioLines::kLargestScript) + " bytes");
    case Read::Failed:
      EndWithError(sourceName_ + ": cannot be read: " + std::strerror(lines_.Error()));
  }
  return read;
}

void ScenarioDriver::RunLine(int number, const SecretText& line) {
  ParsedLine parsed = ParseScenarioLine(line.View());
  if (auto* error = std::get_if<ScenarioParseError>(&parsed)) {
    // Nothing a refusal says needs the line's texts, and any may be a password.
    Report(number, LineShown(line.View(), true), std::move(error->message));
    return;
  }
  auto* command = std::get_if<ScenarioCommand>(&parsed);
  if (command == nullptr) return;  // a blank line or a comment
  // A line for a masked edit (or perhaps one, at a wrong id) may hold a
  // password, and so may a line that does not parse.
  if (editor_ && TextsShownInFailures(*command, automation_)) editor_->Remember(line.View());
  if (command->kind == ScenarioCommand::Kind::Help && mode_ != ScenarioMode::Script) {
    console_ << ScenarioHelp();
    return;
  }
  if (command->kind == ScenarioCommand::Kind::Type && command->texts.empty() && !AskForText(*command)) return;
  try {
    // Set before the command too: a window it opens prints before its first line.
    topChanged_ = true;
    RunScenarioCommand(*command, automation_, host_);
  } catch (ScenarioFailure& failure) {
    topChanged_ = false;  // a refused command changed nothing
    Report(number, LineShown(line.View(), !TextsShownInFailures(*command, automation_)),
           std::move(failure.text));
  }
}

bool ScenarioDriver::AskForText(ScenarioCommand& command) {
  if (mode_ != ScenarioMode::Terminal || !IsMaskedEdit(automation_, command.number))
    return true;  // refused as it is
  SecretText text;
  int number = 0;
  Read read;
  {
    // Off before the question shows, so that nothing typed after it echoes;
    // on again before anything that read may end the process with.
    const EchoOff hidden(input_);
    console_ << "text of " << command.number << " (not shown): " << std::flush;
    editor_->PassLine();
    read = lines_.Next(text, number);
  }
  if (Handled(read, number) != Read::Line) return false;
  command.texts.push_back(std::move(text));
  return true;
}

void ScenarioDriver::Report(int number, const std::string& shownLine, std::string failure) {
  std::string message = sourceName_ + ":" + std::to_string(number) + ": ";
  if (!shownLine.empty()) message += shownLine + ": ";
  message += failure;
  platform::Wipe(failure);
  if (mode_ == ScenarioMode::Script) EndWithError(message);
  console_ << message << "\n";
  console_.flush();
  platform::Wipe(message);
}

void ScenarioDriver::EndWithError(const std::string& message) {
  console_.flush();
  std::fflush(stdout);
  std::cerr << message << "\n";
  std::cerr.flush();
  std::_Exit(1);
}

std::optional<std::string> ScenarioDriver::CloseAtEndOfInput() {
  std::string shown;
  bool answerNo = false;
  {
    const std::optional<ShownWindow> top = automation_.Top();
    if (!top) return std::nullopt;
    shown = DescribeWindow(*top);
    answerNo = top->kind == WindowKind::Box && EscapeAnswer(top->boxFlags) == 0;
  }
  if (mode_ == ScenarioMode::Script)
    EndWithError(sourceName_ + ": the scenario ended: expected no window open, found " + shown);
  // The console is no scenario: what it leaves open closes as a user would
  // close it.
  console_ << "end of input: closing " << shown << " as Cancel would\n";
  topChanged_ = true;
  if (answerNo)
    automation_.AnswerBox(IDNO);
  else
    automation_.PressEscape();
  return shown;
}
