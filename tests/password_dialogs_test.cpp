// The password dialogs: the twins' checks in order against a real key file,
// what they leave after OK, the dialog that takes any text, and the wiping
// of the password fields.
#include "users/password_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "keystore/master.h"
#include "tests/test_support.h"
#include "tests/user_dialog_fixture.h"

namespace {

using user_dialog_fixture::ShownBox;
using user_dialog_fixture::Typing;

constexpr int kCurrentEdit = 1031;
constexpr char kCurrentPassword[] = "alice-password";  // 14 characters
constexpr char kKeyFile[] = "keys/alice.key";

struct ChangeTwin {
  using Dialog = CChangePasswordDialog;
  static constexpr char kName[] = "Change";
  static constexpr char kWindowCaption[] = "Change Vorlane Keskade Password";
  static constexpr int kNewEdit = 1050;
  static constexpr int kConfirmEdit = 1051;
  static constexpr char kLengthText[] = "Password length must be greater than 10 characters";
  static constexpr char kMismatchText[] = "Passwords do not match ";
  static constexpr char kCaption[] = "Change Password";
  static const std::string& NewPassword(const Dialog& dialog) { return dialog.NewField; }
};

struct BackupTwin {
  using Dialog = CBackupPasswordDialog;
  static constexpr char kName[] = "Backup";
  static constexpr char kWindowCaption[] = "Vorlane Keskade Backup Password";
  static constexpr int kNewEdit = 1032;
  static constexpr int kConfirmEdit = 1033;
  static constexpr char kLengthText[] = "Backup password length must be greater than 10 characters in length";
  static constexpr char kMismatchText[] = "Backup passwords do not match ";
  static constexpr char kCaption[] = "Backup Password";
  static const std::string& NewPassword(const Dialog& dialog) { return dialog.BackupField; }
};

struct TwinName {
  template <typename Twin>
  static std::string GetName(int) {
    return Twin::kName;
  }
};

struct Passwords {
  std::string current, fresh, confirm;
};

template <typename Twin>
class TwinPasswordDialogTest : public user_dialog_fixture::UserDialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory("keys"));
    const MasterKeyFile alice("keys", "alice", "Tessorin", kCurrentPassword);
    ASSERT_EQ(alice.Valid, 1);
    keyFileBefore = test_support::ReadFileText(kKeyFile);
  }

  static Typing TypingOf(const Passwords& typed) {
    return {
        {kCurrentEdit, typed.current}, {Twin::kNewEdit, typed.fresh}, {Twin::kConfirmEdit, typed.confirm}};
  }

  static void ExpectFieldsHold(const typename Twin::Dialog& dialog, const Passwords& typed) {
    EXPECT_EQ(dialog.CurrentField, typed.current);
    EXPECT_EQ(Twin::NewPassword(dialog), typed.fresh);
    EXPECT_EQ(dialog.ConfirmField, typed.confirm);
  }

  // Types, presses OK, answers the refusal and cancels; the box shown.
  std::vector<ShownBox> Refused(const std::string& keyFilePath, const Passwords& typed) {
    backend.boxes.clear();
    typename Twin::Dialog dialog;
    dialog.KeyFilePath = keyFilePath;
    this->TypeAndPressOk(TypingOf(typed));
    this->AnswerTheBox();
    this->ExpectOpenAsTypedThenCancel(TypingOf(typed));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ExpectFieldsHold(dialog, typed);
    return backend.boxes;
  }

  std::string keyFileBefore;
};

using Twins = testing::Types<ChangeTwin, BackupTwin>;
TYPED_TEST_SUITE(TwinPasswordDialogTest, Twins, TwinName);

