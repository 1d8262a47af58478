#include "users/current.h"

#include <cstring>
#include <string>

#include "framework/file_dialog.h"
#include "resources/resource.h"
#include "users/password_dialogs.h"

namespace {

constexpr char kBackupExtension[] = "kkb";
constexpr char kBackupFilter[] = "Vorlane Keskade Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||";
constexpr uint32_t kBackupDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

}  // namespace

BEGIN_MESSAGE_MAP(CCurrent, UserPage)
ON_CBN_SELCHANGE(IDC_USER_LIST, ShowSelectedUser)
ON_BN_CLICKED(IDC_SET_DEFAULT, OnSetDefault)
ON_BN_CLICKED(IDC_BACKUP_KEY, OnBackupKey)
ON_BN_CLICKED(IDC_RESTORE_KEY, OnRestoreKey)
END_MESSAGE_MAP()

CCurrent::CCurrent() : UserPage(IDD_CURRENT_USER) {}

CCurrent::~CCurrent() = default;

void CCurrent::DoDataExchange(CDataExchange* exchange) {
  UserPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_RESTORE_KEY, RestoreButton);
  DDX_Control(exchange, IDC_BACKUP_KEY, BackupButton);
  DDX_Control(exchange, IDC_SET_DEFAULT, SetDefaultButton);
  DDX_Control(exchange, IDC_ORGANIZATION, OrganizationEdit);
  DDX_Control(exchange, IDC_USER_LIST, UserCombo);
}

void CCurrent::EnableUserButtons(BOOL enable) {
  SetDefaultButton.EnableWindow(enable);
  BackupButton.EnableWindow(enable);
}

void CCurrent::OnSetDefault() {
  if (Settings->Set("DefaultUser", SelectedUser().c_str()) == 0) ShowSettingsNotSaved(*this, *Settings);
}

void CCurrent::OnBackupKey() {
  const std::string name = SelectedUser();
  CBackupPasswordDialog passwords;
  passwords.KeyFilePath = KeyFilePathNow(name);
  if (passwords.DoModal() != IDOK) return;
  CFileDialog save(FALSE, kBackupExtension, name.c_str(), kBackupDialogFlags, kBackupFilter);
  if (save.DoModal() != IDOK) return;
  MasterKeyFile keyFile(passwords.KeyFilePath.c_str());
  if (keyFile.Backup(save.GetPathName().c_str(), passwords.CurrentField.c_str(),
                     passwords.BackupField.c_str()) == 1)
    MessageBox("Key backed up successfully.", "Vorlane Keskade", MB_OK);
  else
    MessageBox("Key backup failed.", "Vorlane Keskade", MB_ICONERROR);
}

void CCurrent::OnRestoreKey() {
  const std::string name = SelectedUser();
  CFileDialog open(TRUE, kBackupExtension, name.c_str(), kBackupDialogFlags, kBackupFilter);
  if (open.DoModal() != IDOK) return;
  MasterKeyFile backup(open.GetPathName().c_str());
  if (backup.Valid == 0) return;
  CEnterPasswordDialog password;
  if (password.DoModal() != IDOK) return;
  if (backup.CheckPassword(password.PasswordField.c_str()) == 0) return;
  const char* keyDir = Settings->Get("KeyDir");
  if (backup.SaveToDirectory(keyDir != nullptr ? keyDir : "") == 0) {
    // Only what kept the key folder from being written is worth a word; a
    // key file that refused the write ends the restore silently.
    if (backup.FolderFailure != KeyFolderFailure::None)
      MessageBox(KeyFileFailureText("Key restore failed.", backup.FolderFailure, keyDir).c_str(),
                 "Restore Key", MB_ICONERROR);
    return;
  }
  const auto& user = backup.Record.UserName;
  const std::string message =
      "Key for user " + std::string(user, strnlen(user, sizeof user)) + " successfully restored";
  MessageBox(message.c_str(), "Restore Key", MB_OK);
  FillUserList();
}
