// The scenario driver: its language, every command against windows of the
// framework, the console, and the failures it reports.
#include "automation/scenario.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "applet/settings.h"
#include "automation/scenario_parser.h"
#include "framework/backends/headless/headless_automation.h"
#include "framework/backends/headless/headless_backend.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/message_map.h"
#include "framework/property_sheet.h"
#include "framework/resources.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "platform/registry.h"
#include "platform/wipe.h"
#include "tests/console_failures.h"
#include "tests/memory_scan.h"
#include "tests/test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPageStyle = WS_CHILD | WS_DISABLED | WS_CAPTION;
constexpr char kKeyPath[] = "Software\\Scenario Test";

// Dialog 100: a control of every kind the language addresses, and buttons
// whose handlers open message boxes and file dialogs.
constexpr ControlTemplate kDialogControls[] = {
    {1, "Button", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", 0, 0, 10, 10},
    {2, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "Cancel", 0, 0, 10, 10},
    {10, "Edit", kChild | ES_AUTOHSCROLL | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {11, "Edit", kChild | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {12, "Edit", kChild | ES_AUTOHSCROLL | ES_READONLY, 0, "fixed", 0, 0, 10, 10},
    {13, "Button", kChild | BS_PUSHBUTTON, 0, "&Ask", 0, 0, 10, 10},
    {14, "Button", kChild | BS_PUSHBUTTON | WS_DISABLED, 0, "&Disabled", 0, 0, 10, 10},
    {15, "ComboBox", kChild | CBS_DROPDOWNLIST | WS_VSCROLL, 0, "", 0, 0, 10, 10},
    {16, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, "One", 0, 0, 10, 10},
    {17, "Button", kChild | BS_AUTORADIOBUTTON, 0, "Two", 0, 0, 10, 10},
    {18, "Button", kChild | BS_AUTOCHECKBOX | WS_GROUP, 0, "Check", 0, 0, 10, 10},
    {19, "Static", kChild | SS_LEFT, 0, "&Label", 0, 0, 10, 10},
    {20, "Button", kChild | BS_PUSHBUTTON, 0, "&Save...", 0, 0, 10, 10},
    {21, "Button", kChild | BS_PUSHBUTTON, 0, "&Open...", 0, 0, 10, 10},
    {22, "Button", kChild | BS_PUSHBUTTON, 0, "&Notice", 0, 0, 10, 10},
    {23, "Button", kChild | BS_PUSHBUTTON, 0, "&Write", 0, 0, 10, 10},
    {24, "Button", kChild | BS_PUSHBUTTON, 0, "&Mark", 0, 0, 10, 10},
    {25, "Edit", kChild | ES_AUTOHSCROLL | ES_PASSWORD | WS_DISABLED, 0, "", 0, 0, 10, 10},
    {26, "Button", kChild | BS_PUSHBUTTON, 0, "&Probe", 0, 0, 10, 10},
};
// Page 200 holds on to the focus while its check box is checked; a click on
// page 201's radio button reports a change.
constexpr ControlTemplate kFirstPageControls[] = {
    {30, "Button", kChild | BS_AUTOCHECKBOX, 0, "&Hold", 0, 0, 10, 10},
};
constexpr ControlTemplate kSecondPageControls[] = {
    {40, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, "&Change", 0, 0, 10, 10},
};
constexpr DialogTemplate kDialogs[] = {
    {100, "Test Dialog", WS_POPUP | WS_CAPTION, 0, "", 8, 0, 0, 100, 100, kDialogControls},
    {200, "First", kPageStyle, 0, "", 8, 0, 0, 100, 100, kFirstPageControls},
    {201, "Second", kPageStyle, 0, "", 8, 0, 0, 100, 100, kSecondPageControls},
};
constexpr StringResource kStrings[] = {{1, "Test Sheet"}};
constexpr ResourceModule kResources = {kDialogs, kStrings, {}};

constexpr char kBackupFilter[] = "Key Backups (*.kkb)|*.kkb||";

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(100) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (const char* entry : {"alpha", "beta", "beta", "gamma"}) list.AddString(entry);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* exchange) override {
    DDX_Control(exchange, 15, list);
    DDX_Text(exchange, 10, typed);
  }

  void OnAsk() { answer = MessageBox("Sure?", "Question", MB_YESNO | MB_ICONERROR); }
  void OnNotice() { MessageBox("Done", "Notice", MB_OK); }
  void OnSave() {
    CFileDialog dialog(FALSE, "kkb", "backup", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kBackupFilter, this);
    if (dialog.DoModal() == IDOK) saved = dialog.GetPathName();
  }
  void OnOpen() {
    CFileDialog dialog(TRUE, "kkb", nullptr, OFN_HIDEREADONLY, kBackupFilter, this);
    dialog.DoModal();
  }
  // Changes the registry behind the driver's back.
  void OnWrite() {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const char text[] = "changed";
    EXPECT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Leaves a trace outside the process.
  void OnMark() { test_support::WriteFileText("marked", "x"); }
  void OnProbe() { probe(); }
  void OnListChange() { ++selectionChanges; }

  CComboBox list;
  std::string typed;
  int answer = 0;
  std::string saved;
  int selectionChanges = 0;
  std::function<void()> probe;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_BN_CLICKED(13, OnAsk)
ON_BN_CLICKED(20, OnSave)
ON_BN_CLICKED(21, OnOpen)
ON_BN_CLICKED(22, OnNotice)
ON_BN_CLICKED(23, OnWrite)
ON_BN_CLICKED(24, OnMark)
ON_BN_CLICKED(26, OnProbe)
ON_CBN_SELCHANGE(15, OnListChange)
END_MESSAGE_MAP()

class HoldingPage : public CPropertyPage {
 public:
  HoldingPage() : CPropertyPage(200) {}
  void DoDataExchange(CDataExchange* exchange) override { DDX_Control(exchange, 30, hold); }
  BOOL OnKillActive() override {
    return hold.GetCheck() == BST_CHECKED ? FALSE : CPropertyPage::OnKillActive();
  }
  CButton hold;
};

class ChangingPage : public CPropertyPage {
 public:
  ChangingPage() : CPropertyPage(201) {}
  void OnChange() { SetModified(TRUE); }
  BOOL OnApply() override {
    ++applied;
    return CPropertyPage::OnApply();
  }
  int applied = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ChangingPage, CPropertyPage)
ON_BN_CLICKED(40, OnChange)
END_MESSAGE_MAP()

enum class Opens { Dialog, Sheet };

// The test's windows, opened by the scenario's dblclk, with what they
// recorded after they closed.
struct Applet {
  void Open() {
    if (probe) probe();
    if (opens == Opens::Dialog) {
      dialog = std::make_unique<TestDialog>();
      dialog->probe = probe;
      dialog->DoModal();
      return;
    }
    CPropertySheet sheet(1);
    HoldingPage first;
    ChangingPage second;
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.DoModal();
    secondApplied.push_back(second.applied);
  }

  Opens opens = Opens::Dialog;
  std::function<void()> probe;  // run at the double-click and by the dialog's button 26
  std::unique_ptr<TestDialog> dialog;
  std::vector<int> secondApplied;  // one a sheet run
};

struct Played {
  std::string transcript;
};

class ScenarioTest : public testing::Test {
 protected:
  ScenarioTest() {
    SetResourceModule(&kResources);
    registryPath = std::filesystem::absolute("hklm.reg").string();
    test_support::WriteFileText(registryPath,
                                "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Scenario Test]\r\n"
                                "\"Name\"=\"value\"\r\n\"Count\"=dword:00000005\r\n");
    setenv("KESKADE_REGISTRY", registryPath.c_str(), 1);
  }
  ~ScenarioTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }

  // Plays `input`, read from a file, on a driver of the given mode, its
  // dblclk opening `applet`.
  Played Play(const std::string& input, ScenarioMode mode = ScenarioMode::Console) {
    test_support::WriteFileText("input.scenario", input);
    const int lines = open("input.scenario", O_RDONLY | O_CLOEXEC);
    std::ostringstream transcript;
    PlayFrom(lines, mode, transcript);
    close(lines);
    return {transcript.str()};
  }

  void PlayFrom(int lines, ScenarioMode mode, std::ostream& transcript) {
    ScenarioDriver driver(lines, mode == ScenarioMode::Script ? "test.scenario" : "console", mode, automation,
                          ScenarioHost{kKeyPath, [this] { applet.Open(); }}, transcript);
    HeadlessBackend backend(driver);
    InstallBackend(&backend);
    driver.Run();
    InstallBackend(nullptr);
  }

  // In a death test's child: the child's standard input is a pipe that stays
  // open, so a driver that read it would hang until the alarm.
  [[noreturn]] void PlayWithInputOpen(const std::string& input, ScenarioMode mode) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0 || dup2(pipeEnds[0], STDIN_FILENO) < 0) std::_Exit(3);
    alarm(10);
    Play(input, mode);
    std::_Exit(0);
  }

  std::string registryPath;
  Applet applet;
  HeadlessAutomation automation;
};

