// The store file under several writing processes, a writer killed at random
// moments, users who may not write it, its lock and its size.
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/registry.h"
#include "tests/test_support.h"

namespace {

using platform::registry::ReadError;
using platform::registry::ReadRegFile;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;

const char kProduct[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";
using test_support::kNobody;

using test_support::ReadFileText;
using test_support::WriteFileText;

// The store as it is on disk, parsed afresh; fails the test when malformed.
RegistryFile Parse(const std::string& path) {
  const std::string content = ReadFileText(path);
  RegistryFile file;
  const std::optional<ReadError> error =
      ReadRegFile(std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size()), file);
  EXPECT_FALSE(error) << "line " << error->line << ": " << error->message;
  return file;
}

std::string TextOf(const RegistryValue* value) {
  if (value == nullptr || value->data.empty()) return "<absent>";
  return std::string(value->data.begin(), value->data.end() - 1);
}

class StoreProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::current_path().string() + "/hklm.reg";
    setenv("KESKADE_REGISTRY", path_.c_str(), 1);
    WriteFileText(path_, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + kProduct +
                             "]\n\"Sentinel\"=\"untouched\"\n");
  }
  void TearDown() override { unsetenv("KESKADE_REGISTRY"); }

  std::string path_;
};

// The name of writer w's value v.
std::string WriterValue(int w, int v) {
  std::string name = "w";
  name += std::to_string(w);
  name += "-v";
  name += std::to_string(v);
  return name;
}

TEST_F(StoreProcessTest, EightConcurrentWritersLoseNoValue) {
  constexpr int kWriters = 8;
  constexpr int kValues = 40;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char ignored;
      if (read(gate[0], &ignored, 1) != 0) _exit(4);  // all start when the gate closes
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) _exit(2);
      for (int v = 0; v < kValues; ++v) {
        const std::string name = WriterValue(w, v);
        const std::string data = "data of " + name;
        if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
          _exit(3);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  const RegistryFile file = Parse(path_);
  const RegistryKey* key = file.FindKey(kProduct);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.size(), 1u + kWriters * kValues);
  EXPECT_EQ(TextOf(key->FindValue("Sentinel")), "untouched");
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v) {
      const std::string name = WriterValue(w, v);
      EXPECT_EQ(TextOf(key->FindValue(name)), "data of " + name);
    }
}

// A long text whose every byte depends on n, so that a torn file shows.
std::string Payload(long n) {
  return "n=" + std::to_string(n) + ";" + std::string(4000, static_cast<char>('a' + n % 26));
}

