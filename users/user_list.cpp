#include "users/user_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "applet/panel_app.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "resources/resource.h"

namespace {

constexpr std::size_t kNameCapacity = 256;
char sharedName[kNameCapacity];

// Only a file whose name could be a user's is one: one that has a key-file
// path (a plain user name, and a path that fits the record's). Any other
// would be listed as a user whose key file is not there, or overflow the
// fields.
bool IsUsersKeyFile(std::string_view directory, std::string_view fileName) {
  return HasKeyFilePath(directory, fileName.substr(0, fileName.size() - std::strlen(".key")));
}

// Hands `found` the name of each of the folder's users' key files, in the
// folder's order, until it answers false.
void FindKeyFiles(const char* directory, const std::function<bool(std::string_view name)>& found) {
  const std::string_view folder = directory != nullptr ? directory : "";
  platform::FindFilesEndingWith(
      directory, ".key", [&](std::string_view name) { return !IsUsersKeyFile(folder, name) || found(name); });
}

}  // namespace

// Two passes as over a wildcard search: count, then copy what the second
// search finds into as many slots; entries that appear in between are not taken.
KeyFileList::KeyFileList(const char* directory) {
  std::size_t count = 0;
  FindKeyFiles(directory, [&count](std::string_view) {
    ++count;
    return true;
  });
  if (count == 0) return;
  FileNames = std::make_unique<std::unique_ptr<char[]>[]>(count);
  FindKeyFiles(directory, [&](std::string_view name) {
    FileNames[FileCount] = std::make_unique<char[]>(name.size() + 1);
    name.copy(FileNames[FileCount].get(), name.size());
    FileNames[FileCount][name.size()] = '\0';
    return static_cast<std::size_t>(++FileCount) < count;
  });
}

KeyFileList::~KeyFileList() = default;

const char* KeyFileList::NameAt(int32_t index) const {
  if (index < 0 || index >= FileCount) return nullptr;
  std::string_view name = FileNames[index].get();
  // Not find_last_of, which searches its set once for every byte.
  const auto directoryEnd =
      std::find_if(name.rbegin(), name.rend(), [](char c) { return c == '\\' || c == '/' || c == ':'; });
  name.remove_prefix(name.rend() - directoryEnd);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  name = name.substr(0, kNameCapacity - 1);
  name.copy(sharedName, name.size());
  sharedName[name.size()] = '\0';
  return sharedName;
}

std::string KeyFileFailureText(const char* failure, KeyFolderFailure cause, const char* keyDir) {
  const std::string folder = keyDir != nullptr ? keyDir : "";
  std::string text = failure;
  switch (cause) {
    case KeyFolderFailure::None:
      break;
    case KeyFolderFailure::OpenToEveryone:
      text += "\n\nThe key folder " + folder +
              " may be written by every account, so nothing is written there. Give it the group of its "
              "users and mode 2770, or 3770 where each user changes only their own key.";
      break;
    case KeyFolderFailure::Locked:
      text += "\n\nThe key folder is locked by another process: " + KeyFolderLockPath(folder.c_str());
      break;
    case KeyFolderFailure::LockUnusable:
      text += "\n\nThe key folder's lock file " + KeyFolderLockPath(folder.c_str()) +
              " is not a regular file that this user may write.";
      break;
  }
  return text;
}

CErrorDialog::CErrorDialog() : CDialog(IDD_CRITICAL_ERROR) {}

CErrorDialog::~CErrorDialog() = default;

void CErrorDialog::DoDataExchange(CDataExchange* exchange) {
  DDX_Text(exchange, IDC_ERROR_MESSAGE, MessageField);
  DDX_Text(exchange, IDC_ERROR_MORE_INFO, MoreInfoField);
}

UserPage::UserPage(int templateId) : CPropertyPage(templateId) {
  ReopenSettings(Settings);
  const char* keyDir = Settings->Get("KeyDir");
  // A longer value cannot name a folder whose key-file paths fit the record;
  // cutting it would name another folder.
  if (keyDir != nullptr && std::strlen(keyDir) < sizeof KeyDirectory)
    std::memcpy(KeyDirectory, keyDir, std::strlen(keyDir) + 1);
}

UserPage::~UserPage() = default;

void UserPage::FillUserList() {
  const KeyFileList users(KeyDirectory);
  UserCombo.ResetContent();
  for (int32_t index = 0; index < users.Count(); ++index) UserCombo.AddString(users.NameAt(index));
  if (users.Count() == 0) {
    EnableUserButtons(FALSE);
    return;
  }
  EnableUserButtons(TRUE);
  const char* defaultUser = Settings->Get("DefaultUser");
  if (defaultUser == nullptr || UserCombo.SelectString(-1, defaultUser) == CB_ERR) {
    UserCombo.SetCurSel(0);
    Settings->Set("DefaultUser", SelectedUser().c_str());
  }
  ShowSelectedUser();
}

void UserPage::ShowSelectedUser() {
  const std::string path = KeyFilePath(KeyDirectory, SelectedUser().c_str());
  const MasterKeyFile keyFile(path.c_str());
  if (keyFile.Valid == 1) {
    const auto& organization = keyFile.Record.Organization;
    OrganizationEdit.SetWindowText(
        std::string(organization, strnlen(organization, sizeof organization)).c_str());
    return;
  }
  CErrorDialog error;
  // A key file kept from this user by its access is whole: restoring a
  // backup over it would help no one.
  if (platform::FileDeniesReading(path.c_str())) {
    error.MessageField = "Vorlane Keskade master key file cannot be read";
    error.MoreInfoField = "You have no access to the key file " + path;
  } else {
    error.MessageField = "Vorlane Keskade master key file is corrupt";
    error.MoreInfoField = "Restore the backup for the key file " + path;
  }
  error.DoModal();
}

BOOL UserPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  FillUserList();
  return TRUE;
}

BOOL UserPage::OnSetActive() {
  if (PanelApp().GetUsersChanged() == 1) {
    ReopenSettings(Settings);
    FillUserList();
  }
  return CPropertyPage::OnSetActive();
}

std::string UserPage::SelectedUser() const {
  std::string name;
  UserCombo.GetLBText(UserCombo.GetCurSel(), name);
  return name;
}

std::string UserPage::KeyFilePathNow(const std::string& user) {
  const char* keyDir = Settings->Get("KeyDir");
  return KeyFilePath(keyDir, user.c_str());
}
