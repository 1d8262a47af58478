/*
 * Checks the conversion between key names and KeyPress values in both directions: table rows go
 * through ParseKeyPress and back through KeyPressName, and separate tests cover an alternative
 * spelling and texts that must give no key.
 */
#include "framework/key_press.h"

#include <gtest/gtest.h>

namespace {

using Name = KeyPress::Name;

struct NamedKey {
  // Must be the spelling KeyPressName writes: "Alt+n" parses too, but comes back as "Alt+N" and
  // would fail as a row.
  const char* name;
  KeyPress key;
};

class KeyNameTest : public testing::TestWithParam<NamedKey> {};

TEST_P(KeyNameTest, ReadsTheKeyAndNamesItBack) {
  const std::optional<KeyPress> key = ParseKeyPress(GetParam().name);
  // Ends the test here on a refused name, since the lines below dereference the optional.
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, GetParam().key);
  EXPECT_EQ(KeyPressName(*key), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    KeyPress, KeyNameTest,
    testing::Values(
        NamedKey{"Enter", {Name::Enter}}, NamedKey{"Esc", {Name::Escape}}, NamedKey{"Tab", {Name::Tab}},
        NamedKey{"Shift+Tab", {Name::ShiftTab}}, NamedKey{"Space", {Name::Space}}, NamedKey{"Up", {Name::Up}},
        NamedKey{"Down", {Name::Down}}, NamedKey{"Left", {Name::Left}}, NamedKey{"Right", {Name::Right}},
        NamedKey{"Home", {Name::Home}}, NamedKey{"End", {Name::End}}, NamedKey{"Ctrl+Tab", {Name::CtrlTab}},
        NamedKey{"Ctrl+Shift+Tab", {Name::CtrlShiftTab}}, NamedKey{"Ctrl+PgDn", {Name::CtrlPageDown}},
        NamedKey{"Ctrl+PgUp", {Name::CtrlPageUp}}, NamedKey{"Alt+N", {Name::Alt, 'N'}},
        NamedKey{"Alt+7", {Name::Alt, '7'}}, NamedKey{"x", {Name::Character, 'x'}},
        NamedKey{"&", {Name::Character, '&'}}, NamedKey{"\xE9", {Name::Character, '\xE9'}}));

TEST(KeyPress, AnAltLetterInLowerCaseIsTheSameMnemonic) {
  EXPECT_EQ(ParseKeyPress("Alt+n"), (KeyPress{Name::Alt, 'N'}));
}

// Names match whole and by case: "Tab" parses but "Tab " does not, and "PgDn" counts only after
// "Ctrl+". A lone character can fail too: a blank must be spelled "Space", and "\x81" is refused
// although "\xE9" is a key.
TEST(KeyPress, WhatNamesNoKeyIsRefused) {
  for (const char* name : {"", " ", "enter", "ESC", "Escape", "Alt+", "Alt+NN", "Alt+&", "Ctrl+N",
                           "Shift+Enter", "Tab ", "xy", "\t", "\x7F", "\x81", "PgDn"})
    EXPECT_FALSE(ParseKeyPress(name).has_value()) << '"' << name << '"';
}

}  // namespace
