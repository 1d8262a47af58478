// The Qt automation against the Qt front-end's real widgets on the offscreen
// platform: what it reads back is what the widgets show, and what it does
// reaches the core through the view's wiring, as a user's input would. The
// windows run on this thread; each test plays its user from a thread of its
// own, as keskade-control's scenarios do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "applet/applet_resources.h"
#include "applet/panel_app.h"
#include "framework/automation.h"
#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/front_end.h"
#include "framework/message_box.h"
#include "framework/message_map.h"
#include "framework/property_sheet.h"
#include "framework/resources.h"
#include "framework/window_styles.h"
#include "tests/applet_passwords.h"
#include "tests/framework_fixture.h"
#include "tests/password_traces.h"
#include "tests/test_support.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr unsigned kPatienceMs = 30000;

struct Stalled {
  std::string what;
};

// Dialog 202 of the fixture's module, filled in as the applet's dialogs are.
class EditDialog : public CDialog {
 public:
  EditDialog() : CDialog(202) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    GetSafeHwnd()->Child(403)->SetText("fixed");
    users.AddString("beta");
    users.AddString("alpha");
    users.SetCurSel(1);
    GetSafeHwnd()->Child(2)->SetEnabled(false);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* exchange) override {
    DDX_Text(exchange, 401, name);
    DDX_Text(exchange, 402, password);
    DDX_Control(exchange, 404, users);
  }
  // Refuses an empty name with a box of its own, as the applet's dialogs do.
  void OnOK() override {
    UpdateData(TRUE);
    if (name.empty()) {
      MessageBox("Name needed", "Refused", MB_ICONERROR);
      return;
    }
    CDialog::OnOK();
  }
  void OnUsersPicked() { ++picks; }

  std::string name = "plain \xE9";  // a letter of the code page outside ASCII
  std::string password = "s3cret";
  CComboBox users;
  int picks = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditDialog, CDialog)
ON_CBN_SELCHANGE(404, OnUsersPicked)
END_MESSAGE_MAP()

// Page 201: radio groups, a check box, a disabled and an enabled button; a
// click on the enabled one marks the page changed.
class RadioPage : public CPropertyPage {
 public:
  RadioPage() : CPropertyPage(201) {}
  void OnDisabled() { ++disabledClicks; }
  void OnPush() { SetModified(TRUE); }

  int disabledClicks = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RadioPage, CPropertyPage)
ON_BN_CLICKED(306, OnDisabled)
ON_BN_CLICKED(307, OnPush)
END_MESSAGE_MAP()

