#include "users/profiles.h"

#include <string>

#include "applet/panel_app.h"
#include "resources/resource.h"
#include "users/new_user_dialog.h"
#include "users/password_dialogs.h"

namespace {

constexpr char kRemoveCaption[] = "Remove Keskade User";

}  // namespace

BEGIN_MESSAGE_MAP(CProfiles, UserPage)
ON_CBN_SELCHANGE(IDC_USER_LIST, ShowSelectedUser)
ON_BN_CLICKED(IDC_CHANGE_PASSWORD, OnChangePassword)
ON_BN_CLICKED(IDC_NEW_USER, OnNewUser)
ON_BN_CLICKED(IDC_REMOVE_USER, OnRemoveUser)
END_MESSAGE_MAP()

CProfiles::CProfiles() : UserPage(IDD_USER_PROFILES) {}

CProfiles::~CProfiles() = default;

void CProfiles::DoDataExchange(CDataExchange* exchange) {
  UserPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_CHANGE_PASSWORD, PasswordButton);
  DDX_Control(exchange, IDC_REMOVE_USER, RemoveButton);
  DDX_Control(exchange, IDC_NEW_USER, NewUserButton);
  DDX_Control(exchange, IDC_ORGANIZATION, OrganizationEdit);
  DDX_Control(exchange, IDC_USER_LIST, UserCombo);
}

void CProfiles::EnableUserButtons(BOOL enable) {
  RemoveButton.EnableWindow(enable);
  PasswordButton.EnableWindow(enable);
}

void CProfiles::OnNewUser() {
  CNewUserDialog dialog;
  const char* keyDir = Settings->Get("KeyDir");
  const KeyFileList users(keyDir != nullptr ? keyDir : "");
  const bool firstUser = users.Count() == 0;
  if (firstUser) {
    const char* name = Settings->Get("Name");
    const char* company = Settings->Get("Company");
    dialog.UserField = name != nullptr ? name : "";
    dialog.OrganizationField = company != nullptr ? company : "";
  }
  dialog.KeyDirectory = keyDir != nullptr ? keyDir : "";
  if (dialog.DoModal() != IDOK) return;
  if (firstUser) Settings->Set("DefaultUser", dialog.UserField.c_str());
  const std::string message = "New user " + dialog.UserField + " added successfully";
  MessageBox(message.c_str(), "Vorlane  Keskade", MB_OK);
  FillUserList();
  PanelApp().SetUsersChanged();
}

void CProfiles::OnRemoveUser() {
  if (MessageBox("Are You Sure? All files encrypted\nby this user will be inaccessible", kRemoveCaption,
                 MB_YESNO | MB_ICONERROR) != IDYES)
    return;
  const std::string name = SelectedUser();
  MasterKeyFile keyFile(KeyFilePathNow(name).c_str());
  if (keyFile.Valid == 0) return;
  if (keyFile.Remove() == 1) {
    const std::string message = "User " + name + " successfully removed";
    MessageBox(message.c_str(), kRemoveCaption, MB_OK);
    FillUserList();
    PanelApp().SetUsersChanged();
  } else {
    const std::string text =
        KeyFileFailureText("Failed to remove user", keyFile.FolderFailure, Settings->Get("KeyDir"));
    MessageBox(text.c_str(), kRemoveCaption, MB_ICONERROR);
  }
}

void CProfiles::OnChangePassword() {
  const std::string name = SelectedUser();
  CChangePasswordDialog dialog;
  dialog.KeyFilePath = KeyFilePathNow(name);
  if (dialog.DoModal() != IDOK) return;
  MasterKeyFile keyFile(dialog.KeyFilePath.c_str());
  if (keyFile.ChangePassword(dialog.CurrentField.c_str(), dialog.NewField.c_str()) == 1) {
    MessageBox("Password changed successfully.", "Change Password", MB_OK);
  } else {
    const std::string text =
        KeyFileFailureText("Failed to change password", keyFile.FolderFailure, Settings->Get("KeyDir"));
    MessageBox(text.c_str(), "Change Password", MB_ICONERROR);
  }
}
