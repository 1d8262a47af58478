// The sheet's run: which page hooks run when, the Apply button, Cancel, Help,
// and the page windows' life.
#include "framework/property_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/file_dialog.h"
#include "framework/user_input.h"
#include "tests/framework_fixture.h"

namespace {

using framework_fixture::FrameworkTest;

// A page that writes every hook call into a shared log, as "INDEX:hook".
class LoggingPage : public CPropertyPage {
 public:
  // The index is only the label written to the log, so a test has to give the number that matches
  // the order of its AddPage calls. The log is held by reference and has to outlive the page.
  LoggingPage(int templateId, int index, std::vector<std::string>& log)
      : CPropertyPage(templateId), index_(index), log_(log) {}

  // The base hook runs while Record's arguments are evaluated, so the entry is written after the
  // base's work is done.
  BOOL OnInitDialog() override { return Record("init", CPropertyPage::OnInitDialog()); }
  BOOL OnSetActive() override { return Record("setactive", CPropertyPage::OnSetActive()); }
  // A refusal is logged like a consent: with letGo false the log still gains "0:killactive", and
  // only the returned value differs.
  BOOL OnKillActive() override { return Record("killactive", CPropertyPage::OnKillActive() && letGo); }
  BOOL OnApply() override { return Record("apply", CPropertyPage::OnApply() && acceptApply); }
  void OnReset() override { Record("reset", TRUE); }

  bool letGo = true;
  bool acceptApply = true;

 private:
  BOOL Record(const char* hook, BOOL result) {
    log_.push_back(std::to_string(index_) + ":" + hook);
    return result;
  }

  int index_;
  std::vector<std::string>& log_;
};

class SheetTest : public FrameworkTest {
 protected:
  // The labels 0, 1 and 2 match the order of the AddPage calls below, so they agree with the
  // indexes that Tab and GetActiveIndex use.
  SheetTest() : sheet(1), first(201, 0, log), second(203, 1, log), third(204, 2, log) {
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
  }

  // Queues an action on the sheet itself.
  void OnSheet(std::function<void(CPropertySheet&)> action) {
    // The action runs later, inside DoModal, so it is captured by copy. A failed ASSERT leaves
    // only this lambda: the action is skipped, but the rest of the test goes on.
    backend.Then([this, action](Window& window) {
      ASSERT_EQ(window.Kind, WindowKind::Sheet);
      action(sheet);
    });
  }
  // The user's buttons and tabs, through the core's input.
  void Press(int button, bool accepted = true) {
    // `accepted` is whether the button took the press, not whether the sheet closed: OK counts as
    // accepted even when a page then refuses and the sheet stays open.
    backend.Then(
        [button, accepted](Window& window) { EXPECT_EQ(PressSheetButton(window, button), accepted); });
  }
  void Tab(int index, bool accepted = true) {
    backend.Then([index, accepted](Window& window) { EXPECT_EQ(ShowPage(window, index), accepted); });
  }
  // Queues a check of the log so far, and clears it.
  void ExpectLog(std::vector<std::string> expected) {
    OnSheet([this, expected](CPropertySheet&) {
      EXPECT_EQ(log, expected);
      log.clear();
    });
  }

