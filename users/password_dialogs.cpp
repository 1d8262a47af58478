#include "users/password_dialogs.h"

#include <cstddef>

#include "keystore/master.h"
#include "platform/wipe.h"
#include "resources/resource.h"

struct NewPasswordRules {
  int templateId;
  int newEdit;
  int confirmEdit;
  const char* lengthRefusal;
  const char* mismatchRefusal;
  const char* refusalCaption;
};

namespace {

constexpr std::size_t kMinimumNewPasswordLength = 11;

constexpr NewPasswordRules kChangeRules = {
    .templateId = IDD_CHANGE_PASSWORD,
    .newEdit = IDC_NEW_PASSWORD,
    .confirmEdit = IDC_NEW_CONFIRM,
    .lengthRefusal = "Password length must be greater than 10 characters",
    .mismatchRefusal = "Passwords do not match ",
    .refusalCaption = "Change Password",
};

constexpr NewPasswordRules kBackupRules = {
    .templateId = IDD_BACKUP_PASSWORD,
    .newEdit = IDC_BACKUP_PASSWORD,
    .confirmEdit = IDC_BACKUP_CONFIRM,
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
  DDX_Text(exchange, IDC_CURRENT_PASSWORD, CurrentField);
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

CEnterPasswordDialog::CEnterPasswordDialog() : CDialog(IDD_ENTER_PASSWORD) {}

CEnterPasswordDialog::~CEnterPasswordDialog() { platform::Wipe(PasswordField); }

void CEnterPasswordDialog::DoDataExchange(CDataExchange* exchange) {
  DDX_Text(exchange, IDC_ENTER_PASSWORD, PasswordField);
}
