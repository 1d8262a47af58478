// The scenario driver: its language, every command against windows of the
// framework, the failures it reports, and keskade-control that hosts it.
#include "framework/scenario.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
  void OnListChange() { ++selectionChanges; }

  CComboBox list;
  std::string typed;
  int answer = 0;
  std::string saved;
  int selectionChanges = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_BN_CLICKED(13, OnAsk)
ON_BN_CLICKED(20, OnSave)
ON_BN_CLICKED(21, OnOpen)
ON_BN_CLICKED(22, OnNotice)
ON_BN_CLICKED(23, OnWrite)
ON_BN_CLICKED(24, OnMark)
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
    if (opens == Opens::Dialog) {
      dialog = std::make_unique<TestDialog>();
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
  std::unique_ptr<TestDialog> dialog;
  std::vector<int> secondApplied;  // one a sheet run
};

struct Played {
  int status;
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

  // Plays `input` on a driver of the given mode, its dblclk opening `applet`.
  Played Play(const std::string& input, ScenarioMode mode = ScenarioMode::Console) {
    std::istringstream lines(input);
    std::ostringstream transcript;
    ScenarioDriver driver(lines, mode == ScenarioMode::Console ? "console" : "test.scenario", mode,
                          ScenarioHost{kKeyPath, [this] { applet.Open(); }}, transcript);
    HeadlessBackend backend(driver);
    InstallBackend(&backend);
    const int status = driver.Run();
    InstallBackend(nullptr);
    return {status, transcript.str()};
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

  // The failures of a console transcript, one a line.
  static std::vector<std::string> Failures(const std::string& transcript) {
    std::vector<std::string> failures;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("console:")) failures.push_back(line);
    return failures;
  }

  std::string registryPath;
  Applet applet;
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
  EXPECT_EQ(played.status, 0) << played.transcript;
  EXPECT_THAT(Failures(played.transcript), testing::IsEmpty());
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
  EXPECT_EQ(played.status, 0) << played.transcript;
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
  EXPECT_EQ(played.status, 0) << played.transcript;
  EXPECT_THAT(Failures(played.transcript), testing::IsEmpty());
  EXPECT_THAT(applet.secondApplied, testing::ElementsAre(2, 0, 0));
}

// ---- Texts --------------------------------------------------------------------

TEST_F(ScenarioTest, TextsTakeEscapesVariablesAndTheCodePage) {
  setenv("SCENARIO_TEST_NAME", "J\xC3\xBCrgen", 1);
  const Played played =
      Play("dblclk\ntype 10 \"a\\nb \\\"q\\\" \\\\ $$ ${SCENARIO_TEST_NAME} \xC3\x85\"\nclick 1\n");
  EXPECT_EQ(played.status, 0) << played.transcript;
  EXPECT_EQ(applet.dialog->typed, "a\nb \"q\" \\ $ J\xFCrgen \xC5");
}

TEST_F(ScenarioTest, Utf16LinesAreReadWithTheirNumbers) {
  const std::u16string text = u"dblclk\r\n# J\u00FCrgen\r\ntype 10 \"J\u00FCrgen\"\r\nbogus\r\nclick 1\r\n";
  std::string input = "\xFF\xFE";
  for (const char16_t c : text) input += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  const Played played = Play(input);
  EXPECT_THAT(Failures(played.transcript),
              testing::ElementsAre("console:4: bogus: malformed line: unknown command bogus"));
  EXPECT_EQ(applet.dialog->typed, "J\xFCrgen");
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
      {"type 10 hello", "malformed line: expected a text in double quotes, found hello"},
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
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    const Played played =
        Play("dblclk\n\n" + std::string(test.line) + "\ntype 10 \"${SCENARIO_TEST_EMPTY}\"\nclose\n");
    EXPECT_EQ(played.status, 1);
    const std::vector<std::string> failures = Failures(played.transcript);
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
       "2: type 16 \"x\": expected an edit 16, found 16 radio button \"One\" unchecked"},
      {Opens::Dialog, "select 15 \"delta\"\nclose",
       "expected one entry \"delta\" in combo box 15, found none in " + std::string(list)},
      {Opens::Dialog, "select 15 \"Alpha\"\nclose",
       "expected one entry \"Alpha\" in combo box 15, found none in"},
      {Opens::Dialog, "select 15 \"beta\"\nclose",
       "expected one entry \"beta\" in combo box 15, found 2 in " + std::string(list)},
      {Opens::Dialog, "select 10 \"beta\"\nclose", "expected a combo box 10, found 10 edit \"\""},
      {Opens::Dialog, "expect text 10 \"x\"\nclose", "expected text \"x\" in control 10, found 10 edit \"\""},
      {Opens::Dialog, "type 11 \"secret\"\nexpect text 11 \"guess\"\nclose",
       "3: expect text 11 \"guess\": expected text \"guess\" in control 11, found 11 edit \"******\" masked"},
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
    EXPECT_EQ(played.status, 1);
    const std::vector<std::string> failures = Failures(played.transcript);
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
    EXPECT_EQ(played.status, 1);
    const std::vector<std::string> failures = Failures(played.transcript);
    ASSERT_EQ(failures.size(), 1u) << played.transcript;
    EXPECT_THAT(failures[0], testing::StartsWith("console:1: " + std::string(line) + ": expected "));
    EXPECT_THAT(failures[0], testing::EndsWith(", found no window open"));
  }
}

