#include "framework/key_press.h"

#include <array>
#include <utility>

namespace {

using Name = KeyPress::Name;

constexpr std::array<std::pair<std::string_view, Name>, 15> kNamedKeys = {{
    {"Enter", Name::Enter},
    {"Esc", Name::Escape},
    {"Tab", Name::Tab},
    {"Shift+Tab", Name::ShiftTab},
    {"Space", Name::Space},
    {"Up", Name::Up},
    {"Down", Name::Down},
    {"Left", Name::Left},
    {"Right", Name::Right},
    {"Home", Name::Home},
    {"End", Name::End},
    {"Ctrl+Tab", Name::CtrlTab},
    {"Ctrl+Shift+Tab", Name::CtrlShiftTab},
    {"Ctrl+PgDn", Name::CtrlPageDown},
    {"Ctrl+PgUp", Name::CtrlPageUp},
}};

constexpr std::string_view kAltPrefix = "Alt+";

bool IsMnemonicCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Printable in Windows-1252: not a control character, not DEL, and not one
// of the five code points the code page leaves undefined.
bool IsPrintable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x21 || byte == 0x7F) return false;
  return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

}  // namespace

std::optional<KeyPress> ParseKeyPress(std::string_view name) {
  for (const auto& [text, key] : kNamedKeys)
    if (name == text) return KeyPress{key};
  if (name.size() == kAltPrefix.size() + 1 && name.starts_with(kAltPrefix)) {
    const char letter = UpperAscii(name.back());
    if (IsMnemonicCharacter(letter)) return KeyPress{Name::Alt, letter};
    return std::nullopt;
  }
  if (name.size() == 1 && IsPrintable(name[0])) return KeyPress{Name::Character, name[0]};
  return std::nullopt;
}

std::string KeyPressName(const KeyPress& key) {
  for (const auto& [text, name] : kNamedKeys)
    if (key.name == name) return std::string(text);
  if (key.name == Name::Alt) return std::string(kAltPrefix) + key.character;
  return std::string(1, key.character);
}