TEST_F(StoreProcessTest, KilledWriterLeavesTheOldOrTheNewFile) {
  constexpr int kKills = 200;
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
  long last = 0;
  {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const std::string data = Payload(0);
    ASSERT_EQ(RegSetValueExA(key, "Counter", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) _exit(2);
      for (long n = last + 1;; ++n) {
        const std::string data = Payload(n);
        RegSetValueExA(key, "Counter", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
      }
    }
    usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;

    const RegistryFile file = Parse(path_);
    const RegistryKey* key = file.FindKey(kProduct);
    ASSERT_NE(key, nullptr) << "after kill " << kill;
    EXPECT_EQ(TextOf(key->FindValue("Sentinel")), "untouched") << "after kill " << kill;
    const std::string counter = TextOf(key->FindValue("Counter"));
    const long n = std::strtol(counter.c_str() + 2, nullptr, 10);
    ASSERT_EQ(counter, Payload(n)) << "after kill " << kill;
    ASSERT_GE(n, last) << "after kill " << kill;
    last = n;
  }
  EXPECT_GT(last, 0) << "no write ever completed";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "After", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  RegCloseKey(key);
}

// ---------------------------------------------------------------- access

struct Outcome {
  LONG open = -1;
  LONG setThroughHandle = -1;  // -1: not opened
  LONG setOnRoot = -1;
};

// Runs `body` in a child process, as the unprivileged user when asked.
Outcome InChild(bool asNobody, const std::function<Outcome()>& body) {
  int answer[2];
  if (pipe(answer) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    const Outcome outcome = body();
    _exit(write(answer[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 3);
  }
  close(answer[1]);
  Outcome outcome;
  if (read(answer[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return outcome;
}

struct AccessCase {
  const char* what;
  bool asNobody;
  bool fileOwnedByNobody;
  bool folderOwnedByNobody;
  mode_t fileMode;
  mode_t folderMode;
  REGSAM access;
  Outcome expected;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class StoreAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(StoreAccessTest, OpenAndWriteAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const AccessCase& c = GetParam();
  // The working folder is the owner's alone; let the other user pass through.
  ASSERT_EQ(chmod(".", 0711), 0);
  const std::string folder = std::filesystem::current_path().string() + "/" + c.what;
  const std::string path = folder + "/hklm.reg";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string content =
      std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + kProduct + "]\n\"KeyDir\"=\"/k\"\n";
  WriteFileText(path, content);
  ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  if (c.fileOwnedByNobody) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  if (c.folderOwnedByNobody) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
  setenv("KESKADE_REGISTRY", path.c_str(), 1);

  const Outcome outcome = InChild(c.asNobody, [&] {
    Outcome result;
    const BYTE data[] = "/new";
    HKEY key;
    result.open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, c.access, &key);
    if (result.open == ERROR_SUCCESS) {
      result.setThroughHandle = RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data);
      RegCloseKey(key);
    }
    result.setOnRoot = RegSetValueExA(HKEY_LOCAL_MACHINE, "RootValue", 0, REG_SZ, data, sizeof data);
    return result;
  });
  unsetenv("KESKADE_REGISTRY");
  EXPECT_EQ(outcome.open, c.expected.open);
  EXPECT_EQ(outcome.setThroughHandle, c.expected.setThroughHandle);
  EXPECT_EQ(outcome.setOnRoot, c.expected.setOnRoot);

  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  if (c.expected.setOnRoot != ERROR_SUCCESS) {
    EXPECT_EQ(ReadFileText(path), content);
  }
  // A rewrite keeps the file's owner and mode.
  EXPECT_EQ(status.st_uid, c.fileOwnedByNobody ? kNobody : 0u);
  EXPECT_EQ(status.st_mode & 07777, c.fileMode);
}

constexpr LONG kOk = ERROR_SUCCESS;
constexpr LONG kDenied = ERROR_ACCESS_DENIED;

INSTANTIATE_TEST_SUITE_P(
    Users, StoreAccessTest,
    testing::Values(
        AccessCase{
            "ReadOnlyStoreCanBeRead", true, false, false, 0644, 0755, KEY_READ, {kOk, kDenied, kDenied}},
        AccessCase{"ReadOnlyStoreRefusesAllAccess",
                   true,
                   false,
                   false,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"ReadOnlyStoreRefusesSetValue",
                   true,
                   false,
                   false,
                   0644,
                   0755,
                   KEY_SET_VALUE,
                   {kDenied, -1, kDenied}},
        AccessCase{"WritableFileInReadOnlyFolder",
                   true,
                   true,
                   false,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"ReadOnlyFileInWritableFolder",
                   true,
                   false,
                   true,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"WritableFileAndFolder", true, true, true, 0644, 0755, KEY_ALL_ACCESS, {kOk, kOk, kOk}},
        AccessCase{"UnreadableStore", true, false, false, 0600, 0755, KEY_READ, {kDenied, -1, kDenied}},
        AccessCase{"RootMayWriteAnything", false, false, false, 0444, 0555, KEY_ALL_ACCESS, {kOk, kOk, kOk}}),
    [](const testing::TestParamInfo<AccessCase>& info) { return info.param.what; });

// ---------------------------------------------------------------- the lock

// A store in a folder of its own, written once so that its lock file exists.
class StoreLockTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "lock-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = std::filesystem::current_path().string() + "/" + name;
    path_ = folder_ + "/hklm.reg";
    lock_ = path_ + ".lock";
    setenv("KESKADE_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KESKADE_REGISTRY"); }

  static LONG Set(const char* name, const char* text) {
    return RegSetValueExA(HKEY_LOCAL_MACHINE, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
  }

  std::string folder_;
  std::string path_;
  std::string lock_;
};

// Whatever a user who may only read the store does with the lock file, a
// writer gets the lock at once.
TEST_F(StoreLockTest, AReaderCannotBlockAWriter) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(Set("First", "1"), ERROR_SUCCESS);
  ASSERT_EQ(chmod(".", 0711), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const test_support::HoldingChild reader([this](const std::function<void()>& holding) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return;
    for (const int access : {O_RDWR, O_RDONLY}) {
      const int fd = open(lock_.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      flock(fd, LOCK_EX | LOCK_NB);
      for (const short type : {F_WRLCK, F_RDLCK}) {
        struct flock whole = {};
        whole.l_type = type;
        whole.l_whence = SEEK_SET;
        fcntl(fd, F_OFD_SETLK, &whole);
        fcntl(fd, F_SETLK, &whole);
      }
    }
    const platform::FileLock lock(lock_.c_str(), 0600, kNobody, std::chrono::milliseconds(0));
    holding();
  });
  ASSERT_TRUE(reader.Holding());
  EXPECT_EQ(Set("Second", "2"), ERROR_SUCCESS);
  EXPECT_NE(ReadFileText(path_).find("\"Second\"=\"2\""), std::string::npos);
}

TEST_F(StoreLockTest, AWriterGivesUpOnALockThatIsNeverReleased) {
  ASSERT_EQ(Set("First", "1"), ERROR_SUCCESS);
  const std::string before = ReadFileText(path_);
  const test_support::LockHolder holder(lock_);
  ASSERT_TRUE(holder.Held());
  EXPECT_EQ(Set("Second", "2"), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(ReadFileText(path_), before);
  // Reading takes no lock.
  HKEY key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &key), ERROR_SUCCESS);
}

class LockPathTest : public StoreLockTest,
                     public testing::WithParamInterface<test_support::NotARegularFile> {};

// What stands at the lock path is never followed, opened for reading from or
// made anew: the write fails and touches nothing.
TEST_P(LockPathTest, IsRefusedWhenNoRegularFile) {
  const std::string target = folder_ + "/nologin";
  ASSERT_TRUE(GetParam().plant(lock_, target));
  struct stat planted;
  ASSERT_EQ(lstat(lock_.c_str(), &planted), 0);
  const bool targetExisted = std::filesystem::exists(target);
  EXPECT_EQ(Set("Value", "v"), ERROR_CANTWRITE);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(std::filesystem::exists(target), targetExisted);
  if (targetExisted) {
    EXPECT_EQ(ReadFileText(target), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, LockPathTest, testing::ValuesIn(test_support::NotRegularFiles()),
                         [](const testing::TestParamInfo<test_support::NotARegularFile>& info) {
                           return info.param.what;
                         });

struct LockModeCase {
  const char* what;
  mode_t storeMode;
  bool storeInOtherGroup;
  mode_t lockMode;
};

void PrintTo(const LockModeCase& c, std::ostream* out) { *out << c.what; }

class LockModeTest : public StoreLockTest, public testing::WithParamInterface<LockModeCase> {};

// Read and write for those who may write the store and for the lock's owner,
// nothing for the others, whatever the umask; a group that may write the
// store owns the lock file too.
TEST_P(LockModeTest, NewLockFileLetsOnlyTheStoreWritersIn) {
  const LockModeCase& c = GetParam();
  if (c.storeInOtherGroup && geteuid() != 0) GTEST_SKIP() << "giving a file another group needs root";
  WriteFileText(path_, "REGEDIT4\n");
  ASSERT_EQ(chmod(path_.c_str(), c.storeMode), 0);
  if (c.storeInOtherGroup) {
    ASSERT_EQ(chown(path_.c_str(), static_cast<uid_t>(-1), kNobody), 0);
  }
  const mode_t previous = umask(0);
  EXPECT_EQ(Set("Value", "v"), ERROR_SUCCESS);
  umask(previous);
  struct stat lock;
  ASSERT_EQ(lstat(lock_.c_str(), &lock), 0);
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, c.lockMode);
  EXPECT_EQ(lock.st_gid, c.storeInOtherGroup ? kNobody : getegid());
}

INSTANTIATE_TEST_SUITE_P(Stores, LockModeTest,
                         testing::Values(LockModeCase{"ReadableByAll", 0644, false, 0600},
                                         LockModeCase{"OwnerOnly", 0600, false, 0600},
                                         LockModeCase{"GroupWritable", 0664, true, 0660},
                                         LockModeCase{"WritableByAll", 0666, false, 0666},
                                         LockModeCase{"ReadOnlyForTheOwnerToo", 0444, false, 0600},
                                         LockModeCase{"WritableForTheGroupAlone", 0464, false, 0660}),
                         [](const testing::TestParamInfo<LockModeCase>& info) { return info.param.what; });

// ---------------------------------------------------------------- a team

using test_support::Account;
using test_support::kMember;
using test_support::kOtherMember;
using test_support::kOutsider;
using test_support::kTeam;

const Account kRoot{0, 0, {}};

// A store that a team of accounts writes, in a folder of the team's group;
// root's is this process, the others' are child processes.
class TeamStoreTest : public StoreLockTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as other accounts needs root";
    StoreLockTest::SetUp();
    ASSERT_EQ(chmod(".", 0711), 0);
    ASSERT_EQ(chown(folder_.c_str(), 0, kTeam), 0);
  }

  // The store as root makes it, given to the team as an administrator would
  // and written by root once more, which gives the lock to the team too.
  void MakeStore(mode_t mode) const {
    ASSERT_EQ(Set("Made", "by root"), ERROR_SUCCESS);
    ASSERT_EQ(chown(path_.c_str(), 0, kTeam), 0);
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    ASSERT_EQ(Set("Given", "to the team"), ERROR_SUCCESS);
  }

  LONG SetAs(const Account& account, const char* name, const char* text) const {
    if (account.uid == 0) return Set(name, text);
    int answer[2];
    if (pipe(answer) != 0) return -1;
    const int exited = test_support::RunAs(account, folder_, [&] {
      const LONG status = Set(name, text);
      return write(answer[1], &status, sizeof status) == sizeof status ? 0 : 1;
    });
    close(answer[1]);
    LONG status = -1;
    if (exited != 0 || read(answer[0], &status, sizeof status) != sizeof status) status = -1;
    close(answer[0]);
    return status;
  }

  // Whether `account` may open the store for writing, whatever the tools do.
  bool MayOpenForWriting(const Account& account) const {
    const std::string path = path_;
    return test_support::RunAs(account, folder_, [path] {
             const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             return fd >= 0 ? 0 : 1;
           }) == 0;
  }

  struct stat Status(const std::string& path) const {
    struct stat status = {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
  }
};

// The lock made while the store was root's alone (0600, root's group), before
// an administrator gave the store to the team.
struct StaleLockCase {
  const char* what;
  Account lockOwner;
  Account firstWriter;
  LONG answer;
};

void PrintTo(const StaleLockCase& c, std::ostream* out) { *out << c.what; }

class StaleLockTest : public TeamStoreTest, public testing::WithParamInterface<StaleLockCase> {};

// Root or the lock's owner gives the lock the store's group and the team's
// access; a member who is neither is refused, and the store stays as it was.
// Once the lock is in line, every member writes.
TEST_P(StaleLockTest, IsBroughtInLineWithTheStoreByItsOwnerOrRoot) {
  const StaleLockCase& c = GetParam();
  ASSERT_EQ(chmod(folder_.c_str(), 02775), 0);
  ASSERT_EQ(Set("Made", "by root"), ERROR_SUCCESS);
  ASSERT_EQ(chown(lock_.c_str(), c.lockOwner.uid, c.lockOwner.gid), 0);
  ASSERT_EQ(chmod(lock_.c_str(), 0600), 0);
  ASSERT_EQ(chown(path_.c_str(), 0, kTeam), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0664), 0);
  const std::string before = ReadFileText(path_);

  EXPECT_EQ(SetAs(c.firstWriter, "First", "1"), c.answer);
  const struct stat lock = Status(lock_);
  if (c.answer == ERROR_SUCCESS) {
    EXPECT_EQ(lock.st_mode & 07777, 0660u);
    EXPECT_EQ(lock.st_gid, kTeam);
  } else {
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
    EXPECT_EQ(lock.st_gid, c.lockOwner.gid);
    EXPECT_EQ(ReadFileText(path_), before);
  }
  EXPECT_EQ(lock.st_uid, c.lockOwner.uid);

  EXPECT_EQ(SetAs(kRoot, "Second", "2"), ERROR_SUCCESS);
  EXPECT_EQ(SetAs(kOtherMember, "Third", "3"), ERROR_SUCCESS);
  const RegistryFile file = Parse(path_);
  const RegistryKey* root = file.FindKey("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(TextOf(root->FindValue("First")), c.answer == ERROR_SUCCESS ? "1" : "<absent>");
  EXPECT_EQ(TextOf(root->FindValue("Second")), "2");
  EXPECT_EQ(TextOf(root->FindValue("Third")), "3");
}

INSTANTIATE_TEST_SUITE_P(Writers, StaleLockTest,
                         testing::Values(StaleLockCase{"Root", kRoot, kRoot, ERROR_SUCCESS},
                                         StaleLockCase{"TheMemberWhoOwnsIt", kMember, kMember, ERROR_SUCCESS},
                                         StaleLockCase{"AMemberWhoDoesNotOwnIt", kRoot, kOtherMember,
                                                       ERROR_CANTWRITE}),
                         [](const testing::TestParamInfo<StaleLockCase>& info) { return info.param.what; });

// A writer's rename makes it the store's owner; the group and mode stay where
// the folder or the writer can give them.
struct KeptAccessCase {
  const char* what;
  mode_t folderMode;
  mode_t storeMode;
  Account writer;
  gid_t groupAfter;
};

void PrintTo(const KeptAccessCase& c, std::ostream* out) { *out << c.what; }

class KeptAccessTest : public TeamStoreTest, public testing::WithParamInterface<KeptAccessCase> {};

TEST_P(KeptAccessTest, AWriteKeepsTheStoresModeAndWhatGroupItCan) {
  const KeptAccessCase& c = GetParam();
  ASSERT_EQ(chmod(folder_.c_str(), c.folderMode), 0);
  MakeStore(c.storeMode);
  EXPECT_EQ(SetAs(c.writer, "Written", "w"), ERROR_SUCCESS);
  const struct stat store = Status(path_);
  EXPECT_EQ(store.st_uid, c.writer.uid);
  EXPECT_EQ(store.st_gid, c.groupAfter);
  EXPECT_EQ(store.st_mode & 07777, c.storeMode);
  EXPECT_EQ(TextOf(Parse(path_).FindKey("")->FindValue("Written")), "w");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, KeptAccessTest,
    testing::Values(KeptAccessCase{"AMemberInASetgidFolder", 02775, 0664, kMember, kTeam},
                    KeptAccessCase{"AMemberInAPlainFolder", 0775, 0664, kMember, kTeam},
                    KeptAccessCase{"AnOutsiderInASetgidFolder", 02777, 0666, kOutsider, kTeam},
                    KeptAccessCase{"AnOutsiderInAPlainFolderGivesItsOwnGroup", 0777, 0666, kOutsider,
                                   kOutsider.gid}),
    [](const testing::TestParamInfo<KeptAccessCase>& info) { return info.param.what; });

// A member taken out of the team may no longer replace the store (the folder
// is the team's), but still owns the file its last write made, and so may
// write into it, until root takes it back.
TEST_F(TeamStoreTest, AMemberRemovedFromTheGroupKeepsTheFileItOwnsUntilRootTakesItBack) {
  ASSERT_EQ(chmod(folder_.c_str(), 02775), 0);
  MakeStore(0664);
  ASSERT_EQ(SetAs(kMember, "Written", "w"), ERROR_SUCCESS);
  const Account removed{kMember.uid, kMember.gid, {}};
  const std::string before = ReadFileText(path_);
  EXPECT_EQ(SetAs(removed, "Later", "l"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileText(path_), before);
  EXPECT_TRUE(MayOpenForWriting(removed));

  ASSERT_EQ(chown(path_.c_str(), 0, static_cast<gid_t>(-1)), 0);
  EXPECT_FALSE(MayOpenForWriting(removed));
  EXPECT_EQ(Status(path_).st_mode & 07777, 0664u);
  EXPECT_EQ(SetAs(kOtherMember, "Still", "s"), ERROR_SUCCESS);
}

// A writer killed between writing its temporary file and renaming it leaves
// the file behind; the next writer, holding the lock, takes it away.
TEST_F(StoreLockTest, TheNextWriterRemovesStaleTemporaries) {
  ASSERT_EQ(Set("First", "1"), ERROR_SUCCESS);
  const std::vector<std::string> stale = {".hklm.reg.Ab3x9Q.tmp", ".hklm.reg.zzzzzz.tmp"};
  const std::vector<std::string> others = {".hklm.reg.Ab3x9.tmp", ".hklm.reg.Ab3x9Q.tmp.keep",
                                           ".other.reg.Ab3x9Q.tmp", "hklm.reg.Ab3x9Q.tmp"};
  for (const std::string& name : stale) WriteFileText(folder_ + "/" + name, "REGEDIT4\r\n");
  for (const std::string& name : others) WriteFileText(folder_ + "/" + name, "keep");
  ASSERT_EQ(mkdir((folder_ + "/.hklm.reg.folder.tmp").c_str(), 0755), 0);
  ASSERT_EQ(Set("Second", "2"), ERROR_SUCCESS);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(folder_ + "/" + name)) << name;
  for (const std::string& name : others) EXPECT_EQ(ReadFileText(folder_ + "/" + name), "keep") << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/.hklm.reg.folder.tmp"));
}

// ---------------------------------------------------------------- size

TEST_F(StoreLockTest, StoreLargerThanTheLimitIsRefusedBeforeItIsRead) {
  WriteFileText(path_, "REGEDIT4\n");
  // Sparse: reading or holding them whole would take the time or the memory.
  for (const off_t size : {static_cast<off_t>(platform::registry::kMaxStoreSize) + 1, off_t{64} << 30}) {
    ASSERT_EQ(truncate(path_.c_str(), size), 0);
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &key), ERROR_FILE_TOO_LARGE) << size;
    EXPECT_EQ(Set("Value", "v"), ERROR_FILE_TOO_LARGE) << size;
    struct stat status;
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, size);
  }
}

