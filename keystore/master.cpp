#include "keystore/master.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "crypto/block.h"
#include "crypto/md5.h"
#include "crypto/random.h"
#include "crypto/ripemd.h"
#include "platform/assertion.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/wipe.h"

namespace {

constexpr int kDigestLength = 20;
// No longer than the shortest key file's name ("a.key"): wherever a key
// file's path fits the system's 259 bytes, the lock's does too.
constexpr char kLockFileName[] = ".lock";
// Far longer than any one operation holds the lock, so that only a holder
// that is stuck makes a writer give up.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr int kDigestRounds = 20;
constexpr std::size_t kVerifierInputCapacity =
    kDigestLength + 2 * MasterKeyFile::kTextCapacity;  // room for unterminated fields of a loaded record

// Length of a text, never looking at more than `capacity` bytes; `capacity`
// itself when no terminator comes within them.
std::size_t BoundedLength(const char* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != '\0') ++length;
  return length;
}

// A text that fits a record field with its terminator.
bool FitsTextField(const char* text) {
  return text != nullptr && BoundedLength(text, MasterKeyFile::kTextCapacity) < MasterKeyFile::kTextCapacity;
}

bool IsUsablePassword(const char* password) {
  return password != nullptr && std::strlen(password) <= static_cast<std::size_t>(INT_MAX);
}

// Whether "DIR/NAME" with a name of `nameLength` bytes has a folder (else
// the file would land in the root) and fits a record's path field.
bool FitsInFolder(std::string_view directory, std::size_t nameLength) {
  return !directory.empty() && directory.size() + 1 + nameLength < MasterKeyFile::kPathCapacity;
}

// "DIR/NAME", or empty when there is no folder or it does not fit (FitsInFolder).
std::string PathInFolder(const char* directory, const char* name) {
  if (directory == nullptr || !FitsInFolder(directory, std::strlen(name))) return {};
  std::string path = directory;
  path += platform::kPathSeparator;
  path += name;
  return path;
}

constexpr char kKeyFileExtension[] = ".key";

// The cipher, the hash and the digest buffer of one password operation. The
// digest buffer ends up holding a sealed digest, so it is wiped on release.
struct PasswordWork {
  PasswordWork() {
    b = platform::GuardedNewObject<BlowfishCipher>();
    FATAL_ASSERT(b);
    ripemd = platform::GuardedNewObject<Ripemd160>();
    FATAL_ASSERT(ripemd);
    digest_buffer = platform::GuardedNew<unsigned char>(kDigestLength);
    FATAL_ASSERT(digest_buffer);
  }

  ~PasswordWork() {
    delete b;
    platform::Wipe(digest_buffer, kDigestLength);
    delete ripemd;
    delete[] digest_buffer;
  }

  PasswordWork(const PasswordWork&) = delete;
  PasswordWork& operator=(const PasswordWork&) = delete;

  // Leaves the sealed digest of `password` in digest_buffer: twenty chained
  // RIPEMD-160 digests, enciphered under themselves right after SetKey. Each
  // digest is copied out because the next Hash overwrites the hash's own.
  void Seal(const char* password) {
    const int length = static_cast<int>(std::strlen(password));
    std::memcpy(digest_buffer, ripemd->Hash(reinterpret_cast<const unsigned char*>(password), length),
                kDigestLength);
    for (int round = 1; round < kDigestRounds; ++round)
      std::memcpy(digest_buffer, ripemd->Hash(digest_buffer, kDigestLength), kDigestLength);
    b->SetKey(digest_buffer, kDigestLength);
    b->Encrypt(digest_buffer, kDigestLength);
  }

  // Keys the cipher with the sealed digest, the record key.
  void UseRecordKey() { b->SetKey(digest_buffer, kDigestLength); }

  BlowfishCipher* b;
  Ripemd160* ripemd;
  unsigned char* digest_buffer;
};

// MD5 of the sealed digest followed by the user name and the organization,
// without terminators; the fields are never read past their 80 bytes.
void ComputeVerifier(const unsigned char* sealed, const MasterKeyFile::KeyRecord& record,
                     unsigned char (&verifier)[MasterKeyFile::kVerifierLength]) {
  Md5Hash* md5 = platform::GuardedNewObject<Md5Hash>();
  FATAL_ASSERT(md5);
  unsigned char input[kVerifierInputCapacity];
  const std::size_t nameLength = BoundedLength(record.UserName, MasterKeyFile::kTextCapacity);
  const std::size_t orgLength = BoundedLength(record.Organization, MasterKeyFile::kTextCapacity);
  std::memcpy(input, sealed, kDigestLength);
  std::memcpy(input + kDigestLength, record.UserName, nameLength);
  std::memcpy(input + kDigestLength + nameLength, record.Organization, orgLength);
  const unsigned length = static_cast<unsigned>(kDigestLength + nameLength + orgLength);
  std::memcpy(verifier, md5->Hash(input, length), MasterKeyFile::kVerifierLength);
  platform::Wipe(input, sizeof input);
  delete md5;
}

