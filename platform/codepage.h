// Texts of the system code page, Windows-1252, and their conversions at the
// edges of the system (file names, imported files, the user interface).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every byte of the code page has a character (the five unassigned bytes
// stand for the C1 controls of the same number), so these cannot fail.
std::string CodePageToUtf8(std::string_view text);
std::u16string CodePageToUtf16(std::string_view text);

// A text of the code page as UTF-8 for a terminal, with every control
// character written as an escape (\n, \r, \t, else \xNN with the code
// page's byte), so that no text shown can drive the terminal.
std::string EscapedForTerminal(std::string_view text);

// Empty when the input is malformed or holds a character outside the code page.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8);
std::optional<std::string> Utf16ToCodePage(std::u16string_view utf16);

// The one comparison without regard to letter case: the letters of the code
// page folded to upper case, then unsigned bytes. Negative, zero or positive.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace platform