// Dialog 210: a check box and a radio button far wider than their texts, as
// the applet's are, and OK.
constexpr uint32_t kChild = framework_fixture::kChild;
inline constexpr ControlTemplate kWideControls[] = {
    {501, "Button", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, "Wide", 7, 7, 240, 10},
    {502, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, "Wide", 7, 21, 240, 10},
    {1, "Button", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", 7, 40, 50, 14},
};
inline constexpr DialogTemplate kWideDialogs[] = {
    {210, "Wide Dialog", WS_POPUP | WS_CAPTION, 0, "MS Sans Serif", 8, 0, 0, 260, 60, kWideControls},
};
inline constexpr ResourceModule kWideModule = {kWideDialogs, {}, {}};

class QtAutomationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>("qt_automation_test"), nullptr};
    FrontEndError error;
    frontEnd_ = LoadFrontEnd("qt", argc, argv, FrontEndUse::Script, error).release();
    ASSERT_NE(frontEnd_, nullptr) << error.text;
  }
  // The application goes with the last test: no other starts after it.
  static void TearDownTestSuite() {
    delete frontEnd_;
    frontEnd_ = nullptr;
  }

  QtAutomationTest() { SetResourceModule(&framework_fixture::kModule); }
  void SetUp() override {
    ASSERT_NE(frontEnd_, nullptr);
    InstallBackend(frontEnd_->GetBackend());
  }
  ~QtAutomationTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }

  // Plays `user` from a thread of its own at the windows this thread runs,
  // until it returns; a stall fails the test.
  void Play(const std::function<void(Automation&)>& user) {
    PlayPatiently(kPatienceMs, [&](Automation& automation) {
      try {
        user(automation);
      } catch (const Stalled& stalled) {
        ADD_FAILURE() << "stalled: " << stalled.what;
      }
    });
  }
  void PlayPatiently(unsigned patienceMs, const std::function<void(Automation&)>& user) {
    std::thread driver([&] {
      const std::unique_ptr<Automation> automation =
          frontEnd_->MakeAutomation(patienceMs, [](const std::string& what) { throw Stalled{what}; });
      user(*automation);
      frontEnd_->Quit();
    });
    frontEnd_->RunEvents();
    driver.join();
  }

  // From the driver's thread: runs `open` on the windows' thread, where it
  // opens a modal window, and returns once that is open. The future gives
  // what `open` answers once its window has closed.
  template <typename Result>
  std::future<Result> Open(std::function<Result()> open) {
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    frontEnd_->Post([promise, open] { promise->set_value(open()); });
    EXPECT_TRUE(frontEnd_->Settle(kPatienceMs));
    return result;
  }

  static FrontEndSession* frontEnd_;
};

FrontEndSession* QtAutomationTest::frontEnd_ = nullptr;

const ShownControl& ControlOf(const ShownWindow& window, int id) {
  static const ShownControl none;
  const ShownControl* control = window.Control(id);
  EXPECT_NE(control, nullptr) << "control " << id;
  return control != nullptr ? *control : none;
}

std::vector<int> IdsOf(const ShownWindow& window) {
  std::vector<int> ids;
  for (const ShownControl& control : window.controls) ids.push_back(control.id);
  return ids;
}

TEST_F(QtAutomationTest, ReadsTheDialogAsItsWidgetsShowIt) {
  EditDialog dialog;
  Play([&](Automation& automation) {
    std::future<intptr_t> result = Open<intptr_t>([&] { return dialog.DoModal(); });
    const std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Dialog);
    EXPECT_EQ(top->caption, "Edit Dialog");
    EXPECT_EQ(top->pageCaption, "Edit Dialog");
    EXPECT_THAT(IdsOf(*top), ElementsAre(401, 402, 403, 404, 405, 1, 2));

    const ShownControl& name = ControlOf(*top, 401);
    EXPECT_EQ(name.kind, WindowKind::Edit);
    EXPECT_EQ(name.text.View(), "plain \xE9");
    EXPECT_FALSE(name.IsMasked() || name.IsReadOnly());
    const ShownControl& password = ControlOf(*top, 402);
    EXPECT_TRUE(password.IsMasked());
    EXPECT_EQ(password.text.View(), "s3cret");
    EXPECT_TRUE(ControlOf(*top, 403).IsReadOnly());
    EXPECT_EQ(ControlOf(*top, 403).text.View(), "fixed");

    const ShownControl& users = ControlOf(*top, 404);
    EXPECT_EQ(users.kind, WindowKind::ComboBox);
    EXPECT_EQ(users.style & 0x3u, CBS_DROPDOWNLIST);
    EXPECT_THAT(users.entries, ElementsAre("alpha", "beta"));
    EXPECT_EQ(users.selection, 1);
    EXPECT_TRUE(ControlOf(*top, 405).entries.empty());
    EXPECT_EQ(ControlOf(*top, 405).selection, -1);

    const ShownControl& ok = ControlOf(*top, 1);
    EXPECT_EQ(ok.kind, WindowKind::Button);
    EXPECT_EQ(ok.style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(ok.text.View(), "&Ok");
    EXPECT_TRUE(ok.enabled);
    EXPECT_EQ(ControlOf(*top, 2).style & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_FALSE(ControlOf(*top, 2).enabled);

    // Esc is the dialog's Cancel, though its Cancel button is disabled.
    automation.PressEscape();
    EXPECT_EQ(result.get(), IDCANCEL);
    EXPECT_FALSE(automation.Top().has_value());
  });
}

TEST_F(QtAutomationTest, InputReachesTheCoreAsTheUsersWould) {
  EditDialog dialog;
  Play([&](Automation& automation) {
    std::future<intptr_t> result = Open<intptr_t>([&] { return dialog.DoModal(); });
    automation.Type(401, SecretText("typed \xE9"));
    automation.Type(402, SecretText("other"));
    automation.Type(403, SecretText("not typed"));  // read-only
    // Picking the entry that is selected already still reports the pick.
    automation.Select(404, 1);
    automation.Select(404, 1);
    automation.Select(404, 0);
    automation.Click(2);  // disabled
    const std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Dialog);
    EXPECT_EQ(ControlOf(*top, 401).text.View(), "typed \xE9");
    EXPECT_EQ(ControlOf(*top, 403).text.View(), "fixed");
    EXPECT_EQ(ControlOf(*top, 404).selection, 0);
    EXPECT_EQ(dialog.picks, 3);

    automation.Click(1);
    EXPECT_EQ(result.get(), IDOK);
    EXPECT_EQ(dialog.name, "typed \xE9");
    EXPECT_EQ(dialog.password, "other");
  });
}