// ---- Every command, as it succeeds -----------------------------------------

TEST_F(ScenarioTest, EveryDialogCommandActsAsTheUserWould) {
  test_support::WriteFileText("data.bin", "abc");
  const Played played = Play(
      "# a comment, then a blank line\n"
      "\n"
      "expect closed\n"
      "dblclk\n"
      "expect window \"Test Dialog\"\n"
      "type 10 \"hello\"\n"
      "expect text 10 \"hello\"\n"
      "expect text 19 \"&Label\"\n"
      "expect text 12 \"fixed\"\n"
      "expect enabled 10\n"
      "expect disabled 14\n"
      "expect unchecked 16\n"
      "click 16\n"
      "click 16\n"
      "expect checked 16\n"
      "click 17\n"
      "expect checked 17\n"
      "expect unchecked 16\n"
      "click 18\n"
      "expect checked 18\n"
      "expect items 15 \"alpha\" \"beta\" \"beta\" \"gamma\"\n"
      "expect selected 15 none\n"
      "expect text 15 \"\"\n"
      "select 15 \"gamma\"\n"
      "select 15 \"gamma\"\n"
      "expect selected 15 \"gamma\"\n"
      "expect text 15 \"gamma\"\n"
      "click 13\n"
      "expect box\n"
      "expect box \"Sure?\"\n"
      "expect box \"Sure?\" \"Question\"\n"
      "expect box \"Sure?\" \"Question\" 0x14\n"
      "expect box \"Sure?\" \"Question\" 20\n"
      "box yes\n"
      "click 22\n"
      "close\n"
      "click 21\n"
      "expect file open \"\" \"kkb\"\n"
      "close\n"
      "expect reg \"Name\" \"value\"\n"
      "expect reg \"Missing\" absent\n"
      "click 23\n"
      "expect reg \"Name\" \"changed\"\n"
      "expect file \"data.bin\" 3\n"
      "expect file \"DATA.bin\" absent\n"
      "expect file \"missing\" absent\n"
      "click 20\n"
      "expect file save \"backup\" \"kkb\"\n"
      "file \"out\"\n"
      "click 1\n"
      "expect closed\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty()) << played.transcript;
  ASSERT_NE(applet.dialog, nullptr);
  EXPECT_EQ(applet.dialog->typed, "hello");
  EXPECT_EQ(applet.dialog->answer, IDYES);
  EXPECT_EQ(applet.dialog->selectionChanges, 2);  // also when it was selected already
  EXPECT_EQ(applet.dialog->saved, std::filesystem::absolute("out.kkb").string());
}

TEST_F(ScenarioTest, TheReplaceQuestionIsAnsweredInTheFileDialog) {
  test_support::WriteFileText("exists.kkb", "old");
  const std::string path = std::filesystem::absolute("exists.kkb").string();
  const Played played =
      Play("dblclk\nclick 20\nfile \"exists\"\nexpect box \"" + path +
           " already exists.\\nDo you want to replace it?\" \"Save As\" 0x34\n"
           "box no\nexpect file save \"backup\" \"kkb\"\nfile \"exists.kkb\"\nbox yes\nclose\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty()) << played.transcript;
  EXPECT_EQ(applet.dialog->saved, path);
}

TEST_F(ScenarioTest, EverySheetCommandActsAsTheUserWould) {
  applet.opens = Opens::Sheet;
  const Played played = Play(
      "dblclk\n"
      "expect window \"Test Sheet\"\n"
      "expect tab 0\n"
      "expect apply disabled\n"
      "tab 1\n"
      "expect tab 1\n"
      "click 40\n"
      "expect apply enabled\n"
      "sheet apply\n"
      "expect apply disabled\n"
      "tab 0\n"
      "click 30\n"
      "expect checked 30\n"
      "click 30\n"
      "sheet ok\n"
      "expect closed\n"
      "dblclk\n"
      "sheet cancel\n"
      "dblclk\n"
      "close\n"
      "expect closed\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty()) << played.transcript;
  EXPECT_THAT(applet.secondApplied, testing::ElementsAre(2, 0, 0));
}

// ---- Texts --------------------------------------------------------------------

TEST_F(ScenarioTest, TextsTakeEscapesVariablesAndTheCodePage) {
  setenv("SCENARIO_TEST_NAME", "J\xC3\xBCrgen", 1);
  const Played played =
      Play("dblclk\ntype 10 \"a\\nb \\\"q\\\" \\\\ $$ ${SCENARIO_TEST_NAME} \xC3\x85\"\nclick 1\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty()) << played.transcript;
  EXPECT_EQ(applet.dialog->typed, "a\nb \"q\" \\ $ J\xFCrgen \xC5");
}

TEST_F(ScenarioTest, Utf16LinesAreReadWithTheirNumbers) {
  const std::u16string text = u"dblclk\r\n# J\u00FCrgen\r\ntype 10 \"J\u00FCrgen\"\r\nbogus\r\nclick 1\r\n";
  std::string input = "\xFF\xFE";
  for (const char16_t c : text) input += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  const Played played = Play(input);
  EXPECT_THAT(ConsoleFailures(played.transcript),
              testing::ElementsAre("console:4: bogus: malformed line: unknown command bogus"));
  EXPECT_EQ(applet.dialog->typed, "J\xFCrgen");
}

// What `key` and `expect focus` lines carry to their commands.
TEST(ScenarioParserTest, KeyAndFocusLinesGiveTheirCommands) {
  using Kind = ScenarioCommand::Kind;
  using Name = KeyPress::Name;
  const struct {
    const char* line;
    Kind kind;
    KeyPress key;  // key
    bool tabs;     // expect focus
    int id;        // expect focus
  } cases[] = {
      {"key Enter", Kind::PressKey, {Name::Enter}, false, 0},
      {"  key   Ctrl+Shift+Tab  ", Kind::PressKey, {Name::CtrlShiftTab}, false, 0},
      {"key Alt+n", Kind::PressKey, {Name::Alt, 'N'}, false, 0},
      {"key x", Kind::PressKey, {Name::Character, 'x'}, false, 0},
      {"key #", Kind::PressKey, {Name::Character, '#'}, false, 0},
      {"expect focus tabs", Kind::ExpectFocus, {}, true, 0},
      {"expect focus 12321", Kind::ExpectFocus, {}, false, 12321},
      {"expect focus 0", Kind::ExpectFocus, {}, false, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    const ParsedLine parsed = ParseScenarioLine(test.line);
    const auto* command = std::get_if<ScenarioCommand>(&parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->kind, test.kind);
    if (test.kind == Kind::PressKey) {
      EXPECT_EQ(command->key, test.key);
    } else {
      EXPECT_EQ(command->state, test.tabs);
      EXPECT_EQ(command->number, test.id);
    }
  }
}

TEST_F(ScenarioTest, MalformedLinesFailNamingTheLine) {
  setenv("SCENARIO_TEST_EMPTY", "", 1);
  unsetenv("SCENARIO_TEST_UNSET");
  const struct {
    const char* line;
    const char* failure;
  } cases[] = {
      {"frobnicate 1", "malformed line: unknown command frobnicate"},
      {"click abc", "malformed line: expected a decimal control id, found abc"},
      {"click -1", "malformed line: expected a decimal control id, found -1"},
      {"click", "malformed line: expected a decimal control id at the end"},
      {"click 10 11", "malformed line: unexpected 11 at the end"},
      {"type 10 \"open", "malformed line: a text without its closing quote"},
      {"type 10 \"a\\tb\"", "malformed line: unknown escape \\t in a text"},
      {"type 10 \"a\"b", "malformed line: no space after a text"},
      {"type 10 hello", "malformed line: expected a text in double quotes, found a word"},
      {"type 10 \"$5\"", "malformed line: a $ in a text begins ${NAME} or $$"},
      {"type 10 \"${}\"", "malformed line: no variable name in ${}"},
      {"type 10 \"${SCENARIO_TEST_UNSET}\"", "environment variable SCENARIO_TEST_UNSET is not set"},
      {"type 10 \"\xCE\xA9\"", "malformed line: not text of Windows-1252"},
      {"box maybe", "malformed line: expected ok or yes or no, found maybe"},
      {"expect box \"a\" \"b\" 0x1G", "malformed line: expected flags such as 0x14 or 20, found 0x1G"},
      {"expect box \"a\" 16", "malformed line: unexpected 16 at the end"},
      {"expect selected 15 nothing", "malformed line: expected none, found nothing"},
      {"expect file \"x\" big", "malformed line: expected a size in bytes or absent, found big"},
      {"expect wonders", "malformed line: unknown expectation wonders"},
      {"sheet help", "malformed line: expected ok or cancel or apply, found help"},
      {"key", "malformed line: expected a key name at the end"},
      {"key \"Enter\"", "malformed line: expected a key name, found a text"},
      {"key enter", "malformed line: unknown key enter"},
      {"key Ctrl+N", "malformed line: unknown key Ctrl+N"},
      {"key Tab Tab", "malformed line: unexpected Tab at the end"},
      {"expect focus", "malformed line: expected a decimal control id at the end"},
      {"expect focus tab", "malformed line: expected a decimal control id, found tab"},
      {"expect focus \"tabs\"", "malformed line: expected a decimal control id, found a text"},
      {"expect focus 65536", "malformed line: expected a decimal control id, found the too large 65536"},
      {"expect focus tabs 1", "malformed line: unexpected 1 at the end"},
      {"expect focus 1 tabs", "malformed line: unexpected tabs at the end"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    const Played played =
        Play("dblclk\n\n" + std::string(test.line) + "\ntype 10 \"${SCENARIO_TEST_EMPTY}\"\nclose\n");
    const std::vector<std::string> failures = ConsoleFailures(played.transcript);
    ASSERT_EQ(failures.size(), 1u) << played.transcript;
    EXPECT_THAT(failures[0], HasSubstr("console:3: "));
    EXPECT_THAT(failures[0], HasSubstr(test.failure));
  }
}

// ---- Every command, as it fails -----------------------------------------------

TEST_F(ScenarioTest, RefusedCommandsNameTheLineWhatWasExpectedAndWhatWasFound) {
  test_support::WriteFileText("data.bin", "abc");
  const char* list = "(\"alpha\", \"beta\", \"beta\", \"gamma\")";
  const struct {
    Opens opens;
    std::string lines;  // after the dblclk of line 1; they close every window
    std::string failure;
  } cases[] = {
      {Opens::Dialog, "click 14\nclose",
       "2: click 14: expected an enabled control 14, found 14 button \"&Disabled\" disabled"},
      {Opens::Dialog, "click 99\nclose",
       "2: click 99: expected control 99, found no such control in dialog \"Test Dialog\""},
      {Opens::Dialog, "click 10\nclose", "2: click 10: expected a button 10, found 10 edit \"\""},
      {Opens::Dialog, "type 12 \"x\"\nclose",
       "2: type 12 \"x\": expected an editable edit 12, found 12 edit \"fixed\" read-only"},
      {Opens::Dialog, "type 16 \"x\"\nclose",
       "2: type 16 \"*\": expected an edit 16, found 16 radio button \"One\" unchecked"},
      {Opens::Dialog, "select 15 \"delta\"\nclose",
       "expected one entry \"delta\" in combo box 15, found none in " + std::string(list)},
      {Opens::Dialog, "select 15 \"Alpha\"\nclose",
       "expected one entry \"Alpha\" in combo box 15, found none in"},
      {Opens::Dialog, "select 15 \"beta\"\nclose",
       "expected one entry \"beta\" in combo box 15, found 2 in " + std::string(list)},
      {Opens::Dialog, "select 10 \"beta\"\nclose", "expected a combo box 10, found 10 edit \"\""},
      {Opens::Dialog, "expect text 10 \"x\"\nclose", "expected text \"x\" in control 10, found 10 edit \"\""},
      {Opens::Dialog, "expect text 15 \"alpha\"\nclose",
       "expected text \"alpha\" in control 15, found 15 combo box " + std::string(list) + " selected none"},
      {Opens::Dialog, "expect checked 16\nclose",
       "expected control 16 checked, found 16 radio button \"One\" unchecked"},
      {Opens::Dialog, "click 18\nexpect unchecked 18\nclose",
       "3: expect unchecked 18: expected control 18 unchecked, found 18 check box \"Check\" checked"},
      {Opens::Dialog, "expect checked 10\nclose",
       "expected a radio button or check box 10, found 10 edit \"\""},
      {Opens::Dialog, "expect enabled 14\nclose",
       "expected control 14 enabled, found 14 button \"&Disabled\" disabled"},
      {Opens::Dialog, "expect disabled 10\nclose", "expected control 10 disabled, found 10 edit \"\""},
      {Opens::Dialog, "expect items 15 \"alpha\"\nclose",
       "expected items (\"alpha\"), found 15 combo box " + std::string(list)},
      {Opens::Dialog, "expect items 15\nclose", "expected items (), found 15 combo box"},
      {Opens::Dialog, "expect selected 15 \"alpha\"\nclose",
       "expected selected \"alpha\", found 15 combo box " + std::string(list) + " selected none"},
      {Opens::Dialog, "select 15 \"alpha\"\nexpect selected 15 none\nclose",
       "expected selected none, found 15 combo box " + std::string(list) + " selected \"alpha\""},
      {Opens::Dialog, "expect window \"Other\"\nclose",
       "expected a sheet or dialog \"Other\", found dialog \"Test Dialog\""},
      {Opens::Dialog, "expect box\nclose", "expected a message box, found dialog \"Test Dialog\""},
      {Opens::Dialog, "box ok\nclose", "expected a message box, found dialog \"Test Dialog\""},
      {Opens::Dialog, "tab 0\nclose", "expected the sheet on top, found dialog \"Test Dialog\""},
      {Opens::Dialog, "expect tab 0\nclose", "expected the sheet on top, found dialog \"Test Dialog\""},
      {Opens::Dialog, "sheet ok\nclose", "expected the sheet on top, found dialog \"Test Dialog\""},
      {Opens::Dialog, "expect apply disabled\nclose",
       "expected the sheet on top, found dialog \"Test Dialog\""},
      {Opens::Dialog, "expect file save \"backup\" \"kkb\"\nclose",
       "expected a file dialog, found dialog \"Test Dialog\""},
      {Opens::Dialog, "file cancel\nclose", "expected a file dialog, found dialog \"Test Dialog\""},
      {Opens::Dialog, "expect closed\nclose",
       "2: expect closed: expected no window open, found dialog \"Test Dialog\""},
      {Opens::Dialog, "click 13\nbox ok\nbox no\nclose",
       "3: box ok: expected a message box with OK, found message box \"Sure?\" \"Question\" 0x14 [Yes, No]"},
      {Opens::Dialog, "click 13\nclose\nbox no\nclose",
       "3: close: expected a window that Esc closes, found message box \"Sure?\" \"Question\" 0x14 [Yes, "
       "No]"},
      {Opens::Dialog, "click 13\nclick 1\nbox no\nclose",
       "3: click 1: expected a dialog or the sheet on top, found message box \"Sure?\""},
      {Opens::Dialog, "click 22\nbox yes\nbox ok\nclose",
       "3: box yes: expected a message box with Yes, found message box \"Done\" \"Notice\" 0x0 [OK]"},
      {Opens::Dialog, "click 22\nexpect box \"Done\" \"Notice\" 0x10\nbox ok\nclose",
       "expected message box \"Done\" \"Notice\" 0x10, found message box \"Done\" \"Notice\" 0x0 [OK]"},
      {Opens::Dialog, "click 22\nexpect box \"Gone\"\nbox ok\nclose",
       "expected message box \"Gone\", found message box \"Done\""},
      {Opens::Dialog, "click 20\nexpect file open \"backup\" \"kkb\"\nfile cancel\nclose",
       "expected open dialog \"backup\" \"kkb\", found save dialog \"backup\" \"kkb\""},
      {Opens::Dialog, "click 20\nexpect file save \"backup\" \"txt\"\nfile cancel\nclose",
       "expected save dialog \"backup\" \"txt\", found save dialog \"backup\" \"kkb\""},
      {Opens::Dialog, "click 20\ntype 10 \"x\"\nfile cancel\nclose",
       "expected a dialog or the sheet on top, found save dialog \"backup\" \"kkb\""},
      {Opens::Dialog, "expect reg \"Name\" \"other\"\nclose",
       "expected value \"Name\" \"other\", found \"value\""},
      {Opens::Dialog, "expect reg \"Name\" absent\nclose", "expected value \"Name\" absent, found \"value\""},
      {Opens::Dialog, "expect reg \"Missing\" \"x\"\nclose",
       "expected value \"Missing\" \"x\", found no value \"Missing\""},
      {Opens::Dialog, "expect reg \"Count\" \"5\"\nclose",
       "expected value \"Count\" \"5\", found a value of type 4"},
      {Opens::Dialog, "expect file \"data.bin\" 4\nclose",
       "expected file \"data.bin\" 4 bytes, found 3 bytes"},
      {Opens::Dialog, "expect file \"data.bin\" absent\nclose",
       "expected file \"data.bin\" absent, found 3 bytes"},
      {Opens::Dialog, "expect file \"DATA.BIN\" 3\nclose",
       "expected file \"DATA.BIN\" 3 bytes, found absent"},
      {Opens::Dialog, "expect file \".\" 0\nclose", "expected file \".\" 0 bytes, found no regular file"},
      {Opens::Sheet, "tab 2\nclose", "2: tab 2: expected tab 2, found a sheet of 2 tabs"},
      {Opens::Sheet, "expect tab 1\nclose", "expected tab 1, found tab 0"},
      {Opens::Sheet, "expect window \"First\"\nclose",
       "expected a sheet or dialog \"First\", found sheet \"Test Sheet\""},
      {Opens::Sheet, "expect apply enabled\nclose", "expected Apply enabled, found Apply disabled"},
      {Opens::Sheet, "tab 1\nclick 40\nexpect apply disabled\nclose",
       "4: expect apply disabled: expected Apply disabled, found Apply enabled"},
      {Opens::Sheet, "sheet apply\nclose", "expected an enabled Apply button, found Apply disabled"},
      {Opens::Sheet, "click 40\nclose", "expected control 40, found no such control in dialog \"First\""},
      {Opens::Sheet, "click 30\ntab 1\nexpect tab 0\nclose",
       "3: tab 1: expected tab 1 to become active, found tab 0 kept active by its page"},
      {Opens::Sheet, "expect box\nclose", "expected a message box, found sheet \"Test Sheet\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.lines);
    applet.opens = test.opens;
    const Played played = Play("dblclk\n" + test.lines + "\nexpect closed\n");
    const std::vector<std::string> failures = ConsoleFailures(played.transcript);
    ASSERT_EQ(failures.size(), 1u) << played.transcript;
    EXPECT_THAT(failures[0], HasSubstr(test.failure));
    EXPECT_THAT(failures[0], testing::StartsWith("console:"));
  }
}

TEST_F(ScenarioTest, CommandsNeedingAWindowFailWithNoneOpen) {
  for (const char* line :
       {"click 1", "type 10 \"x\"", "select 15 \"alpha\"", "expect text 10 \"\"", "expect checked 16",
        "expect enabled 10", "expect items 15", "expect selected 15 none", "close", "box ok", "tab 0",
        "sheet ok", "expect tab 0", "expect apply enabled", "expect window \"Test Dialog\"", "expect box",
        "expect file save \"a\" \"b\"", "file cancel"}) {
    SCOPED_TRACE(line);
    const Played played = Play(std::string(line) + "\n");
    const std::vector<std::string> failures = ConsoleFailures(played.transcript);
    ASSERT_EQ(failures.size(), 1u) << played.transcript;
    EXPECT_THAT(failures[0], testing::StartsWith("console:1: "));
    EXPECT_THAT(failures[0], testing::EndsWith(", found no window open"));
  }
}

TEST_F(ScenarioTest, AMissingProductKeyHoldsNoValue) {
  std::filesystem::remove(registryPath);
  const Played played = Play("expect reg \"Name\" absent\nexpect reg \"Name\" \"value\"\n");
  EXPECT_THAT(
      ConsoleFailures(played.transcript),
      testing::ElementsAre("console:2: expect reg \"Name\" \"value\": expected value \"Name\" \"value\", "
                           "found no key \"Software\\\\Scenario Test\""));
}

TEST_F(ScenarioTest, DoubleClickWithoutAnAppletFails) {
  test_support::WriteFileText("input.scenario", "dblclk\n");
  const int lines = open("input.scenario", O_RDONLY | O_CLOEXEC);
  std::ostringstream transcript;
  ScenarioDriver driver(lines, "console", ScenarioMode::Console, automation, ScenarioHost{kKeyPath, nullptr},
                        transcript);
  driver.Run();
  close(lines);
  EXPECT_THAT(transcript.str(),
              HasSubstr("console:1: dblclk: expected an applet to double-click, found none"));
}

// ---- The console --------------------------------------------------------------

TEST_F(ScenarioTest, ConsolePrintsTheTopWindowAfterEveryCommandWithMaskedTexts) {
  const Played played = Play("dblclk\ntype 11 \"secret\"\nclick 13\nbox no\nclick 20\nfile cancel\nclose\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty());
  const std::string& out = played.transcript;
  EXPECT_THAT(out, HasSubstr("dialog \"Test Dialog\"\n  1 default button \"OK\"\n  2 button \"Cancel\"\n"));
  EXPECT_THAT(out, HasSubstr("  11 edit \"******\" masked\n  12 edit \"fixed\" read-only\n"));
  EXPECT_THAT(out, HasSubstr("  14 button \"&Disabled\" disabled\n"));
  EXPECT_THAT(out, HasSubstr("  15 combo box (\"alpha\", \"beta\", \"beta\", \"gamma\") selected none\n"));
  EXPECT_THAT(out, HasSubstr("  16 radio button \"One\" unchecked\n"));
  EXPECT_THAT(out,
              HasSubstr("message box \"Sure?\"\n  caption \"Question\", flags 0x14, buttons: Yes, No\n"));
  EXPECT_THAT(
      out,
      HasSubstr("save dialog\n  name \"backup\", extension \"kkb\", filter \"Key Backups (*.kkb)|*.kkb||\", "
                "flags 0x6\n"));
  EXPECT_THAT(out, testing::EndsWith("no window open\n\n"));
  EXPECT_THAT(out, Not(HasSubstr("secret")));
}

TEST_F(ScenarioTest, ConsolePrintsTheSheetWithItsTabsButtonsAndActivePage) {
  applet.opens = Opens::Sheet;
  const Played played = Play("dblclk\ntab 1\nclick 40\nsheet cancel\n");
  EXPECT_THAT(ConsoleFailures(played.transcript), testing::IsEmpty());
  EXPECT_THAT(played.transcript,
              HasSubstr("sheet \"Test Sheet\"\n  tabs: 0 \"First\" (active), 1 \"Second\"\n"
                        "  buttons: OK, Cancel, Apply disabled, Help\n"
                        "  page 0 \"First\":\n    30 check box \"&Hold\" unchecked\n"));
  EXPECT_THAT(played.transcript,
              HasSubstr("  tabs: 0 \"First\", 1 \"Second\" (active)\n"
                        "  buttons: OK, Cancel, Apply enabled, Help\n"
                        "  page 1 \"Second\":\n    40 radio button \"&Change\" checked\n"));
}

// Texts reach the terminal with their control characters escaped, so that a
// name cannot drive it.
TEST_F(ScenarioTest, ControlCharactersOfTextsAreShownEscaped) {
  const Played played =
      Play("dblclk\ntype 10 \"\x1b[2J\\n\\\"\\\\\"\nexpect text 10 \"\x1b]0;\x07\"\nclick 1\n");
  EXPECT_THAT(played.transcript, HasSubstr("  10 edit \"\\x1b[2J\\n\\\"\\\\\"\n"));
  EXPECT_THAT(
      ConsoleFailures(played.transcript),
      testing::ElementsAre("console:3: expect text 10 \"\\x1b]0;\\x07\": expected text \"\\x1b]0;\\x07\" "
                           "in control 10, found 10 edit \"\\x1b[2J\\n\\\"\\\\\""));
  EXPECT_THAT(played.transcript, Not(HasSubstr("\x1b")));
}

// A text meant for a password edit never shows in a failure: where the target
// is a masked edit, or missing, or not known to be an edit that shows its
// text, the line's texts are asterisks. So are the texts of a line that does
// not parse, whatever its command, and the words after the id of a line
// aiming a text at a control, which are its text with the quotes forgotten.
TEST_F(ScenarioTest, FailuresShowTextsMeantForPasswordEditsAsAsterisks) {
  const struct {
    std::string input;
    std::string failure;
  } cases[] = {
      {"type 11 \"Secret-1\"\n",
       "console:1: type 11 \"********\": expected a dialog or the sheet on top, found no window open"},
      {"dblclk\ntype 99 \"Secret-1\"\nclose\n",
       "console:2: type 99 \"********\": expected control 99, found no such control in dialog \"Test "
       "Dialog\""},
      {"dblclk\ntype 16 \"Secret-1\"\nclose\n",
       "console:2: type 16 \"********\": expected an edit 16, found 16 radio button \"One\" unchecked"},
      {"dblclk\ntype 25 \"Secret-1\"\nclose\n",
       "console:2: type 25 \"********\": expected an enabled control 25, found 25 edit \"\" masked disabled"},
      {"dblclk\ntype 11 \"Secret-1\" \"Secret-2\"\nclose\n",
       "console:2: type 11 \"********\" \"********\": malformed line: unexpected text at the end"},
      {"dblclk\ntype \"Secret-1\"\nclose\n",
       "console:2: type \"********\": malformed line: expected a decimal control id, found a text"},
      {"dblclk\ntype 11 \"Secret-1\nclose\n",
       "console:2: type 11 \"********: malformed line: a text without its closing quote"},
      {"dblclk\ntype 11 Secret-1 Secret-2\nclose\n",
       "console:2: type 11 ******** ********: malformed line: expected a text in double quotes, found a "
       "word"},
      {"dblclk\nexpect text 11 Secret-1\nclose\n",
       "console:2: expect text 11 ********: malformed line: expected a text in double quotes, found a word"},
      {"dblclk\ntype \"Secret-1\" Secret-2\nclose\n",
       "console:2: type \"********\" ********: malformed line: expected a decimal control id, found a text"},
      {"dblclk\ntyp 11 \"Secret-1\"\nclose\n",
       "console:2: typ 11 \"********\": malformed line: unknown command typ"},
      {"dblclk\nselect 15 \"Secret-1\" extra\nclose\n",
       "console:2: select 15 \"********\" extra: malformed line: unexpected extra at the end"},
      {"dblclk\ntype 11 \"Secret-1\"\nexpect text 11 \"Secret-2\"\nclose\n",
       "console:3: expect text 11 \"********\": expected text \"********\" in control 11, found 11 edit "
       "\"********\" masked"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input);
    const Played played = Play(test.input);
    EXPECT_THAT(ConsoleFailures(played.transcript), testing::ElementsAre(test.failure));
    EXPECT_THAT(played.transcript, Not(HasSubstr("Secret-")));
  }
  // An edit that shows its text shows it in failures too.
  EXPECT_THAT(ConsoleFailures(Play("dblclk\ntype 12 \"Visible\"\nclose\n").transcript),
              testing::ElementsAre("console:2: type 12 \"Visible\": expected an editable edit 12, found 12 "
                                   "edit \"fixed\" read-only"));
}

// At the end of the console's input every open window closes as Cancel would,
// the top one first, a Yes/No box answering No.
TEST_F(ScenarioTest, TheConsoleCancelsEveryOpenWindowAtTheEndOfItsInput) {
  const Played dialog = Play("bogus\ndblclk\ntype 10 \"typed\"\nclick 13\n");
  EXPECT_THAT(dialog.transcript, HasSubstr("end of input: closing message box \"Sure?\""));
  ASSERT_NE(applet.dialog, nullptr);
  EXPECT_EQ(applet.dialog->answer, IDNO);
  EXPECT_EQ(applet.dialog->typed, "");  // no OK: no data exchange
  EXPECT_THAT(dialog.transcript, testing::EndsWith("no window open\n\n"));
  applet.opens = Opens::Sheet;
  const Played sheet = Play("dblclk\ntab 1\nclick 40\n");
  EXPECT_THAT(sheet.transcript,
              testing::EndsWith("end of input: closing sheet \"Test Sheet\" as Cancel would\n"
                                "no window open\n\n"));
  EXPECT_THAT(applet.secondApplied, testing::ElementsAre(0));  // cancelled, not applied
}

// Console lines are bounded as script lines are: 4096 bytes, the line break
// included; a longer one is refused and the console goes on.
TEST_F(ScenarioTest, TheConsoleRefusesALineLongerThan4096BytesAndGoesOn) {
  const Played played =
      Play("#" + std::string(4094, 'x') + "\n#" + std::string(5000, 'x') + "\nbogus\nexpect closed\n");
  EXPECT_THAT(ConsoleFailures(played.transcript),
              testing::ElementsAre("console:2: a line longer than 4096 bytes",
                                   "console:3: bogus: malformed line: unknown command bogus"));
}

// Zeroes stack below the caller's frame, where the calls that built and wrote
// the test's own copies of a password leave bytes of it in frames now gone.
[[gnu::noinline]] void WipeStackBelow() {
  volatile unsigned char below[64 * 1024];
  for (std::size_t i = 0; i < sizeof below; ++i) below[i] = 0;
}

// UTF-16LE with its byte-order mark, of a UTF-8 text in the basic plane.
std::string Utf16Le(std::string_view utf8) {
  std::string units = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char16_t unit = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) unit = static_cast<char16_t>(unit << 6 | (utf8[i + k] & 0x3F));
    units += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    i += length;
  }
  return units;
}

// No copy of a password typed through the driver stays in memory the driver
// owns once its line has run: not of the line read, its tokens, the command,
// the failure, nor of a text that ${NAME} made, also when the line or the
// variable is refused for a character outside the code page after the
// password. The memory is searched by the next line (a double-click, or a
// button of the dialog) and after the driver has gone. The lines fail before
// they reach the framework, whose own copies are not the driver's.
TEST_F(ScenarioTest, APasswordTypedThroughTheDriverLeavesNoCopy) {
  constexpr char kOutsideTheCodePage[] = "\xC3\xA4\xCE\xA9";  // ä, in it, then Ω, not
  const struct {
    const char* before;
    const char* text;  // the password where empty
    const char* after;
    int environmentCopies;  // the one the environment holds
    bool outsideTheCodePage;
    bool utf16;
    const char* failure;  // after the line shown, which a line not text has not
  } cases[] = {
      {"", "", "\ndblclk\nclose\n", 0, false, false, "expected "},
      {"dblclk\n", "", "\nclick 26\nclose\n", 0, false, false, "expected "},
      {"dblclk\n", "${SCENARIO_TEST_PASSWORD}${SCENARIO_TEST_PASSWORD}", "\nclick 26\nclose\n", 1, false,
       false, "expected "},
      {"dblclk\n", "", "\nclick 26\nclose\n", 0, true, false, "malformed line: not text of Windows-1252"},
      {"dblclk\n", "", "\nclick 26\nclose\n", 0, true, true, "malformed line: not text of Windows-1252"},
      {"dblclk\n", "${SCENARIO_TEST_PASSWORD}", "\nclick 26\nclose\n", 1, true, false,
       "environment variable SCENARIO_TEST_PASSWORD holds characters outside Windows-1252"},
  };
  int run = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(++run);
    // Made at run time, so that the program's text holds no copy, and
    // without temporaries that would leave one behind. It is sought by its
    // bytes 17 to 32: the allocator writes its links over the first 16 bytes
    // of a freed block, and a block outgrown while the text was read holds
    // only its start.
    std::string password;
    password.reserve(256);
    password += "Driver-password-";
    password += std::to_string(getpid() * 7919L);
    password += std::to_string(run);
    password += std::to_string(getpid() * 104729L);
    password.append(150, '-');  // long: a freed block of its size is less soon used again
    if (test.outsideTheCodePage) password += kOutsideTheCodePage;
    const std::string masked = test_support::Masked(password.substr(16, 16));
    const std::size_t length = *test.text != '\0' ? std::strlen(test.text) : password.size();
    if (test.environmentCopies > 0) setenv("SCENARIO_TEST_PASSWORD", password.c_str(), 1);
    std::string input;
    input.reserve(512);
    input += test.before;
    input += "type 99 \"";
    input += *test.text != '\0' ? test.text : password.c_str();
    input += '"';
    input += test.after;
    if (test.utf16) {
      std::string units = Utf16Le(input);  // holds no run of the password's bytes
      platform::Wipe(input);
      input.swap(units);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipeEnds[1]);
    EXPECT_GE(test_support::CountInProcessMemory(masked), 1);  // the search finds what is there
    platform::Wipe(input);
    platform::Wipe(password);
    WipeStackBelow();
    // The test holds no copy of its own.
    ASSERT_EQ(test_support::CountInProcessMemory(masked), test.environmentCopies);
    int foundAfterTheLine = -1;
    applet.probe = [&] { foundAfterTheLine = test_support::CountInProcessMemory(masked); };
    std::ostringstream transcript;
    PlayFrom(pipeEnds[0], ScenarioMode::Console, transcript);
    close(pipeEnds[0]);
    unsetenv("SCENARIO_TEST_PASSWORD");
    const bool notText = test.outsideTheCodePage && *test.text == '\0';
    const std::string shown = notText ? "" : "type 99 \"" + std::string(length, '*') + "\": ";
    EXPECT_THAT(transcript.str(), HasSubstr(": " + shown + test.failure));
    EXPECT_EQ(foundAfterTheLine, test.environmentCopies);
    EXPECT_EQ(test_support::CountInProcessMemory(masked), test.environmentCopies);
  }
}

// ---- Ending a run ---------------------------------------------------------------

TEST_F(ScenarioTest, AScriptThatHoldsPrintsNothing) {
  const Played played = Play("dblclk\nclick 1\nexpect closed\n", ScenarioMode::Script);
  EXPECT_EQ(played.transcript, "");
  EXPECT_NE(applet.dialog, nullptr);  // it ran
}

using ScenarioDeathTest = ScenarioTest;

TEST_F(ScenarioDeathTest, AScriptStopsAtItsFirstFailureWithStatusOne) {
  EXPECT_EXIT(Play("dblclk\n# the next line fails\n\nclick 14\nclick 24\nclick 1\n", ScenarioMode::Script),
              testing::ExitedWithCode(1),
              HasSubstr("test.scenario:4: click 14: expected an enabled control 14, found 14 button"));
  EXPECT_FALSE(std::filesystem::exists("marked"));  // nothing after the failure ran
  EXPECT_EXIT(Play("bogus\n", ScenarioMode::Script), testing::ExitedWithCode(1),
              HasSubstr("test.scenario:1: bogus: malformed line: unknown command bogus"));
  EXPECT_EXIT(Play("help\n", ScenarioMode::Script), testing::ExitedWithCode(1),
              HasSubstr("test.scenario:1: help: malformed line: help is a command of the console"));
}

TEST_F(ScenarioDeathTest, AScriptThatEndsWithAWindowOpenFailsWithoutWaitingForInput) {
  EXPECT_EXIT(
      PlayWithInputOpen("dblclk\nclick 13\n", ScenarioMode::Script), testing::ExitedWithCode(1),
      HasSubstr("test.scenario: the scenario ended: expected no window open, found message box \"Sure?\""));
  EXPECT_EXIT(PlayWithInputOpen("dblclk\nclose\ndblclk", ScenarioMode::Script), testing::ExitedWithCode(1),
              HasSubstr("found dialog \"Test Dialog\""));
}

TEST_F(ScenarioDeathTest, InputThatCannotBeReadEndsWithStatusOne) {
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const ScenarioMode mode : {ScenarioMode::Script, ScenarioMode::Console}) {
    std::ostringstream transcript;
    EXPECT_EXIT(PlayFrom(folder, mode, transcript), testing::ExitedWithCode(1),
                testing::MatchesRegex(".*: cannot be read: Is a directory\n"));
  }
  close(folder);
}

}  // namespace
