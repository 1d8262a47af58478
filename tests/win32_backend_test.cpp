// The Win32 front-end on the system's own windows: the core's dialogs and
// sheets in the front-end's loops, driven in steps (tests/win32_steps.h).
#include "framework/backends/win32/win32_backend.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/module_resources.h"
#include "framework/property_sheet.h"
#include "framework/window.h"
#include "tests/combo_mirror_steps.h"
#include "tests/win32_backend_test.h"
#include "tests/win32_steps.h"

namespace {

using win32_steps::NativeText;
using win32_steps::NativeTop;

void Click(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }

// A press of a key on the control that has it, as the keyboard would queue it.
void PressKey(HWND control, WPARAM key) {
  PostMessageA(control, WM_KEYDOWN, key, 1);
  PostMessageA(control, WM_KEYUP, key, 0xC0000001);
}

void ClickTab(HWND sheet, int index) {
  HWND tab = PropSheet_GetTabControl(sheet);
  RECT item = {};
  TabCtrl_GetItemRect(tab, index, &item);
  const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageA(tab, WM_LBUTTONUP, 0, point);
}

class Form : public CDialog {
 public:
  Form() : CDialog(IDD_FORM) {}
  bool OnCommand(int id, int notification) override {
    if (id != IDOK) commands.emplace_back(id, notification);
    return CDialog::OnCommand(id, notification);
  }
  Window& Control(int id) const { return *m_hWnd->Child(id); }

  std::vector<std::pair<int, int>> commands;  // what reached the dialog, OK aside
};

// A page that keeps the focus while its check box is checked, and reports a
// change when its button is clicked.
class KeepingPage : public CPropertyPage {
 public:
  KeepingPage() : CPropertyPage(IDD_KEEPING_PAGE) { m_psp.dwFlags &= ~PSP_HASHELP; }
  BOOL OnKillActive() override { return m_hWnd->Child(IDC_KEEP)->Checked ? FALSE : TRUE; }
  BOOL OnApply() override {
    ++applies;
    return CPropertyPage::OnApply();
  }
  void OnReset() override { ++resets; }
  bool OnCommand(int id, int notification) override {
    if (id == IDC_CHANGE && notification == BN_CLICKED) SetModified(TRUE);
    return CPropertyPage::OnCommand(id, notification);
  }

  int applies = 0;
  int resets = 0;
};

class Win32BackendTest : public win32_steps::Win32StepsTest {
 protected:
  Win32BackendTest() : resources_(GetModuleHandleA(nullptr)) { SetResourceModule(&resources_.Tables()); }
  ~Win32BackendTest() override { SetResourceModule(nullptr); }

 private:
  ModuleResources resources_;
};

TEST_F(Win32BackendTest, TheCoresChangesShowWithoutComingBackAsInput) {
  Form form;
  HWND native = nullptr;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(NativeText(native), "Front-end Form");
    form.Control(IDC_NAME).SetText("Ann");
    form.Control(IDC_SECRET).SetText("s3cret-code");
    form.Control(IDC_CHOICE).AddEntry("Beta");
    form.Control(IDC_CHOICE).AddEntry("alpha");
    form.Control(IDC_CHOICE).SetSelection(1);
    form.Control(IDC_REMEMBER).SetChecked(true);
    form.Control(IDC_REMEMBER).SetEnabled(false);

    EXPECT_EQ(NativeText(GetDlgItem(native, IDC_NAME)), "Ann");
    EXPECT_EQ(NativeText(GetDlgItem(native, IDC_SECRET)), "s3cret-code");
    HWND choice = GetDlgItem(native, IDC_CHOICE);
    ASSERT_EQ(SendMessageA(choice, CB_GETCOUNT, 0, 0), 2);
    for (int index = 0; index < 2; ++index) {
      char entry[32] = {};
      SendMessageA(choice, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry));
      EXPECT_EQ(entry, *form.Control(IDC_CHOICE).Entries.At(index)) << index;
    }
    EXPECT_EQ(SendMessageA(choice, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(native, IDC_REMEMBER, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(native, IDC_REMEMBER)));
    // Setting an edit's text notifies EN_CHANGE natively: that is not typing.
    EXPECT_TRUE(form.commands.empty());
  });
  steps.Then([&] { PressKey(GetDlgItem(native, IDC_NAME), VK_ESCAPE); });
  EXPECT_EQ(Run(form), IDCANCEL);
  EXPECT_FALSE(IsWindow(native));
}

