// The Win32 automation against the system's own windows: message boxes, a
// dialog from a template, a property sheet and the file dialogs, run on a
// thread of their own as the applet's run on the host's main thread, while
// the test plays the driver thread.
#include "framework/backends/win32/win32_automation.h"

#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/key_press.h"
#include "tests/win32_automation_test.h"

namespace {

// Posted to the marker window: run the fixture's task there.
constexpr UINT kRunTask = WM_APP + 0x200;
constexpr DWORD kPatienceMs = 30000;

struct Stalled {
  std::string what;
};

// What the form's procedure saw, written on the windows' thread and read
// once the automation has settled.
struct Form {
  int nameChanges = 0;
  int selectionChanges = 0;
  int selectionSeen = -2;
  int rememberClicks = 0;
  int answer = 0;            // of the box that IDC_ASK opens
  HANDLE release = nullptr;  // set: IDC_ASK waits for it instead of asking
  // Messages the dialog posts itself one after the other as it opens, so
  // that its thread does not go idle, and the dialog stays hidden, meanwhile.
  int postsBeforeIdle = 0;
};

constexpr UINT kBusy = WM_APP + 1;

INT_PTR CALLBACK FormProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    for (const char* entry : {"Beta", "Alpha"})
      SendDlgItemMessageA(dialog, IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    if (reinterpret_cast<Form*>(lParam)->postsBeforeIdle > 0) PostMessageA(dialog, kBusy, 0, 0);
    return TRUE;
  }
  Form* form = reinterpret_cast<Form*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == kBusy && form != nullptr && --form->postsBeforeIdle > 0) PostMessageA(dialog, kBusy, 0, 0);
  if (message != WM_COMMAND || form == nullptr) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_NAME && code == EN_CHANGE) ++form->nameChanges;
  if (id == IDC_CHOICE && code == CBN_SELCHANGE) {
    ++form->selectionChanges;
    form->selectionSeen = static_cast<int>(SendDlgItemMessageA(dialog, IDC_CHOICE, CB_GETCURSEL, 0, 0));
  }
  if (id == IDC_REMEMBER && code == BN_CLICKED) ++form->rememberClicks;
  if (id == IDC_ASK && form->release != nullptr) WaitForSingleObject(form->release, INFINITE);
  if (id == IDC_ASK && form->release == nullptr)
    form->answer = MessageBoxA(dialog, "Are you sure?", "Ask", MB_YESNO | MB_ICONQUESTION);
  if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
  return TRUE;
}

// The second page keeps the focus while its check box is checked.
INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_CHANGED) PropSheet_Changed(GetParent(page), page);
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, IsDlgButtonChecked(page, IDC_KEEP) == BST_CHECKED);
    return TRUE;
  }
  return FALSE;
}

