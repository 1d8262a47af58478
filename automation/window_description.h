// The windows as the scenario driver and the console show them, from what a
// front-end shows (framework/automation.h): in failures, in the console's
// print of the top window and in its prompt. Every text is escaped for a
// terminal, so that none can drive it, and a masked edit's text is
// asterisks.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "framework/automation.h"

// A text of the code page as a scenario writes it, in double quotes.
std::string Quoted(std::string_view codePageText);
std::string Hex(uint32_t value);

// On one line: "1038 edit "****" masked", "message box "TEXT" "CAPTION" 0x10 [OK]".
std::string EntryList(const ShownControl& combo);
std::string DescribeControl(const ShownControl& control);
std::string DescribeWindow(const ShownWindow& window);
std::string DescribeTop(const std::optional<ShownWindow>& top);
// What has the focus of a sheet or dialog: "the tab strip", "the sheet's
// OK", a control as DescribeControl gives it, "control ID" for one not
// shown, "nothing".
std::string DescribeFocus(const ShownWindow& window);
// The window whose controls a command addresses: the dialog, or the sheet's
// active page, as "dialog "CAPTION"".
std::string DescribeControlsWindow(const ShownWindow& window);

// The console's print of the top window, all of it, and a blank line.
void PrintTopWindow(std::ostream& out, const std::optional<ShownWindow>& top);
// The console's prompt names the top window: its caption, or what it is.
std::string TopWindowTitle(const std::optional<ShownWindow>& top);
