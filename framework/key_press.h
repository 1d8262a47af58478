// A key pressed at the focus of the top window, as a keyboard gives it: what
// the scenario language's `key NAME` names, what the core's dialog manager
// handles and what each front-end's automation presses on its own windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct KeyPress {
  enum class Name {
    Enter,
    Escape,
    Tab,
    ShiftTab,
    Space,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    CtrlTab,
    CtrlShiftTab,
    CtrlPageDown,
    CtrlPageUp,
    Alt,        // Alt with `character`, a letter or digit in upper case
    Character,  // `character` typed at the focus, a printable code-page character
  };
  Name name = Name::Enter;
  char character = 0;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// "Enter", "Esc", "Tab", "Shift+Tab", "Space", "Up", "Down", "Left", "Right",
// "Home", "End", "Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+PgDn", "Ctrl+PgUp",
// "Alt+X" (a letter in either case, or a digit), or one printable character
// of the code page (not a space, which is "Space"); none for anything else.
std::optional<KeyPress> ParseKeyPress(std::string_view name);
// The name ParseKeyPress reads: "Alt+N" for Alt with 'N'.
std::string KeyPressName(const KeyPress& key);
