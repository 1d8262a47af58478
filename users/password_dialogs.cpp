#include "users/password_dialogs.h"

#include <cstddef>

#include "keystore/master.h"
#include "platform/wipe.h"

struct NewPasswordRules {
  int templateId;
  int newEdit;
  int confirmEdit;
  const char* lengthRefusal;
  const char* mismatchRefusal;
  const char* refusalCaption;
};

namespace {

constexpr int kCurrentEdit = 1031;
constexpr int kEnterPasswordTemplate = 107;
constexpr int kEnterPasswordEdit = 1055;
constexpr std::size_t kMinimumNewPasswordLength = 11;

constexpr NewPasswordRules kChangeRules = {
    .templateId = 106,
    .newEdit = 1050,
    .confirmEdit = 1051,
    .lengthRefusal = "Password length must be greater than 10 characters",
    .mismatchRefusal = "Passwords do not match ",
    .refusalCaption = "Change Password",
};

constexpr NewPasswordRules kBackupRules = {
    .templateId = 105,
    .newEdit = 1032,
    .confirmEdit = 1033,
    .lengthRefusal = "Backup password length must be greater than 10 characters in length",
    .mismatchRefusal = "Backup passwords do not match ",
    .refusalCaption = "Backup Password",
};

}  // namespace

CCurrentAndNewPasswordDialog::CCurrentAndNewPasswordDialog(const NewPasswordRules& rules,
                                                           std::string& newPassword)
    : CDialog(rules.templateId), rules_(rules), newPassword_(newPassword) {}

CCurrentAndNewPasswordDialog::~CCurrentAndNewPasswordDialog() {
  platform::Wipe(ConfirmField);
  platform::Wipe(CurrentField);
}

void CCurrentAndNewPasswordDialog::DoDataExchange(CDataExchange* exchange) {
  DDX_Text(exchange, rules_.confirmEdit, ConfirmField);
  DDX_Text(exchange, rules_.newEdit, newPassword_);
  DDX_Text(exchange, kCurrentEdit, CurrentField);
}

void CCurrentAndNewPasswordDialog::OnOK() {
  UpdateData(TRUE);
  MasterKeyFile keyFile(KeyFilePath.c_str());
  if (keyFile.Valid == 0) {
    MessageBox(KeyFilePath.c_str(), "Invalid Master Key File", MB_ICONERROR);
    return;
  }
  if (keyFile.CheckPassword(CurrentField.c_str()) == 0) {
    MessageBox("Invalid Password", "Access Denied", MB_ICONERROR);
    return;
  }
  if (newPassword_.size() < kMinimumNewPasswordLength) {
    MessageBox(rules_.lengthRefusal, rules_.refusalCaption, MB_ICONERROR);
    return;
  }
  if (newPassword_ != ConfirmField) {
    MessageBox(rules_.mismatchRefusal, rules_.refusalCaption, MB_ICONERROR);
    return;
  }
  CDialog::OnOK();
}

CChangePasswordDialog::CChangePasswordDialog() : CCurrentAndNewPasswordDialog(kChangeRules, NewField) {}

CChangePasswordDialog::~CChangePasswordDialog() { platform::Wipe(NewField); }

CBackupPasswordDialog::CBackupPasswordDialog() : CCurrentAndNewPasswordDialog(kBackupRules, BackupField) {}

CBackupPasswordDialog::~CBackupPasswordDialog() { platform::Wipe(BackupField); }

CEnterPasswordDialog::CEnterPasswordDialog() : CDialog(kEnterPasswordTemplate) {}

CEnterPasswordDialog::~CEnterPasswordDialog() { platform::Wipe(PasswordField); }

void CEnterPasswordDialog::DoDataExchange(CDataExchange* exchange) {
  DDX_Text(exchange, kEnterPasswordEdit, PasswordField);
}
