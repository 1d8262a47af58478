// The dialog that creates a user: it takes a user name, an organization and
// a password typed twice, checks them in a fixed order and writes the user's
// master key file itself, ending with OK only once the file is written.
#pragma once

#include <string>

#include "framework/dialog.h"

class CNewUserDialog : public CDialog {
 public:
  DECLARE_RUNTIME_CLASS(CNewUserDialog)
  CNewUserDialog();
  ~CNewUserDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;
  void OnOK() override;

  std::string KeyDirectory;  // set by the caller before DoModal
  std::string ConfirmField;
  std::string UserField;
  std::string OrganizationField;
  std::string PasswordField;
};