// Deciphers the master key under the old password and enciphers it under the
// new one, with the verifier to match; the caller has checked the old one.
void Rekey(MasterKeyFile::KeyRecord& record, const char* oldPassword, const char* newPassword) {
  PasswordWork work;
  work.Seal(oldPassword);
  work.UseRecordKey();
  work.b->Decrypt(record.MasterKey, MasterKeyFile::kMasterKeyLength);
  work.Seal(newPassword);
  ComputeVerifier(work.digest_buffer, record, record.Verifier);
  work.UseRecordKey();
  work.b->Encrypt(record.MasterKey, MasterKeyFile::kMasterKeyLength);
}

// The folder that holds `path`: all before its last separator; "." for a
// bare name.
std::string FolderOf(const char* path) {
  const std::string text = path;
  const std::size_t cut = text.rfind(platform::kPathSeparator);
  if (cut == std::string::npos) return ".";
  return text.substr(0, cut == 0 ? 1 : cut);
}

// Every operation that creates, rewrites or removes a key file holds its
// folder's lock, so that those of two processes never interleave: a password
// change whose rename lands after a removal would bring the removed file
// back. The lock file takes the folder's access, so that every user who may
// write the folder may take it; a folder that gives no shared access (others
// may write it) is never locked, so nothing is written there. Once held, the
// temporary files that writers killed before their rename left beside the
// guarded files (which may hold the key under a password) are cleared: no
// live writer can own them then. When it is not held, `failure` says what
// kept it.
class KeyFolderLock {
 public:
  KeyFolderLock(const std::string& folder, std::initializer_list<const char*> guarded,
                KeyFolderFailure& failure) {
    const std::optional<platform::SharedAccess> access = platform::FolderAccess(folder.c_str());
    if (!access) {
      if (platform::OthersMayWriteFolder(folder.c_str())) failure = KeyFolderFailure::OpenToEveryone;
      return;
    }
    lock_.emplace(KeyFolderLockPath(folder.c_str()).c_str(), access->lockMode, access->group, kLockWait);
    if (lock_->GetStatus() == platform::FileLock::Status::Busy) {
      failure = KeyFolderFailure::Locked;
      return;
    }
    if (!Held()) {
      // A folder closed to this user refuses its lock as it would any write:
      // only a lock that keeps out a user who may write the folder is named.
      if (platform::MayWriteFolder(folder.c_str())) failure = KeyFolderFailure::LockUnusable;
      return;
    }
    for (const char* path : guarded) platform::RemoveStaleTemporaries(path);
  }

  bool Held() const { return lock_ && lock_->Held(); }

 private:
  std::optional<platform::FileLock> lock_;
};

}  // namespace

bool HasKeyFilePath(std::string_view keyDir, std::string_view user) {
  return MasterKeyFile::IsPlainUserName(user) &&
         FitsInFolder(keyDir, user.size() + std::strlen(kKeyFileExtension));
}

std::string KeyFilePath(const char* keyDir, const char* user) {
  // FitsTextField first: it refuses a null user and reads no further than a field's length.
  if (keyDir == nullptr || !FitsTextField(user) || !HasKeyFilePath(keyDir, user)) return {};
  return PathInFolder(keyDir, (std::string(user) + kKeyFileExtension).c_str());
}

std::string SeedFilePath(const char* keyDir) { return PathInFolder(keyDir, "Random Seed"); }

// Not bound to a record's 260 bytes: no record holds it.
std::string KeyFolderLockPath(const char* keyDir) {
  if (keyDir == nullptr || keyDir[0] == '\0') return {};
  return std::string(keyDir) + platform::kPathSeparator + kLockFileName;
}

// A user name becomes a file name: it must be one plain component, so that no
// name, not even one read from a crafted backup, reaches outside the folder.
bool MasterKeyFile::IsPlainUserName(const char* name) {
  return FitsTextField(name) && IsPlainUserName(std::string_view(name));
}

