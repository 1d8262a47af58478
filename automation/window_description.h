// The windows as the scenario driver and the console show them: in failures,
// in the console's print of the top window and in its prompt. Every text is
// escaped for a terminal, so that none can drive it, and a masked edit's text
// is asterisks.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class CFileDialog;
class CPropertySheet;
class Window;

// A text of the code page as a scenario writes it, in double quotes.
std::string Quoted(std::string_view codePageText);
std::string Hex(uint32_t value);

bool IsCheckable(const Window& control);
const std::string* SelectedEntry(const Window& combo);
CFileDialog* FileDialogOf(const Window& window);
CPropertySheet* SheetOf(const Window& window);
// The sheet's active page window; null before the sheet has shown one.
Window* ActivePageWindow(const CPropertySheet& sheet);

// On one line: "1038 edit "****" masked", "message box "TEXT" "CAPTION" 0x10 [OK]".
std::string EntryList(const Window& combo);
std::string DescribeControl(const Window& control);
std::string DescribeWindow(const Window& window);
std::string DescribeTop();

// The console's print of the top window, all of it, and a blank line.
void PrintTopWindow(std::ostream& out);
// The console's prompt names the top window: its caption, or what it is.
std::string TopWindowTitle();
