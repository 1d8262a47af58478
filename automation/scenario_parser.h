// The scenario language a line at a time: the command a line gives, or why
// it gives none. Parsing changes nothing and reads nothing but the
// environment, for ${NAME} in a text. Lines and texts are in the code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/key_press.h"
#include "framework/secret_text.h"

struct ScenarioCommand {
  enum class Kind {
    DoubleClick,       // dblclk
    ExpectWindow,      // expect window "CAPTION"
    ExpectTab,         // expect tab N
    ExpectBox,         // expect box ["TEXT" ["CAPTION" [FLAGS]]]
    AnswerBox,         // box ok|yes|no
    ShowTab,           // tab N
    Click,             // click ID
    Type,              // type ID "TEXT"; the console's `type ID` has no text yet
    Select,            // select ID "TEXT"
    Close,             // close
    ExpectText,        // expect text ID "TEXT"
    ExpectChecked,     // expect checked|unchecked ID
    ExpectEnabled,     // expect enabled|disabled ID
    ExpectItems,       // expect items ID "A" "B" ...
    ExpectSelected,    // expect selected ID "TEXT"|none
    ExpectApply,       // expect apply enabled|disabled
    PressSheetButton,  // sheet ok|cancel|apply
    ExpectFileDialog,  // expect file save|open "NAME" "EXT"
    AnswerFileDialog,  // file "PATH"|cancel
    ExpectRegistry,    // expect reg "NAME" "TEXT"|absent
    ExpectFile,        // expect file "PATH" SIZE|absent
    ExpectClosed,      // expect closed
    PressKey,          // key NAME
    ExpectFocus,       // expect focus ID|tabs
    Help,              // help: the console's own
  };
  enum class Button { Ok, Cancel, Apply, Yes, No };

  Kind kind = Kind::ExpectClosed;
  int number = 0;              // the control id or the tab
  bool state = false;          // checked, enabled, an open dialog, the focus on the tab strip
  Button button = Button::Ok;  // of a box or of the sheet
  // The texts in the order of the line; an optional last one (the selected
  // entry, the file chosen, the registry value) is left out for none, cancel
  // or absent.
  std::vector<SecretText> texts;
  std::optional<uint32_t> flags;  // expect box
  std::optional<uint64_t> size;   // expect file; none for absent
  KeyPress key;                   // key
};

struct ScenarioParseError {
  std::string message;
};

// std::monostate for a blank line or a comment.
using ParsedLine = std::variant<std::monostate, ScenarioCommand, ScenarioParseError>;

ParsedLine ParseScenarioLine(std::string_view line);

// What a script is told for `type ID` without its text.
inline constexpr char kTypeWithoutText[] = "malformed line: expected a text in double quotes at the end";

// Whether the line begins as a command that aims a text at a control (`type`,
// `expect text`), which may be a password edit.
bool AimsTextAtControl(std::string_view line);

// The line as failures show it: trimmed, every character of its texts, and of
// the words after the id of a line aiming a text at a control, as an asterisk
// when `maskTexts`, escaped for a terminal.
std::string LineShown(std::string_view line, bool maskTexts);

// The console's `help`: one line for each command, and what a newcomer needs.
std::string ScenarioHelp();