// What a native list is sent, in the words of tests/combo_mirror_steps.h;
// "add" is an entry the list would sort in by its own rules.
class ListMessages {
 public:
  explicit ListMessages(HWND list) : list_(list) {
    SetWindowSubclass(list_, Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ~ListMessages() { RemoveWindowSubclass(list_, Procedure, 1); }
  ListMessages(const ListMessages&) = delete;
  ListMessages& operator=(const ListMessages&) = delete;

  std::vector<std::string> calls;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self) {
    std::vector<std::string>& calls = reinterpret_cast<ListMessages*>(self)->calls;
    const std::string index = std::to_string(static_cast<int>(wParam));
    switch (message) {
      case CB_INSERTSTRING:
        calls.push_back("insert " + index);
        break;
      case CB_ADDSTRING:
        calls.push_back("add");
        break;
      case CB_DELETESTRING:
        calls.push_back("erase " + index);
        break;
      case CB_RESETCONTENT:
        calls.push_back("clear");
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  HWND list_;
};

std::vector<std::string> NativeEntries(HWND list) {
  std::vector<std::string> entries;
  const auto count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    std::string entry(static_cast<std::size_t>(SendMessageA(list, CB_GETLBTEXTLEN, index, 0)) + 1, '\0');
    entry.resize(static_cast<std::size_t>(
        SendMessageA(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()))));
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> Entries(const Window& combo) {
  std::vector<std::string> entries;
  for (int index = 0; index < combo.Entries.Count(); ++index) entries.push_back(*combo.Entries.At(index));
  return entries;
}

TEST_F(Win32BackendTest, AListMakesEachChangeOfTheCoresEntriesInOneCallAndHoldsThemInOrder) {
  Form form;
  HWND native = nullptr;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    HWND list = GetDlgItem(native, IDC_CHOICE);
    Window& combo = form.Control(IDC_CHOICE);
    ListMessages messages(list);
    for (const combo_mirror_steps::Step& step : combo_mirror_steps::Steps()) {
      SCOPED_TRACE(step.name);
      messages.calls.clear();
      step.act(combo);
      EXPECT_EQ(messages.calls, step.nativeCalls);
      EXPECT_EQ(NativeEntries(list), Entries(combo));
      EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), combo.Selection);
    }
    EXPECT_TRUE(form.commands.empty()) << "a change came back as input";
  });
  steps.Then([&] { PressKey(GetDlgItem(native, IDC_NAME), VK_ESCAPE); });
  EXPECT_EQ(Run(form), IDCANCEL);
}

