// platform::FileLock: who gets the lock, who waits, and what is refused.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "tests/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"
#endif

namespace {

using platform::FileLock;
using Status = FileLock::Status;
using std::chrono::milliseconds;

// The group a lock file is made with; Windows files take their folder's rules.
#ifdef _WIN32
constexpr unsigned kGroup = 0;
#else
const unsigned kGroup = getegid();
#endif

class FileLockTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = test_support::MakeScratchFolder("lock");
    ASSERT_FALSE(name.empty());
    folder_ = std::filesystem::absolute(name).string();
    path_ = folder_ + platform::kPathSeparator + "store.lock";
  }

  Status Take(milliseconds wait = milliseconds(0)) const {
    return FileLock(path_.c_str(), 0600, kGroup, wait).GetStatus();
  }

  std::string folder_;
  std::string path_;
};

TEST_F(FileLockTest, OneDescriptionAtATimeHoldsIt) {
  {
    const FileLock first(path_.c_str(), 0600, kGroup, milliseconds(0));
    EXPECT_EQ(first.GetStatus(), Status::Held);
    EXPECT_TRUE(first.Held());
    // Another open of the file excludes this process too.
    EXPECT_EQ(Take(), Status::Busy);
    EXPECT_EQ(Take(milliseconds(50)), Status::Busy);
  }
  EXPECT_EQ(Take(), Status::Held);
}

#ifndef _WIN32  // a child process; on Windows another handle of this one shows the same
TEST_F(FileLockTest, AnotherProcessHoldingItMakesItBusyUntilItLetsGo) {
  {
    const test_support::LockHolder holder(path_);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(Take(milliseconds(50)), Status::Busy);
  }
  EXPECT_EQ(Take(), Status::Held);
}
#endif

// A lock let go during the wait is taken: the holder ends a moment after it
// took the lock, while this process waits.
TEST_F(FileLockTest, WaitsForALockThatIsLetGo) {
#ifdef _WIN32
  // Handles exclude each other within one process too: a thread is the holder.
  std::atomic<int> held{-1};
  std::thread holder([&] {
    const FileLock lock(path_.c_str(), 0600, kGroup, milliseconds(0));
    held.store(lock.Held() ? 1 : 0);
    Sleep(200);
  });
  while (held.load() < 0) std::this_thread::yield();
  const bool holderHeld = held.load() == 1;
  const Status status = holderHeld ? Take(milliseconds(60000)) : Status::Unusable;
  holder.join();
  ASSERT_TRUE(holderHeld);
  EXPECT_EQ(status, Status::Held);
#else
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const FileLock lock(path_.c_str(), 0600, kGroup, milliseconds(0));
    const char held = lock.Held() ? 1 : 0;
    if (write(ready[1], &held, 1) != 1) _exit(1);
    usleep(200000);
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  ASSERT_EQ(held, 1);
  EXPECT_EQ(Take(milliseconds(60000)), Status::Held);
  waitpid(child, nullptr, 0);
#endif
}

#ifdef _WIN32
// What may stand where a lock file belongs and is no file on a disk.
struct NotARegularFile {
  const char* what;
  bool (*plant)(const std::string& path, const std::string& target);
};

void PrintTo(const NotARegularFile& c, std::ostream* out) { *out << c.what; }

std::vector<NotARegularFile> NotRegularFiles() {
  return {
      {"Folder",
       [](const std::string& path, const std::string&) { return std::filesystem::create_directory(path); }},
  };
}
#else
using test_support::NotARegularFile;
using test_support::NotRegularFiles;
#endif

class FileLockUnusableTest : public FileLockTest, public testing::WithParamInterface<NotARegularFile> {};

TEST_P(FileLockUnusableTest, IsRefusedAndNothingIsMade) {
  const std::string target = folder_ + "/target";
  ASSERT_TRUE(GetParam().plant(path_, target));
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  const bool targetExisted = std::filesystem::exists(target);
  EXPECT_EQ(Take(milliseconds(50)), Status::Unusable);
  EXPECT_EQ(std::filesystem::exists(target), targetExisted);
}

INSTANTIATE_TEST_SUITE_P(Planted, FileLockUnusableTest, testing::ValuesIn(NotRegularFiles()),
                         [](const testing::TestParamInfo<NotARegularFile>& info) { return info.param.what; });

