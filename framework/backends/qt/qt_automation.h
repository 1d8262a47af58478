// The automation of the Qt front-end: it reads back what the widgets show and
// acts on them with posted mouse and key events, as a user's input would. It
// runs on a thread of the host other than the windows' one and never touches
// a widget from there: every read and every action is a task posted to the
// windows' thread, and it returns once that thread has handled the task and
// what the task posted in turn (so a modal window the action opened is
// running its loop).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/automation.h"

class FrontEndSession;

// `stalled` is told what did not answer within `patienceMs`; it must not
// return (it throws or ends the process).
std::unique_ptr<Automation> MakeQtAutomation(FrontEndSession& frontEnd, unsigned patienceMs,
                                             std::function<void(const std::string&)> stalled);
