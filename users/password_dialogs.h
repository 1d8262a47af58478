// The password dialogs of the user pages: the change-password and backup-
// password twins, which test the current password against the user's key file
// and the new password's length and confirmation before they let OK through,
// and the dialog that only collects a backup file's password.
#pragma once

#include <string>

#include "framework/dialog.h"

// What tells the twins apart: template, edits and refusal texts.
struct NewPasswordRules;

// The twins' common part: the key file, the current password, the new
// password (a field of the derived dialog, which wipes it) and its
// confirmation, and the checks of OK.
class CCurrentAndNewPasswordDialog : public CDialog {
 public:
  DECLARE_RUNTIME_CLASS(CCurrentAndNewPasswordDialog)
  ~CCurrentAndNewPasswordDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;
  void OnOK() override;

  std::string KeyFilePath;
  std::string ConfirmField;
  std::string CurrentField;

 protected:
  CCurrentAndNewPasswordDialog(const NewPasswordRules& rules, std::string& newPassword);

 private:
  const NewPasswordRules& rules_;
  std::string& newPassword_;
};

class CChangePasswordDialog : public CCurrentAndNewPasswordDialog {
 public:
  DECLARE_RUNTIME_CLASS(CChangePasswordDialog)
  CChangePasswordDialog();
  ~CChangePasswordDialog() override;

  std::string NewField;
};

class CBackupPasswordDialog : public CCurrentAndNewPasswordDialog {
 public:
  DECLARE_RUNTIME_CLASS(CBackupPasswordDialog)
  CBackupPasswordDialog();
  ~CBackupPasswordDialog() override;

  std::string BackupField;
};

// A backup file's password; OK takes any text, the empty one included.
class CEnterPasswordDialog : public CDialog {
 public:
  DECLARE_RUNTIME_CLASS(CEnterPasswordDialog)
  CEnterPasswordDialog();
  ~CEnterPasswordDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;

  std::string PasswordField;
};
