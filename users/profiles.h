// The User Profiles page: the user list, and creating, removing and re-keying
// users. Creating or removing one makes both user pages reload from then on.
#pragma once

#include "framework/message_map.h"
#include "users/user_list.h"

class CProfiles : public UserPage {
 public:
  DECLARE_RUNTIME_CLASS(CProfiles)
  CProfiles();
  ~CProfiles() override;
  void DoDataExchange(CDataExchange* exchange) override;

  // Creates a user through the new-user dialog.
  void OnNewUser();
  // Deletes the selected user's key file once the user confirms.
  void OnRemoveUser();
  // Gives the selected user's key file a new password.
  void OnChangePassword();

  CButton PasswordButton;
  CButton RemoveButton;
  CButton NewUserButton;

 protected:
  void EnableUserButtons(BOOL enable) override;

  DECLARE_MESSAGE_MAP()
};
