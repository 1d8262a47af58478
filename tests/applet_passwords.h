// The applet's dialogs with password edits as a user goes through them from
// its sheet (a new user's, a password change, a backup and its restore), and
// a folder of the test's own for the registry file and the key folder, for
// the tests that type passwords into them on a front-end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "applet/settings.h"
#include "tests/test_support.h"

namespace applet_passwords {

// The passwords typed: the new user's, the one it is changed to, and the
// backup's.
enum Password { kFirst, kSecond, kBackup, kPasswords };
inline constexpr const char* kPasswordNames[kPasswords] = {"the first password", "the second password",
                                                           "the backup password"};

struct PasswordDialog {
  const char* what;
  int tab;             // the sheet's page
  int button;          // which opens the dialog there
  bool openFileFirst;  // an open dialog comes before the dialog
  const char* caption;
  std::vector<std::pair<int, const char*>> texts;   // edits that take a plain text
  std::vector<std::pair<int, Password>> passwords;  // edits that take a password, in typing order
  bool saveFileAfter;                               // a save dialog follows OK
  const char* boxCaption;
  const char* boxText;  // what OK leads to at last
};

inline const std::vector<PasswordDialog> kDialogs = {
    {"a new user's",
     1,
     1020,
     false,
     "Create New Keskade User",
     {{1036, "alice"}, {1037, "Alpha"}},
     {{1038, kFirst}, {1039, kFirst}},
     false,
     "Vorlane  Keskade",
     "New user alice added successfully"},
    {"a password change",
     1,
     1022,
     false,
     "Change Vorlane Keskade Password",
     {},
     {{1031, kFirst}, {1050, kSecond}, {1051, kSecond}},
     false,
     "Change Password",
     "Password changed successfully."},
    {"a backup",
     0,
     1029,
     false,
     "Vorlane Keskade Backup Password",
     {},
     {{1031, kSecond}, {1032, kBackup}, {1033, kBackup}},
     true,
     "Vorlane Keskade",
     "Key backed up successfully."},
    {"a restore",
     0,
     1030,
     true,
     "Enter Backup Password",
     {},
     {{1055, kBackup}},
     false,
     "Restore Key",
     "Key for user alice successfully restored"},
};

// The passwords a dialog takes, each with the number of its edits that take
// it, in typing order.
inline std::vector<std::pair<Password, int>> PasswordsOf(const PasswordDialog& dialog) {
  std::vector<std::pair<Password, int>> taken;
  for (const auto& [id, password] : dialog.passwords) {
    auto found = std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == password; });
    if (found == taken.end())
      taken.push_back({password, 1});
    else
      ++found->second;
  }
  return taken;
}

// A fresh folder named after the running test, holding the registry file
// that KESKADE_REGISTRY names, whose product key names the empty key folder
// beside it, and the backups; removed with everything in it.
class AppletFolder {
 public:
  AppletFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '.');
    path_ = std::filesystem::absolute(name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_ / "keys");
    const std::string registry = (path_ / "hklm.reg").string();
    test_support::WriteFileText(registry, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ProductKeyPath +
                                              "]\n\"KeyDir\"=\"" + (path_ / "keys").string() + "\"\n");
    setenv("KESKADE_REGISTRY", registry.c_str(), 1);
  }
  ~AppletFolder() {
    unsetenv("KESKADE_REGISTRY");
    std::filesystem::remove_all(path_);
  }
  AppletFolder(const AppletFolder&) = delete;
  AppletFolder& operator=(const AppletFolder&) = delete;

  // Where a backup of alice's key goes.
  std::string BackupFile() const { return (path_ / "alice.kkb").string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace applet_passwords
