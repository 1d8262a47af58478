// One user's master key file: a 304-byte record holding the user's name and
// organization, the 128-byte master key enciphered under a key derived from
// the password, and a verifier that tests a password without deciphering.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "KEYDIR/USER.key", the key file of a user: the one place every key-file
// path is built. Empty when there is no key folder, when the user name is no
// plain file name (MasterKeyFile::IsPlainUserName), or when the path would
// not fit a key record's 260 bytes.
std::string KeyFilePath(const char* keyDir, const char* user);
// Whether KeyFilePath(keyDir, user) is a path, told without making it.
bool HasKeyFilePath(std::string_view keyDir, std::string_view user);
// "KEYDIR/Random Seed", the random pool's seed file; empty when there is no
// key folder or the path would not fit 260 bytes.
std::string SeedFilePath(const char* keyDir);
// "KEYDIR/.lock", the lock file that every operation creating,
// rewriting or removing a key file in the folder holds (its name never ends
// in ".key", so it is never listed as one); empty when there is no key folder.
std::string KeyFolderLockPath(const char* keyDir);

// What kept an operation from writing into its key folder, so that the pages
// can say why it failed. None when the folder let the write be tried (the
// file itself may still have refused it), and when the folder is missing or
// closed to this user, as it is to any write.
enum class KeyFolderFailure {
  None,
  OpenToEveryone,  // others may write the folder: nothing is written there
  Locked,          // another process held the folder's lock for the whole wait
  LockUnusable,    // the lock file is no regular file, or one this user may not open for writing
};

class MasterKeyFile {
 public:
  static constexpr std::size_t kTextCapacity = 80;   // UserName, Organization: at most 79 bytes and NUL
  static constexpr std::size_t kPathCapacity = 260;  // Path: at most 259 bytes and NUL
  static constexpr std::size_t kMasterKeyLength = 128;
  static constexpr std::size_t kVerifierLength = 16;

  // The whole file, byte for byte: no header, nothing between the fields.
  struct KeyRecord {
    char UserName[kTextCapacity];  // NUL-terminated; zeros after the terminator in a new file
    char Organization[kTextCapacity];
    unsigned char MasterKey[kMasterKeyLength];  // enciphered under the record key
    unsigned char Verifier[kVerifierLength];    // MD5 of sealed digest, user name, organization
  };
  static constexpr std::size_t kRecordSize = 304;
  static_assert(sizeof(KeyRecord) == kRecordSize);

  // Creates the key file "KEYDIR/USER.key" with a fresh master key; Valid
  // tells whether it was written. A user name that is not a plain file name
  // (1 to 79 bytes, none of \ / : * ? " < > | and no control byte), an
  // organization of more than 79 bytes or a path of more than 259 is refused
  // before anything is drawn or written.
  MasterKeyFile(const char* keyDir, const char* user, const char* org, const char* password);
  // Loads a key or backup file; Valid only when 304 bytes were read.
  explicit MasterKeyFile(const char* path);
  virtual ~MasterKeyFile();
  MasterKeyFile(const MasterKeyFile&) = delete;
  MasterKeyFile& operator=(const MasterKeyFile&) = delete;

  // One plain file-name component of 1 to 79 bytes, none of them \ / : * ?
  // " < > | or a control byte: what a user name must be to become a file name.
  static bool IsPlainUserName(const char* name);
  // The same for a name of exactly these bytes (a NUL among them is a
  // control byte).
  static bool IsPlainUserName(std::string_view name);

  int CheckPassword(const char* password);
  // Re-enciphers the master key under the new password and replaces the file
  // in one step. When the write fails the answer is 0, the file keeps the old
  // record and this object the new one.
  int ChangePassword(const char* oldPassword, const char* newPassword);
  // Writes a copy of the record protected by the backup password, replacing
  // any file at backupPath in one step; this object is unchanged. A backup
  // path that leads to the object's own file is refused.
  int Backup(const char* backupPath, const char* password, const char* backupPassword);
  // Writes the record as the key file of its user in keyDir, replacing one of
  // that name; Path then names that file.
  int SaveToDirectory(const char* keyDir);
  int Remove();

  KeyRecord Record;
  char Path[kPathCapacity];
  int Valid;
  // Why the last creation, ChangePassword, SaveToDirectory or Remove of this
  // object failed, where its key folder was the cause.
  KeyFolderFailure FolderFailure = KeyFolderFailure::None;
};