// A click that opens a box returns once the box is open, so what is read
// next is the box; answering it leads back to the dialog.
TEST_F(QtAutomationTest, AnActionThatOpensAWindowReturnsOnceItIsOpen) {
  EditDialog dialog;
  Play([&](Automation& automation) {
    std::future<intptr_t> result = Open<intptr_t>([&] { return dialog.DoModal(); });
    automation.Type(401, SecretText(""));
    automation.Click(1);
    std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Box);
    EXPECT_EQ(top->message, "Name needed");
    EXPECT_EQ(top->caption, "Refused");
    EXPECT_EQ(top->boxFlags & top->boxFlagsShown, MB_OK | MB_ICONERROR);
    automation.AnswerBox(IDOK);
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Dialog);
    automation.PressEscape();
    EXPECT_EQ(result.get(), IDCANCEL);
  });
}

TEST_F(QtAutomationTest, ABoxShowsItsFlagsByItsIconAndButtons) {
  const struct {
    uint32_t flags;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_ICONERROR, IDYES},
  };
  Play([&](Automation& automation) {
    for (const auto& test : cases) {
      SCOPED_TRACE(test.flags);
      std::future<int> answer =
          Open<int>([&] { return MessageBoxA(nullptr, "Line one\nline two", "Box caption", test.flags); });
      const std::optional<ShownWindow> top = automation.Top();
      ASSERT_TRUE(top.has_value());
      EXPECT_EQ(top->kind, WindowKind::Box);
      EXPECT_EQ(top->message, "Line one\nline two");
      EXPECT_EQ(top->caption, "Box caption");
      EXPECT_EQ(top->boxFlagsShown, MB_TYPEMASK | MB_ICONMASK);
      EXPECT_EQ(top->boxFlags, test.flags);
      automation.AnswerBox(test.answer);
      EXPECT_EQ(answer.get(), test.answer);
    }
  });
}