TEST_F(ScenarioTest, AMissingProductKeyHoldsNoValue) {
  std::filesystem::remove(registryPath);
  const Played played = Play("expect reg \"Name\" absent\nexpect reg \"Name\" \"value\"\n");
  EXPECT_THAT(
      Failures(played.transcript),
      testing::ElementsAre("console:2: expect reg \"Name\" \"value\": expected value \"Name\" \"value\", "
                           "found no key \"Software\\\\Scenario Test\""));
}

TEST_F(ScenarioTest, DoubleClickWithoutAnAppletFails) {
  std::istringstream lines("dblclk\n");
  std::ostringstream transcript;
  ScenarioDriver driver(lines, "console", ScenarioMode::Console, ScenarioHost{kKeyPath, nullptr}, transcript);
  EXPECT_EQ(driver.Run(), 1);
  EXPECT_THAT(transcript.str(),
              HasSubstr("console:1: dblclk: expected an applet to double-click, found none"));
}

// ---- The console --------------------------------------------------------------

TEST_F(ScenarioTest, ConsolePrintsTheTopWindowAfterEveryCommandWithMaskedTexts) {
  const Played played = Play("dblclk\ntype 11 \"secret\"\nclick 13\nbox no\nclick 20\nfile cancel\nclose\n");
  EXPECT_EQ(played.status, 0);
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
  EXPECT_EQ(played.status, 0);
  EXPECT_THAT(played.transcript,
              HasSubstr("sheet \"Test Sheet\"\n  tabs: 0 \"First\" (active), 1 \"Second\"\n"
                        "  buttons: OK, Cancel, Apply disabled, Help\n"
                        "  page 0 \"First\":\n    30 check box \"&Hold\" unchecked\n"));
  EXPECT_THAT(played.transcript,
              HasSubstr("  tabs: 0 \"First\", 1 \"Second\" (active)\n"
                        "  buttons: OK, Cancel, Apply enabled, Help\n"
                        "  page 1 \"Second\":\n    40 radio button \"&Change\" checked\n"));
}

// ---- Ending a run ---------------------------------------------------------------

TEST_F(ScenarioTest, AScriptThatHoldsAnswersZero) {
  const Played played = Play("dblclk\nclick 1\nexpect closed\n", ScenarioMode::Script);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.transcript, "");  // a script prints nothing of its own
}

using ScenarioDeathTest = ScenarioTest;

TEST_F(ScenarioDeathTest, AScriptStopsAtItsFirstFailureWithStatusOne) {
  EXPECT_EXIT(Play("dblclk\n# the next line fails\n\nclick 14\nclick 24\nclick 1\n", ScenarioMode::Script),
              testing::ExitedWithCode(1),
              HasSubstr("test.scenario:4: click 14: expected an enabled control 14, found 14 button"));
  EXPECT_FALSE(std::filesystem::exists("marked"));  // nothing after the failure ran
  EXPECT_EXIT(Play("bogus\n", ScenarioMode::Script), testing::ExitedWithCode(1),
              HasSubstr("test.scenario:1: bogus: malformed line: unknown command bogus"));
}

