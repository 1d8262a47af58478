// The keyboard in the core's dialogs and sheets: where the focus goes and
// what each key does there, over a small dialog and a sheet of three pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/dialog.h"
#include "framework/key_press.h"
#include "framework/property_sheet.h"
#include "framework/resources.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/window_styles.h"

namespace {

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPage = WS_CHILD | WS_DISABLED | WS_CAPTION;

// A label with a mnemonic before its edit; a radio group whose third button
// is disabled, a check box, a combo, a push button and the dialog's two.
constexpr ControlTemplate kKeysDialog[] = {
    {10, "Static", kChild | SS_LEFT | WS_GROUP, 0, "&Name:", 0, 0, 10, 10},
    {11, "Edit", kChild | ES_AUTOHSCROLL | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {12, "Button", kChild | BS_GROUPBOX, 0, "Choice", 0, 0, 10, 10},
    {13, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, "&First", 0, 0, 10, 10},
    {14, "Button", kChild | BS_AUTORADIOBUTTON | WS_TABSTOP, 0, "Second", 0, 0, 10, 10},
    {15, "Button", kChild | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_DISABLED, 0, "Third", 0, 0, 10, 10},
    {16, "Button", kChild | BS_AUTORADIOBUTTON | WS_TABSTOP, 0, "Fourth", 0, 0, 10, 10},
    {17, "Button", kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0, "&Check", 0, 0, 10, 10},
    {18, "ComboBox", kChild | CBS_DROPDOWNLIST | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {19, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "&Push", 0, 0, 10, 10},
    {1, "Button", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", 0, 0, 10, 10},
    {2, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "Cancel", 0, 0, 10, 10},
};
// Pages: a check box and a button; none at all; an edit.
constexpr ControlTemplate kFirstPage[] = {
    {30, "Button", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, "&Modify", 0, 0, 10, 10},
    {31, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "&Disable me", 0, 0, 10, 10},
};
constexpr ControlTemplate kThirdPage[] = {
    {50, "Edit", kChild | ES_AUTOHSCROLL | WS_TABSTOP, 0, "", 0, 0, 10, 10},
};
constexpr DialogTemplate kDialogs[] = {
    {500, "Keys", WS_POPUP | WS_CAPTION, 0, "MS Sans Serif", 8, 0, 0, 100, 100, kKeysDialog},
    {501, "First", kPage, 0, "MS Sans Serif", 8, 0, 0, 100, 100, kFirstPage},
    {502, "Empty", kPage, 0, "MS Sans Serif", 8, 0, 0, 100, 100, {}},
    {503, "Third", kPage, 0, "MS Sans Serif", 8, 0, 0, 100, 100, kThirdPage},
};
constexpr StringResource kStrings[] = {{1, "Sheet"}};
constexpr ResourceModule kModule = {kDialogs, kStrings, {}};

// Each modal loop runs the test's step once, then cancels what is still open.
class OneStepBackend : public Backend {
 public:
  void RunModalLoop(Window& window) override {
    if (step) std::exchange(step, nullptr)(window);
    if (!window.Ended) CancelWindow(window);
  }
  std::function<void(Window&)> step;
};

// The focus as a scenario names it: a control's id, the sheet's buttons by
// theirs, "tabs", or "none".
std::string FocusName(const Window& modal) {
  if (modal.Ended) return modal.Result == IDOK ? "ended OK" : "ended Cancel";
  switch (modal.Focus.where) {
    case WindowFocus::Where::Control:
      return std::to_string(modal.Focus.control->Id);
    case WindowFocus::Where::SheetButton:
      return std::to_string(modal.Focus.button);
    case WindowFocus::Where::Tabs:
      return "tabs";
    case WindowFocus::Where::Nowhere:
      break;
  }
  return "none";
}

void Press(Window& top, const std::vector<std::string>& keys) {
  for (const std::string& name : keys) {
    const std::optional<KeyPress> key = ParseKeyPress(name);
    ASSERT_TRUE(key) << name;
    PressKey(top, *key);
  }
}

// Records the commands its controls send, and ends on OK and Cancel.
class KeysDialog : public CDialog {
 public:
  KeysDialog() : CDialog(500) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_hWnd->Child(11)->SetText("Demo User");
    m_hWnd->Child(13)->SetChecked(true);
    for (const char* entry : {"apple", "banana", "blueberry"}) m_hWnd->Child(18)->AddEntry(entry);
    return TRUE;
  }
  bool OnCommand(int id, int notification) override {
    commands.push_back(std::to_string(id) + (notification == BN_CLICKED ? " clicked" : " changed"));
    return CDialog::OnCommand(id, notification);
  }
  std::vector<std::string> commands;
};

class DialogManagerTest : public testing::Test {
 protected:
  DialogManagerTest() {
    SetResourceModule(&kModule);
    InstallBackend(&backend);
  }
  ~DialogManagerTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }
  OneStepBackend backend;
};

// The dialog: what each run of keys leaves, from the focus it opens with.
TEST_F(DialogManagerTest, KeysInADialogFollowTheWindowsRules) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string focus;                  // after the keys, or how the dialog ended
    std::vector<std::string> commands;  // what the controls sent
    std::string edit;                   // edit 11's text after the keys
    int checked;                        // the radio button checked
  } cases[] = {
      {"opens on the first tab stop", {}, "11", {}, "Demo User", 13},
      {"a character replaces the selected pre-filled text", {"x"}, "11", {"11 changed"}, "x", 13},
      {"then goes at the caret", {"x", "y"}, "11", {"11 changed", "11 changed"}, "xy", 13},
      {"End, then a character appends", {"End", "!"}, "11", {"11 changed"}, "Demo User!", 13},
      {"Home, then a character prepends", {"Home", "Space"}, "11", {"11 changed"}, " Demo User", 13},
      {"Tab enters the radio group at its checked button", {"Tab"}, "13", {}, "Demo User", 13},
      {"Tab leaves the group at once", {"Tab", "Tab"}, "17", {}, "Demo User", 13},
      {"Tab goes round the tab stops",
       {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"},
       "11",
       {},
       "Demo User",
       13},
      {"Shift+Tab goes back round", {"Shift+Tab"}, "2", {}, "Demo User", 13},
      {"Down moves round the group and clicks", {"Tab", "Down"}, "14", {"14 clicked"}, "Demo User", 14},
      {"arrows skip a disabled button",
       {"Tab", "Down", "Down"},
       "16",
       {"14 clicked", "16 clicked"},
       "Demo User",
       16},
      {"arrows go round the group", {"Tab", "Up"}, "16", {"16 clicked"}, "Demo User", 16},
      {"the group's tab stop follows its check",
       {"Tab", "Down", "Tab", "Shift+Tab"},
       "14",
       {"14 clicked"},
       "Demo User",
       14},
      {"Space toggles the focused check box", {"Tab", "Tab", "Space"}, "17", {"17 clicked"}, "Demo User", 13},
      {"Alt+letter focuses and clicks a button", {"Alt+C"}, "17", {"17 clicked"}, "Demo User", 13},
      {"a letter at a button is its mnemonic", {"Tab", "p"}, "19", {"19 clicked"}, "Demo User", 13},
      {"a label's mnemonic focuses the next control", {"Tab", "Alt+N"}, "11", {}, "Demo User", 13},
      {"which selects the edit's text again", {"End", "Tab", "Alt+N", "z"}, "11", {"11 changed"}, "z", 13},
      {"Down on a combo selects the next entry",
       {"Alt+C", "Tab", "Down", "Down"},
       "18",
       {"17 clicked", "18 changed", "18 changed"},
       "Demo User",
       13},
      {"a letter on a combo selects the next entry it begins",
       {"Alt+C", "Tab", "b", "b", "b"},
       "18",
       {"17 clicked", "18 changed", "18 changed", "18 changed"},
       "Demo User",
       13},
      {"Enter presses the default button", {"Enter"}, "ended OK", {"1 clicked"}, "Demo User", 13},
      {"Enter presses the focused push button instead",
       {"Shift+Tab", "Enter"},
       "ended Cancel",
       {"2 clicked"},
       "Demo User",
       13},
      {"Esc cancels", {"Esc"}, "ended Cancel", {"2 clicked"}, "Demo User", 13},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    KeysDialog dialog;
    std::string focus, edit;
    std::vector<std::string> commands;
    int checked = 0;
    backend.step = [&](Window& window) {
      Press(window, test.keys);
      commands = dialog.commands;
      focus = FocusName(window);
      edit = window.Child(11)->Text;
      for (const int id : {13, 14, 15, 16})
        if (window.Child(id)->Checked) checked = id;
    };
    dialog.DoModal();
    EXPECT_EQ(focus, test.focus);
    EXPECT_EQ(commands, test.commands);
    EXPECT_EQ(edit, test.edit);
    EXPECT_EQ(checked, test.checked);
  }
}

TEST_F(DialogManagerTest, KeysThatMeanNothingAtTheFocusChangeNothing) {
  KeysDialog dialog;
  backend.step = [&](Window& window) {
    for (const char* name : {"Alt+Q", "Ctrl+Tab", "Up", "Down"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(PressKey(window, *ParseKeyPress(name)));
    }
    EXPECT_EQ(FocusName(window), "11");
    EXPECT_TRUE(dialog.commands.empty());
  };
  dialog.DoModal();
}

// A whole text typed in leaves the caret after it, so that the keys typed
// next go on from there, also when the text typed is the one it held.
TEST_F(DialogManagerTest, KeysAfterATypedTextGoAfterIt) {
  KeysDialog dialog;
  backend.step = [&](Window& window) {
    Window& edit = *window.Child(11);
    ASSERT_TRUE(TypeText(edit, "Alice"));
    Press(window, {"!"});
    EXPECT_EQ(edit.Text, "Alice!");
    Press(window, {"Home"});
    ASSERT_TRUE(TypeText(edit, "Alice!"));
    Press(window, {"?"});
    EXPECT_EQ(edit.Text, "Alice!?");
  };
  dialog.DoModal();
}

// A page that disables one of its buttons when it is pressed, and reports
// a change when its check box is.
class FirstPage : public CPropertyPage {
 public:
  FirstPage() : CPropertyPage(501) {}
  bool OnCommand(int id, int notification) override {
    if (id == 31) m_hWnd->Child(31)->SetEnabled(false);
    if (id == 30) SetModified(TRUE);
    return CPropertyPage::OnCommand(id, notification);
  }
};

class SheetKeysTest : public DialogManagerTest {
 protected:
  // Without Help, whose button would be a tab stop after Apply.
  SheetKeysTest() {
    sheet.m_psh.dwFlags = 0;
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&first), &empty, &third}) page->m_psp.dwFlags = 0;
    sheet.AddPage(&first);
    sheet.AddPage(&empty);
    sheet.AddPage(&third);
  }
  CPropertySheet sheet{1};
  FirstPage first;
  CPropertyPage empty{502}, third{503};
};