TEST_F(QtAutomationTest, TheSheetShowsItsTabsApplyAndThePagesStates) {
  CPropertySheet sheet(1);
  RadioPage radios;
  CPropertyPage second(203), third(204);
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(&radios), &second, &third}) sheet.AddPage(page);
  Play([&](Automation& automation) {
    std::future<intptr_t> result = Open<intptr_t>([&] { return sheet.DoModal(); });
    std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Sheet);
    EXPECT_EQ(top->caption, "Test Sheet");
    EXPECT_THAT(top->tabs, ElementsAre("Radio Page", "Second Page", "Third Page"));
    EXPECT_EQ(top->activeTab, 0);
    EXPECT_FALSE(top->applyEnabled);
    EXPECT_TRUE(top->hasHelp) << "a sheet and its pages ask for Help unless told not to";
    EXPECT_THAT(IdsOf(*top), ElementsAre(300, 301, 302, 303, 304, 305, 306, 307));
    EXPECT_TRUE(ControlOf(*top, 300).IsGroupBox());
    EXPECT_FALSE(ControlOf(*top, 306).enabled);

    // Radio groups are the core's: 301 and 303 are one, 304 another.
    automation.Click(301);
    automation.Click(304);
    automation.Click(303);
    automation.Click(305);
    automation.Click(306);
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_FALSE(ControlOf(*top, 301).checked);
    EXPECT_TRUE(ControlOf(*top, 303).checked);
    EXPECT_TRUE(ControlOf(*top, 304).checked);
    EXPECT_TRUE(ControlOf(*top, 305).checked);
    EXPECT_EQ(radios.disabledClicks, 0);
    EXPECT_FALSE(top->applyEnabled);

    automation.Click(307);
    automation.ShowTab(2);
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_TRUE(top->applyEnabled);
    EXPECT_EQ(top->activeTab, 2);
    EXPECT_EQ(top->pageCaption, "Third Page");
    EXPECT_TRUE(top->controls.empty());

    automation.PressSheetButton(IDCANCEL);
    EXPECT_EQ(result.get(), IDCANCEL);
  });
}

// The user clicks where a check box or radio button takes the click, which
// is not the middle of a control wider than its text.
TEST_F(QtAutomationTest, AClickChecksAControlWiderThanItsText) {
  SetResourceModule(&kWideModule);
  CDialog dialog(210);
  Play([&](Automation& automation) {
    std::future<intptr_t> result = Open<intptr_t>([&] { return dialog.DoModal(); });
    automation.Click(501);
    automation.Click(502);
    const std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_TRUE(ControlOf(*top, 501).checked);
    EXPECT_TRUE(ControlOf(*top, 502).checked);
    automation.Click(1);
    EXPECT_EQ(result.get(), IDOK);
  });
}

TEST_F(QtAutomationTest, TheFileDialogShowsItsSuggestionAndTakesTheTypedPath) {
  const std::string here = std::filesystem::current_path().string();
  test_support::WriteFileText("old.kkb", "old");
  constexpr char kFilter[] = "Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||";
  CFileDialog save(FALSE, "kkb", "alice", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
  CFileDialog open(TRUE, "kkb", "bob", OFN_HIDEREADONLY, kFilter);
  Play([&](Automation& automation) {
    std::future<intptr_t> saved = Open<intptr_t>([&] { return save.DoModal(); });
    std::optional<ShownWindow> top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::FileDialog);
    EXPECT_FALSE(top->openDialog);
    EXPECT_EQ(top->suggestedName, "alice");
    EXPECT_EQ(top->defaultExtension, "kkb");

    // The core's replace question; No leads back to the dialog, whose
    // suggestion is still the one it first showed.
    const SecretText old(here + "/old");
    automation.AnswerFileDialog(&old);
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::Box);
    EXPECT_EQ(top->boxFlags & top->boxFlagsShown, 0x34u);
    automation.AnswerBox(IDNO);
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->kind, WindowKind::FileDialog);
    EXPECT_EQ(top->suggestedName, "alice");
    automation.AnswerFileDialog(nullptr);
    EXPECT_EQ(saved.get(), IDCANCEL);

    std::future<intptr_t> opened = Open<intptr_t>([&] { return open.DoModal(); });
    top = automation.Top();
    ASSERT_TRUE(top.has_value());
    EXPECT_TRUE(top->openDialog);
    EXPECT_EQ(top->suggestedName, "bob");
    const SecretText typed(here + "/old");
    automation.AnswerFileDialog(&typed);
    EXPECT_EQ(opened.get(), IDOK);
  });
  EXPECT_EQ(open.GetPathName(), here + "/old.kkb");
}