TEST_F(ScenarioDeathTest, AScriptThatEndsWithAWindowOpenFailsWithoutWaitingForInput) {
  EXPECT_EXIT(
      PlayWithInputOpen("dblclk\nclick 13\n", ScenarioMode::Script), testing::ExitedWithCode(1),
      HasSubstr("test.scenario: the scenario ended: expected no window open, found message box \"Sure?\""));
  EXPECT_EXIT(PlayWithInputOpen("dblclk\nclose\ndblclk", ScenarioMode::Script), testing::ExitedWithCode(1),
              HasSubstr("found dialog \"Test Dialog\""));
}

TEST_F(ScenarioDeathTest, TheConsoleEndsLikeAScriptWithAWindowOpen) {
  const auto playConsole = [this] {
    std::istringstream lines("dblclk\n");
    ScenarioDriver driver(lines, "console", ScenarioMode::Console,
                          ScenarioHost{kKeyPath, [this] { applet.Open(); }}, std::cerr);
    HeadlessBackend backend(driver);
    InstallBackend(&backend);
    driver.Run();
    std::_Exit(0);
  };
  EXPECT_EXIT(
      playConsole(), testing::ExitedWithCode(1),
      HasSubstr("console: the scenario ended: expected no window open, found dialog \"Test Dialog\""));
}

// ---- keskade-control ------------------------------------------------------------

struct ProgramRun {
  int status;  // the exit status; -1 when it did not exit by itself within the time
  std::string out;
  std::string err;
};

// Runs the program argv[0] with `input` on its standard input, which stays
// open unless `closeInput`.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& input, bool closeInput) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {-2, "", ""};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const int out = open("control.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("control.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[0]);
  if (!input.empty() && write(pipeEnds[1], input.data(), input.size()) < 0)
    ADD_FAILURE() << "input not written";
  if (closeInput) close(pipeEnds[1]);
  int status = 0, exitStatus = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  if (!closeInput) close(pipeEnds[1]);
  return {exitStatus, test_support::ReadFileText("control.out"), test_support::ReadFileText("control.err")};
}

ProgramRun RunControl(std::vector<std::string> arguments, const std::string& input, bool closeInput) {
  arguments.insert(arguments.begin(), KESKADE_CONTROL_PROGRAM);
  return RunProgram(arguments, input, closeInput);
}

class ControlProgramTest : public testing::Test {
 protected:
  ControlProgramTest() {
    const std::string keys = std::filesystem::absolute("keys").string();
    std::filesystem::create_directory(keys);
    const std::string registry = std::filesystem::absolute("hklm.reg").string();
    test_support::WriteFileText(registry,
                                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\n"
                                "\"KeyDir\"=\"" +
                                    keys + "\"\n");
    setenv("KESKADE_REGISTRY", registry.c_str(), 1);
  }
};

