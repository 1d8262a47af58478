// libFuzzer target for key files: the input is written as a key file in a
// private folder and goes through every operation on a loaded key file. Each
// input runs twice: as it is, and with its verifier made to match a password
// of ours, so that the re-keying, backing up and restoring of any record
// (names unterminated, crafted as paths, of any bytes) are reached too. An
// operation that answers otherwise than the record allows, or a file written
// anywhere but where it belongs, aborts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "crypto/block.h"
#include "crypto/md5.h"
#include "crypto/ripemd.h"
#include "keystore/master.h"
#include "platform/files.h"

namespace {

using Record = MasterKeyFile::KeyRecord;
using Bytes = std::vector<unsigned char>;

constexpr const char* kPassword = "pw";
constexpr const char* kNewPassword = "new pw";
constexpr const char* kBackupPassword = "bk";

[[noreturn]] void Failed(const char* condition, int line) {
  std::fprintf(stderr, "key_file_fuzz.cpp:%d: %s does not hold\n", line, condition);
  std::abort();
}

#define REQUIRE(condition) ((condition) ? static_cast<void>(0) : Failed(#condition, __LINE__))

// The private folder, made once and removed at exit; paths inside it are
// plain ASCII, the same in the code page and on disk. Never destroyed, so
// that it is still there for the handler that removes the folder.
const std::string& Folder() {
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                                    "/key_file_fuzz-XXXXXX");
    REQUIRE(mkdtemp(pattern->data()) != nullptr);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return pattern;
  }();
  return *folder;
}

std::string At(const char* name) { return Folder() + "/" + name; }

using Names = std::set<std::string>;

Names Entries(const std::string& folder) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void Clear() {
  for (const std::string& name : Entries(Folder())) std::filesystem::remove_all(Folder() + "/" + name);
  REQUIRE(std::filesystem::create_directory(At("keys")));
}

void WriteInput(const std::string& path, const unsigned char* data, std::size_t size) {
  REQUIRE(platform::ReplaceFileContent(path.c_str(), data, size, platform::FileAccess::OwnerOnly));
}

Bytes ReadAll(const std::string& path) {
  Bytes content;
  REQUIRE(platform::ReadWholeFile(path.c_str(), content, 1 << 20));
  return content;
}

std::size_t BoundedLength(const char* text) {
  std::size_t length = 0;
  while (length < MasterKeyFile::kTextCapacity && text[length] != '\0') ++length;
  return length;
}

// The sealed digests of our three passwords and the verifier one gives a
// record, built from the primitives as the record's format defines them;
// computed once, since each costs two key schedules.
struct Sealed {
  unsigned char digest[20];

  explicit Sealed(const char* password) {
    Ripemd160 ripemd;
    std::memcpy(digest,
                ripemd.Hash(reinterpret_cast<const unsigned char*>(password), int(std::strlen(password))),
                20);
    for (int round = 2; round <= 20; ++round) std::memcpy(digest, ripemd.Hash(digest, 20), 20);
    BlowfishCipher cipher;
    cipher.SetKey(digest, 20);
    cipher.Encrypt(digest, 20);
  }
};

const Sealed& SealedDigest(const char* password) {
  static const Sealed sealed[3] = {Sealed(kPassword), Sealed(kNewPassword), Sealed(kBackupPassword)};
  return password == kPassword ? sealed[0] : password == kNewPassword ? sealed[1] : sealed[2];
}

void SetVerifier(Record& record, const char* password) {
  unsigned char input[20 + 2 * MasterKeyFile::kTextCapacity];
  std::memcpy(input, SealedDigest(password).digest, 20);
  const std::size_t name = BoundedLength(record.UserName);
  const std::size_t org = BoundedLength(record.Organization);
  std::memcpy(input + 20, record.UserName, name);
  std::memcpy(input + 20 + name, record.Organization, org);
  Md5Hash md5;
  std::memcpy(record.Verifier, md5.Hash(input, unsigned(20 + name + org)), MasterKeyFile::kVerifierLength);
}

Bytes PlainMasterKey(const Record& record, const char* password) {
  BlowfishCipher cipher;
  cipher.SetKey(SealedDigest(password).digest, 20);
  Bytes key(record.MasterKey, record.MasterKey + MasterKeyFile::kMasterKeyLength);
  cipher.Decrypt(key.data(), int(key.size()));
  return key;
}

