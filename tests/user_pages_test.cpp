// The user pages where a scenario cannot reach them: a key file that changes
// between two steps of one action, a write that fails, a file the user may
// not delete. Each test runs one page alone in a sheet against a registry
// file and a key folder of its own, both named relative to the test's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applet/panel_app.h"
#include "applet/settings.h"
#include "framework/file_dialog.h"
#include "framework/property_sheet.h"
#include "framework/user_input.h"
#include "keystore/master.h"
#include "platform/files.h"
#include "tests/test_support.h"
#include "tests/user_dialog_fixture.h"
#include "users/current.h"
#include "users/profiles.h"

namespace {

using user_dialog_fixture::FolderContents;
using user_dialog_fixture::ShownBox;

constexpr int kUserCombo = 1043;
constexpr char kKeyDir[] = "keys";
constexpr char kAliceKey[] = "keys/alice.key";
constexpr char kPassword[] = "alice-password";
constexpr char kNewPassword[] = "a-new-password";

class UserPagesTest : public user_dialog_fixture::UserDialogTest {
 protected:
  void SetUp() override {
    setenv("KESKADE_REGISTRY", "hklm.reg", 1);
    test_support::WriteFileText("hklm.reg", std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") +
                                                ProductKeyPath + "]\n\"KeyDir\"=\"" + kKeyDir + "\"\n");
    MakeKeyFolder();
    PanelApp().UsersChanged = 0;
  }

  // A fresh key folder holding alice's key file.
  static void MakeKeyFolder() {
    std::filesystem::remove_all(kKeyDir);
    ASSERT_TRUE(std::filesystem::create_directory(kKeyDir));
    const MasterKeyFile alice(kKeyDir, "alice", "Alpha", kPassword);
    ASSERT_EQ(alice.Valid, 1);
  }
  void TearDown() override {
    platform::FailWritesAfter(-1);
    unsetenv("KESKADE_REGISTRY");
    UserDialogTest::TearDown();
  }

  // Queues: a click on a control of the sheet's active page.
  void ClickOnPage(int id) {
    backend.Then([id](Window& sheetWindow) {
      ASSERT_EQ(sheetWindow.Kind, WindowKind::Sheet);
      auto* sheet = dynamic_cast<CPropertySheet*>(sheetWindow.Object);
      Window* page = sheet->GetPage(sheet->GetActiveIndex())->GetSafeHwnd();
      ASSERT_NE(page->Child(id), nullptr) << id;
      ASSERT_TRUE(ClickControl(*page->Child(id))) << id;
    });
  }

  // Queues: the sheet is closed with Cancel, after a look at the page's list.
  void CancelTheSheet(std::vector<std::string>* listed = nullptr) {
    backend.Then([listed](Window& sheetWindow) {
      ASSERT_EQ(sheetWindow.Kind, WindowKind::Sheet);
      auto* sheet = dynamic_cast<CPropertySheet*>(sheetWindow.Object);
      const Window* combo = sheet->GetPage(sheet->GetActiveIndex())->GetSafeHwnd()->Child(kUserCombo);
      for (int i = 0; listed != nullptr && i < combo->Entries.Count(); ++i)
        listed->push_back(*combo->Entries.At(i));
      sheet->PressButton(IDCANCEL);
    });
  }

  // Queues: in the open dialog, each edit gets its text, then `beforeOk`
  // runs and OK is pressed.
  void TypeThenOk(const user_dialog_fixture::Typing& typing, std::function<void()> beforeOk) {
    backend.Then([typing, beforeOk](Window& dialog) {
      ASSERT_EQ(dialog.Kind, WindowKind::Dialog);
      for (const auto& [id, text] : typing) ASSERT_TRUE(TypeText(*dialog.Child(id), text)) << id;
      beforeOk();
      ClickControl(*dialog.Child(IDOK));
    });
  }

  template <typename Page>
  void RunPage() {
    CPropertySheet sheet(1);
    Page page;
    sheet.AddPage(&page);
    sheet.DoModal();
  }
};

// The re-keyed file is written after the dialog has checked everything; when
// that write fails the user is told, and the old file stays whole and keeps
// the old password.
TEST_F(UserPagesTest, PasswordChangeThatCannotBeWrittenIsReportedAndKeepsTheFile) {
  ClickOnPage(1022);
  TypeThenOk({{1031, kPassword}, {1050, kNewPassword}, {1051, kNewPassword}},
             [] { platform::FailWritesAfter(0); });
  AnswerTheBox();
  CancelTheSheet();
  const auto before = FolderContents(kKeyDir);
  RunPage<CProfiles>();
  platform::FailWritesAfter(-1);
  EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{"Failed to change password", "Change Password", 0x10}}));
  EXPECT_EQ(FolderContents(kKeyDir), before);
  MasterKeyFile alice(kAliceKey);
  EXPECT_EQ(alice.CheckPassword(kPassword), 1);
  EXPECT_EQ(alice.CheckPassword(kNewPassword), 0);
}

