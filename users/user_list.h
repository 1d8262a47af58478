// The user list: the snapshot of a key folder's key files, the part the two
// user pages share (their settings, the list of users, the selected user's
// details), and the dialog that reports an unreadable key file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "applet/settings.h"
#include "framework/controls.h"
#include "framework/property_page.h"
#include "keystore/master.h"

// A snapshot of the key files of one folder: the names of its entries ending
// in ".key" in any letter case, in the order the folder search gives them,
// taken once at construction.
class KeyFileList : public CObject {
 public:
  DECLARE_RUNTIME_CLASS(KeyFileList)
  // A missing folder, or one without key files, gives an empty list. Files
  // whose name is no user name (see MasterKeyFile::IsPlainUserName), or whose
  // key-file path would overflow the key record's, are not listed.
  explicit KeyFileList(const char* directory);
  ~KeyFileList() override;
  KeyFileList(const KeyFileList&) = delete;
  KeyFileList& operator=(const KeyFileList&) = delete;

  int32_t Count() const { return FileCount; }
  // The user name of entry index (the file name without its extension, cut
  // to 255 characters), or null out of range. The text lives in one buffer
  // shared by every list, overwritten by the next call.
  const char* NameAt(int32_t index) const;

  int32_t FileCount = 0;
  std::unique_ptr<std::unique_ptr<char[]>[]> FileNames;
};

// The text of the box that reports a failed key-file operation: `failure`
// alone, or followed by what kept the key folder `keyDir` from being written
// when that was the cause.
std::string KeyFileFailureText(const char* failure, KeyFolderFailure cause, const char* keyDir);

// Reports a key file that cannot be read: what went wrong and what to do.
class CErrorDialog : public CDialog {
 public:
  DECLARE_RUNTIME_CLASS(CErrorDialog)
  CErrorDialog();
  ~CErrorDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;

  std::string MessageField;
  std::string MoreInfoField;
};

// What the Current User and User Profiles pages share: their own settings
// store, the key folder taken at construction, the sorted list of users with
// the default user selected, and the selected user's organization.
class UserPage : public CPropertyPage {
 public:
  ~UserPage() override;

  // Rebuilds the list from the key folder, enables the buttons that need a
  // user while there is one, selects the default user and shows it.
  void FillUserList();
  // Shows the selected user's organization, or reports the key file corrupt
  // or, when the user may not read it, unreadable.
  void ShowSelectedUser();
  BOOL OnInitDialog() override;
  // Reloads settings and list while users have been created or removed.
  BOOL OnSetActive() override;

  // Empty when KeyDir is absent, or too long to be a key folder.
  char KeyDirectory[MasterKeyFile::kPathCapacity] = {};
  std::unique_ptr<RegKey> Settings;
  CEdit OrganizationEdit;
  CComboBox UserCombo;

 protected:
  explicit UserPage(int templateId);
  // The page's two buttons that act on the selected user.
  virtual void EnableUserButtons(BOOL enable) = 0;
  // The selected entry's text; empty when nothing is selected.
  std::string SelectedUser() const;
  // The key file of `user` in the folder `KeyDir` names now; empty when
  // there is none (KeyFilePath).
  std::string KeyFilePathNow(const std::string& user);
};