TEST_F(Win32BackendTest, TypingPickingAndEnterReachTheCore) {
  Form form;
  HWND native = nullptr;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    form.Control(IDC_CHOICE).AddEntry("alpha");
    form.Control(IDC_CHOICE).AddEntry("Beta");
    SendDlgItemMessageA(native, IDC_NAME, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Bob"));
    SendDlgItemMessageA(native, IDC_SECRET, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed secret"));
    HWND choice = GetDlgItem(native, IDC_CHOICE);
    SendMessageA(choice, CB_SETCURSEL, 1, 0);
    SendMessageA(native, WM_COMMAND, MAKEWPARAM(IDC_CHOICE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(choice));
    Click(GetDlgItem(native, IDC_REMEMBER));

    EXPECT_EQ(form.Control(IDC_NAME).Text, "Bob");
    EXPECT_EQ(form.Control(IDC_SECRET).Text, "typed secret");
    EXPECT_EQ(form.Control(IDC_CHOICE).Selection, 1);
    EXPECT_TRUE(form.Control(IDC_REMEMBER).Checked);
    EXPECT_EQ(SendDlgItemMessageA(native, IDC_REMEMBER, BM_GETCHECK, 0, 0), BST_CHECKED);
    const std::vector<std::pair<int, int>> expected = {{IDC_NAME, EN_CHANGE},
                                                       {IDC_SECRET, EN_CHANGE},
                                                       {IDC_CHOICE, CBN_SELCHANGE},
                                                       {IDC_REMEMBER, BN_CLICKED}};
    EXPECT_EQ(form.commands, expected);
  });
  // Enter is the default button's click: the core's OnOK ends the dialog.
  steps.Then([&] { PressKey(GetDlgItem(native, IDC_NAME), VK_RETURN); });
  EXPECT_EQ(Run(form), IDOK);
  EXPECT_FALSE(IsWindow(native));
}

class Win32SheetTest : public Win32BackendTest {
 protected:
  Win32SheetTest() : sheet(IDS_SHEET) {
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    plain.m_psp.dwFlags &= ~PSP_HASHELP;
    sheet.AddPage(&keeping);
    sheet.AddPage(&plain);
  }

  HWND Page() const { return PropSheet_GetCurrentPageHwnd(native); }
  int NativeTab() const { return TabCtrl_GetCurSel(PropSheet_GetTabControl(native)); }
  bool ApplyShown() const { return IsWindowEnabled(GetDlgItem(native, ID_APPLY_NOW)) != FALSE; }

  CPropertySheet sheet;
  KeepingPage keeping;
  CPropertyPage plain{IDD_PLAIN_PAGE};
  HWND native = nullptr;
};

// comctl32 would let the page go, apply and close on its own; the core's
// page refuses, and the sheet stays as the core has it.
TEST_F(Win32SheetTest, TabsAndButtonsAreTheCoresToDecide) {
  HWND first = nullptr;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(NativeText(native), "Front-end Sheet");
    first = Page();
    EXPECT_EQ(GetDlgItem(native, IDHELP) != nullptr && IsWindowVisible(GetDlgItem(native, IDHELP)), false);
    EXPECT_FALSE(ApplyShown());
    Click(GetDlgItem(first, IDC_CHANGE));
    EXPECT_TRUE(sheet.IsApplyEnabled());
    EXPECT_TRUE(ApplyShown());
    Click(GetDlgItem(first, IDC_KEEP));
    ClickTab(native, 1);
  });
  steps.Then([&] {
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(NativeTab(), 0);
    EXPECT_EQ(Page(), first);
    Click(GetDlgItem(native, IDOK));
  });
  steps.Then([&] {
    EXPECT_FALSE(sheet.GetSafeHwnd()->Ended);
    EXPECT_EQ(keeping.applies, 0);
    EXPECT_EQ(Page(), first);
    EXPECT_TRUE(IsWindowVisible(native));
    Click(GetDlgItem(first, IDC_KEEP));
    ClickTab(native, 1);
  });
  steps.Then([&] {
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(NativeTab(), 1);
    EXPECT_NE(Page(), first);
    Click(GetDlgItem(native, ID_APPLY_NOW));
  });
  steps.Then([&] {
    EXPECT_EQ(keeping.applies, 1);
    EXPECT_FALSE(ApplyShown());
    SendMessageA(native, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(sheet), IDCANCEL);
  EXPECT_EQ(keeping.resets, 1);
  EXPECT_EQ(keeping.applies, 1);
  EXPECT_FALSE(IsWindow(native));
}

// A page named by a message, by index or by its template's id, is the
// core's to show: a page that refuses to let go keeps the sheet where it is.
struct PageMessage {
  const char* name;
  void (*showPlainPage)(HWND sheet);
};

class Win32SheetPageMessageTest : public Win32SheetTest, public testing::WithParamInterface<PageMessage> {};

TEST_P(Win32SheetPageMessageTest, ReachesTheCore) {
  const auto showPlainPage = GetParam().showPlainPage;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    Click(GetDlgItem(Page(), IDC_KEEP));
    showPlainPage(native);
  });
  steps.Then([&] {
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(NativeTab(), 0);
    Click(GetDlgItem(Page(), IDC_KEEP));
    showPlainPage(native);
  });
  steps.Then([&] {
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(NativeTab(), 1);
    SendMessageA(native, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(sheet), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    ByIndexAndById, Win32SheetPageMessageTest,
    testing::Values(PageMessage{"ByIndex", [](HWND sheet) { PropSheet_SetCurSel(sheet, nullptr, 1); }},
                    PageMessage{"ByTemplateId",
                                [](HWND sheet) { PropSheet_SetCurSelByID(sheet, IDD_PLAIN_PAGE); }}),
    [](const testing::TestParamInfo<PageMessage>& info) { return std::string(info.param.name); });

// The Apply state and the buttons follow the core's pages: messages that
// would have comctl32 apply, enable or disable Apply, or turn Cancel into
// Close on its own change nothing but through the core.
TEST_F(Win32SheetTest, ApplyMessagesAreTheCoresToDecide) {
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    PropSheet_Changed(native, Page());
    EXPECT_FALSE(ApplyShown());
    PropSheet_Apply(native);
    EXPECT_EQ(keeping.applies, 0);
    Click(GetDlgItem(Page(), IDC_CHANGE));
    PropSheet_UnChanged(native, Page());
    EXPECT_TRUE(ApplyShown());
    PropSheet_CancelToClose(native);
    EXPECT_EQ(NativeText(GetDlgItem(native, IDCANCEL)), "Cancel");
    PropSheet_Apply(native);
  });
  steps.Then([&] {
    EXPECT_EQ(keeping.applies, 1);
    EXPECT_FALSE(sheet.IsApplyEnabled());
    EXPECT_FALSE(ApplyShown());
    SendMessageA(native, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(sheet), IDCANCEL);
}

TEST_F(Win32SheetTest, PressButtonMessagesReachTheCore) {
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    PropSheet_PressButton(native, PSBTN_OK);
  });
  EXPECT_EQ(Run(sheet), IDOK);
  EXPECT_EQ(keeping.applies, 1);
  EXPECT_EQ(keeping.resets, 0);
}

