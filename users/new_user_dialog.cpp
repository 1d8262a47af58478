#include "users/new_user_dialog.h"

#include <cstddef>
#include <string_view>

#include "keystore/master.h"
#include "platform/codepage.h"
#include "platform/wipe.h"
#include "resources/resource.h"
#include "users/user_list.h"

namespace {

constexpr char kCaption[] = "Create New User";
constexpr std::size_t kMinimumPasswordLength = 9;

bool HasControlCharacter(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// Windows takes NAME.key for a device when NAME, up to its first dot and
// without the spaces before it, is one of the device names in any letter case
// (the code page's superscript digits count as digits there). Such a key file
// cannot exist on Windows, and key folders move between platforms.
bool IsReservedDeviceName(std::string_view name) {
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (platform::EqualNoCase(name, device)) return true;
  if (name.size() != 4) return false;
  const char digit = name[3];
  const bool isPortDigit =
      (digit >= '1' && digit <= '9') || digit == '\xB9' || digit == '\xB2' || digit == '\xB3';
  return isPortDigit &&
         (platform::EqualNoCase(name.substr(0, 3), "COM") || platform::EqualNoCase(name.substr(0, 3), "LPT"));
}

// The user name becomes a file name in the key folder, and name and
// organization fill fixed fields of the key record, so input that cannot be
// stored is refused with a reason rather than failing silently on creation.
// Without a key folder nothing is refused here: creation fails silently,
// as in a folder that is missing.
const char* UnstorableInputRefusal(const std::string& directory, const std::string& user,
                                   const std::string& organization) {
  if (HasControlCharacter(user)) return "The user name cannot contain control characters";
  if (user.size() >= MasterKeyFile::kTextCapacity || organization.size() >= MasterKeyFile::kTextCapacity)
    return "User name and organization must be at most 79 characters";
  if (!MasterKeyFile::IsPlainUserName(user.c_str()))
    return "The user name cannot contain any of these characters: \\ / : * ? \" < > |";
  if (IsReservedDeviceName(user)) return "The user name is reserved by the system";
  if (directory.empty()) return nullptr;
  if (SeedFilePath(directory.c_str()).empty()) return "The key folder path is too long";
  if (KeyFilePath(directory.c_str(), user.c_str()).empty()) return "The key file path is too long";
  return nullptr;
}

}  // namespace

CNewUserDialog::CNewUserDialog() : CDialog(IDD_NEW_USER) {}

CNewUserDialog::~CNewUserDialog() {
  platform::Wipe(ConfirmField);
  platform::Wipe(PasswordField);
}

void CNewUserDialog::DoDataExchange(CDataExchange* exchange) {
  DDX_Text(exchange, IDC_NEW_USER_CONFIRM, ConfirmField);
  DDX_Text(exchange, IDC_NEW_USER_NAME, UserField);
  DDX_Text(exchange, IDC_NEW_USER_ORGANIZATION, OrganizationField);
  DDX_Text(exchange, IDC_NEW_USER_PASSWORD, PasswordField);
}

void CNewUserDialog::OnOK() {
  UpdateData(TRUE);
  if (UserField.empty() || OrganizationField.empty()) {
    MessageBox("User and Organization field must be filled in", kCaption, MB_OK);
    return;
  }
  if (const char* refusal = UnstorableInputRefusal(KeyDirectory, UserField, OrganizationField)) {
    MessageBox(refusal, kCaption, MB_ICONERROR);
    return;
  }
  // Without a key folder there is no key file to look at.
  const std::string keyPath = KeyFilePath(KeyDirectory.c_str(), UserField.c_str());
  if (!keyPath.empty() && MasterKeyFile(keyPath.c_str()).Valid == 1) {
    MessageBox("Master key file already exists", kCaption, MB_ICONERROR);
    return;
  }
  if (PasswordField.size() < kMinimumPasswordLength) {
    MessageBox("Password length must be greater than 8 characters in length", kCaption, MB_ICONERROR);
    return;
  }
  if (PasswordField != ConfirmField) {
    MessageBox("Passwords do not match ", kCaption, MB_ICONERROR);
    return;
  }
  // A file that exists but does not load, or a key folder that is missing or
  // closed to this user, leaves the dialog open without a message; what else
  // kept the key folder from being written is named.
  MasterKeyFile created(KeyDirectory.c_str(), UserField.c_str(), OrganizationField.c_str(),
                        PasswordField.c_str());
  if (created.Valid == 1) {
    CDialog::OnOK();
  } else if (created.FolderFailure != KeyFolderFailure::None) {
    MessageBox(
        KeyFileFailureText("Failed to create user", created.FolderFailure, KeyDirectory.c_str()).c_str(),
        kCaption, MB_ICONERROR);
  }
}