  // Declared before the pages, which bind references to it, so it is built before them and
  // destroyed after them.
  std::vector<std::string> log;
  CPropertySheet sheet;
  LoggingPage first, second, third;
};

TEST_F(SheetTest, OkAtOnceAppliesOnlyTheStartPage) {
  ExpectLog({"0:init", "0:setactive"});
  Press(IDOK);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  // The opening hooks were cleared by ExpectLog. Pages 1 and 2 never showed, so they have no
  // entries at all.
  EXPECT_EQ(log, (std::vector<std::string>{"0:killactive", "0:apply"}));
}

TEST_F(SheetTest, PageWindowIsMadeOnFirstShowOnly) {
  Tab(2);
  // Nothing cleared the log earlier, so it starts with the two opening hooks. The old page lets go
  // before the new page's window is made.
  ExpectLog({"0:init", "0:setactive", "0:killactive", "2:init", "2:setactive"});
  Tab(0);
  ExpectLog({"2:killactive", "0:setactive"});
  Tab(0);  // the active page again: no hooks
  ExpectLog({});
  OnSheet([](CPropertySheet& s) { EXPECT_EQ(s.GetActiveIndex(), 0); });
  Press(IDOK);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  // Only the active page is asked to let go, but each page shown so far is applied, in page order.
  // Page 1 was never shown and is skipped.
  EXPECT_EQ(log, (std::vector<std::string>{"0:killactive", "0:apply", "2:apply"}));
}

TEST_F(SheetTest, ApplyIsEnabledByAChangeAndDisabledByApplying) {
  Press(ID_APPLY_NOW, false);
  OnSheet([](CPropertySheet& s) { EXPECT_FALSE(s.IsApplyEnabled()); });
  Tab(1);
  OnSheet([this](CPropertySheet& s) {
    second.SetModified(TRUE);
    EXPECT_TRUE(s.IsApplyEnabled());
    log.clear();
  });
  Press(ID_APPLY_NOW);
  OnSheet([this](CPropertySheet& s) {
    EXPECT_FALSE(s.IsApplyEnabled());
    EXPECT_FALSE(second.IsModified());
    // Page 0 is applied although only page 1 was modified: having been shown is what counts, not
    // having a change.
    EXPECT_EQ(log, (std::vector<std::string>{"1:killactive", "0:apply", "1:apply"}));
    log.clear();
  });
  Press(ID_APPLY_NOW, false);
  // OK after Apply applies the shown pages once more.
  Press(IDOK);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"1:killactive", "0:apply", "1:apply"}));
}

TEST_F(SheetTest, ApplyStaysEnabledWhileAnyPageHasAChange) {
  Tab(1);
  OnSheet([this](CPropertySheet& s) {
    first.SetModified(TRUE);
    second.SetModified(TRUE);
    // Two changes are pending and one is withdrawn; page 0's change alone has to keep Apply
    // enabled until it is withdrawn too.
    second.SetModified(FALSE);
    EXPECT_TRUE(s.IsApplyEnabled());
    first.SetModified(FALSE);
    EXPECT_FALSE(s.IsApplyEnabled());
  });
  Press(IDCANCEL);
  sheet.DoModal();
}

TEST_F(SheetTest, CancelResetsShownPagesAndAppliesNothing) {
  Tab(2);
  OnSheet([this](CPropertySheet&) {
    third.SetModified(TRUE);
    log.clear();
  });
  Press(IDCANCEL);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // There is no "2:killactive" here: Cancel resets the shown pages without asking the active one
  // to let go.
  EXPECT_EQ(log, (std::vector<std::string>{"0:reset", "2:reset"}));
}