// The sheet of the two pages, modal as comctl32 runs it; `modeless`, in a
// loop of the test's own that asks the sheet for its keys, as the
// front-end's does: in Wine, comctl32's own modal loop leaves the page keys
// (Ctrl+Tab) to IsDialogMessage, which knows none.
INT_PTR RunSheet(bool modeless = false) {
  PROPSHEETPAGEA pages[2] = {};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].hInstance = GetModuleHandleA(nullptr);
    pages[i].pszTemplate = MAKEINTRESOURCEA(i == 0 ? IDD_FIRST_PAGE : IDD_SECOND_PAGE);
    pages[i].pfnDlgProc = PageProcedure;
  }
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | (modeless ? PSH_MODELESS : 0);
  header.hInstance = GetModuleHandleA(nullptr);
  header.pszCaption = "Automation Sheet";
  header.nPages = 2;
  header.ppsp = pages;
  const INT_PTR result = PropertySheetA(&header);
  if (!modeless) return result;
  const HWND sheet = reinterpret_cast<HWND>(result);
  MSG message;
  while (PropSheet_GetCurrentPageHwnd(sheet) != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (PropSheet_IsDialogMessage(sheet, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DestroyWindow(sheet);
  return 0;
}

class Win32AutomationTest : public testing::Test {
 protected:
  void SetUp() override {
    std::promise<HWND> made;
    windows_ = std::thread([this, &made] { RunWindows(made); });
    marker_ = made.get_future().get();
    ASSERT_NE(marker_, nullptr);
    automation_ = std::make_unique<Win32Automation>(marker_, patienceMs_,
                                                    [](const std::string& what) { throw Stalled{what}; });
  }

  void TearDown() override {
    PostThreadMessageA(GetWindowThreadProcessId(marker_, nullptr), WM_QUIT, 0, 0);
    windows_.join();
  }

  // Runs `show` on the windows' thread, as the host's double-click does, and
  // returns once the window it opens is open.
  void Open(std::function<void()> show) {
    task_ = std::move(show);
    PostMessageA(marker_, kRunTask, 0, 0);
    automation_->Settle();
  }

  ShownWindow Top() {
    std::optional<ShownWindow> top = automation_->Top();
    EXPECT_TRUE(top.has_value());
    return top ? std::move(*top) : ShownWindow();
  }

  void Press(const char* name) {
    const std::optional<KeyPress> key = ParseKeyPress(name);
    ASSERT_TRUE(key.has_value()) << name;
    automation_->PressKey(*key);
  }

  ShownFocus FocusShown() { return Top().focus; }

  std::string TextOf(int id) {
    const ShownWindow top = Top();
    const ShownControl* control = top.Control(id);
    return control != nullptr ? control->text.String() : "(no control)";
  }

  void OpenForm(Form& form, INT_PTR& result) {
    Open([&] {
      result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FORM), nullptr, FormProcedure,
                               reinterpret_cast<LPARAM>(&form));
    });
  }

  DWORD patienceMs_ = kPatienceMs;
  std::unique_ptr<Win32Automation> automation_;

 private:
  static LRESULT CALLBACK MarkerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* test = reinterpret_cast<Win32AutomationTest*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == Win32Automation::kMarkerMessage) test->automation_->Marked(wParam);
    if (message == kRunTask) test->task_();
    return message == Win32Automation::kMarkerMessage || message == kRunTask
               ? 0
               : DefWindowProcA(window, message, wParam, lParam);
  }

  void RunWindows(std::promise<HWND>& made) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MarkerProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Win32AutomationTestMarker";
    RegisterClassA(&windowClass);
    const HWND marker = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrA(marker, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    made.set_value(marker);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(marker);
  }

  HWND marker_ = nullptr;
  std::thread windows_;
  std::function<void()> task_;
};

struct BoxCase {
  UINT flags;
  int answer;
  uint32_t shown;  // the flags as a native box shows them
};

TEST_F(Win32AutomationTest, MessageBoxShowsItsTextButtonsAndIconAndTakesTheAnswer) {
  const BoxCase cases[] = {
      {MB_OK, IDOK, MB_OK},
      {MB_OKCANCEL | MB_ICONHAND, IDCANCEL, MB_OKCANCEL | MB_ICONHAND},
      {MB_YESNO | MB_ICONQUESTION, IDNO, MB_YESNO | MB_ICONQUESTION},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDYES, MB_YESNOCANCEL | MB_ICONEXCLAMATION},
      {MB_RETRYCANCEL | MB_ICONASTERISK, IDRETRY, MB_RETRYCANCEL | MB_ICONASTERISK},
      {MB_ABORTRETRYIGNORE, IDIGNORE, MB_ABORTRETRYIGNORE},
      // What a box does not show is not read back.
      {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2 | MB_SETFOREGROUND, IDYES, 0x34},
  };
  for (const BoxCase& box : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << box.flags);
    int result = 0;
    Open([&] { result = MessageBoxA(nullptr, "Line one\nline two", "Box Caption", box.flags); });
    const ShownWindow top = Top();
    EXPECT_EQ(top.kind, WindowKind::Box);
    EXPECT_EQ(top.caption, "Box Caption");
    EXPECT_EQ(top.message, "Line one\nline two");
    EXPECT_EQ(top.boxFlagsShown, static_cast<uint32_t>(MB_TYPEMASK | MB_ICONMASK));
    EXPECT_EQ(top.boxFlags & top.boxFlagsShown, box.shown);
    automation_->AnswerBox(box.answer);
    EXPECT_EQ(result, box.answer);
    EXPECT_FALSE(automation_->Top().has_value());
  }
}

