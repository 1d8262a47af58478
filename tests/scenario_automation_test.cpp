// The scenario driver over a front-end of the test's own, whose loops are
// not the driver's: what it checks on the shown windows before it acts, the
// message-box flags a front-end cannot show, and the end of the input with
// windows still open, as on a front-end whose driver runs on a thread of its
// own and calls Run() once.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "automation/scenario.h"
#include "framework/automation.h"
#include "framework/property_sheet.h"
#include "framework/user.h"
#include "framework/window_styles.h"
#include "tests/console_failures.h"
#include "tests/test_support.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr uint32_t kShownBoxFlags = MB_TYPEMASK | MB_ICONMASK;  // as a native box shows them

ShownControl ShownAs(int id, WindowKind kind, uint32_t style, const char* text, bool enabled = true) {
  ShownControl control;
  control.id = id;
  control.kind = kind;
  control.style = style;
  control.text.Append(text);
  control.enabled = enabled;
  return control;
}

ShownWindow Dialog() {
  ShownWindow dialog;
  dialog.kind = WindowKind::Dialog;
  dialog.caption = dialog.pageCaption = "Fake Dialog";
  dialog.controls.push_back(ShownAs(1, WindowKind::Button, BS_DEFPUSHBUTTON, "OK"));
  dialog.controls.push_back(ShownAs(10, WindowKind::Edit, ES_AUTOHSCROLL, ""));
  dialog.controls.push_back(ShownAs(12, WindowKind::Edit, ES_READONLY, "fixed"));
  dialog.controls.push_back(ShownAs(13, WindowKind::Edit, ES_PASSWORD, "", false));
  dialog.controls.push_back(ShownAs(14, WindowKind::Button, BS_PUSHBUTTON, "&Disabled", false));
  dialog.controls.push_back(ShownAs(15, WindowKind::ComboBox, CBS_DROPDOWNLIST, ""));
  dialog.controls.back().entries = {"alpha", "beta", "beta"};
  dialog.controls.push_back(ShownAs(19, WindowKind::Static, SS_LEFT, "&Label"));
  dialog.controls.push_back(ShownAs(30, WindowKind::Button, BS_GROUPBOX, "Group"));
  return dialog;
}

ShownWindow Box(uint32_t flags) {
  ShownWindow box;
  box.kind = WindowKind::Box;
  box.caption = "Question";
  box.message = "Sure?";
  box.boxFlags = flags & kShownBoxFlags;
  box.boxFlagsShown = kShownBoxFlags;
  return box;
}

ShownWindow FileDialog() {
  ShownWindow dialog;
  dialog.kind = WindowKind::FileDialog;
  dialog.caption = "Save As";
  dialog.suggestedName = "backup";
  dialog.defaultExtension = "kkb";
  return dialog;
}

// Its windows are made afresh for every Top(), as a front-end reads them
// back from what it shows. Each action is recorded and returns at once; one
// that closes the top window closes it unless windows refuse to close, a
// tab is shown unless the page holds on, and a click or a tab opens the
// window configured.
class FakeFrontEnd : public Automation {
 public:
  using Maker = std::function<ShownWindow()>;

  ShownWindow Sheet() const {
    ShownWindow sheet;
    sheet.kind = WindowKind::Sheet;
    sheet.caption = "Fake Sheet";
    sheet.tabs = {"First", "Second"};
    sheet.activeTab = activeTab;
    sheet.applyEnabled = applyEnabled;
    sheet.pageCaption = sheet.tabs[activeTab];
    sheet.controls.push_back(ShownAs(40, WindowKind::Button, BS_AUTOCHECKBOX, "&Change"));
    return sheet;
  }
  void OpenSheet() {
    windows.push_back([this] { return Sheet(); });
  }

  std::optional<ShownWindow> Top() override {
    if (windows.empty()) return std::nullopt;
    return windows.back()();
  }
  void Click(int id) override {
    Record("click " + std::to_string(id));
    Open();
  }
  void Type(int id, const SecretText& text) override {
    Record("type " + std::to_string(id) + " " + text.String());
  }
  void Select(int id, int index) override {
    Record("select " + std::to_string(id) + " " + std::to_string(index));
  }
  void ShowTab(int index) override {
    Record("tab " + std::to_string(index));
    if (!pageHolds) activeTab = index;
    Open();
  }
  void PressSheetButton(int button) override {
    Record("sheet " + std::to_string(button));
    if (button != ID_APPLY_NOW) CloseTop();
  }
  void AnswerBox(int answer) override {
    Record("box " + std::to_string(answer));
    CloseTop();
  }
  void AnswerFileDialog(const SecretText* path) override {
    Record(path != nullptr ? "file " + path->String() : "file cancel");
    CloseTop();
  }
  void PressEscape() override {
    Record("escape");
    CloseTop();
  }
  void PressKey(const KeyPress& key) override { Record("key " + KeyPressName(key)); }