TEST_F(SheetTest, PageThatRefusesToLetGoKeepsTheSheetWhereItIs) {
  first.letGo = false;
  Tab(1, false);
  OnSheet([this](CPropertySheet& s) {
    EXPECT_EQ(s.GetActiveIndex(), 0);
    // A null handle shows that the active page is asked first, before any window is made for the
    // page to be shown.
    EXPECT_EQ(second.GetSafeHwnd(), nullptr);
  });
  Press(IDOK);  // refused too: the sheet stays open
  OnSheet([this](CPropertySheet& s) {
    EXPECT_FALSE(s.GetSafeHwnd()->Ended);
    first.letGo = true;
    log.clear();
  });
  Press(IDCANCEL);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(SheetTest, PageThatRefusesApplyBecomesActiveAndTheSheetStaysOpen) {
  // Showing all three pages puts page 1 in the middle of the apply order, with one page before it
  // and one after.
  Tab(1);
  Tab(2);
  OnSheet([this](CPropertySheet&) {
    second.acceptApply = false;
    log.clear();
  });
  Press(IDOK);
  OnSheet([this](CPropertySheet& s) {
    // Page 2 lets go, page 0 accepts and page 1 refuses, so "2:apply" never comes. The switch to
    // page 1 then asks page 2 to let go a second time, and page 1 gets no "init" because its
    // window exists already.
    EXPECT_EQ(
        log, (std::vector<std::string>{"2:killactive", "0:apply", "1:apply", "2:killactive", "1:setactive"}));
    EXPECT_EQ(s.GetActiveIndex(), 1);
    EXPECT_FALSE(s.GetSafeHwnd()->Ended);
  });
  Press(IDCANCEL);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(SheetTest, HelpButtonOnlyWhileTheSheetOrAPageAsksForIt) {
  EXPECT_TRUE(sheet.HasHelpButton());
  sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  EXPECT_TRUE(sheet.HasHelpButton());  // the pages still ask
  for (LoggingPage* page : {&first, &second, &third}) page->m_psp.dwFlags &= ~PSP_HASHELP;
  EXPECT_FALSE(sheet.HasHelpButton());
  Press(IDHELP, false);
  Press(IDCANCEL);
  sheet.DoModal();
}

TEST_F(SheetTest, CaptionsComeFromTheResources) {
  EXPECT_EQ(sheet.Caption(), "Test Sheet");
  EXPECT_STREQ(second.Caption(), "Second Page");
  // The second argument names a string resource that replaces the template's own caption; `second`
  // uses the same template 203 without one and keeps "Second Page".
  CPropertyPage captioned(203, 7);
  EXPECT_STREQ(captioned.Caption(), "Tab Seven");
  OnSheet([](CPropertySheet& s) { EXPECT_EQ(s.GetSafeHwnd()->Text, "Test Sheet"); });
  Press(IDCANCEL);
  sheet.DoModal();
}

// A view reads the sheet from its window: the tabs, which page is active and
// its window, Apply and Help, each as the sheet has them at that moment.
TEST_F(SheetTest, WhatItsViewsReadFollowsTheSheet) {
  CPropertyPage captioned(203, 7);
  captioned.m_psp.dwFlags &= ~PSP_HASHELP;
  sheet.AddPage(&captioned);
  sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  backend.Then([this](Window& window) {
    ASSERT_NE(window.Sheet, nullptr);
    // A reference to the live model, so the checks below see each change without fetching it
    // again.
    const SheetModel& shown = *window.Sheet;
    ASSERT_EQ(shown.tabs.size(), 4u);
    EXPECT_EQ(shown.tabs[0].caption, "Radio Page");
    EXPECT_EQ(shown.tabs[3].caption, "Tab Seven");
    EXPECT_EQ(shown.tabs[1].templateId, 203);
    EXPECT_TRUE(shown.tabs[0].hasHelp);
    EXPECT_FALSE(shown.tabs[3].hasHelp);
    EXPECT_TRUE(shown.hasHelp);  // the first pages still ask
    EXPECT_EQ(shown.active, 0);
    EXPECT_EQ(shown.ActivePage(), first.GetSafeHwnd());
    EXPECT_EQ(shown.tabs[2].page, nullptr) << "made the first time it shows";
    EXPECT_TRUE(ShowPage(window, 2));
    EXPECT_EQ(shown.active, 2);
    EXPECT_EQ(shown.ActivePage(), third.GetSafeHwnd());
    // The comparison above would also hold if both sides were null; this rules that out.
    EXPECT_NE(shown.ActivePage(), nullptr);
    EXPECT_FALSE(shown.applyEnabled);
    third.SetModified(TRUE);
    EXPECT_TRUE(shown.applyEnabled);
    EXPECT_TRUE(PressSheetButton(window, ID_APPLY_NOW));
    EXPECT_FALSE(shown.applyEnabled);
    PressSheetButton(window, IDCANCEL);
  });
  sheet.DoModal();
  backend.Then([](Window& window) {
    EXPECT_EQ(window.Sheet->tabs.size(), 4u) << "a later run lists its pages once";
    EXPECT_EQ(window.Sheet->tabs[2].page, nullptr) << "a later run makes its pages afresh";
    PressSheetButton(window, IDCANCEL);
  });
  sheet.DoModal();
}

TEST_F(SheetTest, PagesAreEnabledAndEveryRunMakesThemAfresh) {
  CButton bound;
  OnSheet([this, &bound](CPropertySheet& s) {
    Window* page = s.GetSafeHwnd()->Children.at(0).get();
    EXPECT_TRUE(page->Enabled);  // the template says WS_DISABLED
    EXPECT_EQ(first.GetSafeHwnd(), page);
    bound.Attach(page->Child(301));
    ClickControl(*page->Child(301));
    EXPECT_EQ(bound.GetCheck(), BST_CHECKED);
  });
  Press(IDCANCEL);
  sheet.DoModal();
  EXPECT_EQ(first.GetSafeHwnd(), nullptr);
  EXPECT_EQ(bound.GetSafeHwnd(), nullptr);  // detached with its window
  log.clear();
  OnSheet([this](CPropertySheet& s) {
    EXPECT_EQ(log, (std::vector<std::string>{"0:init", "0:setactive"}));
    // The first run's click left 301 checked, but that state belonged to the destroyed window, not
    // to the page object.
    EXPECT_FALSE(s.GetSafeHwnd()->Children.at(0)->Child(301)->Checked);
  });
  Press(IDCANCEL);
  sheet.DoModal();
}

TEST_F(SheetTest, StartPageIsTheOneAskedFor) {
  CPropertySheet fromThird(1, nullptr, 2);
  LoggingPage a(201, 0, log), b(203, 1, log), c(204, 2, log);
  for (LoggingPage* page : {&a, &b, &c}) fromThird.AddPage(page);
  // Queued directly because OnSheet would hand over the fixture's `sheet`, which does not run in
  // this test.
  backend.Then([this](Window&) {
    EXPECT_EQ(log, (std::vector<std::string>{"2:init", "2:setactive"}));
    log.clear();
  });
  Press(IDOK);
  fromThird.DoModal();
  EXPECT_EQ(log, (std::vector<std::string>{"2:killactive", "2:apply"}));
}

// The sheet's input acts on a running sheet alone, and a file dialog's on a
// file dialog alone: on any other window it answers false and does nothing.
TEST_F(SheetTest, SheetAndFileInputRefuseWindowsOfAnotherKind) {
  backend.Then([this](Window& window) {
    log.clear();
    Window& page = *window.Children.front();
    EXPECT_FALSE(ShowPage(page, 1));
    EXPECT_FALSE(PressSheetButton(page, IDOK));
    EXPECT_FALSE(ChooseFile(window, "name"));
    EXPECT_FALSE(TakeFile(window, "/name"));
    EXPECT_FALSE(CancelFile(window));
    EXPECT_FALSE(window.Ended);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    CFileDialog file(TRUE, "kkb");
    // This runs a second modal window from inside the sheet's action, so the next queued action
    // receives the file dialog, and the Press after it receives the sheet again.
    EXPECT_EQ(file.DoModal(), IDCANCEL);
  });
  backend.Then([](Window& dialog) {
    ASSERT_EQ(dialog.Kind, WindowKind::FileDialog);
    EXPECT_FALSE(ShowPage(dialog, 0));
    EXPECT_FALSE(PressSheetButton(dialog, IDCANCEL));
    EXPECT_FALSE(dialog.Ended);
    EXPECT_TRUE(CancelFile(dialog));
  });
  Press(IDCANCEL);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST(SheetWithoutBackend, EndsAtOnceAsCancelledAndSaysSo) {
  // Without the fixture, the test sets the resource module itself and has to clear it again at the
  // end.
  SetResourceModule(&framework_fixture::kModule);
  std::vector<std::string> log;
  CPropertySheet sheet(1);
  LoggingPage page(201, 0, log);
  sheet.AddPage(&page);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\"Test Sheet\" closed as cancelled"),
            std::string::npos);
  // The start page is still made and activated before the sheet is cancelled, so it gets its reset
  // as well.
  EXPECT_EQ(log, (std::vector<std::string>{"0:init", "0:setactive", "0:reset"}));
  CPropertySheet empty(1);
  // A sheet without pages answers -1, which keeps it distinct from a cancelled one.
  EXPECT_EQ(empty.DoModal(), -1);
  SetResourceModule(nullptr);
}

}  // namespace
