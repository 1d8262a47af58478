#include "keystore/master.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "crypto/block.h"
#include "crypto/md5.h"
#include "crypto/random.h"
#include "crypto/ripemd.h"
#include "platform/assertion.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/wipe.h"
#include "tests/digits_pattern.h"
#include "tests/pool_model.h"
#include "tests/runtime_secret.h"
#include "tests/test_support.h"
#ifndef _WIN32
#include "tests/shared_folder.h"
#endif

namespace {

using Bytes = std::vector<unsigned char>;
using Names = std::set<std::string>;

constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kOrganizationOffset = 80;
constexpr std::size_t kKeyOffset = 160;
constexpr std::size_t kVerifierOffset = 288;
constexpr std::size_t kRecordSize = 304;

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  uint32_t state = seed * 2654435761u + 7;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

const Bytes kMasterKey = Pattern(128, 1);

// ---- the record, built from the primitives alone

// RIPEMD-160 twenty times, then the digest enciphered under itself.
Bytes SealedDigest(const std::string& password) {
  Ripemd160 ripemd;
  unsigned char digest[20];
  std::memcpy(digest,
              ripemd.Hash(reinterpret_cast<const unsigned char*>(password.data()), int(password.size())), 20);
  for (int round = 2; round <= 20; ++round) std::memcpy(digest, ripemd.Hash(digest, 20), 20);
  BlowfishCipher cipher;
  cipher.SetKey(digest, 20);
  cipher.Encrypt(digest, 20);
  return Bytes(digest, digest + 20);
}

Bytes Md5Of(const Bytes& input) {
  Md5Hash md5;
  const unsigned char* digest = md5.Hash(input.data(), static_cast<unsigned>(input.size()));
  return Bytes(digest, digest + 16);
}

// The file for these texts (each at most 80 bytes; 80 leaves no terminator),
// zeros after the terminators, the master key under the record key.
Bytes BuildRecord(const std::string& user, const std::string& org, const std::string& password,
                  const Bytes& masterKey = kMasterKey) {
  Bytes record(kRecordSize, 0);
  std::copy(user.begin(), user.end(), record.begin() + kNameOffset);
  std::copy(org.begin(), org.end(), record.begin() + kOrganizationOffset);
  const Bytes sealed = SealedDigest(password);
  Bytes key = masterKey;
  BlowfishCipher cipher;
  cipher.SetKey(sealed.data(), 20);
  cipher.Encrypt(key.data(), 128);
  std::copy(key.begin(), key.end(), record.begin() + kKeyOffset);
  Bytes input = sealed;
  input.insert(input.end(), user.begin(), user.end());
  input.insert(input.end(), org.begin(), org.end());
  const Bytes verifier = Md5Of(input);
  std::copy(verifier.begin(), verifier.end(), record.begin() + kVerifierOffset);
  return record;
}

Bytes DecipherMasterKey(const Bytes& record, const std::string& password) {
  const Bytes sealed = SealedDigest(password);
  Bytes key(record.begin() + kKeyOffset, record.begin() + kKeyOffset + 128);
  BlowfishCipher cipher;
  cipher.SetKey(sealed.data(), 20);
  cipher.Decrypt(key.data(), 128);
  return key;
}

Bytes RecordOf(const MasterKeyFile& file) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&file.Record);
  return Bytes(bytes, bytes + kRecordSize);
}

Bytes FromHex(const char* hex) {
  Bytes bytes;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
  return bytes;
}

// A key file computed outside this code base (hashlib's RIPEMD-160 and MD5
// and a textbook Blowfish with the halves read least significant byte first):
// user "alice", organization "Example Org", password "correct horse battery
// staple", master key the bytes 0 to 127.
const char kIndependentKeyFile[] =
    "616c696365000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000004578616d706c65204f7267000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000002a80ada9feb98188c6441c717f949ea4007e4f4923a080f01deba1012510f0abb0b271193a1ae049"
    "c8aa54cc6c2e42b357fb84280af9b6d403d76119c9217698ae78bf661ce5e767d1645468c9ebb89f59ab770307949a382c31"
    "d3d0c179f64229d20da5aaab0ad1adb2cb666de294539fb49287904986fbfe036269aa26e89084b4aeafb8a1e143aca68f8a"
    "7a8abc6a";

// ---- files, as the file system has them

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The folder's entries but its lock file, which the first write leaves for
// good; the tests of the lock look at it themselves.
Names Listing(const std::string& folder) {
  const std::string lockFile = std::filesystem::path(KeyFolderLockPath(folder.c_str())).filename().string();
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != lockFile) names.insert(entry.path().filename().string());
  return names;
}

// Polls that add nothing and a clock that stands still, so that a pool's
// output depends only on its seed file and the state it starts from.
class QuietSources : public EntropySources {
 public:
  void AddFastSources(RandomPool&) override {}
  void AddSlowSources(RandomPool&) override {}
  int32_t Now() override { return 1000000; }
};

// The separator of the paths the key store joins.
const std::string kSeparator(1, platform::kPathSeparator);

// Each test works in a key directory of its own inside the process's folder.
class MasterKeyFileTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The process's folder is its own: a count tells its tests' folders apart.
    static int made = 0;
    dir_ = "keys-" + std::to_string(made++);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
#else
    char pattern[] = "keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
#endif
    RandomPool::UseSources(&quiet_);
  }

  void TearDown() override {
    platform::FailWritesAfter(-1);
    platform::FailGuardedAllocation(0);
    RandomPool::UseSources(nullptr);
  }

  std::string At(const std::string& name) const { return dir_ + "/" + name; }

  // Writes the bytes as dir_/NAME and answers the path.
  std::string Place(const std::string& name, const Bytes& record) const {
    WriteBytes(At(name), record);
    return At(name);
  }

  std::string dir_;
  QuietSources quiet_;
};

TEST_F(MasterKeyFileTest, RecordsMatchOneComputedIndependently) {
  Bytes counting(128);
  for (int i = 0; i < 128; ++i) counting[i] = static_cast<unsigned char>(i);
  const Bytes independent = FromHex(kIndependentKeyFile);
  ASSERT_EQ(independent.size(), kRecordSize);
  EXPECT_EQ(BuildRecord("alice", "Example Org", "correct horse battery staple", counting), independent);
  EXPECT_EQ(DecipherMasterKey(independent, "correct horse battery staple"), counting);
  MasterKeyFile file(Place("alice.key", independent).c_str());
  ASSERT_EQ(file.Valid, 1);
  EXPECT_EQ(file.CheckPassword("correct horse battery staple"), 1);
  EXPECT_EQ(file.CheckPassword("correct horse battery stapl"), 0);
}

// ---- loading