TEST_F(FileLockTest, MissingFolderIsUnusable) {
  ASSERT_TRUE(std::filesystem::remove(folder_));
  EXPECT_EQ(Take(), Status::Unusable);
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

#ifdef _WIN32
// The device every folder has under that name is no lock file.
TEST_F(FileLockTest, DeviceNameIsUnusable) {
  EXPECT_EQ(FileLock((folder_ + "\\NUL").c_str(), 0600, kGroup, milliseconds(0)).GetStatus(),
            Status::Unusable);
}

#else
// A lock file this process may not open for writing: it could read it, but a
// write lock needs a writable descriptor.
TEST_F(FileLockTest, ReadOnlyLockFileIsUnusableForAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  test_support::WriteFileText(path_, "");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  ASSERT_EQ(chmod(".", 0711), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const std::string path = path_;
  EXPECT_EQ(test_support::RunAsNobody(folder_,
                                      [path] {
                                        const FileLock lock(path.c_str(), 0666, test_support::kNobody,
                                                            milliseconds(0));
                                        return lock.GetStatus() == Status::Unusable ? 0 : 1;
                                      }),
            0);
  EXPECT_EQ(Take(), Status::Held);
}

struct ModeCase {
  unsigned mode;
  mode_t umask;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << std::oct << c.mode << " under " << c.umask; }

class FileLockModeTest : public FileLockTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(FileLockModeTest, NewFileHasExactlyTheModeAsked) {
  const mode_t previous = umask(GetParam().umask);
  const Status status = FileLock(path_.c_str(), GetParam().mode, getegid(), milliseconds(0)).GetStatus();
  umask(previous);
  EXPECT_EQ(status, Status::Held);
  struct stat lock;
  ASSERT_EQ(lstat(path_.c_str(), &lock), 0);
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileLockModeTest,
                         testing::Values(ModeCase{0600, 022}, ModeCase{0660, 077}, ModeCase{0666, 022},
                                         ModeCase{0640, 0}, ModeCase{0600, 0777}));

TEST_F(FileLockTest, NewFileTakesTheGroupAskedWherePermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another group needs root";
  {
    const FileLock lock(path_.c_str(), 0660, test_support::kNobody, milliseconds(0));
    EXPECT_TRUE(lock.Held());
  }
  struct stat lock;
  ASSERT_EQ(lstat(path_.c_str(), &lock), 0);
  EXPECT_EQ(lock.st_gid, test_support::kNobody);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
}

// A lock file made for other writers than those the caller now names: its
// owner or root gives it the mode and group asked, anyone else uses it as it
// is, or cannot.
struct ExistingLockCase {
  const char* what;
  uid_t owner;
  mode_t mode;
  gid_t group;
  test_support::Account opener;  // root when uid 0
  Status status;
  mode_t modeAfter;
  gid_t groupAfter;
};

void PrintTo(const ExistingLockCase& c, std::ostream* out) { *out << c.what; }

class ExistingLockTest : public FileLockTest, public testing::WithParamInterface<ExistingLockCase> {};

// Asked for: read and write for the owner and the team, nothing for others.
TEST_P(ExistingLockTest, IsBroughtInLineByItsOwnerOrRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  const ExistingLockCase& c = GetParam();
  test_support::WriteFileText(path_, "");
  ASSERT_EQ(chown(path_.c_str(), c.owner, c.group), 0);
  ASSERT_EQ(chmod(path_.c_str(), c.mode), 0);
  ASSERT_EQ(chmod(".", 0711), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const std::string path = path_;
  const auto take = [path] {
    return static_cast<int>(FileLock(path.c_str(), 0660, test_support::kTeam, milliseconds(0)).GetStatus());
  };
  const int status = c.opener.uid == 0 ? take() : test_support::RunAs(c.opener, folder_, take);
  EXPECT_EQ(status, static_cast<int>(c.status));
  struct stat lock;
  ASSERT_EQ(lstat(path_.c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 07777, c.modeAfter);
  EXPECT_EQ(lock.st_gid, c.groupAfter);
  EXPECT_EQ(lock.st_uid, c.owner);
}

using test_support::kMember;
using test_support::kTeam;
const test_support::Account kRoot{0, 0, {}};

INSTANTIATE_TEST_SUITE_P(
    Openers, ExistingLockTest,
    testing::Values(ExistingLockCase{"RootBringsAnyoneElsesInLine", kMember.uid, 0600, kMember.gid, kRoot,
                                     Status::Held, 0660, kTeam},
                    ExistingLockCase{"RootBringsItsOwnInLine", 0, 0600, 0, kRoot, Status::Held, 0660, kTeam},
                    ExistingLockCase{"TheOwnerBringsItsOwnInLine", kMember.uid, 0600, kMember.gid, kMember,
                                     Status::Held, 0660, kTeam},
                    ExistingLockCase{"TheOwnerOutsideTheGroupGivesTheModeAndKeepsTheGroup", kMember.uid, 0666,
                                     kMember.gid, test_support::Account{kMember.uid, kMember.gid, {}},
                                     Status::Held, 0660, kMember.gid},
                    ExistingLockCase{"AnotherWriterUsesItAsItIs", 0, 0666, 0, kMember, Status::Held, 0666, 0},
                    ExistingLockCase{"AnotherWriterCannotOpenOneLeftOwnerOnly", 0, 0600, 0, kMember,
                                     Status::Unusable, 0600, 0}),
    [](const testing::TestParamInfo<ExistingLockCase>& info) { return info.param.what; });

#endif

}  // namespace