// Apply pressed from the keyboard is disabled by its own press: the focus
// goes on to OK, where the keyboard still reaches the sheet.
TEST_F(Win32SheetTest, ApplyDisabledWhileFocusedGivesTheFocusToOk) {
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    Click(GetDlgItem(Page(), IDC_CHANGE));
    const HWND apply = GetDlgItem(native, ID_APPLY_NOW);
    SendMessageA(native, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(apply), TRUE);
    ASSERT_EQ(GetFocus(), apply);
    PressKey(apply, VK_SPACE);
  });
  steps.Then([&] {
    EXPECT_EQ(keeping.applies, 1);
    EXPECT_FALSE(ApplyShown());
    EXPECT_EQ(GetFocus(), GetDlgItem(native, IDOK));
    PressKey(GetFocus() != nullptr ? GetFocus() : native, VK_RETURN);
  });
  EXPECT_EQ(Run(sheet), IDOK);
  EXPECT_EQ(keeping.applies, 2);
}

// A page whose button opens the form above the sheet, having made a change
// that OK or Apply would apply.
class OpeningPage : public CPropertyPage {
 public:
  OpeningPage() : CPropertyPage(IDD_OPENING_PAGE) { m_psp.dwFlags &= ~PSP_HASHELP; }
  BOOL OnApply() override {
    ++applies;
    return CPropertyPage::OnApply();
  }
  void OnReset() override { ++resets; }
  bool OnCommand(int id, int notification) override {
    if (id == IDC_OPEN && notification == BN_CLICKED) {
      SetModified(TRUE);
      Form form;
      form.DoModal();
    }
    return CPropertyPage::OnCommand(id, notification);
  }