TEST_F(Win32AutomationTest, DialogShowsItsControlsInTabOrderWithTheirStates) {
  Form form;
  INT_PTR result = 0;
  OpenForm(form, result);
  const ShownWindow top = Top();
  EXPECT_EQ(top.kind, WindowKind::Dialog);
  EXPECT_EQ(top.caption, "Automation Form");
  EXPECT_EQ(top.pageCaption, "Automation Form");
  std::vector<int> ids;
  for (const ShownControl& control : top.controls) ids.push_back(control.id);
  ASSERT_EQ(ids, (std::vector<int>{IDC_STATIC, IDC_NAME, IDC_SECRET, IDC_SHOWN, IDC_CHOICE, IDC_REMEMBER,
                                   IDC_ASK, IDC_OFF, IDOK, IDCANCEL}));
  EXPECT_EQ(top.controls[0].kind, WindowKind::Static);
  EXPECT_EQ(top.controls[0].text.String(), "&Name:");
  EXPECT_EQ(top.Control(IDC_NAME)->kind, WindowKind::Edit);
  EXPECT_EQ(top.Control(IDC_NAME)->style & (ES_PASSWORD | ES_READONLY), 0u);
  EXPECT_NE(top.Control(IDC_SECRET)->style & ES_PASSWORD, 0u);
  EXPECT_NE(top.Control(IDC_SHOWN)->style & ES_READONLY, 0u);
  const ShownControl& choice = *top.Control(IDC_CHOICE);
  EXPECT_EQ(choice.kind, WindowKind::ComboBox);
  EXPECT_NE(choice.style & CBS_SORT, 0u);
  EXPECT_EQ(choice.entries, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(choice.selection, -1);
  const ShownControl& remember = *top.Control(IDC_REMEMBER);
  EXPECT_EQ(remember.kind, WindowKind::Button);
  EXPECT_EQ(remember.style & BS_TYPEMASK, static_cast<uint32_t>(BS_AUTOCHECKBOX));
  EXPECT_NE(remember.style & WS_GROUP, 0u);
  EXPECT_FALSE(remember.checked);
  EXPECT_FALSE(top.Control(IDC_OFF)->enabled);
  EXPECT_TRUE(top.Control(IDOK)->enabled);
  EXPECT_EQ(top.Control(IDOK)->style & BS_TYPEMASK, static_cast<uint32_t>(BS_DEFPUSHBUTTON));
  automation_->Click(IDOK);
  EXPECT_EQ(result, IDOK);
}

TEST_F(Win32AutomationTest, InputReachesTheDialogAsTheUsersWould) {
  Form form;
  INT_PTR result = 0;
  OpenForm(form, result);

  automation_->Type(IDC_NAME, SecretText("Ann Example"));
  EXPECT_EQ(TextOf(IDC_NAME), "Ann Example");
  EXPECT_EQ(form.nameChanges, 1);
  automation_->Type(IDC_SECRET, SecretText("p4ss w0rd"));
  EXPECT_EQ(TextOf(IDC_SECRET), "p4ss w0rd");  // read back as it is; the driver masks it

  // The notification comes also for the entry already selected.
  for (int round = 1; round <= 2; ++round) {
    automation_->Select(IDC_CHOICE, 1);
    EXPECT_EQ(form.selectionChanges, round);
    EXPECT_EQ(form.selectionSeen, 1);
  }
  EXPECT_EQ(Top().Control(IDC_CHOICE)->selection, 1);

  automation_->Click(IDC_REMEMBER);
  EXPECT_EQ(form.rememberClicks, 1);
  EXPECT_TRUE(Top().Control(IDC_REMEMBER)->checked);

  automation_->Click(IDOK);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(automation_->Top().has_value());
}

TEST_F(Win32AutomationTest, ClickReturnsWithTheWindowItOpenedOnTop) {
  Form form;
  INT_PTR result = 0;
  OpenForm(form, result);
  automation_->Click(IDC_ASK);
  ShownWindow top = Top();
  EXPECT_EQ(top.kind, WindowKind::Box);
  EXPECT_EQ(top.message, "Are you sure?");

  automation_->AnswerBox(IDYES);
  EXPECT_EQ(form.answer, IDYES);
  top = Top();
  EXPECT_EQ(top.kind, WindowKind::Dialog);
  EXPECT_EQ(top.caption, "Automation Form");

  automation_->PressEscape();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(automation_->Top().has_value());
}

// A dialog shows itself once its thread has nothing left to handle: an
// action that opens one returns when it is shown.
TEST_F(Win32AutomationTest, OpeningWaitsUntilTheDialogHasShownItself) {
  Form form;
  form.postsBeforeIdle = 5000;
  INT_PTR result = 0;
  OpenForm(form, result);
  EXPECT_EQ(Top().caption, "Automation Form");
  EXPECT_EQ(form.postsBeforeIdle, 0);
  automation_->Click(IDCANCEL);
  EXPECT_EQ(result, IDCANCEL);
}

// Windows answers such a box IDOK, Wine IDCANCEL; either way it is closed.
TEST_F(Win32AutomationTest, EscapeClosesABoxWithOnlyOk) {
  int result = 0;
  Open([&] { result = MessageBoxA(nullptr, "Done.", "Note", MB_OK | MB_ICONASTERISK); });
  automation_->PressEscape();
  EXPECT_NE(result, 0);
  EXPECT_FALSE(automation_->Top().has_value());
}

TEST_F(Win32AutomationTest, SheetShowsTabsPageAndApplyAndChangesTabByClick) {
  INT_PTR result = 0;
  Open([&] { result = RunSheet(); });
  ShownWindow top = Top();
  EXPECT_EQ(top.kind, WindowKind::Sheet);
  EXPECT_EQ(top.tabs, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(top.activeTab, 0);
  EXPECT_EQ(top.pageCaption, "First");
  EXPECT_NE(top.Control(IDC_CHANGED), nullptr);
  EXPECT_FALSE(top.applyEnabled);
  EXPECT_FALSE(top.hasHelp);

  automation_->Click(IDC_CHANGED);
  EXPECT_TRUE(Top().applyEnabled);

  automation_->ShowTab(1);
  top = Top();
  EXPECT_EQ(top.activeTab, 1);
  EXPECT_EQ(top.pageCaption, "Second");
  EXPECT_EQ(top.Control(IDC_CHANGED), nullptr);

  // The page refuses to let go, as it would when the user clicks the tab.
  automation_->Click(IDC_KEEP);
  automation_->ShowTab(0);
  EXPECT_EQ(Top().activeTab, 1);

  automation_->PressSheetButton(IDCANCEL);
  EXPECT_FALSE(automation_->Top().has_value());
  EXPECT_EQ(result, 0);
}

// A key pressed at the focus, and where the focus is shown after it.
struct KeyStep {
  const char* key;
  ShownFocus::Where where;
  int id;  // 0 but for a control
};

void ExpectFocus(const ShownFocus& focus, ShownFocus::Where where, int id) {
  EXPECT_EQ(focus.where, where);
  EXPECT_EQ(focus.id, id);
}

// The system's dialog manager takes the keys: Shift held for Shift+Tab, a
// character typed into the edit, Alt with a mnemonic clicking its check box
// once, Space at the check box and Enter at the default button.
TEST_F(Win32AutomationTest, KeysReachTheDialogManagerAtTheFocus) {
  Form form;
  INT_PTR result = 0;
  OpenForm(form, result);
  using Where = ShownFocus::Where;
  ExpectFocus(FocusShown(), Where::Control, IDC_NAME);
  const KeyStep steps[] = {
      {"Tab", Where::Control, IDC_SECRET},     {"Shift+Tab", Where::Control, IDC_NAME},
      {"A", Where::Control, IDC_NAME},         {"b", Where::Control, IDC_NAME},
      {"Alt+R", Where::Control, IDC_REMEMBER},
  };
  for (const KeyStep& step : steps) {
    SCOPED_TRACE(step.key);
    Press(step.key);
    ExpectFocus(FocusShown(), step.where, step.id);
  }
  EXPECT_EQ(TextOf(IDC_NAME), "Ab");
  EXPECT_EQ(form.rememberClicks, 1);
  EXPECT_TRUE(Top().Control(IDC_REMEMBER)->checked);
  Press("Space");
  EXPECT_EQ(form.rememberClicks, 2);
  EXPECT_FALSE(Top().Control(IDC_REMEMBER)->checked);
  Press("Enter");
  EXPECT_EQ(result, IDOK);
}

// Ctrl held for the sheet's page keys; Tab goes from the page through the
// sheet's buttons that are enabled to the tab strip.
TEST_F(Win32AutomationTest, SheetKeysChangeThePageAndTabReachesTheButtonsAndTabs) {
  Open([] { RunSheet(true); });
  using Where = ShownFocus::Where;
  ExpectFocus(FocusShown(), Where::Control, IDC_CHANGED);
  Press("Ctrl+Tab");
  EXPECT_EQ(Top().activeTab, 1);
  Press("Ctrl+Shift+Tab");
  EXPECT_EQ(Top().activeTab, 0);
  Press("Ctrl+PgDn");
  EXPECT_EQ(Top().activeTab, 1);
  Press("Ctrl+PgUp");
  EXPECT_EQ(Top().activeTab, 0);
  // Ctrl was let go: Tab moves the focus and leaves the page.
  const ShownFocus start = FocusShown();
  const KeyStep steps[] = {
      {"Tab", Where::Control, IDOK},
      {"Tab", Where::Control, IDCANCEL},
      {"Tab", Where::Tabs, 0},
  };
  for (const KeyStep& step : steps) {
    SCOPED_TRACE(step.key);
    Press(step.key);
    ExpectFocus(FocusShown(), step.where, step.id);
  }
  EXPECT_EQ(Top().activeTab, 0);
  EXPECT_EQ(start.where, Where::Control);
  Press("Esc");
  EXPECT_FALSE(automation_->Top().has_value());
}

// A path in the temporary folder; `create` makes the file.
std::string TemporaryPath(const char* name, bool create) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + name;
  DeleteFileA(path.c_str());
  if (create) CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  return path;
}

struct FileDialogRun {
  bool open;
  BOOL chosen = FALSE;
  char path[MAX_PATH] = "alice.kkb";
};

void RunFileDialog(FileDialogRun& run) {
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = "Key Backup (*.kkb)\0*.kkb\0All Files (*.*)\0*.*\0";
  dialog.lpstrFile = run.path;
  dialog.nMaxFile = sizeof run.path;
  dialog.lpstrDefExt = "kkb";
  dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  run.chosen = run.open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
}

TEST_F(Win32AutomationTest, FileDialogShowsItsKindNameAndExtensionAndTakesAPath) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "save");
    const std::string chosen = TemporaryPath(open ? "chosen-open.kkb" : "chosen-save.kkb", open);
    FileDialogRun run{open};
    Open([&] { RunFileDialog(run); });
    const ShownWindow top = Top();
    EXPECT_EQ(top.kind, WindowKind::FileDialog);
    EXPECT_EQ(top.openDialog, open);
    EXPECT_EQ(top.suggestedName, "alice.kkb");
    EXPECT_EQ(top.defaultExtension, "kkb");
    EXPECT_EQ(top.filter, "Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||");
    // Without its extension, which the dialog adds, and joined with slashes,
    // as a scenario may join it.
    std::string withSlashes = chosen.substr(0, chosen.size() - 4);
    std::replace(withSlashes.begin(), withSlashes.end(), '\\', '/');
    const SecretText typed(withSlashes);
    automation_->AnswerFileDialog(&typed);
    EXPECT_EQ(run.chosen, TRUE);
    EXPECT_STREQ(run.path, chosen.c_str());
    EXPECT_FALSE(automation_->Top().has_value());
  }
}

