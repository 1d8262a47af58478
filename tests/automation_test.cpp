// What the native automations read back alike: a file type's patterns and
// default extension, a box's type from its buttons, a dialog's first
// suggested name.
#include "framework/automation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/user32.h"

namespace {

TEST(AutomationReadBack, PatternsAndTheExtensionTheyGiveANameWithout) {
  struct Case {
    const char* fileType;
    const char* patterns;
    const char* extension;
  };
  const Case cases[] = {
      {"Key Backup (*.kkb)", "*.kkb", "kkb"},
      {"All Files (*.*)", "*.*", ""},
      {"All Files (*)", "*", ""},
      {"Keys (old) (*.key;*.bak)", "*.key;*.bak", "key"},  // the last parentheses, the first pattern
      {"Keys (*.key *.bak)", "*.key *.bak", "key"},        // Qt separates them by spaces
      {"Backups (*.k?b)", "*.k?b", ""},
      {"No patterns", "", ""},
      {"Open (only", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownPatterns(c.fileType), c.patterns) << c.fileType;
    EXPECT_EQ(PatternExtension(ShownPatterns(c.fileType)), c.extension) << c.fileType;
  }
}

TEST(AutomationReadBack, BoxTypeFromTheAnswersItsButtonsGive) {
  EXPECT_EQ(BoxTypeShowing({IDOK}), MB_OK);
  EXPECT_EQ(BoxTypeShowing({IDCANCEL, IDOK}), MB_OKCANCEL);
  EXPECT_EQ(BoxTypeShowing({IDNO, IDYES}), MB_YESNO);
  EXPECT_EQ(BoxTypeShowing({IDYES, IDNO, IDCANCEL}), MB_YESNOCANCEL);
  EXPECT_EQ(BoxTypeShowing({IDCANCEL}), std::nullopt);
  EXPECT_EQ(BoxTypeShowing({IDOK, IDYES}), std::nullopt);
  EXPECT_EQ(BoxTypeShowing({}), std::nullopt);
}

TEST(AutomationReadBack, ASuggestionIsWhatTheFieldHeldWhenTheDialogWasFirstRead) {
  FirstSuggestion suggestion;
  int first = 0, second = 0;
  std::string field = "alice";
  const auto read = [&field] { return field; };
  EXPECT_EQ(suggestion.Of(&first, read), "alice");
  field = "typed";
  EXPECT_EQ(suggestion.Of(&first, read), "alice");
  EXPECT_EQ(suggestion.Of(&second, read), "typed");
  field = "bob";
  suggestion.Forget();  // a new dialog at the address of the one gone
  EXPECT_EQ(suggestion.Of(&second, read), "bob");
}

}  // namespace