  std::vector<Maker> windows;  // oldest first
  std::vector<std::string> actions;
  std::deque<Maker> opens;  // by the next clicks or tabs, in turn
  bool refuseToClose = false;
  bool pageHolds = false;
  int activeTab = 0;
  bool applyEnabled = false;

 private:
  void Record(std::string action) { actions.push_back(std::move(action)); }
  void Open() {
    if (opens.empty()) return;
    windows.push_back(std::move(opens.front()));
    opens.pop_front();
  }
  void CloseTop() {
    if (!refuseToClose && !windows.empty()) windows.pop_back();
  }
};

class ScenarioAutomationTest : public testing::Test {
 protected:
  // Runs `input` once, as a driver on a thread of its own would; a dblclk
  // opens the sheet.
  std::string Play(const std::string& input, ScenarioMode mode = ScenarioMode::Console) {
    test_support::WriteFileText("input.scenario", input);
    const int lines = open("input.scenario", O_RDONLY | O_CLOEXEC);
    std::ostringstream transcript;
    ScenarioDriver driver(
        lines, mode == ScenarioMode::Script ? "test.scenario" : "console", mode, frontEnd,
        ScenarioHost{"Software\\Scenario Automation Test", [this] { frontEnd.OpenSheet(); }}, transcript);
    driver.Run();
    close(lines);
    return transcript.str();
  }

  FakeFrontEnd frontEnd;
};