  int applies = 0;
  int resets = 0;
};

// A step that notes the sheet in `native` and clicks its page's IDC_OPEN,
// posted: the step returns before the window that the click opens runs.
std::function<void()> ClickOpen(HWND& native) {
  return [&native] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    PostMessageA(GetDlgItem(PropSheet_GetCurrentPageHwnd(native), IDC_OPEN), BM_CLICK, 0, 0);
  };
}

// What would close or apply the sheet, sent to it while a dialog is open
// above it.
struct SheetInput {
  const char* name;
  void (*send)(HWND sheet);
};

class Win32SheetUnderDialogTest : public Win32BackendTest, public testing::WithParamInterface<SheetInput> {
 protected:
  Win32SheetUnderDialogTest() : sheet(IDS_SHEET) {
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    sheet.AddPage(&page);
  }

  CPropertySheet sheet;
  OpeningPage page;
};

TEST_P(Win32SheetUnderDialogTest, IsIgnoredAndTheSheetStaysOpenAfterTheDialog) {
  HWND native = nullptr;
  steps.Then(ClickOpen(native));
  steps.Then([&] {
    const HWND form = NativeTop();
    ASSERT_NE(form, native);
    EXPECT_EQ(NativeText(form), "Front-end Form");
    GetParam().send(native);
    EXPECT_FALSE(sheet.GetSafeHwnd()->Ended);
    EXPECT_EQ(page.applies, 0);
    EXPECT_EQ(page.resets, 0);
    PressKey(GetDlgItem(form, IDC_NAME), VK_ESCAPE);
  });
  steps.Then([&] {
    EXPECT_EQ(NativeTop(), native);
    EXPECT_FALSE(sheet.GetSafeHwnd()->Ended);
    EXPECT_TRUE(sheet.IsApplyEnabled());
    SendMessageA(native, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(sheet), IDCANCEL);
  EXPECT_EQ(page.applies, 0);
  EXPECT_EQ(page.resets, 1);
}

INSTANTIATE_TEST_SUITE_P(
    CloseAndApply, Win32SheetUnderDialogTest,
    testing::Values(SheetInput{"Close", [](HWND sheet) { SendMessageA(sheet, WM_CLOSE, 0, 0); }},
                    SheetInput{"CloseBox",
                               [](HWND sheet) { SendMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                    SheetInput{"PressOk", [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_OK); }},
                    SheetInput{"Apply", [](HWND sheet) { PropSheet_Apply(sheet); }}),
    [](const testing::TestParamInfo<SheetInput>& info) { return std::string(info.param.name); });

// The arrows walk a radio group past the descriptions between its buttons,
// round from its last button to its first and back, and check each button
// they reach, on the native control and in the core alike.
struct ArrowStep {
  WPARAM key;
  int reached;
};

constexpr ArrowStep kGroupWalk[] = {
    {VK_DOWN, IDC_SECOND_CHOICE}, {VK_DOWN, IDC_THIRD_CHOICE},  {VK_DOWN, IDC_FIRST_CHOICE},
    {VK_UP, IDC_THIRD_CHOICE},    {VK_LEFT, IDC_SECOND_CHOICE}, {VK_RIGHT, IDC_THIRD_CHOICE},
};

// Queues the walk from the first button of the group on the native window
// `group()` shows, whose core window is `core()`, then Esc.
void WalkGroup(win32_steps::Steps& steps, const std::function<HWND()>& group,
               const std::function<Window&()>& core) {
  steps.Then([group] {
    const HWND first = GetDlgItem(group(), IDC_FIRST_CHOICE);
    SendMessageA(GetAncestor(first, GA_ROOT), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    ASSERT_EQ(GetFocus(), first);
  });
  for (int index = 0; index < static_cast<int>(std::size(kGroupWalk)); ++index) {
    const ArrowStep step = kGroupWalk[index];
    steps.Then([step] { PressKey(GetFocus(), step.key); });
    steps.Then([group, core, step, index] {
      SCOPED_TRACE("key " + std::to_string(index));
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), step.reached);
      for (const int id : {IDC_FIRST_CHOICE, IDC_SECOND_CHOICE, IDC_THIRD_CHOICE}) {
        EXPECT_EQ(SendDlgItemMessageA(group(), id, BM_GETCHECK, 0, 0) == BST_CHECKED, id == step.reached)
            << id;
        EXPECT_EQ(core().Child(id)->Checked, id == step.reached) << id;
      }
    });
  }
  steps.Then([] { PressKey(GetFocus(), VK_ESCAPE); });
}

TEST_F(Win32BackendTest, ArrowsWalkADialogsRadioGroupPastItsStatics) {
  CDialog form(IDD_GROUP_FORM);
  WalkGroup(steps, NativeTop, [&form]() -> Window& { return *form.GetSafeHwnd(); });
  EXPECT_EQ(Run(form), IDCANCEL);
}

TEST_F(Win32BackendTest, ArrowsWalkAPagesRadioGroupPastItsStatics) {
  CPropertySheet sheet(IDS_SHEET);
  CPropertyPage page(IDD_GROUP_PAGE);
  sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  page.m_psp.dwFlags &= ~PSP_HASHELP;
  sheet.AddPage(&page);
  WalkGroup(
      steps, [] { return PropSheet_GetCurrentPageHwnd(NativeTop()); },
      [&page]() -> Window& { return *page.GetSafeHwnd(); });
  EXPECT_EQ(Run(sheet), IDCANCEL);
}

// A page whose button asks a question of the box's kind `flags`.
class AskingPage : public CPropertyPage {
 public:
  explicit AskingPage(UINT flags) : CPropertyPage(IDD_OPENING_PAGE), flags_(flags) {
    m_psp.dwFlags &= ~PSP_HASHELP;
  }
  bool OnCommand(int id, int notification) override {
    if (id == IDC_OPEN && notification == BN_CLICKED) answer = MessageBox("Sure?", "Asking", flags_);
    return CPropertyPage::OnCommand(id, notification);
  }

  int answer = 0;

 private:
  UINT flags_;
};

// Esc answers a box with Cancel, or with OK alone; it leaves a box with
// neither open, which Enter then answers with its first button.
struct EscapeCase {
  const char* name;
  UINT flags;
  bool staysOpen;
  int answer;
};

class Win32BoxEscapeTest : public Win32BackendTest, public testing::WithParamInterface<EscapeCase> {};

TEST_P(Win32BoxEscapeTest, AnswersOnlyWhereTheBoxHasCancelOrOkAlone) {
  CPropertySheet sheet(IDS_SHEET);
  AskingPage page(GetParam().flags);
  sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  sheet.AddPage(&page);
  HWND native = nullptr;
  steps.Then(ClickOpen(native));
  steps.Then([&] {
    ASSERT_NE(NativeTop(), native);
    EXPECT_EQ(NativeText(NativeTop()), "Asking");
    PressKey(GetFocus(), VK_ESCAPE);
  });
  steps.Then([&] {
    EXPECT_EQ(NativeTop() != native, GetParam().staysOpen);
    if (NativeTop() != native) PressKey(GetFocus(), VK_RETURN);
  });
  steps.Then([&] {
    EXPECT_EQ(NativeTop(), native);
    SendMessageA(native, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(sheet), IDCANCEL);
  EXPECT_EQ(page.answer, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(BoxKinds, Win32BoxEscapeTest,
                         testing::Values(EscapeCase{"YesNo", MB_YESNO | MB_ICONQUESTION, true, IDYES},
                                         EscapeCase{"YesNoCancel", MB_YESNOCANCEL, false, IDCANCEL},
                                         EscapeCase{"OkCancel", MB_OKCANCEL, false, IDCANCEL},
                                         EscapeCase{"Ok", MB_OK, false, IDOK}),
                         [](const testing::TestParamInfo<EscapeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