TYPED_TEST(TwinPasswordDialogTest, RefusalsComeInOrderAndLeaveEverythingAsTyped) {
  using Twin = TypeParam;
  const ShownBox invalidPassword = {"Invalid Password", "Access Denied", MB_ICONERROR};
  const ShownBox tooShort = {Twin::kLengthText, Twin::kCaption, MB_ICONERROR};
  const ShownBox mismatch = {Twin::kMismatchText, Twin::kCaption, MB_ICONERROR};
  struct Refusal {
    const char* what;
    Passwords typed;
    ShownBox box;
  };
  const Refusal cases[] = {
      {"wrong current password before a short new one", {"wrong", "short", "other"}, invalidPassword},
      {"nothing typed", {"", "", ""}, invalidPassword},
      {"current password in another letter case",
       {"Alice-password", "new-password", "new-password"},
       invalidPassword},
      {"10-character new password", {kCurrentPassword, "0123456789", "0123456789"}, tooShort},
      {"10-character new password before a mismatch", {kCurrentPassword, "0123456789", "x"}, tooShort},
      {"confirmation differs in letter case", {kCurrentPassword, "New-password", "new-password"}, mismatch},
      {"confirmation one byte short", {kCurrentPassword, "01234567890", "0123456789"}, mismatch},
      {"confirmation empty", {kCurrentPassword, "01234567890", ""}, mismatch},
  };
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    EXPECT_EQ(this->Refused(kKeyFile, refusal.typed), std::vector<ShownBox>{refusal.box});
    EXPECT_EQ(test_support::ReadFileText(kKeyFile), this->keyFileBefore);
  }
}

TYPED_TEST(TwinPasswordDialogTest, KeyFileThatDoesNotLoadIsNamedWhateverWasTyped) {
  test_support::WriteFileText("keys/short.key", std::string(MasterKeyFile::kRecordSize - 1, 's'));
  test_support::WriteFileText("keys/empty.key", "");
  for (const char* path : {"keys/short.key", "keys/empty.key", "keys/missing.key"}) {
    SCOPED_TRACE(path);
    for (const Passwords& typed :
         {Passwords{kCurrentPassword, "new-password", "new-password"}, Passwords{"", "", ""}}) {
      EXPECT_EQ(this->Refused(path, typed),
                (std::vector<ShownBox>{{path, "Invalid Master Key File", MB_ICONERROR}}));
    }
  }
  EXPECT_FALSE(std::filesystem::exists("keys/missing.key"));
}

TYPED_TEST(TwinPasswordDialogTest, AcceptedPasswordsEndWithOkAndLeaveTheKeyFile) {
  using Twin = TypeParam;
  struct Accepted {
    const char* what;
    std::string fresh;
  };
  const Accepted cases[] = {
      {"11-character new password", "01234567890"},
      {"new password equal to the current one", kCurrentPassword},
      {"spaces kept", " new password "},
  };
  for (const Accepted& accepted : cases) {
    SCOPED_TRACE(accepted.what);
    this->backend.boxes.clear();
    const Passwords typed = {kCurrentPassword, accepted.fresh, accepted.fresh};
    typename Twin::Dialog dialog;
    dialog.KeyFilePath = kKeyFile;
    this->backend.Then([](Window& window) { EXPECT_EQ(window.Text, Twin::kWindowCaption); });
    this->TypeAndPressOk(this->TypingOf(typed));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(this->backend.boxes, std::vector<ShownBox>{});
    this->ExpectFieldsHold(dialog, typed);
    EXPECT_EQ(dialog.KeyFilePath, kKeyFile);
    EXPECT_EQ(test_support::ReadFileText(kKeyFile), this->keyFileBefore);
  }
}

TYPED_TEST(TwinPasswordDialogTest, AnotherAttemptFollowsARefusal) {
  using Twin = TypeParam;
  typename Twin::Dialog dialog;
  dialog.KeyFilePath = kKeyFile;
  this->TypeAndPressOk(this->TypingOf({"wrong", "a long new password", "a long new password"}));
  this->AnswerTheBox();
  this->TypeAndPressOk({{kCurrentEdit, kCurrentPassword}});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(this->backend.boxes,
            (std::vector<ShownBox>{{"Invalid Password", "Access Denied", MB_ICONERROR}}));
  this->ExpectFieldsHold(dialog, {kCurrentPassword, "a long new password", "a long new password"});
}