// Each action that writes into the key folder names what keeps it from
// being written, after its own words, in the box that reports the failure;
// nothing is written there.
TEST_F(UserPagesTest, ActionsInAKeyFolderThatCannotBeWrittenSayWhyAndWriteNothing) {
  const std::string backup = std::filesystem::absolute("alice.kkb").string();
  ASSERT_EQ(MasterKeyFile(kAliceKey).Backup(backup.c_str(), kPassword, kNewPassword), 1);
  struct Action {
    const char* what;
    std::function<void()> play;   // queues the user's steps and runs the page
    std::vector<ShownBox> first;  // the boxes before the failure's
    std::string failure;
    std::string caption;
  };
  const Action actions[] = {
      {"password change",
       [this] {
         ClickOnPage(1022);
         TypeThenOk({{1031, kPassword}, {1050, kNewPassword}, {1051, kNewPassword}}, [] {});
         AnswerTheBox();
         CancelTheSheet();
         RunPage<CProfiles>();
       },
       {},
       "Failed to change password",
       "Change Password"},
      {"removal",
       [this] {
         ClickOnPage(1021);
         backend.Then([](Window& box) { AnswerBox(box, IDYES); });
         AnswerTheBox();
         CancelTheSheet();
         RunPage<CProfiles>();
       },
       {{"Are You Sure? All files encrypted\nby this user will be inaccessible", "Remove Keskade User",
         0x14}},
       "Failed to remove user",
       "Remove Keskade User"},
      {"restore",
       [this, backup] {
         ClickOnPage(1030);
         backend.Then([backup](Window& fileDialog) {
           ASSERT_EQ(fileDialog.Kind, WindowKind::FileDialog);
           dynamic_cast<CFileDialog*>(fileDialog.Object)->Choose(backup);
         });
         TypeThenOk({{1055, kNewPassword}}, [] {});
         AnswerTheBox();
         CancelTheSheet();
         RunPage<CCurrent>();
       },
       {},
       "Key restore failed.",
       "Restore Key"},
  };
  for (const user_dialog_fixture::UnwritableKeyFolder& unwritable :
       user_dialog_fixture::UnwritableKeyFolders())
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(action.what) + ", " + unwritable.what);
      backend.boxes.clear();
      MakeKeyFolder();
      unwritable.prepare(kKeyDir);
      std::optional<test_support::LockHolder> holder;
      if (unwritable.lockHeld) {
        holder.emplace(user_dialog_fixture::LockPathOf(kKeyDir));
        ASSERT_TRUE(holder->Held());
      }
      const auto before = FolderContents(kKeyDir);
      action.play();
      std::vector<ShownBox> expected = action.first;
      expected.push_back({action.failure + "\n\n" + unwritable.reason(kKeyDir), action.caption, 0x10});
      EXPECT_EQ(backend.boxes, expected);
      EXPECT_EQ(FolderContents(kKeyDir), before);
      EXPECT_EQ(MasterKeyFile(kAliceKey).CheckPassword(kPassword), 1);
    }
}

// Set Default whose write the registry refuses (its lock is no file) says
// so and leaves DefaultUser as it was; once writes work again it saves.
TEST_F(UserPagesTest, SetDefaultThatCannotBeSavedSaysSo) {
  ASSERT_EQ(MasterKeyFile(kKeyDir, "bob", "Beta", kPassword).Valid, 1);
  const auto storedDefault = [] {
    RegKey settings(ProductKeyPath);
    const char* user = settings.Get("DefaultUser");
    return std::string(user != nullptr ? user : "(absent)");
  };
  backend.Then([](Window& sheetWindow) {
    auto* sheet = dynamic_cast<CPropertySheet*>(sheetWindow.Object);
    Window* combo = sheet->GetPage(sheet->GetActiveIndex())->GetSafeHwnd()->Child(kUserCombo);
    ASSERT_EQ(*combo->Entries.At(1), "bob");
    ASSERT_TRUE(SelectEntry(*combo, 1));
    // The registry's lock file becomes a folder.
    std::filesystem::remove("hklm.reg.lock");
    ASSERT_TRUE(std::filesystem::create_directory("hklm.reg.lock"));
  });
  ClickOnPage(1052);
  AnswerTheBox();
  std::string defaultAfterFailure;
  backend.Then([&](Window&) {
    defaultAfterFailure = storedDefault();
    ASSERT_TRUE(std::filesystem::remove("hklm.reg.lock"));
  });
  ClickOnPage(1052);
  CancelTheSheet();
  RunPage<CCurrent>();
  EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{"The settings could not be saved.\n\nThe configuration "
                                                   "registry key could not be written.",
                                                   "Vorlane Keskade", 0x10}}));
  EXPECT_EQ(defaultAfterFailure, "alice");
  EXPECT_EQ(storedDefault(), "bob");
}