// The applet's sheet, against a registry file and a key folder of the
// test's own, with passwords of the length given.
class QtAutomationAppletTest : public QtAutomationTest, public testing::WithParamInterface<std::size_t> {
 protected:
  QtAutomationAppletTest() { SetResourceModule(&kAppletResources); }

  applet_passwords::AppletFolder folder;
};

// Types the password whose masked form is `masked` into edit `id`.
void TypePassword(Automation& automation, int id, const std::string& masked) {
  framework_fixture::WithPlainPassword(
      masked, [&](const std::string& plain) { automation.Type(id, SecretText(plain)); });
}

// Passwords, short or long, typed through the automation into every
// password edit of the applet's dialogs, as a scenario types them: the
// widgets get masks alone, and once a dialog has closed nothing of what was
// typed into it is left in the process while the sheet stays open.
TEST_P(QtAutomationAppletTest, NoPasswordTypedThroughItOutlivesItsDialog) {
  using password_traces::Traces;
  std::string passwords[applet_passwords::kPasswords];
  for (int password = 0; password < applet_passwords::kPasswords; ++password)
    passwords[password] = password_traces::UnseenPassword(GetParam() + password);
  const SecretText backupFile(folder.BackupFile());
  std::vector<std::pair<std::string, Traces>> left;  // what each closed dialog left of each password it took
  Play([&](Automation& automation) {
    std::future<int32_t> ended = Open<int32_t>([] { return PanelApp().Applet.DblClk(nullptr, 0, 0); });
    for (const applet_passwords::PasswordDialog& dialog : applet_passwords::kDialogs) {
      SCOPED_TRACE(dialog.what);
      automation.ShowTab(dialog.tab);
      automation.Click(dialog.button);
      if (dialog.openFileFirst) automation.AnswerFileDialog(&backupFile);
      for (const auto& [id, text] : dialog.texts) automation.Type(id, SecretText(text));
      for (const auto& [id, password] : dialog.passwords) TypePassword(automation, id, passwords[password]);
      for (const auto& [password, edits] : applet_passwords::PasswordsOf(dialog))
        password_traces::ExpectHeldWhileOpen(passwords[password], edits);
      automation.Click(IDOK);
      if (dialog.saveFileAfter) automation.AnswerFileDialog(&backupFile);
      const std::optional<ShownWindow> box = automation.Top();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->message, dialog.boxText);
      automation.AnswerBox(IDOK);
      for (const auto& [password, edits] : applet_passwords::PasswordsOf(dialog))
        left.push_back({std::string(dialog.what) + ", " + applet_passwords::kPasswordNames[password],
                        password_traces::TracesOf(passwords[password])});
    }
    automation.PressSheetButton(IDCANCEL);
    EXPECT_EQ(ended.get(), 0);
  });
  ASSERT_EQ(left.size(), 6u) << "the dialogs did not all close";
  for (const auto& [what, traces] : left) EXPECT_EQ(traces, Traces{}) << what;
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, QtAutomationAppletTest,
                         testing::Values(std::size_t{12}, std::size_t{41}));

// Windows that handle nothing are reported to `stalled`, and the automation
// does not return as though its input had been handled.
TEST_F(QtAutomationTest, WindowsThatDoNotAnswerAreReportedAsStalled) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  PlayPatiently(200, [&](Automation& automation) {
    frontEnd_->Post([released] { released.wait(); });
    std::string stall;
    try {
      automation.Top();
    } catch (const Stalled& stalled) {
      stall = stalled.what;
    }
    release.set_value();
    EXPECT_THAT(stall, HasSubstr("in time"));
  });
}

}  // namespace
