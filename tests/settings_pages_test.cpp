// The pages that store their setting on OK or Apply, File Overwrite and
// Default Algorithm, when the registry refuses the write after the sheet
// opened: the user is told, and the sheet stays open with the choice unsaved.
// Each test runs the page as the sheet's second page (the first one shown
// is the About page, which stores nothing), against a registry file of its
// own named relative to the test's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applet/about.h"
#include "applet/default_algo.h"
#include "applet/overwrite.h"
#include "applet/settings.h"
#include "framework/property_sheet.h"
#include "framework/user_input.h"
#include "tests/test_support.h"
#include "tests/user_dialog_fixture.h"

namespace {

using user_dialog_fixture::ShownBox;

constexpr char kRegistry[] = "hklm.reg";
constexpr char kLock[] = "hklm.reg.lock";
const ShownBox kNotSaved{
    "The settings could not be saved.\n\nThe configuration registry key could not be written.",
    "Vorlane Keskade", 0x10};

struct PageCase {
  const char* what;
  std::function<std::unique_ptr<CPropertyPage>()> make;
  int choice;  // a radio button of the page
  const char* valueName;
  const char* stored;  // what the choice stores
};

const PageCase kPages[] = {
    {"File Overwrite", [] { return std::make_unique<COverwrite>(); }, 1046, "PurgeStyle", "Military"},
    {"Default Algorithm", [] { return std::make_unique<CDefaultAlgo>(); }, 1009, "DefaultAlgorithm",
     "Triple DES"},
};

class SettingsPagesTest : public user_dialog_fixture::UserDialogTest {
 protected:
  void SetUp() override {
    setenv("KESKADE_REGISTRY", kRegistry, 1);
    test_support::WriteFileText(kRegistry, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ProductKeyPath +
                                               "]\n\"KeyDir\"=\"keys\"\n");
  }
  void TearDown() override {
    unsetenv("KESKADE_REGISTRY");
    UserDialogTest::TearDown();
  }

  // The registry's writes fail from now on, its lock file being a folder.
  static void BreakTheLock() {
    std::filesystem::remove(kLock);
    ASSERT_EQ(mkdir(kLock, 0700), 0);
  }
  static void MendTheLock() { ASSERT_TRUE(std::filesystem::remove(kLock)); }

  static std::string Stored(const char* name) {
    RegKey settings(ProductKeyPath);
    const char* text = settings.Get(name);
    return text != nullptr ? text : "(absent)";
  }

  // Queues: on the sheet, `check` runs, then `button` is pressed.
  void OnTheSheet(std::function<void(CPropertySheet&)> check, int button) {
    backend.Then([check, button](Window& window) {
      ASSERT_EQ(window.Kind, WindowKind::Sheet);
      auto& sheet = *dynamic_cast<CPropertySheet*>(window.Object);
      check(sheet);
      EXPECT_TRUE(sheet.PressButton(button));
    });
  }

  // Runs the sheet of the About page and `page`, which is shown first of all
  // and its `choice` clicked, so that Apply is enabled.
  int RunSheet(const PageCase& page, const std::function<void()>& queue) {
    CPropertySheet sheet(1);
    CAboutDialog about;
    const std::unique_ptr<CPropertyPage> tested = page.make();
    sheet.AddPage(&about);
    sheet.AddPage(tested.get());
    backend.Then([&page](Window& window) {
      auto& shown = *dynamic_cast<CPropertySheet*>(window.Object);
      ASSERT_TRUE(shown.SetActivePage(1));
      Window* choice = shown.GetPage(1)->GetSafeHwnd()->Child(page.choice);
      ASSERT_NE(choice, nullptr);
      ASSERT_TRUE(ClickControl(*choice));
      ASSERT_TRUE(shown.SetActivePage(0));
    });
    queue();
    return static_cast<int>(sheet.DoModal());
  }
};

// Apply whose write fails: the message, then the sheet open on the failing
// page with Apply enabled; the next Apply, once the registry takes writes
// again, saves and disables Apply.
TEST_F(SettingsPagesTest, ApplyThatCannotBeSavedSaysSoAndKeepsApplyEnabled) {
  for (const PageCase& page : kPages) {
    SCOPED_TRACE(page.what);
    backend.boxes.clear();
    const int result = RunSheet(page, [&] {
      OnTheSheet([](CPropertySheet&) { BreakTheLock(); }, ID_APPLY_NOW);
      AnswerTheBox();
      OnTheSheet(
          [&page](CPropertySheet& sheet) {
            EXPECT_TRUE(sheet.IsApplyEnabled());
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            EXPECT_EQ(Stored(page.valueName), "(absent)");
            MendTheLock();
          },
          ID_APPLY_NOW);
      OnTheSheet(
          [&page](CPropertySheet& sheet) {
            EXPECT_FALSE(sheet.IsApplyEnabled());
            EXPECT_EQ(Stored(page.valueName), page.stored);
          },
          IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(backend.boxes, std::vector<ShownBox>{kNotSaved});
    EXPECT_EQ(Stored(page.valueName), page.stored);
    test_support::WriteFileText(kRegistry, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ProductKeyPath +
                                               "]\n\"KeyDir\"=\"keys\"\n");
  }
}

// OK whose write fails leaves the sheet open, so Cancel still can close it
// and nothing is written; each press of OK that fails says so again.
TEST_F(SettingsPagesTest, OkThatCannotBeSavedLeavesTheSheetOpen) {
  for (const PageCase& page : kPages) {
    SCOPED_TRACE(page.what);
    backend.boxes.clear();
    const int result = RunSheet(page, [&] {
      OnTheSheet([](CPropertySheet&) { BreakTheLock(); }, IDOK);
      AnswerTheBox();
      OnTheSheet([](CPropertySheet& sheet) { EXPECT_TRUE(sheet.IsApplyEnabled()); }, IDOK);
      AnswerTheBox();
      OnTheSheet([](CPropertySheet&) { MendTheLock(); }, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{kNotSaved, kNotSaved}));
    EXPECT_EQ(Stored(page.valueName), "(absent)");
  }
}

}  // namespace
