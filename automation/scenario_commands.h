// What the commands of the scenario language do to the top window, as a user
// would, and the checks, all through a front-end's automation
// (framework/automation.h): each reads what the front-end shows, checks that
// a user could do what the command asks, and only then acts. A command that
// does not hold throws ScenarioFailure before it acts, so that it never
// unwinds through a window's code.
#pragma once

#include <functional>
#include <string>

#include "automation/scenario_parser.h"

class Automation;

// What the host offers a scenario beyond the windows.
struct ScenarioHost {
  std::string productKeyPath;         // under HKEY_LOCAL_MACHINE, read by `expect reg`
  std::function<void()> doubleClick;  // `dblclk`; none: the command fails
};

struct ScenarioFailure {
  std::string text;
};

// Every command but the console's Help, and Type only with its text.
void RunScenarioCommand(const ScenarioCommand& command, Automation& automation, const ScenarioHost& host);

// Whether failures may show the command's texts as they are: not a text aimed
// at a masked edit, nor one typed into a control not known to be an edit
// that shows its text (it may be a password typed at the wrong id).
bool TextsShownInFailures(const ScenarioCommand& command, Automation& automation);

// Whether control `id` of the top dialog or the sheet's active page is a
// masked edit.
bool IsMaskedEdit(Automation& automation, int id);