// The backup loads the key file again once the file is chosen: a key file
// gone since the passwords were checked makes the backup fail, writing
// nothing at the chosen path.
TEST_F(UserPagesTest, BackupOfAKeyFileGoneAfterThePasswordsFailsAndWritesNothing) {
  const std::string chosen = std::filesystem::absolute("alice.kkb").string();
  ClickOnPage(1029);
  TypeThenOk({{1031, kPassword}, {1032, kNewPassword}, {1033, kNewPassword}}, [] {});
  backend.Then([chosen](Window& fileDialog) {
    ASSERT_EQ(fileDialog.Kind, WindowKind::FileDialog);
    ASSERT_TRUE(std::filesystem::remove(kAliceKey));
    dynamic_cast<CFileDialog*>(fileDialog.Object)->Choose(chosen);
  });
  AnswerTheBox();
  CancelTheSheet();
  RunPage<CCurrent>();
  EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{"Key backup failed.", "Vorlane Keskade", 0x10}}));
  EXPECT_FALSE(std::filesystem::exists(chosen));
}

// After a password change through the User Profiles page, which re-keys the
// file with both passwords, no copy of either is left; the scan finds both
// while they are typed. The key file then opens with the new password only.
TEST_F(UserPagesTest, NoCopyOfThePasswordsOutlivesAPasswordChange) {
  using framework_fixture::CopiesInMemory;
  const std::string current = framework_fixture::MaskedPassword(24);
  const std::string fresh = framework_fixture::MaskedPassword(40);
  framework_fixture::WithPlainPassword(current, [](const std::string& plain) {
    ASSERT_EQ(MasterKeyFile(kKeyDir, "bob", "Beta", plain.c_str()).Valid, 1);
  });
  backend.Then([](Window& sheetWindow) {
    auto* sheet = dynamic_cast<CPropertySheet*>(sheetWindow.Object);
    Window* combo = sheet->GetPage(sheet->GetActiveIndex())->GetSafeHwnd()->Child(kUserCombo);
    ASSERT_EQ(*combo->Entries.At(1), "bob");
    ASSERT_TRUE(SelectEntry(*combo, 1));
  });
  ClickOnPage(1022);
  std::vector<int> foundWhileTyped;
  backend.Then([&](Window& dialog) {
    framework_fixture::TypeSecret(dialog, 1031, current);
    framework_fixture::TypeSecret(dialog, 1050, fresh);
    framework_fixture::TypeSecret(dialog, 1051, fresh);
    foundWhileTyped = {CopiesInMemory(current), CopiesInMemory(fresh)};
    ClickControl(*dialog.Child(IDOK));
  });
  AnswerTheBox();
  CancelTheSheet();
  RunPage<CProfiles>();
  EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{"Password changed successfully.", "Change Password", 0}}));
  ASSERT_EQ(foundWhileTyped.size(), 2u);
  EXPECT_GE(foundWhileTyped[0], 1) << "the scan misses the current password's edit";
  EXPECT_GE(foundWhileTyped[1], 2) << "the scan misses the new password's edits";
  EXPECT_EQ(CopiesInMemory(current), 0);
  EXPECT_EQ(CopiesInMemory(fresh), 0);
  MasterKeyFile bob("keys/bob.key");
  framework_fixture::WithPlainPassword(
      fresh, [&bob](const std::string& plain) { EXPECT_EQ(bob.CheckPassword(plain.c_str()), 1); });
  framework_fixture::WithPlainPassword(
      current, [&bob](const std::string& plain) { EXPECT_EQ(bob.CheckPassword(plain.c_str()), 0); });
}

// A key file the user may read but not delete (its folder is not the
// user's): the removal is reported, the list is not filled again and the
// users are not marked as changed. Root may delete anything, so the page
// runs as an unprivileged user, in a child process that answers 0 when all
// of that held.
TEST_F(UserPagesTest, RemovalThatCannotDeleteTheFileIsReportedAndChangesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_EQ(chmod("hklm.reg", 0666), 0);
  ASSERT_EQ(chmod(kAliceKey, 0644), 0);
  const int status = test_support::RunAsNobody(".", [this] {
    ClickOnPage(1021);
    backend.Then([](Window& box) { AnswerBox(box, IDYES); });
    AnswerTheBox();
    std::vector<std::string> listed;
    CancelTheSheet(&listed);
    RunPage<CProfiles>();
    const std::vector<ShownBox> expected = {
        {"Are You Sure? All files encrypted\nby this user will be inaccessible", "Remove Keskade User", 0x14},
        {"Failed to remove user", "Remove Keskade User", 0x10}};
    if (backend.boxes != expected) return 1;
    if (listed != std::vector<std::string>{"alice"}) return 2;
    if (!backend.Done()) return 3;
    return PanelApp().GetUsersChanged() == 0 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(kAliceKey));
}

}  // namespace