bool MasterKeyFile::IsPlainUserName(std::string_view name) {
  if (name.empty() || name.size() >= kTextCapacity) return false;
  for (const char c : name) {
    switch (c) {  // not strchr: a key folder's listing checks every byte of every name
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        return false;
      default:
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
  }
  return true;
}

MasterKeyFile::MasterKeyFile(const char* keyDir, const char* user, const char* org, const char* password)
    : Record{}, Path{}, Valid(0) {
  const std::string keyPath = KeyFilePath(keyDir, user);
  const std::string seedPath = SeedFilePath(keyDir);
  // Refusals come before the pool: nothing is read, drawn or written for them.
  if (keyPath.empty() || seedPath.empty() || !FitsTextField(org) || !IsUsablePassword(password)) return;
  // The seed file is written under the lock too, so that clearing its stale
  // temporary files can never take a live writer's. Without the lock nothing
  // is drawn or written.
  const KeyFolderLock lock(keyDir, {keyPath.c_str(), seedPath.c_str()}, FolderFailure);
  if (!lock.Held()) return;
  std::memcpy(Record.UserName, user, std::strlen(user) + 1);
  std::memcpy(Record.Organization, org, std::strlen(org) + 1);

  // The pool lives to the end of the constructor, whose end rewrites the seed
  // file whether or not the key file was written.
  RandomPool pool(seedPath.c_str());
  pool.GetBytes(Record.MasterKey, kMasterKeyLength);
  {
    PasswordWork work;
    work.Seal(password);
    work.UseRecordKey();
    work.b->Encrypt(Record.MasterKey, kMasterKeyLength);
    ComputeVerifier(work.digest_buffer, Record, Record.Verifier);
  }
  std::memcpy(Path, keyPath.c_str(), keyPath.size() + 1);
  if (platform::CreateNewFile(Path, &Record, sizeof Record, platform::FileAccess::FolderShared)) Valid = 1;
}

MasterKeyFile::MasterKeyFile(const char* path) : Record{}, Path{}, Valid(0) {
  if (path == nullptr) return;
  const std::size_t pathLength = BoundedLength(path, kPathCapacity);
  if (pathLength >= kPathCapacity) return;
  std::size_t length = 0;
  if (!platform::ReadFileStart(path, reinterpret_cast<unsigned char*>(&Record), sizeof Record, length))
    return;
  std::memcpy(Path, path, pathLength + 1);
  Valid = length == sizeof Record ? 1 : 0;
}

MasterKeyFile::~MasterKeyFile() = default;

int MasterKeyFile::CheckPassword(const char* password) {
  if (Valid == 0 || !IsUsablePassword(password)) return 0;
  unsigned char verifier[kVerifierLength];
  {
    PasswordWork work;
    work.Seal(password);
    ComputeVerifier(work.digest_buffer, Record, verifier);
  }
  unsigned char difference = 0;
  for (std::size_t i = 0; i < kVerifierLength; ++i) difference |= verifier[i] ^ Record.Verifier[i];
  platform::Wipe(verifier, sizeof verifier);
  return difference == 0 ? 1 : 0;
}

int MasterKeyFile::ChangePassword(const char* oldPassword, const char* newPassword) {
  FolderFailure = KeyFolderFailure::None;
  if (Valid == 0 || !IsUsablePassword(newPassword) || CheckPassword(oldPassword) == 0) return 0;
  Rekey(Record, oldPassword, newPassword);
  // Never creates the file: one removed meanwhile stays removed.
  const KeyFolderLock lock(FolderOf(Path), {Path}, FolderFailure);
  return lock.Held() && platform::ReplaceExistingFileContent(Path, &Record, sizeof Record,
                                                             platform::FileAccess::FolderShared)
             ? 1
             : 0;
}

int MasterKeyFile::Backup(const char* backupPath, const char* password, const char* backupPassword) {
  // A backup over the key file itself would replace the user's key with a
  // copy under the backup password.
  if (backupPath == nullptr || BoundedLength(backupPath, kPathCapacity) >= kPathCapacity ||
      platform::SameFile(backupPath, Path) || !IsUsablePassword(backupPassword) ||
      CheckPassword(password) == 0)
    return 0;
  // The copy is re-keyed in memory and written once, so no file under the
  // user's own password ever appears at the backup path.
  KeyRecord copy = Record;
  Rekey(copy, password, backupPassword);
  // Outside the key folder no lock is held, so temporaries beside the backup
  // may be another writer's and are left alone. A backup is the user's own
  // copy wherever it is put, the key folder included.
  const bool written =
      platform::ReplaceFileContent(backupPath, &copy, sizeof copy, platform::FileAccess::OwnerOnly);
  platform::Wipe(&copy, sizeof copy);
  return written ? 1 : 0;
}

int MasterKeyFile::SaveToDirectory(const char* keyDir) {
  FolderFailure = KeyFolderFailure::None;
  if (Valid == 0) return 0;
  const std::string keyPath = KeyFilePath(keyDir, Record.UserName);
  if (keyPath.empty()) return 0;
  std::memcpy(Path, keyPath.c_str(), keyPath.size() + 1);
  const KeyFolderLock lock(keyDir, {Path}, FolderFailure);
  return lock.Held() && platform::ReplaceFileContent(Path, &Record, sizeof Record,
                                                     platform::FileAccess::FolderShared)
             ? 1
             : 0;
}

int MasterKeyFile::Remove() {
  FolderFailure = KeyFolderFailure::None;
  if (Valid == 0) return 0;
  // A removed user's key stays in no temporary file either.
  const KeyFolderLock lock(FolderOf(Path), {Path}, FolderFailure);
  return lock.Held() && platform::RemoveFile(Path) ? 1 : 0;
}
