// The subset of the resource-compiler language that keskade.rc uses, read
// into plain records: the string table, DIALOG and DIALOGEX templates with
// their control statements, and ICON resources. Styles come out as the
// resource compiler would store them, the statements' implicit styles
// included. Preprocessor lines are skipped; texts stay bytes of the file's
// code page.
#pragma once

#include <cstdint>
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
  int line = 0;
  std::string message;
};

// The first error stops the parse.
std::variant<Script, Error> Parse(std::string_view text);

}  // namespace resource_script
