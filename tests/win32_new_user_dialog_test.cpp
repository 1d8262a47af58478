// The new-user dialog on the system's own windows, typed into key by key as
// the keyboard would: a password wider than its edits goes into the key file
// whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "applet/applet_resources.h"
#include "framework/resources.h"
#include "keystore/master.h"
#include "tests/scratch_folder.h"
#include "tests/win32_steps.h"
#include "users/new_user_dialog.h"

namespace {

using win32_steps::NativeTop;

constexpr int kUserEdit = 1036;
constexpr int kOrganizationEdit = 1037;
constexpr int kPasswordEdit = 1038;
constexpr int kConfirmEdit = 1039;

// Gives `edit` the focus and queues each character to it as a key press
// does; the edit takes or drops each one as it would the user's.
void TypeKeys(HWND edit, const std::string& text) {
  SetFocus(edit);
  for (const unsigned char c : text) PostMessageA(edit, WM_CHAR, c, 1);
}

std::string EditText(HWND edit) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

class Win32NewUserDialogTest : public win32_steps::Win32StepsTest {
 protected:
  Win32NewUserDialogTest() { SetResourceModule(&kAppletResources); }
  ~Win32NewUserDialogTest() override {
    SetResourceModule(nullptr);
    if (!keyFolder.empty()) std::filesystem::remove_all(keyFolder);
  }

  // In the system's folder for temporary files, whose path is short
  // wherever the build lies.
  const std::string keyFolder =
      test_support::MakeScratchFolder((std::filesystem::temp_directory_path() / "keskade-new-user").string());
};

TEST_F(Win32NewUserDialogTest, PasswordWiderThanItsEditsIsTakenWholeIntoTheKeyFile) {
  ASSERT_FALSE(keyFolder.empty());
  // Far wider than the edits at any font the system gives the dialog.
  const std::string password = "a passphrase typed on beyond the right edge of its edit, 0123456789 ~!";
  CNewUserDialog dialog;
  dialog.KeyDirectory = keyFolder;
  HWND native = nullptr;
  steps.Then([&] {
    native = NativeTop();
    ASSERT_NE(native, nullptr);
    TypeKeys(GetDlgItem(native, kUserEdit), "Wide Typist");
  });
  steps.Then([&] { TypeKeys(GetDlgItem(native, kOrganizationEdit), "Tessorin"); });
  steps.Then([&] { TypeKeys(GetDlgItem(native, kPasswordEdit), password); });
  steps.Then([&] { TypeKeys(GetDlgItem(native, kConfirmEdit), password); });
  steps.Then([&] {
    EXPECT_EQ(EditText(GetDlgItem(native, kPasswordEdit)), password);
    EXPECT_EQ(EditText(GetDlgItem(native, kConfirmEdit)), password);
    PostMessageA(GetDlgItem(native, IDOK), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(Run(dialog), IDOK);

  MasterKeyFile key(KeyFilePath(keyFolder.c_str(), "Wide Typist").c_str());
  ASSERT_EQ(key.Valid, 1);
  EXPECT_EQ(key.CheckPassword(password.c_str()), 1);
  // An edit that stops at its edge keeps a beginning of what was typed:
  // none of them opens the key.
  for (std::size_t length = 1; length < password.size(); ++length)
    EXPECT_EQ(key.CheckPassword(password.substr(0, length).c_str()), 0) << length << " characters";
}

}  // namespace