TEST_F(MasterKeyFileTest, LoadingTakesOnlyAWhole304ByteRecord) {
  const Bytes record = BuildRecord("alice", "Example Org", "secret");
  Bytes longer = record;
  longer.resize(4096, 0xA5);
  struct Case {
    Bytes content;
    int valid;
  } const cases[] = {
      {record, 1},
      {longer, 1},  // the first 304 bytes, nothing more
      {Bytes(record.begin(), record.end() - 1), 0},
      {Bytes(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    const std::string path = Place("alice.key", c.content);
    MasterKeyFile file(path.c_str());
    EXPECT_EQ(file.Valid, c.valid);
    EXPECT_STREQ(file.Path, path.c_str());
    if (c.valid == 1) {
      EXPECT_EQ(RecordOf(file), record);
    }
    EXPECT_EQ(file.CheckPassword("secret"), c.valid);
  }
}

TEST_F(MasterKeyFileTest, LoadingAMissingFileLeavesPathUnset) {
  MasterKeyFile file(At("nobody.key").c_str());
  EXPECT_EQ(file.Valid, 0);
  EXPECT_STREQ(file.Path, "");
  EXPECT_EQ(file.Remove(), 0);
  EXPECT_EQ(file.SaveToDirectory(dir_.c_str()), 0);
  EXPECT_TRUE(Listing(dir_).empty());
}

// Path holds at most 259 bytes: a longer path is neither read nor written.
TEST_F(MasterKeyFileTest, LoadingAndBackupRefusePathsLongerThan259Bytes) {
  const Bytes record = BuildRecord("alice", "Org", "secret");
  MasterKeyFile user(Place("alice.key", record).c_str());
  for (std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const int fits = length <= 259 ? 1 : 0;
    const std::string path = At(std::string(length - dir_.size() - 1 - 4, 'p') + ".key");
    ASSERT_EQ(path.size(), length);
    WriteBytes(path, record);
    MasterKeyFile loaded(path.c_str());
    EXPECT_EQ(loaded.Valid, fits);
    EXPECT_EQ(std::strlen(loaded.Path), fits == 1 ? length : 0u);
    std::filesystem::remove(path);
    EXPECT_EQ(user.Backup(path.c_str(), "secret", "backup"), fits);
    EXPECT_EQ(ReadBytes(path), fits == 1 ? BuildRecord("alice", "Org", "backup") : Bytes());
    std::filesystem::remove(path);
  }
}

// ---- passwords

TEST_F(MasterKeyFileTest, CheckPasswordAcceptsExactlyTheCreationPassword) {
  struct Case {
    const char* password;
    std::vector<const char*> refused;
  } const cases[] = {
      {"correct horse", {"", "correct hors", "correct horse ", "Correct horse"}},
      {"", {" ", "\x01", "a"}},  // the digest of zero bytes, like any other
      {"\xE9t\xE9 \xFF", {"\xE9t\xE9 ", "\xC9t\xC9 \xFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    MasterKeyFile file(Place("alice.key", BuildRecord("alice", "Org", c.password)).c_str());
    ASSERT_EQ(file.Valid, 1);
    EXPECT_EQ(file.CheckPassword(c.password), 1);
    for (const char* refused : c.refused) EXPECT_EQ(file.CheckPassword(refused), 0) << refused;
  }
}

TEST_F(MasterKeyFileTest, ChangePasswordReKeysTheSameMasterKeyUnderTheNewPassword) {
  const std::string path = Place("alice.key", BuildRecord("alice", "Example Org", "old password"));
  {
    MasterKeyFile file(path.c_str());
    ASSERT_EQ(file.ChangePassword("old password", "new password"), 1);
    EXPECT_EQ(file.CheckPassword("new password"), 1);
    EXPECT_EQ(file.CheckPassword("old password"), 0);
    EXPECT_EQ(RecordOf(file), ReadBytes(path));
  }
  // Every byte: names kept, the same key under the new record key, the new verifier.
  EXPECT_EQ(ReadBytes(path), BuildRecord("alice", "Example Org", "new password"));
  EXPECT_EQ(DecipherMasterKey(ReadBytes(path), "new password"), kMasterKey);

  MasterKeyFile reloaded(path.c_str());
  EXPECT_EQ(reloaded.CheckPassword("new password"), 1);
  EXPECT_EQ(reloaded.CheckPassword("old password"), 0);
  ASSERT_EQ(reloaded.ChangePassword("new password", ""), 1);
  EXPECT_EQ(ReadBytes(path), BuildRecord("alice", "Example Org", ""));
}

TEST_F(MasterKeyFileTest, ChangePasswordWithAWrongOldPasswordChangesNothing) {
  const Bytes record = BuildRecord("alice", "Org", "right");
  const std::string path = Place("alice.key", record);
  MasterKeyFile file(path.c_str());
  EXPECT_EQ(file.ChangePassword("wrong", "new"), 0);
  EXPECT_EQ(file.ChangePassword("", "new"), 0);
  EXPECT_EQ(RecordOf(file), record);
  EXPECT_EQ(ReadBytes(path), record);
  EXPECT_EQ(Listing(dir_), Names{"alice.key"});
}

// The verifier covers both texts up to their terminators and nothing else,
// and all 16 of its bytes count.
TEST_F(MasterKeyFileTest, EditedTextOrVerifierFailsThePasswordButBytesAfterATerminatorDoNot) {
  const Bytes record = BuildRecord("alice", "Example Org", "secret");  // terminators at 5 and 80 + 11
  struct Case {
    const char* what;
    std::size_t offset;
    unsigned char flip;
    int accepted;
  } const cases[] = {
      {"first name byte", kNameOffset + 0, 0x01, 0},
      {"last name byte", kNameOffset + 4, 0x20, 0},
      {"name terminator", kNameOffset + 5, 'x', 0},
      {"first organization byte", kOrganizationOffset + 0, 0x20, 0},
      {"last organization byte", kOrganizationOffset + 10, 0x01, 0},
      {"organization terminator", kOrganizationOffset + 11, '!', 0},
      {"first verifier byte", kVerifierOffset + 0, 0x80, 0},
      {"last verifier byte", kVerifierOffset + 15, 0x01, 0},
      {"after the name", kNameOffset + 6, 'x', 1},
      {"end of the name field", kNameOffset + 79, 0xFF, 1},
      {"after the organization", kOrganizationOffset + 12, 'x', 1},
      {"end of the organization field", kOrganizationOffset + 79, 0xFF, 1},
      {"master key, not tested by the verifier", kKeyOffset + 0, 0x01, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes edited = record;
    edited[c.offset] ^= c.flip;
    MasterKeyFile file(Place("alice.key", edited).c_str());
    ASSERT_EQ(file.Valid, 1);
    EXPECT_EQ(file.CheckPassword("secret"), c.accepted);
    EXPECT_EQ(file.CheckPassword("Secret"), 0);
  }
}

TEST_F(MasterKeyFileTest, NameAndOrganizationJoinWithoutASeparator) {
  const std::string joined = "aliceExample Org";
  const Bytes record = BuildRecord("alice", "Example Org", "secret");
  for (std::size_t split = 0; split <= joined.size(); ++split) {
    SCOPED_TRACE(split);
    Bytes moved = BuildRecord(joined.substr(0, split), joined.substr(split), "other");
    std::copy(record.begin() + kKeyOffset, record.end(), moved.begin() + kKeyOffset);  // key and verifier
    MasterKeyFile file(Place("moved.key", moved).c_str());
    EXPECT_EQ(file.CheckPassword("secret"), 1);
  }
}

// A loaded record may lack a terminator; its fields are read to their 80
// bytes and no further (the next field starts right after).
TEST_F(MasterKeyFileTest, UnterminatedFieldsAreReadToTheirEightyBytesOnly) {
  struct Case {
    std::string user, org;
  } const cases[] = {
      {std::string(80, 'A'), "Org"},
      {"alice", std::string(80, 'B')},  // the master key follows
      {std::string(80, 'A'), std::string(80, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.size() * 1000 + c.org.size());
    MasterKeyFile file(Place("odd.key", BuildRecord(c.user, c.org, "secret")).c_str());
    ASSERT_EQ(file.Valid, 1);
    EXPECT_EQ(file.CheckPassword("secret"), 1);
    ASSERT_EQ(file.ChangePassword("secret", "next"), 1);
    EXPECT_EQ(ReadBytes(file.Path), BuildRecord(c.user, c.org, "next"));
  }
}

// ---- backups

TEST_F(MasterKeyFileTest, BackupIsTheRecordReKeyedUnderTheBackupPassword) {
  const Bytes record = BuildRecord("alice", "Example Org", "user password");
  const std::string path = Place("alice.key", record);
  const std::string backupPath = At("alice.kkb");
  WriteBytes(backupPath, Pattern(500, 9));  // an earlier file there is replaced
  MasterKeyFile file(path.c_str());
  ASSERT_EQ(file.Backup(backupPath.c_str(), "user password", "backup password"), 1);

  EXPECT_EQ(ReadBytes(backupPath), BuildRecord("alice", "Example Org", "backup password"));
  EXPECT_EQ(RecordOf(file), record);
  EXPECT_STREQ(file.Path, path.c_str());
  EXPECT_EQ(ReadBytes(path), record);
  EXPECT_EQ(Listing(dir_), (Names{"alice.key", "alice.kkb"}));

  MasterKeyFile backup(backupPath.c_str());
  ASSERT_EQ(backup.Valid, 1);
  EXPECT_EQ(backup.CheckPassword("backup password"), 1);
  EXPECT_EQ(backup.CheckPassword("user password"), 0);
  EXPECT_EQ(DecipherMasterKey(ReadBytes(backupPath), "backup password"), kMasterKey);
}

TEST_F(MasterKeyFileTest, BackupWithAWrongPasswordWritesNothing) {
  MasterKeyFile file(Place("alice.key", BuildRecord("alice", "Org", "right")).c_str());
  EXPECT_EQ(file.Backup(At("alice.kkb").c_str(), "wrong", "backup"), 0);
  MasterKeyFile failed(At("missing.key").c_str());
  EXPECT_EQ(failed.Backup(At("missing.kkb").c_str(), "right", "backup"), 0);
  EXPECT_EQ(Listing(dir_), Names{"alice.key"});
}

// A backup onto the key file itself would leave the user's key under the
// backup password alone: refused, under every name the file has.
TEST_F(MasterKeyFileTest, BackupOntoTheKeyFileItselfIsRefused) {
  const Bytes record = BuildRecord("alice", "Org", "user password");
  for (const char* name : {"alice.key", "ALICE.KEY", "hard link.kkb"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const std::string path = Place("alice.key", record);
    std::error_code linked;
    std::filesystem::create_hard_link(path, At("hard link.kkb"), linked);
    ASSERT_FALSE(linked) << linked.message();
    MasterKeyFile file(path.c_str());
    EXPECT_EQ(file.Backup(At(name).c_str(), "user password", "backup password"), 0);
    EXPECT_EQ(ReadBytes(path), record);
    EXPECT_EQ(Listing(dir_), (Names{"alice.key", "hard link.kkb"}));
#ifndef _WIN32
    // Wine counts one link for every file.
    EXPECT_EQ(std::filesystem::hard_link_count(path), 2u);  // nothing written under either name
#endif
  }
}

// Restoring: the record as it is, under the key directory's name for its user.
TEST_F(MasterKeyFileTest, SaveToDirectoryWritesTheFileOfTheUserNamedInTheRecord) {
  const Bytes backupRecord = BuildRecord("alice", "Org", "backup password");
  const std::string backupPath = Place("saved.kkb", backupRecord);
  const std::string keys = At("keys");
  ASSERT_TRUE(std::filesystem::create_directory(keys));
  WriteBytes(keys + "/Alice.key", BuildRecord("alice", "Org", "lost password"));  // the same name to Windows
  WriteBytes(keys + "/bob.key", Pattern(304, 3));

  MasterKeyFile backup(backupPath.c_str());
  ASSERT_EQ(backup.CheckPassword("backup password"), 1);
  ASSERT_EQ(backup.SaveToDirectory(keys.c_str()), 1);
  EXPECT_EQ(Listing(keys), (Names{"Alice.key", "bob.key"}));
  EXPECT_EQ(ReadBytes(keys + "/Alice.key"), backupRecord);
  EXPECT_EQ(ReadBytes(keys + "/bob.key"), Pattern(304, 3));
  EXPECT_EQ(ReadBytes(backupPath), backupRecord);
  EXPECT_STREQ(backup.Path,
               (keys + kSeparator + "alice.key").c_str());  // from here on it belongs to that file

  ASSERT_EQ(backup.ChangePassword("backup password", "fresh"), 1);
  EXPECT_EQ(ReadBytes(keys + "/Alice.key"), BuildRecord("alice", "Org", "fresh"));
  EXPECT_EQ(ReadBytes(backupPath), backupRecord);
}

// A crafted backup must not write anywhere but into the key directory.
TEST_F(MasterKeyFileTest, SaveToDirectoryRefusesNamesThatAreNotPlainFileNames) {
  const std::string keys = At("keys");
  ASSERT_TRUE(std::filesystem::create_directory(keys));
  ASSERT_TRUE(std::filesystem::create_directory(keys + "/a"));
  const Bytes valid = BuildRecord("alice", "Org", "backup password");
  const std::string crafted[] = {"../outside", "a/b",       "..\\outside",       "c:outside",
                                 "",           "tab\there", std::string(80, 'n')};
  for (const std::string& name : crafted) {
    SCOPED_TRACE(name);
    Bytes record = valid;
    std::fill(record.begin() + kNameOffset, record.begin() + kNameOffset + 80, 0);
    std::copy(name.begin(), name.end(), record.begin() + kNameOffset);
    MasterKeyFile backup(Place("crafted.kkb", record).c_str());
    ASSERT_EQ(backup.Valid, 1);
    EXPECT_EQ(backup.SaveToDirectory(keys.c_str()), 0);
    EXPECT_STREQ(backup.Path, At("crafted.kkb").c_str());
  }
  EXPECT_EQ(Listing(dir_), (Names{"crafted.kkb", "keys"}));
  EXPECT_EQ(Listing(keys), Names{"a"});
  EXPECT_TRUE(Listing(keys + "/a").empty());
}

// ---- removal

TEST_F(MasterKeyFileTest, RemoveDeletesOnlyTheFileOfAValidObject) {
  const Bytes record = BuildRecord("alice", "Org", "secret");
  const std::string shortPath = Place("short.key", Bytes(record.begin(), record.end() - 1));
  MasterKeyFile failed(shortPath.c_str());
  ASSERT_EQ(failed.Valid, 0);
  EXPECT_EQ(failed.Remove(), 0);
  EXPECT_EQ(ReadBytes(shortPath).size(), kRecordSize - 1);

  MasterKeyFile file(Place("alice.key", record).c_str());
  EXPECT_EQ(file.Remove(), 1);
  EXPECT_EQ(Listing(dir_), Names{"short.key"});
  EXPECT_EQ(file.Valid, 1);
  EXPECT_EQ(file.CheckPassword("secret"), 1);
  EXPECT_EQ(file.Remove(), 0);
}

// Windows folders cannot hold two names that differ in letter case only.
#ifndef _WIN32
// Key files whose names differ only in letter case can both exist here. A
// user reaches the file of exactly its name, else the only one equal to it
// without regard to case; among several, none, so that no user's file is
// shown, changed or removed through another user's name.
TEST_F(MasterKeyFileTest, AUserReachesNoOtherUsersKeyFileThroughLetterCase) {
  struct Case {
    std::vector<std::string> files;  // each the key file of its name without ".key"
    const char* asked;
    int reached;  // index into users, -1 for none
  } const cases[] = {
      {{"alice.KEY"}, "ALICE", 0},
      {{"alice.key", "ALICE.key"}, "ALICE", 1},
      {{"alice.key", "ALICE.KEY"}, "ALICE", -1},
      {{"aLiCe.key", "alice.key"}, "ALICE", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const auto userOf = [](const std::string& file) { return file.substr(0, file.size() - 4); };
    std::vector<Bytes> records;
    for (const std::string& file : c.files) {
      records.push_back(BuildRecord(userOf(file), "Org", "secret of " + userOf(file)));
      Place(file, records.back());
    }
    const int reached = c.reached >= 0 ? 1 : 0;
    const std::string password = c.reached >= 0 ? "secret of " + userOf(c.files[c.reached]) : "";
    MasterKeyFile file(KeyFilePath(dir_.c_str(), c.asked).c_str());
    EXPECT_EQ(file.Valid, reached);
    EXPECT_EQ(file.ChangePassword(password.c_str(), "changed"), reached);
    for (std::size_t i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(ReadBytes(At(c.files[i])),
                int(i) == c.reached ? BuildRecord(userOf(c.files[i]), "Org", "changed") : records[i])
          << c.files[i];
    EXPECT_EQ(file.Remove(), reached);
    Names left(c.files.begin(), c.files.end());
    if (c.reached >= 0) left.erase(c.files[c.reached]);
    EXPECT_EQ(Listing(dir_), left);
  }
}
#endif

// Windows folders cannot hold two names that differ in letter case only.
#ifndef _WIN32
// Listed from ALICE.KEY, then alice.key appears: the name no longer tells
// which file is meant, and neither is changed or removed.
TEST_F(MasterKeyFileTest, AKeyFileLoadedAloneIsNotRemovedOnceACaseVariantAppears) {
  const Bytes upper = BuildRecord("ALICE", "Org", "upper");
  const Bytes lower = BuildRecord("alice", "Org", "lower");
  Place("ALICE.KEY", upper);
  MasterKeyFile file(KeyFilePath(dir_.c_str(), "ALICE").c_str());
  ASSERT_EQ(file.Valid, 1);
  Place("alice.key", lower);
  EXPECT_EQ(file.ChangePassword("upper", "changed"), 0);
  EXPECT_EQ(file.Remove(), 0);
  EXPECT_EQ(ReadBytes(At("ALICE.KEY")), upper);
  EXPECT_EQ(ReadBytes(At("alice.key")), lower);
  EXPECT_EQ(Listing(dir_), (Names{"ALICE.KEY", "alice.key"}));
}
#endif

// ---- writes that fail part-way, as on a full disk

constexpr long long kFailurePoints[] = {0, 1, 200, 303};

TEST_F(MasterKeyFileTest, ChangePasswordFailingToWriteKeepsTheOldFile) {
  const Bytes record = BuildRecord("alice", "Org", "old");
  const std::string path = Place("alice.key", record);
  for (long long bytes : kFailurePoints) {
    SCOPED_TRACE(bytes);
    MasterKeyFile file(path.c_str());
    platform::FailWritesAfter(bytes);
    EXPECT_EQ(file.ChangePassword("old", "new"), 0);
    platform::FailWritesAfter(-1);
    EXPECT_EQ(ReadBytes(path), record);
    EXPECT_EQ(Listing(dir_), Names{"alice.key"});
    // The object holds the new record, as the caller was told.
    EXPECT_EQ(RecordOf(file), BuildRecord("alice", "Org", "new"));
  }
}

TEST_F(MasterKeyFileTest, SaveToDirectoryFailingToWriteKeepsTheOldFile) {
  const Bytes backupRecord = BuildRecord("alice", "Org", "backup");
  const std::string backupPath = Place("alice.kkb", backupRecord);
  const std::string keys = At("keys");
  ASSERT_TRUE(std::filesystem::create_directory(keys));
  const Bytes old = BuildRecord("alice", "Org", "old");
  WriteBytes(keys + "/alice.key", old);
  for (long long bytes : kFailurePoints) {
    SCOPED_TRACE(bytes);
    MasterKeyFile backup(backupPath.c_str());
    platform::FailWritesAfter(bytes);
    EXPECT_EQ(backup.SaveToDirectory(keys.c_str()), 0);
    platform::FailWritesAfter(-1);
    EXPECT_EQ(ReadBytes(keys + "/alice.key"), old);
    EXPECT_EQ(Listing(keys), Names{"alice.key"});
  }
}

TEST_F(MasterKeyFileTest, BackupFailingToWriteKeepsAnEarlierBackup) {
  const std::string path = Place("alice.key", BuildRecord("alice", "Org", "user"));
  const std::string backupPath = At("alice.kkb");
  MasterKeyFile file(path.c_str());
  ASSERT_EQ(file.Backup(backupPath.c_str(), "user", "first backup"), 1);
  const Bytes earlier = ReadBytes(backupPath);
  for (long long bytes : kFailurePoints) {
    SCOPED_TRACE(bytes);
    platform::FailWritesAfter(bytes);
    EXPECT_EQ(file.Backup(backupPath.c_str(), "user", "second backup"), 0);
    platform::FailWritesAfter(-1);
    EXPECT_EQ(ReadBytes(backupPath), earlier);
    EXPECT_EQ(Listing(dir_), (Names{"alice.key", "alice.kkb"}));
  }
  // Past the first record's worth of bytes a backup written in two steps
  // would fail half-way; written once, it is whole.
  for (long long bytes : {304LL, 500LL, 607LL}) {
    SCOPED_TRACE(bytes);
    platform::FailWritesAfter(bytes);
    EXPECT_EQ(file.Backup(backupPath.c_str(), "user", "second backup"), 1);
    platform::FailWritesAfter(-1);
    EXPECT_EQ(ReadBytes(backupPath), BuildRecord("alice", "Org", "second backup"));
  }
  platform::FailWritesAfter(100);
  EXPECT_EQ(file.Backup(At("new.kkb").c_str(), "user", "backup"), 0);
  platform::FailWritesAfter(-1);
  EXPECT_EQ(Listing(dir_), (Names{"alice.key", "alice.kkb"}));  // no half backup
}

TEST_F(MasterKeyFileTest, CreationFailingToWriteLeavesNoKeyFile) {
  for (long long bytes : kFailurePoints) {
    SCOPED_TRACE(bytes);
    platform::FailWritesAfter(bytes);
    MasterKeyFile file(dir_.c_str(), "alice", "Org", "secret");
    platform::FailWritesAfter(-1);
    EXPECT_EQ(file.Valid, 0);
    EXPECT_FALSE(platform::FileExists(At("alice.key").c_str()));
    for (const std::string& name : Listing(dir_)) EXPECT_EQ(name, "Random Seed");
  }
}

// ---- a process killed while it changes the password

// Killing a child process in the middle is POSIX's.
#ifndef _WIN32
TEST_F(MasterKeyFileTest, KilledPasswordChangesLeaveOneOfTheTwoRecordsWhole) {
  const char* const passwords[2] = {"first password", "second password"};
  const Bytes records[2] = {BuildRecord("alice", "Org", passwords[0]),
                            BuildRecord("alice", "Org", passwords[1])};
  // The kills must fall across whole changes, whatever the build and the
  // machine make a change cost: find out what it costs here.
  const auto probeStart = std::chrono::steady_clock::now();
  {
    MasterKeyFile probe(Place("probe.key", records[0]).c_str());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(probe.ChangePassword(passwords[i % 2], passwords[1 - i % 2]), 1);
  }
  const auto change = (std::chrono::steady_clock::now() - probeStart) / 4;
  std::filesystem::remove(At("probe.key"));

  const std::string path = Place("alice.key", records[0]);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<long long> delayMicroseconds(
      0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(change).count());
  int changesSeen = 0;
  int current = 0;
  for (int kill = 0; kill < 200; ++kill) {
    SCOPED_TRACE(kill);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      MasterKeyFile file(path.c_str());
      int mine = file.CheckPassword(passwords[0]) == 1 ? 0 : 1;
      if (write(ready[1], "r", 1) != 1) _exit(4);
      for (;;) {
        if (file.ChangePassword(passwords[mine], passwords[1 - mine]) != 1) _exit(3);
        mine = 1 - mine;
      }
    }
    close(ready[1]);
    char signal;
    const bool started = read(ready[0], &signal, 1) == 1;
    close(ready[0]);
    if (started) usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started && WIFSIGNALED(status)) << "the child ended on its own: " << status;

    const Bytes content = ReadBytes(path);
    ASSERT_TRUE(content == records[0] || content == records[1]);
    MasterKeyFile file(path.c_str());
    ASSERT_EQ(file.Valid, 1);
    const int accepted = file.CheckPassword(passwords[1]);
    ASSERT_EQ(file.CheckPassword(passwords[0]) + accepted, 1);
    ASSERT_EQ(DecipherMasterKey(content, passwords[accepted]), kMasterKey);
    if (accepted != current) ++changesSeen, current = accepted;
  }
  EXPECT_GT(changesSeen, 0) << "no change ever reached the file";
}
#endif

// ---- creation

// The pool's 128 bytes, as the model predicts them, become the master key of
// a record that must equal, byte for byte, the one built from the primitives;
// the seed file must be what that pool leaves when it is destroyed.
TEST_F(MasterKeyFileTest, CreationWritesTheRecordBuiltFromThePrimitives) {
  struct Case {
    std::string user, org, password;
    bool seeded;
    std::string fileName;  // as the file system spells it (UTF-8)
  } const cases[] = {
      {"alice", "Example Org", "correct horse battery staple", true, "alice.key"},
      {std::string(79, 'n'), std::string(79, 'o'), "", false, std::string(79, 'n') + ".key"},
#ifdef _WIN32
      // The narrow names of Windows are the code page's.
      {"Ren\xE9", "", "p\xE4ss w\xF6rd", true, "Ren\xE9.key"},
#else
      {"Ren\xE9", "", "p\xE4ss w\xF6rd", true, "Ren\xC3\xA9.key"},
#endif
  };
  const std::string seedPath = At("Random Seed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const Bytes seed = Pattern(512, static_cast<unsigned>(c.user.size()));
    if (c.seeded)
      WriteBytes(seedPath, seed);
    else
      std::filesystem::remove(seedPath);
    pool_model::Pool model(RandomPool::State());
    model.Construct(c.seeded ? &seed : nullptr);
    const Bytes masterKey = model.Draw(128);
    const Bytes seedLeft = model.Destroy();

    MasterKeyFile file(dir_.c_str(), c.user.c_str(), c.org.c_str(), c.password.c_str());
    ASSERT_EQ(file.Valid, 1);
    EXPECT_STREQ(file.Path, (dir_ + kSeparator + c.user + ".key").c_str());
    const Bytes written = ReadBytes(At(c.fileName));
    EXPECT_EQ(written, BuildRecord(c.user, c.org, c.password, masterKey));
    EXPECT_EQ(RecordOf(file), written);
    EXPECT_EQ(DecipherMasterKey(written, c.password), masterKey);
    EXPECT_EQ(ReadBytes(seedPath), seedLeft);
  }
}

TEST_F(MasterKeyFileTest, CreationRefusesNamesThatAreNotPlainFileNames) {
  std::vector<std::string> names = {"", std::string(80, 'n'), "\x1F", "tab\there", "line\nbreak"};
  for (char forbidden : std::string("\\/:*?\"<>|")) names.push_back(std::string("a") + forbidden + "b");
  const unsigned long mixes = RandomPool::MixCount();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    MasterKeyFile file(dir_.c_str(), name.c_str(), "Org", "secret");
    EXPECT_EQ(file.Valid, 0);
  }
  MasterKeyFile longOrganization(dir_.c_str(), "alice", std::string(80, 'o').c_str(), "secret");
  EXPECT_EQ(longOrganization.Valid, 0);
  MasterKeyFile noDirectory("", "alice", "Org", "secret");
  EXPECT_EQ(noDirectory.Valid, 0);
  // Refused before the pool: nothing is drawn, not even the seed file is written.
  EXPECT_EQ(RandomPool::MixCount(), mixes);
  EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(MasterKeyFileTest, CreationAcceptsPlainNames) {
  struct Case {
    std::string user, org, fileName;  // fileName as the file system spells it (UTF-8)
  } const cases[] = {
      {std::string(79, 'n'), std::string(79, 'o'), std::string(79, 'n') + ".key"},
      {"Ann Lee", "", "Ann Lee.key"},
      {"a.b.", "Org", "a.b..key"},
#ifdef _WIN32
      {"Ren\xE9", "Soci\xE9t\xE9", "Ren\xE9.key"},  // the code page's name
#else
      {"Ren\xE9", "Soci\xE9t\xE9", "Ren\xC3\xA9.key"},
#endif
      {"..", "Org", "...key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    MasterKeyFile created(dir_.c_str(), c.user.c_str(), c.org.c_str(), "secret");
    ASSERT_EQ(created.Valid, 1);
    EXPECT_EQ(created.Path, dir_ + kSeparator + c.user + ".key");
    EXPECT_EQ(ReadBytes(At(c.fileName)).size(), kRecordSize);
    MasterKeyFile loaded(created.Path);
    ASSERT_EQ(loaded.Valid, 1);
    EXPECT_EQ(RecordOf(loaded), RecordOf(created));
    EXPECT_EQ(std::string(loaded.Record.UserName), c.user);
    EXPECT_EQ(std::string(loaded.Record.Organization), c.org);
    EXPECT_EQ(loaded.CheckPassword("secret"), 1);
  }
  EXPECT_EQ(ReadBytes(At("Random Seed")).size(), 512u);
}

// Windows bounds the whole path by MAX_PATH, the working folder's part
// included; the lengths here are those of the relative paths.
#ifndef _WIN32
// Key file "DIR/USER.key" and seed file "DIR/Random Seed" must each fit in 259 bytes.
TEST_F(MasterKeyFileTest, CreationRefusesPathsLongerThan259Bytes) {
  struct Case {
    std::size_t directoryLength;
    std::string user;
    int valid;
  } const cases[] = {
      {234, std::string(20, 'u'), 1},  // key path 259
      {235, std::string(20, 'u'), 0},  // key path 260
      {247, "u", 1},                   // seed path 259
      {248, "u", 0},                   // seed path 260, key path 254
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directoryLength);
    const std::string directory = dir_ + "/" + std::string(c.directoryLength - dir_.size() - 1, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    MasterKeyFile file(directory.c_str(), c.user.c_str(), "Org", "secret");
    EXPECT_EQ(file.Valid, c.valid);
    EXPECT_EQ(Listing(directory).size(), c.valid == 1 ? 2u : 0u);
    std::filesystem::remove_all(directory);
  }
}
#endif

TEST_F(MasterKeyFileTest, CreationOverAnExistingNameLeavesItAndStillRewritesTheSeedFile) {
  const Bytes existing = Pattern(304, 5);
  const Bytes oldSeed = Pattern(512, 6);
  for (const char* existingName : {"alice.key", "Alice.key", "ALICE.KEY"}) {
    SCOPED_TRACE(existingName);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    WriteBytes(At(existingName), existing);
    WriteBytes(At("Random Seed"), oldSeed);
    pool_model::Pool model(RandomPool::State());
    model.Construct(&oldSeed);
    model.Draw(128);
    const Bytes seedLeft = model.Destroy();
    MasterKeyFile file(dir_.c_str(), "alice", "Org", "secret");
    EXPECT_EQ(file.Valid, 0);
    EXPECT_EQ(ReadBytes(At(existingName)), existing);
    EXPECT_EQ(Listing(dir_), (Names{existingName, "Random Seed"}));
    EXPECT_EQ(ReadBytes(At("Random Seed")), seedLeft);
  }
}

// Forked racers are POSIX's.
#ifndef _WIN32
TEST_F(MasterKeyFileTest, TwoProcessesCreatingTheSameUserLeaveOneWinner) {
  RandomPool::UseSources(nullptr);  // the system's polls, as in the product
  const char* const passwords[2] = {"password one", "password two"};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string user = "racer" + std::to_string(round);
    const int winner = test_support::OneWinnerOfTwo([&](int i) {
      MasterKeyFile file(dir_.c_str(), user.c_str(), "Org", passwords[i]);
      return file.Valid == 1;
    });
    ASSERT_GE(winner, 0);
    MasterKeyFile file(At(user + ".key").c_str());
    ASSERT_EQ(file.Valid, 1);
    EXPECT_EQ(file.CheckPassword(passwords[winner]), 1);
    EXPECT_EQ(file.CheckPassword(passwords[1 - winner]), 0);
  }
  Names expected{"Random Seed"};
  for (int round = 0; round < 10; ++round) expected.insert("racer" + std::to_string(round) + ".key");
  EXPECT_EQ(Listing(dir_), expected);
}
#endif

// ---- the key folder's lock

// Loaded by one process, removed by another before the first changes the
// password: the change finds no file and must not bring it back.
TEST_F(MasterKeyFileTest, APasswordChangeAfterARemovalLeavesTheUserRemoved) {
  const std::string path = Place("alice.key", BuildRecord("alice", "Org", "old"));
  MasterKeyFile changing(path.c_str());
  MasterKeyFile removing(path.c_str());
  ASSERT_EQ(removing.Remove(), 1);
  EXPECT_EQ(changing.ChangePassword("old", "new"), 0);
  EXPECT_TRUE(Listing(dir_).empty());

  // Restoring a backup is what brings a user back.
  ASSERT_EQ(changing.SaveToDirectory(dir_.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), BuildRecord("alice", "Org", "new"));
}

// The lock is held by a forked child: POSIX only.
#ifndef _WIN32
// While another process holds the folder's lock, every operation that would
// create, rewrite or remove a key file there gives up after a bounded wait,
// as a failed write, and changes nothing; once the lock is free they work.
TEST_F(MasterKeyFileTest, EveryKeyFileWriterRespectsTheFolderLock) {
  const Bytes record = BuildRecord("alice", "Org", "old");
  const std::string path = Place("alice.key", record);
  ASSERT_TRUE(std::filesystem::create_directory(At("backups")));
  const std::string backupPath = Place("backups/alice.kkb", BuildRecord("alice", "Org", "backup"));
  const std::function<int()> operations[] = {
      [&] { return MasterKeyFile(path.c_str()).Remove(); },
      [&] { return MasterKeyFile(path.c_str()).ChangePassword("old", "new"); },
      [&] { return MasterKeyFile(backupPath.c_str()).SaveToDirectory(dir_.c_str()); },
      [&] { return MasterKeyFile(dir_.c_str(), "bob", "Org", "secret").Valid; },
  };
  auto holder = std::make_unique<test_support::LockHolder>(KeyFolderLockPath(dir_.c_str()));
  ASSERT_TRUE(holder->Held());
  // Side by side, so that the test waits once.
  std::vector<std::future<int>> results;
  for (const auto& operation : operations) results.push_back(std::async(std::launch::async, operation));
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].get(), 0) << "operation " << i;
  EXPECT_EQ(ReadBytes(path), record);
  EXPECT_EQ(Listing(dir_), (Names{"alice.key", "backups"}));

  holder.reset();
  EXPECT_EQ(operations[1](), 1);
  EXPECT_EQ(operations[2](), 1);
  EXPECT_EQ(operations[3](), 1);
  EXPECT_EQ(operations[0](), 1);
  EXPECT_EQ(Listing(dir_), (Names{"backups", "bob.key", "Random Seed"}));
}
#endif

// File modes and groups are POSIX's.
#ifndef _WIN32
// The lock file is made with the folder's group read and write bits, also
// in a sticky folder, so that every user who may write the folder may take
// the lock; others get nothing.
TEST_F(MasterKeyFileTest, TheFolderLockFileTakesTheFoldersAccess) {
  const struct {
    mode_t folder;
    mode_t lock;
  } cases[] = {{0700, 0600}, {0755, 0640}, {0770, 0660}, {02770, 0660}, {03770, 0660}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = At("keys");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    MasterKeyFile file(folder.c_str(), "alice", "Org", "secret");
    ASSERT_EQ(file.Valid, 1);
    struct stat status;
    ASSERT_EQ(lstat(KeyFolderLockPath(folder.c_str()).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, c.lock);
    EXPECT_EQ(Listing(folder), (Names{"alice.key", "Random Seed"}));
    std::filesystem::remove_all(folder);
  }
}
#endif

// The temporary names here are the POSIX layer's; Windows names its
// temporaries to fit MAX_PATH (files_test checks those).
#ifndef _WIN32
// A writer killed between writing and renaming leaves its temporary file,
// which may hold the key under a new password. The next operation on that
// key file, holding the folder's lock, clears those of the file's own naming.
TEST_F(MasterKeyFileTest, KeyFileOperationsClearTheStaleTemporariesOfTheirFile) {
  const Bytes record = BuildRecord("alice", "Org", "secret");
  const std::string backups = At("backups");
  const struct {
    const char* what;
    std::function<int()> run;
    Names left;
  } cases[] = {
      {"password change",
       [&] { return MasterKeyFile(At("alice.key").c_str()).ChangePassword("secret", "new"); },
       Names{"alice.key", "Random Seed", "backups", ".bob.key.k3Yf1L.tmp", ".Random Seed.pQ7rS2.tmp"}},
      {"restore",
       [&] { return MasterKeyFile((backups + "/alice.kkb").c_str()).SaveToDirectory(dir_.c_str()); },
       Names{"alice.key", "Random Seed", "backups", ".bob.key.k3Yf1L.tmp", ".Random Seed.pQ7rS2.tmp"}},
      {"removal", [&] { return MasterKeyFile(At("alice.key").c_str()).Remove(); },
       Names{"Random Seed", "backups", ".bob.key.k3Yf1L.tmp", ".Random Seed.pQ7rS2.tmp"}},
      {"creation",
       [&] {
         std::filesystem::remove(At("alice.key"));
         return MasterKeyFile(dir_.c_str(), "alice", "Org", "secret").Valid;
       },
       Names{"alice.key", "Random Seed", "backups", ".bob.key.k3Yf1L.tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directories(backups));
    Place("alice.key", record);
    Place("Random Seed", Pattern(512, 3));
    Place("backups/alice.kkb", record);
    for (const char* stale :
         {".alice.key.Ab12Cd.tmp", ".alice.key.XXXXXX.tmp", ".bob.key.k3Yf1L.tmp", ".Random Seed.pQ7rS2.tmp"})
      Place(stale, BuildRecord("alice", "Org", "stale"));
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(Listing(dir_), c.left);
  }
}
#endif

// A backup is written outside the key folder's lock, so a temporary file
// beside it may be a live writer's: it is left alone.
TEST_F(MasterKeyFileTest, ABackupLeavesTheTemporariesBesideItAlone) {
  const std::string path = Place("alice.key", BuildRecord("alice", "Org", "secret"));
  ASSERT_TRUE(std::filesystem::create_directory(At("backups")));
  Place("backups/.alice.kkb.Ab12Cd.tmp", BuildRecord("alice", "Org", "other"));
  EXPECT_EQ(MasterKeyFile(path.c_str()).Backup(At("backups/alice.kkb").c_str(), "secret", "backup-secret"),
            1);
  EXPECT_EQ(Listing(At("backups")), (Names{".alice.kkb.Ab12Cd.tmp", "alice.kkb"}));
}

// Modes are POSIX's.
#ifndef _WIN32
// A folder that others may write is open to anyone: nothing is created,
// rewritten or removed there, not even the lock file.
TEST_F(MasterKeyFileTest, WritersRefuseAKeyFolderThatOthersMayWrite) {
  const Bytes record = BuildRecord("alice", "Org", "secret");
  ASSERT_TRUE(std::filesystem::create_directory(At("backups")));
  const std::string backupPath = Place("backups/alice.kkb", BuildRecord("alice", "Org", "backup"));
  for (const mode_t mode : {0777, 01777, 0773}) {
    SCOPED_TRACE(mode);
    const std::string folder = At("keys");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = Place("keys/alice.key", record);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    EXPECT_EQ(MasterKeyFile(folder.c_str(), "bob", "Org", "secret").Valid, 0);
    EXPECT_EQ(MasterKeyFile(path.c_str()).ChangePassword("secret", "new"), 0);
    EXPECT_EQ(MasterKeyFile(backupPath.c_str()).SaveToDirectory(folder.c_str()), 0);
    EXPECT_EQ(MasterKeyFile(path.c_str()).Remove(), 0);
    EXPECT_EQ(ReadBytes(path), record);
    std::set<std::string> everything;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      everything.insert(entry.path().filename().string());
    EXPECT_EQ(everything, Names{"alice.key"});
    std::filesystem::remove_all(folder);
  }
}
#endif

// ---- a user who may not write the folder

// Other users are POSIX's.
#ifndef _WIN32
TEST_F(MasterKeyFileTest, WritesIntoAFolderClosedToTheUserFailAndChangeNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  const Bytes record = BuildRecord("alice", "Org", "secret");
  ASSERT_TRUE(std::filesystem::create_directory(At("closed")));
  WriteBytes(At("closed/alice.key"), record);
  ASSERT_EQ(chmod(At("closed/alice.key").c_str(), 0644), 0);
  ASSERT_EQ(chmod(At("closed").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const int result = test_support::RunAsNobody(dir_, [] {
    int failures = 0;
    MasterKeyFile created("closed", "bob", "Org", "secret");
    if (created.Valid != 0) failures |= 1;
    MasterKeyFile loaded("closed/alice.key");
    if (loaded.Valid != 1) failures |= 2;
    if (loaded.ChangePassword("secret", "new") != 0) failures |= 4;
    MasterKeyFile again("closed/alice.key");
    if (again.SaveToDirectory("closed") != 0) failures |= 8;
    if (again.Backup("closed/alice.kkb", "secret", "backup") != 0) failures |= 16;
    return failures;
  });
  EXPECT_EQ(result, 0) << "1 created, 2 not loaded, 4 changed, 8 saved, 16 backed up";
  EXPECT_EQ(ReadBytes(At("closed/alice.key")), record);
  EXPECT_EQ(Listing(At("closed")), Names{"alice.key"});
}
#endif

// Other users are POSIX's.
#ifndef _WIN32
// The other user may write the key folder through its group: a lock file
// that root made there is open to them too.
TEST_F(MasterKeyFileTest, AnotherUserWhoMayWriteTheFolderTakesItsLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  ASSERT_TRUE(shared_folder::MakeFolder(At("shared"), 02770, 0, shared_folder::kTeam));
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  MasterKeyFile root(At("shared").c_str(), "alice", "Org", "secret");
  ASSERT_EQ(root.Valid, 1);
  const int result = shared_folder::RunAs(shared_folder::kBob, dir_, [] {
    int failures = 0;
    MasterKeyFile created("shared", "bob", "Org", "secret");
    if (created.Valid != 1) failures |= 1;
    if (created.ChangePassword("secret", "new") != 1) failures |= 2;
    if (created.Remove() != 1) failures |= 4;
    return failures;
  });
  EXPECT_EQ(result, 0) << "1 not created, 2 not changed, 4 not removed";
  EXPECT_EQ(Listing(At("shared")), (Names{"alice.key", "Random Seed"}));
}

// A lock file that an earlier version made while every account could write
// the folder (0666, of its maker's own group) is closed to others by its
// maker's next write once the folder is a group's: it takes the group and
// its access, nothing for others.
TEST_F(MasterKeyFileTest, AnOldLockOpenToEveryoneIsClosedByItsOwnersNextWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  using shared_folder::kAlice;
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  for (const mode_t folder : {02770, 03770}) {
    SCOPED_TRACE(testing::Message() << std::oct << folder);
    std::filesystem::remove_all(At("shared"));
    ASSERT_TRUE(shared_folder::MakeFolder(At("shared"), folder, 0, shared_folder::kTeam));
    const std::string lock = KeyFolderLockPath(At("shared").c_str());
    test_support::WriteFileText(lock, "");
    ASSERT_EQ(chown(lock.c_str(), kAlice.uid, kAlice.gid), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
    EXPECT_EQ(shared_folder::RunAs(
                  kAlice, dir_,
                  [] { return MasterKeyFile("shared", "alice", "Org", "secret").Valid == 1 ? 0 : 1; }),
              0);
    struct stat status;
    ASSERT_EQ(lstat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_EQ(status.st_gid, shared_folder::kTeam);
    EXPECT_EQ(status.st_uid, kAlice.uid);
  }
}
#endif

// ---- access of what is written

// Owners, groups and modes are POSIX's.
#ifndef _WIN32
// Key files and the seed file take the key folder's group and access, as a
// Windows folder passes its rules on, whatever the umask and whatever the
// file they replace allowed or whoever owned it; they are the writer's own.
// A backup is the user's alone, 0600, also when it is put in the key folder.
TEST_F(MasterKeyFileTest, WrittenFilesTakeTheKeyFoldersAccessAndBackupsStayOwnerOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user and group";
  using shared_folder::kTeam;
  const Bytes record = BuildRecord("alice", "Org", "secret");
  const struct {
    const char* what;
    const char* file;  // the file replaced, mode 0666 or 0644 as given, owned by nobody or root
    mode_t mode;
    bool nobodys;
    bool backup;
    std::function<int(const std::string& keys)> run;
  } cases[] = {
      {"backup over another user's file", "backups/alice.kkb", 0666, true, true,
       [](const std::string& keys) {
         return MasterKeyFile((keys + "/alice.key").c_str()).Backup("backups/alice.kkb", "secret", "b");
       }},
      {"backup into the key folder", "keys/alice.kkb", 0666, true, true,
       [](const std::string& keys) {
         return MasterKeyFile((keys + "/alice.key").c_str())
             .Backup((keys + "/alice.kkb").c_str(), "secret", "b");
       }},
      {"password change", "keys/alice.key", 0644, false, false,
       [](const std::string& keys) {
         return MasterKeyFile((keys + "/alice.key").c_str()).ChangePassword("secret", "new");
       }},
      {"restore over another user's file", "keys/alice.key", 0666, true, false,
       [](const std::string& keys) {
         return MasterKeyFile("backups/alice.kkb").SaveToDirectory(keys.c_str());
       }},
      {"seed file of a creation", "keys/Random Seed", 0666, true, false,
       [](const std::string& keys) { return MasterKeyFile(keys.c_str(), "bob", "Org", "secret").Valid; }},
      {"key file of a creation", "keys/bob.key", 0, false, false,
       [](const std::string& keys) { return MasterKeyFile(keys.c_str(), "bob", "Org", "secret").Valid; }},
  };
  const struct {
    mode_t folder;
    gid_t group;
    mode_t written;
  } folders[] = {{0700, 0, 0600}, {02770, kTeam, 0660}, {03770, kTeam, 0640}};
  const std::string keys = At("keys");
  for (const mode_t mask : {0000, 0022}) {
    for (const auto& folder : folders) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", folder " << std::oct << folder.folder << ", umask " << mask);
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(std::filesystem::create_directories(At("backups")));
        ASSERT_TRUE(shared_folder::MakeFolder(keys, folder.folder, 0, folder.group));
        Place("keys/alice.key", record);
        Place("backups/alice.kkb", record);
        Place("keys/Random Seed", Pattern(512, 2));
        if (c.mode != 0) {
          Place(c.file, record);
          ASSERT_EQ(chmod(At(c.file).c_str(), c.mode), 0);
        }
        if (c.nobodys) {
          ASSERT_EQ(chown(At(c.file).c_str(), test_support::kNobody, test_support::kNobody), 0);
        }
        // From the test's folder, so that the backups' path is relative.
        const std::filesystem::path previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        const mode_t previousMask = umask(mask);
        const int result = c.run("keys");
        umask(previousMask);
        std::filesystem::current_path(previousFolder);
        ASSERT_EQ(result, 1);
        struct stat status;
        ASSERT_EQ(lstat(At(c.file).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.backup ? 0600u : folder.written);
        EXPECT_EQ(status.st_uid, geteuid());
        if (!c.backup) {
          EXPECT_EQ(status.st_gid, folder.group);
        }
      }
    }
  }
}

// What each of two members of the folder's group, and one outsider, may do
// with a key file that alice created, by the way the folder is set up: a
// group folder lets every member do everything; a sticky one lets them read
// every key (and so back it up) but change or remove only their own; a
// private one lets no one else in. A refused change loses nothing: the file
// stays as it was and no temporary file is left.
TEST_F(MasterKeyFileTest, MembersOfASharedKeyFolderDoWhatItsSetUpAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to other users";
  using shared_folder::kAlice;
  using shared_folder::kBob;
  using shared_folder::kOutsider;
  using shared_folder::kTeam;
  enum : int { kLoaded = 1, kBackedUp = 2, kChanged = 4, kRestored = 8, kRemoved = 16, kCreatedOwn = 32 };
  constexpr int kEverything = kLoaded | kBackedUp | kChanged | kRestored | kRemoved | kCreatedOwn;
  const struct {
    const char* what;
    mode_t folder;
    uid_t owner;
    shared_folder::Account other;
    int allowed;
  } cases[] = {
      {"group folder", 02770, 0, kBob, kEverything},
      {"sticky folder", 03770, 0, kBob, kLoaded | kBackedUp | kCreatedOwn},
      {"private folder", 0700, kAlice.uid, kBob, 0},
      {"group folder, outsider", 02770, 0, kOutsider, 0},
  };
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shared_folder::MakeFolder(At("keys"), c.folder, c.owner, kTeam));
    // The other user's own folder for the backup, and a backup of alice's
    // key under "backup" to restore.
    ASSERT_TRUE(shared_folder::MakeFolder(At("own"), 0700, c.other.uid, c.other.gid));
    Place("alice.kkb", BuildRecord("alice", "Org", "backup"));
    ASSERT_EQ(shared_folder::RunAs(kAlice, dir_,
                                   [] { return MasterKeyFile("keys", "alice", "Org", "secret").Valid; }),
              1);
    const Bytes created = ReadBytes(At("keys/alice.key"));
    ASSERT_EQ(created.size(), MasterKeyFile::kRecordSize);
    const int done = shared_folder::RunAs(c.other, dir_, [] {
      int done = 0;
      if (MasterKeyFile("keys/alice.key").Valid == 1) done |= kLoaded;
      if (MasterKeyFile("keys/alice.key").Backup("own/alice.kkb", "secret", "backup") == 1) done |= kBackedUp;
      if (MasterKeyFile("keys/alice.key").ChangePassword("secret", "changed") == 1) done |= kChanged;
      if (MasterKeyFile("alice.kkb").SaveToDirectory("keys") == 1) done |= kRestored;
      if (MasterKeyFile("keys/alice.key").Remove() == 1) done |= kRemoved;
      if (MasterKeyFile("keys", "bob", "Org", "secret").Valid == 1) done |= kCreatedOwn;
      return done;
    });
    EXPECT_EQ(done, c.allowed) << "1 loaded, 2 backed up, 4 changed, 8 restored, 16 removed, 32 created";
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(At("keys")))
      left.insert(entry.path().filename().string());
    if ((c.allowed & kRemoved) == 0) {
      EXPECT_EQ(ReadBytes(At("keys/alice.key")), created);
      EXPECT_TRUE(left.count("alice.key"));
    }
    for (const std::string& name : left) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    std::filesystem::remove_all(At("keys"));
    std::filesystem::remove_all(At("own"));
  }
}
#endif

// ---- secrets left in memory

// The sealed digest of `password`, masked; the working copies are wiped.
std::string MaskedSealedDigest(const std::string& password) {
  unsigned char digest[20];
  {
    Ripemd160 ripemd;
    std::memcpy(digest,
                ripemd.Hash(reinterpret_cast<const unsigned char*>(password.data()), int(password.size())),
                20);
    for (int round = 2; round <= 20; ++round) std::memcpy(digest, ripemd.Hash(digest, 20), 20);
    BlowfishCipher cipher;
    cipher.SetKey(digest, 20);
    cipher.Encrypt(digest, 20);
  }
  std::string masked = test_support::MaskedBytes(digest, sizeof digest);
  // While it lives the scan finds it, so it cannot pass for want of looking.
  EXPECT_GE(test_support::CountInProcessMemory(masked), 1);
  platform::Wipe(digest, sizeof digest);
  return masked;
}

// After creating a user, testing its password and changing it, no copy of
// either password or of their sealed digests is left in the process.
TEST_F(MasterKeyFileTest, NoPasswordOrSealedDigestOutlivesTheOperations) {
  std::string passwords[2] = {test_support::RuntimeSecret(24), test_support::RuntimeSecret(31)};
  std::string masked[4];
  for (int i = 0; i < 2; ++i) {
    masked[2 * i] = test_support::Masked(passwords[i]);
    masked[2 * i + 1] = MaskedSealedDigest(passwords[i]);
    EXPECT_GE(test_support::CountInProcessMemory(masked[2 * i]), 1);
  }
  {
    MasterKeyFile created(dir_.c_str(), "alice", "Org", passwords[0].c_str());
    ASSERT_EQ(created.Valid, 1);
  }
  {
    MasterKeyFile loaded(At("alice.key").c_str());
    EXPECT_EQ(loaded.CheckPassword(passwords[0].c_str()), 1);
    EXPECT_EQ(loaded.ChangePassword(passwords[0].c_str(), passwords[1].c_str()), 1);
    EXPECT_EQ(loaded.CheckPassword(passwords[1].c_str()), 1);
  }
  for (std::string& password : passwords) platform::Wipe(password);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(test_support::CountInProcessMemory(masked[i]), 0) << i;
}

// ---- memory that runs out

// Counting guarded allocations: the cipher (then its two vectors), the
// RIPEMD-160 object (then its two buffers), the digest buffer, the MD5 object.
TEST_F(MasterKeyFileTest, MissingMemoryEndsCheckPasswordNamingTheAllocation) {
  MasterKeyFile file(Place("alice.key", BuildRecord("alice", "Org", "secret")).c_str());
  ASSERT_EQ(file.Valid, 1);
  struct Case {
    unsigned long nth;
    const char* expression;
  } const cases[] = {{1, "b"}, {4, "ripemd"}, {7, "digest_buffer"}, {8, "md5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_DEATH(
        {
          platform::FailGuardedAllocation(c.nth);
          file.CheckPassword("secret");
        },
        std::string("^Assertion failed: ") + c.expression + ", file master, line " DIGITS_PATTERN "\n");
  }
}

}  // namespace