TEST_F(StoreLockTest, ChangeThatWouldOutgrowTheLimitIsRefused) {
  ASSERT_EQ(Set("First", "1"), ERROR_SUCCESS);
  const std::string before = ReadFileText(path_);
  // Written as hexadecimal pairs, a third of the limit is too much.
  const std::vector<BYTE> data(platform::registry::kMaxStoreSize / 3 + 1, 0xA5);
  EXPECT_EQ(
      RegSetValueExA(HKEY_LOCAL_MACHINE, "Big", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
      ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(ReadFileText(path_), before);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Big", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Set("Second", "2"), ERROR_SUCCESS);
}

#if !defined(__SANITIZE_ADDRESS__)
// The process's address space, in bytes.
std::size_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Memory that runs out while a store within the limit is read is an error
// code for the caller, never an exception through it.
TEST_F(StoreLockTest, RunningOutOfMemoryIsAnErrorNotACrash) {
  std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"Big\"=hex:";
  while (content.size() < platform::registry::kMaxStoreSize - 100)
    content += "a5,a5,a5,a5,a5,a5,a5,a5,\\\r\n  ";
  content += "a5\r\n";
  WriteFileText(path_, content);
  content = {};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit = {AddressSpace() + (std::size_t(8) << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    HKEY key;
    const LONG open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key);
    _exit(open == ERROR_OUTOFMEMORY ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}
#endif

}  // namespace
