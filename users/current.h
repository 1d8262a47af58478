// The Current User page: the user list, the default user, and key backups
// written to and restored from files the user chooses.
#pragma once

#include "framework/message_map.h"
#include "users/user_list.h"

class CCurrent : public UserPage {
 public:
  DECLARE_RUNTIME_CLASS(CCurrent)
  CCurrent();
  ~CCurrent() override;
  void DoDataExchange(CDataExchange* exchange) override;

  // Makes the selected user the default user, in the registry at once; a
  // write the registry refuses is shown.
  void OnSetDefault();
  // Writes a copy of the selected user's key file under a backup password.
  void OnBackupKey();
  // Puts a backup's key file into the key folder, as the user it names.
  void OnRestoreKey();

  CButton RestoreButton;
  CButton BackupButton;
  CButton SetDefaultButton;

 protected:
  void EnableUserButtons(BOOL enable) override;

  DECLARE_MESSAGE_MAP()
};