TEST_F(Win32AutomationTest, SaveDialogAsksBeforeReplacingAndCancels) {
  const std::string existing = TemporaryPath("existing.kkb", true);
  FileDialogRun run{false};
  Open([&] { RunFileDialog(run); });
  const SecretText typed(existing);
  automation_->AnswerFileDialog(&typed);
  EXPECT_EQ(Top().kind, WindowKind::Box);
  automation_->AnswerBox(IDNO);
  EXPECT_EQ(Top().kind, WindowKind::FileDialog);
  automation_->AnswerFileDialog(nullptr);
  EXPECT_EQ(run.chosen, FALSE);
  EXPECT_FALSE(automation_->Top().has_value());
}

// A short patience, so that giving up does not take long.
class Win32AutomationStallTest : public Win32AutomationTest {
 protected:
  Win32AutomationStallTest() { patienceMs_ = 5000; }
};

TEST_F(Win32AutomationStallTest, WindowsThatHandleNothingEndTheWaitAndAnswerLaterInput) {
  Form form;
  INT_PTR result = 0;
  OpenForm(form, result);
  form.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  try {
    automation_->Click(IDC_ASK);
    ADD_FAILURE() << "the click returned while the dialog was busy";
  } catch (const Stalled& stalled) {
    EXPECT_NE(stalled.what.find("in time"), std::string::npos) << stalled.what;
  }
  EXPECT_THROW(automation_->Top(), Stalled);
  SetEvent(form.release);
  automation_->Settle();
  automation_->Click(IDCANCEL);
  EXPECT_EQ(result, IDCANCEL);
  CloseHandle(form.release);
}

}  // namespace