bool SameRecord(const Record& a, const Bytes& file) {
  return file.size() == sizeof a && std::memcmp(&a, file.data(), sizeof a) == 0;
}

// The input as it is: it loads exactly when it holds a whole record, and a
// password it does not accept changes and writes nothing.
void AsGiven(const unsigned char* data, std::size_t size) {
  const std::string path = At("input.key");
  WriteInput(path, data, size);
  MasterKeyFile file(path.c_str());
  REQUIRE(file.Valid == (size >= sizeof(Record) ? 1 : 0));
  REQUIRE(std::strcmp(file.Path, path.c_str()) == 0);
  if (file.Valid == 1) REQUIRE(std::memcmp(&file.Record, data, sizeof(Record)) == 0);
  const int accepted = file.CheckPassword(kPassword);
  REQUIRE(file.CheckPassword(kPassword) == accepted);
  if (accepted == 0) {
    REQUIRE(file.ChangePassword(kPassword, kNewPassword) == 0);
    REQUIRE(file.Backup(At("backup.kkb").c_str(), kPassword, kBackupPassword) == 0);
    REQUIRE(ReadAll(path) == Bytes(data, data + size));
    REQUIRE(!platform::FileExists(At("backup.kkb").c_str()));
  }
  REQUIRE(file.SaveToDirectory(At("keys").c_str()) == 0 || file.Valid == 1);
}

// A whole record whose verifier matches kPassword: every operation must work
// on it, and a restore must write the user's key file in the key folder and
// nowhere else.
void WithMatchingVerifier(const unsigned char* data) {
  Record record;
  std::memcpy(&record, data, sizeof record);
  SetVerifier(record, kPassword);
  const std::string path = At("input.key");
  WriteInput(path, reinterpret_cast<const unsigned char*>(&record), sizeof record);

  MasterKeyFile file(path.c_str());
  REQUIRE(file.Valid == 1 && file.CheckPassword(kPassword) == 1);
  const Bytes masterKey = PlainMasterKey(record, kPassword);
  REQUIRE(file.ChangePassword(kPassword, kNewPassword) == 1);
  REQUIRE(SameRecord(file.Record, ReadAll(path)));
  REQUIRE(std::memcmp(file.Record.UserName, record.UserName, 2 * MasterKeyFile::kTextCapacity) == 0);
  REQUIRE(PlainMasterKey(file.Record, kNewPassword) == masterKey);
  REQUIRE(MasterKeyFile(path.c_str()).CheckPassword(kNewPassword) == 1);

  REQUIRE(file.Backup(path.c_str(), kNewPassword, kBackupPassword) == 0);  // onto itself
  REQUIRE(file.Backup(At("backup.kkb").c_str(), kNewPassword, kBackupPassword) == 1);
  MasterKeyFile backup(At("backup.kkb").c_str());
  REQUIRE(backup.Valid == 1 && backup.CheckPassword(kBackupPassword) == 1);
  REQUIRE(PlainMasterKey(backup.Record, kBackupPassword) == masterKey);
  REQUIRE(SameRecord(file.Record, ReadAll(path)));

  const std::string keys = At("keys");
  const std::string keyPath = KeyFilePath(keys.c_str(), file.Record.UserName);
  const int saved = file.SaveToDirectory(keys.c_str());
  REQUIRE(saved == (keyPath.empty() ? 0 : 1));
  // The input's folder holds its own lock file since the password change.
  REQUIRE(Entries(Folder()) == Names({".lock", "backup.kkb", "input.key", "keys"}));
  if (saved == 1) {
    REQUIRE(std::strcmp(file.Path, keyPath.c_str()) == 0);
    REQUIRE(SameRecord(file.Record, ReadAll(keyPath)));
    REQUIRE(Entries(keys).size() == 2);  // the key file and the folder's lock file
    struct stat status;
    REQUIRE(lstat(KeyFolderLockPath(keys.c_str()).c_str(), &status) == 0 && S_ISREG(status.st_mode));
    REQUIRE(file.Remove() == 1);
    REQUIRE(Entries(keys).size() == 1);
  } else {
    REQUIRE(Entries(keys).empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Clear();
  AsGiven(data, size);
  if (size >= sizeof(Record)) {
    Clear();
    WithMatchingVerifier(data);
  }
  return 0;
}