// No copy of a typed password outlives the dialog: neither the current
// password, which OK tests against a key file made with it, nor a new one,
// also when another replaced it after a refusal. The scan finds each while
// it is typed. Every attempt but the last has a wrong current password.
TYPED_TEST(TwinPasswordDialogTest, NoCopyOfATypedPasswordOutlivesTheDialog) {
  using Twin = TypeParam;
  using framework_fixture::CopiesInMemory;
  const std::string current = framework_fixture::MaskedPassword(24);
  framework_fixture::WithPlainPassword(current, [](const std::string& plain) {
    ASSERT_EQ(MasterKeyFile("keys", "carol", "Tessorin", plain.c_str()).Valid, 1);
  });
  const std::string wrong = framework_fixture::MaskedPassword(24);
  // A short new password lives inside its string objects, a long one on the heap.
  const std::vector<std::vector<std::size_t>> runs = {{12}, {40, 12}};
  for (const std::vector<std::size_t>& lengths : runs) {
    SCOPED_TRACE(lengths.size());
    this->backend.boxes.clear();
    std::vector<std::string> passwords;
    for (const std::size_t length : lengths) passwords.push_back(framework_fixture::MaskedPassword(length));
    std::vector<std::pair<int, int>> foundWhileTyped;  // copies found, and in how many edits typed
    {
      typename Twin::Dialog dialog;
      dialog.KeyFilePath = "keys/carol.key";
      for (const std::string& password : passwords) {
        const bool last = &password == &passwords.back();
        this->backend.Then([&, last](Window& window) {
          framework_fixture::TypeSecret(window, kCurrentEdit, last ? current : wrong);
          framework_fixture::TypeSecret(window, Twin::kNewEdit, password);
          framework_fixture::TypeSecret(window, Twin::kConfirmEdit, password);
          foundWhileTyped.push_back({CopiesInMemory(last ? current : wrong), 1});
          foundWhileTyped.push_back({CopiesInMemory(password), 2});
          ClickControl(*window.Child(IDOK));
        });
        if (!last) this->AnswerTheBox();
      }
      EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(this->backend.boxes.size(), passwords.size() - 1);
    for (const auto& [found, typed] : foundWhileTyped)
      EXPECT_GE(found, typed) << "the scan misses a typed text";
    for (const std::string* password : {&current, &wrong}) EXPECT_EQ(CopiesInMemory(*password), 0);
    for (const std::string& password : passwords) EXPECT_EQ(CopiesInMemory(password), 0) << password.size();
  }
}

using EnterPasswordDialogTest = user_dialog_fixture::UserDialogTest;

TEST_F(EnterPasswordDialogTest, OkTakesAnyTextTheEmptyOneIncluded) {
  for (const std::string text : {"", "x", "backup password"}) {
    SCOPED_TRACE(text);
    CEnterPasswordDialog dialog;
    backend.Then([](Window& window) { EXPECT_EQ(window.Text, "Enter Backup Password"); });
    TypeAndPressOk({{1055, text}});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.PasswordField, text);
  }
  EXPECT_EQ(backend.boxes, std::vector<ShownBox>{});
}

TEST_F(EnterPasswordDialogTest, CancelAnswersCancel) {
  CEnterPasswordDialog dialog;
  backend.Then([](Window& window) {
    TypeText(*window.Child(1055), "typed");
    ClickControl(*window.Child(IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.PasswordField, "");
}

TEST(PasswordDialogs, DestructionWipesThePasswordFields) {
  using user_dialog_fixture::ExpectPasswordsWipedOnDestruction;
  ExpectPasswordsWipedOnDestruction<CChangePasswordDialog>({&CChangePasswordDialog::CurrentField,
                                                            &CChangePasswordDialog::NewField,
                                                            &CChangePasswordDialog::ConfirmField});
  ExpectPasswordsWipedOnDestruction<CBackupPasswordDialog>({&CBackupPasswordDialog::CurrentField,
                                                            &CBackupPasswordDialog::BackupField,
                                                            &CBackupPasswordDialog::ConfirmField});
  ExpectPasswordsWipedOnDestruction<CEnterPasswordDialog>({&CEnterPasswordDialog::PasswordField});
}

}  // namespace