// What the user could not do is refused on what the top window shows,
// before anything reaches the front-end; what the user could do reaches it
// as the one action it takes. The window stays, and the end of the input
// closes it: Esc, or No for a Yes/No box.
TEST_F(ScenarioAutomationTest, TheDriverChecksWhatIsShownBeforeItActs) {
  enum class On { Dialog, YesNoBox, OkBox, Sheet, FileDialog };
  const struct {
    On on;
    const char* line;
    std::vector<std::string> actions;  // none: refused
  } cases[] = {
      {On::Dialog, "click 1", {"click 1"}},
      {On::Dialog, "click 14", {}},  // disabled
      {On::Dialog, "click 19", {}},  // a static
      {On::Dialog, "click 30", {}},  // a group box
      {On::Dialog, "click 99", {}},  // missing
      {On::Dialog, "type 10 \"x\"", {"type 10 x"}},
      {On::Dialog, "type 12 \"x\"", {}},  // read-only
      {On::Dialog, "type 13 \"x\"", {}},  // disabled
      {On::Dialog, "type 1 \"x\"", {}},   // no edit
      {On::Dialog, "select 15 \"alpha\"", {"select 15 0"}},
      {On::Dialog, "select 15 \"beta\"", {}},   // two of them
      {On::Dialog, "select 15 \"gamma\"", {}},  // none
      {On::Dialog, "select 10 \"alpha\"", {}},  // no combo box
      {On::Dialog, "close", {"escape"}},
      {On::Dialog, "tab 0", {}},
      {On::Dialog, "sheet ok", {}},
      {On::Dialog, "box ok", {}},
      {On::Dialog, "file cancel", {}},
      {On::Dialog, "dblclk", {}},
      {On::YesNoBox, "box no", {"box 7"}},
      {On::YesNoBox, "box yes", {"box 6"}},
      {On::YesNoBox, "box ok", {}},
      {On::YesNoBox, "close", {}},
      {On::YesNoBox, "click 1", {}},
      {On::OkBox, "close", {"escape"}},
      {On::OkBox, "box yes", {}},
      {On::Sheet, "tab 1", {"tab 1"}},
      {On::Sheet, "tab 2", {}},
      {On::Sheet, "sheet apply", {}},  // Apply disabled
      {On::Sheet, "sheet cancel", {"sheet 2"}},
      {On::Sheet, "click 40", {"click 40"}},
      {On::FileDialog, "file \"out\"", {"file out"}},
      {On::FileDialog, "file cancel", {"file cancel"}},
      {On::FileDialog, "type 10 \"x\"", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    frontEnd = FakeFrontEnd();
    frontEnd.refuseToClose = true;
    if (test.on == On::Dialog) frontEnd.windows.push_back(Dialog);
    if (test.on == On::YesNoBox) frontEnd.windows.push_back([] { return Box(MB_YESNO | MB_ICONERROR); });
    if (test.on == On::OkBox) frontEnd.windows.push_back([] { return Box(MB_OK); });
    if (test.on == On::Sheet) frontEnd.OpenSheet();
    if (test.on == On::FileDialog) frontEnd.windows.push_back(FileDialog);
    const std::string transcript = Play(std::string(test.line) + "\n");
    if (test.actions.empty())
      EXPECT_THAT(ConsoleFailures(transcript), ElementsAre(testing::StartsWith("console:1: "))) << transcript;
    else
      EXPECT_THAT(ConsoleFailures(transcript), IsEmpty()) << transcript;
    std::vector<std::string> actions = test.actions;
    actions.push_back(test.on == On::YesNoBox ? "box 7" : "escape");
    EXPECT_EQ(frontEnd.actions, actions);
  }
}

// A native box shows its buttons and icon but not, say, MB_SETFOREGROUND:
// flags are compared in the bits the front-end shows, and only there.
TEST_F(ScenarioAutomationTest, BoxFlagsAreComparedInTheBitsShown) {
  frontEnd.windows.push_back([] { return Box(MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND); });
  const std::string transcript = Play(
      "expect box \"Sure?\" \"Question\" 0x10034\nexpect box \"Sure?\" \"Question\" 0x34\n"
      "expect box \"Sure?\" \"Question\" 0x10014\nbox no\n");
  EXPECT_THAT(ConsoleFailures(transcript),
              ElementsAre("console:3: expect box \"Sure?\" \"Question\" 0x10014: expected message box "
                          "\"Sure?\" \"Question\" 0x10014, found message box \"Sure?\" \"Question\" 0x34 "
                          "[Yes, No]"));
}

// Run() alone, not nested in any window's loop: the end of the console's
// input closes every open window through the front-end, the top one first,
// a Yes/No box with No, and prints what is left.
TEST_F(ScenarioAutomationTest, TheEndOfTheConsolesInputClosesEveryWindowTopFirst) {
  frontEnd.opens = {Dialog, [] { return Box(MB_YESNO); }};
  const std::string transcript = Play("dblclk\nclick 40\nclick 1\n");
  EXPECT_THAT(ConsoleFailures(transcript), IsEmpty()) << transcript;
  EXPECT_THAT(frontEnd.actions, ElementsAre("click 40", "click 1", "box 7", "escape", "escape"));
  EXPECT_THAT(transcript,
              HasSubstr("end of input: closing message box \"Sure?\" \"Question\" 0x4 [Yes, No] as "
                        "Cancel would\n"
                        "end of input: closing dialog \"Fake Dialog\" as Cancel would\n"
                        "end of input: closing sheet \"Fake Sheet\" as Cancel would\n"
                        "no window open\n\n"));
  EXPECT_TRUE(frontEnd.windows.empty());
}

// A window that is still on top after its close would be closed for ever:
// the console says so once and stops.
TEST_F(ScenarioAutomationTest, AWindowThatRefusesToCloseEndsTheConsole) {
  frontEnd.refuseToClose = true;
  frontEnd.windows.push_back(Dialog);
  const std::string transcript = Play("");
  EXPECT_THAT(frontEnd.actions, ElementsAre("escape"));
  EXPECT_THAT(transcript, HasSubstr("end of input: closing dialog \"Fake Dialog\" as Cancel would\n"
                                    "end of input: dialog \"Fake Dialog\" stays open\n"
                                    "dialog \"Fake Dialog\"\n  1 default button \"OK\"\n"));
}

// A tab that is refused leaves the page active, which fails; a tab that
// opens a window (the page asks something first) is complete, and the next
// line addresses that window.
TEST_F(ScenarioAutomationTest, ATabIsCheckedAfterItUnlessItOpenedAWindow) {
  frontEnd.OpenSheet();
  frontEnd.pageHolds = true;
  frontEnd.opens = {[] { return Box(MB_OK); }};
  EXPECT_THAT(ConsoleFailures(Play("tab 1\nexpect box \"Sure?\"\nbox ok\ntab 1\nsheet cancel\n")),
              ElementsAre("console:4: tab 1: expected tab 1 to become active, found tab 0 kept active by its "
                          "page"));
  EXPECT_THAT(frontEnd.actions, ElementsAre("tab 1", "box 1", "tab 1", "sheet 2"));
}

using ScenarioAutomationDeathTest = ScenarioAutomationTest;

TEST_F(ScenarioAutomationDeathTest, AScriptThatEndsWithAWindowOpenFails) {
  EXPECT_EXIT(
      Play("dblclk\n", ScenarioMode::Script), testing::ExitedWithCode(1),
      HasSubstr("test.scenario: the scenario ended: expected no window open, found sheet \"Fake Sheet\""));
}

}  // namespace