TEST_F(SheetKeysTest, KeysInASheetFollowTheWindowsRules) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string focus;  // or how the sheet ended
    int page;
    bool apply;
  } cases[] = {
      {"opens on the page's first tab stop", {}, "30", 0, false},
      {"Tab: the page, OK, Cancel, then the tab strip", {"Tab", "Tab", "Tab", "Tab"}, "tabs", 0, false},
      {"and round to the page", {"Tab", "Tab", "Tab", "Tab", "Tab"}, "30", 0, false},
      {"Apply is a tab stop while enabled", {"Space", "Tab", "Tab", "Tab", "Tab"}, "12321", 0, true},
      {"Shift+Tab from the page goes to the tab strip", {"Shift+Tab"}, "tabs", 0, false},
      {"arrows on the tab strip change the page, the focus stays", {"Shift+Tab", "Right"}, "tabs", 1, false},
      {"and stop at the last", {"Shift+Tab", "End", "Right"}, "tabs", 2, false},
      {"and at the first", {"Shift+Tab", "Left"}, "tabs", 0, false},
      {"Ctrl+Shift+Tab goes round, the focus to the page's first tab stop",
       {"Ctrl+Shift+Tab"},
       "50",
       2,
       false},
      {"Ctrl+PgDn to a page without one gives the focus to the tab strip", {"Ctrl+PgDn"}, "tabs", 1, false},
      {"where Ctrl+Tab leaves it", {"Ctrl+Tab", "Ctrl+Tab", "Ctrl+Tab"}, "tabs", 0, false},
      {"Ctrl+PgUp from a page's edit", {"Ctrl+PgUp", "Ctrl+PgUp"}, "tabs", 1, false},
      {"a focused button disabled passes the focus on", {"Tab", "Space"}, "1", 0, false},
      {"Alt+A applies, and the disabled Apply gives the focus to OK", {"Alt+M", "Alt+A"}, "1", 0, false},
      {"Enter on a page's check box is the sheet's OK", {"Enter"}, "ended OK", 0, false},
      {"Enter on a sheet button presses it", {"Tab", "Tab", "Tab", "Enter"}, "ended Cancel", 0, false},
      {"Esc is Cancel", {"Esc"}, "ended Cancel", 0, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::string focus;
    int page = -1;
    bool apply = false;
    backend.step = [&](Window& window) {
      Press(window, test.keys);
      focus = FocusName(window);
      page = sheet.GetActiveIndex();
      apply = sheet.IsApplyEnabled();
    };
    sheet.DoModal();
    EXPECT_EQ(focus, test.focus);
    EXPECT_EQ(page, test.page);
    EXPECT_EQ(apply, test.apply);
  }
}

// Every move of the focus is reported on the sheet, once, and the view
// reads where it went from the window.
class FocusRecorder : public OneStepBackend {
 public:
  void Changed(Window& window, WindowChange change) override {
    if (change == WindowChange::Focus) focusReports.push_back(FocusName(window));
  }
  std::vector<std::string> focusReports;
};

TEST_F(SheetKeysTest, FocusMovesAreReportedWhereTheyGo) {
  FocusRecorder recorder;
  InstallBackend(&recorder);
  recorder.step = [](Window& window) {
    Press(window, {"Tab", "Tab", "Up", "Ctrl+Tab"});
    EXPECT_TRUE(FocusByMouse(window, {WindowFocus::Where::Tabs, nullptr, 0}));
    EXPECT_FALSE(FocusByMouse(window, {WindowFocus::Where::SheetButton, nullptr, ID_APPLY_NOW}));
  };
  sheet.DoModal();
  InstallBackend(&backend);
  // Up on OK moves nowhere: OK is no button of a page's group.
  EXPECT_EQ(recorder.focusReports, (std::vector<std::string>{"30", "31", "1", "tabs"}));
}

}  // namespace
