// The subset of the resource-compiler language that keskade.rc uses, read
// into plain records: the string table, DIALOG and DIALOGEX templates with
// their control statements, and ICON resources, numbered by numbers or by
// names a header #defines. Styles come out as the resource compiler would
// store them, the statements' implicit styles included. Texts stay bytes of
// the file's code page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace resource_script {

struct Control {
  int id = 0;
  std::string windowClass;
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  std::string text;  // an icon control's icon number in decimal
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  int id = 0;
  int line = 0;
  std::string caption;
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  std::string fontName;
  int fontSize = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::vector<Control> controls;
};

struct StringEntry {
  int id = 0;
  std::string text;
};

struct IconEntry {
  int id = 0;
  int line = 0;
  std::string file;  // as written, relative to the script's folder
};

struct Script {
  std::vector<Dialog> dialogs;
  std::vector<StringEntry> strings;
  std::vector<IconEntry> icons;
};

struct Error {
  std::string file;  // empty for the script itself, else an included file as its #include names it
  int line = 0;
  std::string message;
};

// The text of a file that an #include "FILE" names, as it is written; none
// when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& file)>;

// The first error stops the parse. Without a reader, #include "FILE" fails.
std::variant<Script, Error> Parse(std::string_view text, const IncludeReader& readInclude = nullptr);

}  // namespace resource_script