TEST_F(ControlProgramTest, RunsAScenarioAgainstTheApplet) {
  test_support::WriteFileText("open.scenario",
                              "dblclk\nexpect window \"Vorlane Keskade Configuration\"\ntab 4\n"
                              "sheet cancel\nexpect closed\n");
  const ProgramRun run = RunControl({"--script", "open.scenario", KESKADE_APPLET_LIBRARY}, "", false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Vorlane Keskade: Configure Vorlane Keskade Settings\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(ControlProgramTest, AFailingScenarioExitsOneNamingItsLine) {
  test_support::WriteFileText("fail.scenario", "dblclk\nexpect tab 3\nsheet cancel\n");
  const ProgramRun run = RunControl({"--script", "fail.scenario", KESKADE_APPLET_LIBRARY}, "", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "fail.scenario:2: expect tab 3: expected tab 3, found tab 0\n");
}

TEST_F(ControlProgramTest, AScenarioEndingWithTheSheetOpenFailsWithoutReadingInput) {
  test_support::WriteFileText("open.scenario", "dblclk\n");
  const ProgramRun run =
      RunControl({"--script", "open.scenario", KESKADE_APPLET_LIBRARY}, "sheet ok\n", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "open.scenario: the scenario ended: expected no window open, found sheet \"Vorlane Keskade "
            "Configuration\"\n");
}

TEST_F(ControlProgramTest, TheConsoleDoubleClicksAndReadsStandardInput) {
  const ProgramRun run = RunControl({KESKADE_APPLET_LIBRARY}, "tab 9\ntab 2\nsheet cancel\n", true);
  EXPECT_EQ(run.status, 1);  // one command failed
  EXPECT_THAT(run.out, testing::StartsWith("Vorlane Keskade: Configure Vorlane Keskade Settings\n"
                                           "sheet \"Vorlane Keskade Configuration\"\n"));
  EXPECT_THAT(run.out, HasSubstr("console:1: tab 9: expected tab 9, found a sheet of 5 tabs\n"));
  EXPECT_THAT(run.out, HasSubstr("2 \"File Overwrite\" (active)"));
  EXPECT_THAT(run.out, testing::EndsWith("no window open\n\n"));
}

TEST_F(ControlProgramTest, WrongCommandLinesAndMissingPiecesFail) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  } cases[] = {
      {{"--frobnicate"}, 2, "Usage: keskade-control"},
      {{"--script"}, 2, "Usage: keskade-control"},
      {{"--script", "a", "--console"}, 2, "Usage: keskade-control"},
      {{"--backend", "gtk"}, 2, "Usage: keskade-control"},
      {{"a.cpl", "b.cpl"}, 2, "Usage: keskade-control"},
      {{"--backend", "qt", "--console"}, 1, "keskade-control: the Qt backend is not built\n"},
      {{"--script", "absent.scenario"}, 1, "keskade-control: cannot read the scenario absent.scenario"},
      {{"--console", "absent.cpl"}, 1, "keskade-control: cannot load ./absent.cpl: "},
      {{"--console", KESKADE_FRAMEWORK_LIBRARY}, 1, "is no control-panel applet: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[0]);
    const ProgramRun run = RunControl(test.arguments, "", true);
    EXPECT_EQ(run.status, test.status);
    EXPECT_THAT(run.err, HasSubstr(test.error));
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun help = RunControl({"--help"}, "", true);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Exit status: 0 when every command held"));
}

// The CTest wrapper: a fresh registry and key directory, the set-up beside
// the scenario, the status passed on, nothing left behind.
TEST_F(ControlProgramTest, TheWrapperRunsTheSetUpPassesTheStatusOnAndCleansUp) {
  const std::string temporary = std::filesystem::absolute("wrapper-temporary").string();
  std::filesystem::create_directory(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);
  test_support::WriteFileText(
      "placed.setup.sh",
      "printf 'abcd' >placed.txt\n\"$KESKADE_REG\" add \"$PRODUCT_KEY\" /v Name /d Placed\n");
  test_support::WriteFileText("placed.scenario",
                              "expect reg \"KeyDir\" \"${KEYDIR}\"\nexpect reg \"Name\" \"Placed\"\n"
                              "expect file \"${WORKDIR}/placed.txt\" 4\nexpect file \"${KEYDIR}\" absent\n");
  test_support::WriteFileText("failing.setup.sh", "exit 3\n");
  test_support::WriteFileText("failing.scenario", "expect closed\n");
  test_support::WriteFileText("open.scenario", "dblclk\n");
  const struct {
    const char* scenario;
    int status;
    const char* error;
  } cases[] = {
      {"placed.scenario", 1, "placed.scenario:4: expect file \"${KEYDIR}\" absent: expected file"},
      {"failing.scenario", 1, "the set-up"},
      {"open.scenario", 1, "the scenario ended: expected no window open, found sheet"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scenario);
    const ProgramRun run =
        RunProgram({"/bin/sh", SCENARIO_WRAPPER, KESKADE_CONTROL_PROGRAM, KESKADE_REG_PROGRAM, test.scenario},
                   "", false);
    EXPECT_EQ(run.status, test.status);
    EXPECT_THAT(run.err, HasSubstr(test.error));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
  }
  test_support::WriteFileText(
      "placed.scenario", "expect reg \"Name\" \"Placed\"\nexpect file \"placed.txt\" 4\nexpect closed\n");
  const ProgramRun run = RunProgram(
      {"/bin/sh", SCENARIO_WRAPPER, KESKADE_CONTROL_PROGRAM, KESKADE_REG_PROGRAM, "placed.scenario"}, "",
      false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  EXPECT_FALSE(std::filesystem::exists("placed.txt"));  // made in the wrapper's folder
}

}  // namespace
