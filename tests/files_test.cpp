#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/shared_folder.h"
#include "tests/test_support.h"
#endif

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Pattern(std::size_t size, unsigned char seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7 + (i >> 8));
  return bytes;
}

#ifdef _WIN32
// Two threads create the same name at the same moment: the file system
// decides between callers of one process as between processes. Answers the
// index of the one whose body returned true, or -1 when not exactly one did.
int OneWinnerOfTwo(const std::function<bool(int)>& body) {
  std::atomic<bool> go{false};
  bool won[2] = {false, false};
  std::thread racers[2];
  for (int i = 0; i < 2; ++i)
    racers[i] = std::thread([&, i] {
      while (!go.load()) std::this_thread::yield();
      won[i] = body(i);
    });
  go.store(true);
  for (std::thread& racer : racers) racer.join();
  return won[0] == won[1] ? -1 : won[0] ? 0 : 1;
}
#else
using test_support::OneWinnerOfTwo;
#endif

// A file as a reader that opened it earlier sees it, from its first byte.
// On Windows the reader lets others rename and remove the file only when it
// shares deletion.
class OpenedFile {
 public:
  explicit OpenedFile(const std::string& path, bool sharesDeletion = true) {
#ifdef _WIN32
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (sharesDeletion ? FILE_SHARE_DELETE : 0);
    file_ = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
#else
    static_cast<void>(sharesDeletion);
    fd_ = open(path.c_str(), O_RDONLY);
#endif
  }
  ~OpenedFile() {
#ifdef _WIN32
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

#ifdef _WIN32
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
#else
  bool IsOpen() const { return fd_ >= 0; }
#endif

  Bytes Content() const {
    Bytes content(1 << 16);
#ifdef _WIN32
    OVERLAPPED start = {};
    DWORD got = 0;
    if (!ReadFile(file_, content.data(), static_cast<DWORD>(content.size()), &got, &start)) got = 0;
#else
    const ssize_t read = pread(fd_, content.data(), content.size(), 0);
    const std::size_t got = read > 0 ? static_cast<std::size_t>(read) : 0;
#endif
    content.resize(got);
    return content;
  }

 private:
#ifdef _WIN32
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// Each test works in a folder of its own; names given to the helpers are file
// system names (UTF-8 on POSIX), paths given to the platform are code-page
// texts.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_support::MakeScratchFolder("files");
    ASSERT_FALSE(folder_.empty());
  }

  void TearDown() override { platform::FailWritesAfter(-1); }

  std::string At(const std::string& name) const { return folder_ + platform::kPathSeparator + name; }

  // A new file of exactly that name and content (and, on POSIX, mode).
  void WriteRaw(const std::string& name, const Bytes& content, unsigned mode = 0644) const {
#ifdef _WIN32
    static_cast<void>(mode);  // files take their folder's access rules
    const HANDLE file =
        CreateFileA(At(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    const bool wrote = content.empty() ||
                       WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(wrote && written == content.size()) << name;
#else
    const int fd = open(At(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(close(fd), 0);
    ASSERT_EQ(chmod(At(name).c_str(), mode), 0);  // whatever the umask
#endif
  }

  Bytes ReadRaw(const std::string& name) const {
    std::ifstream file(At(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  void MakeFolder(const std::string& name) const { ASSERT_TRUE(std::filesystem::create_directory(At(name))); }

  void RemoveRaw(const std::string& name) const { ASSERT_TRUE(std::filesystem::remove(At(name))) << name; }

#ifndef _WIN32
  struct stat StatRaw(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(lstat(At(name).c_str(), &status), 0) << name;
    return status;
  }
#endif

  // Every entry of the folder: shows a leftover temporary file at once.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, failed))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string folder_;
};

using Set = std::set<std::string>;

TEST_F(FilesTest, CreateNewFileWritesOwnerOnlyFileWhole) {
  const Bytes content = Pattern(70000, 3);
#ifdef _WIN32
  ASSERT_TRUE(platform::CreateNewFile(At("alice.key").c_str(), content.data(), content.size(),
                                      platform::FileAccess::OwnerOnly));
#else
  const mode_t previous = umask(0);               // the mode must not depend on the umask
  const bool created = platform::CreateNewFile(At("alice.key").c_str(), content.data(), content.size(),
                                               platform::FileAccess::OwnerOnly);
  umask(previous);
  ASSERT_TRUE(created);
  const struct stat status = StatRaw("alice.key");
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_nlink, 1u);  // the temporary link is gone
#endif
  EXPECT_EQ(ReadRaw("alice.key"), content);
  EXPECT_EQ(Names(), Set{"alice.key"});
}

TEST_F(FilesTest, CreateNewFileOfNothingCreatesAnEmptyFile) {
  ASSERT_TRUE(platform::CreateNewFile(At("empty.key").c_str(), nullptr, 0, platform::FileAccess::OwnerOnly));
  EXPECT_EQ(std::filesystem::file_size(At("empty.key")), 0u);
  EXPECT_EQ(Names(), Set{"empty.key"});
}

TEST_F(FilesTest, CreateNewFileRefusesAnExistingNameInAnyLetterCase) {
  const struct {
    const char* existing;   // file system name
    const char* requested;  // code-page name
  } cases[] = {
      {"carol.key", "carol.key"},          // the same name
      {"CAROL.KEY", "carol.key"},          // upper case on disk
      {"Carol.Key", "cAROL.kEY"},          // mixed case both ways
#ifndef _WIN32                             // names on disk in UTF-8
      {"\xC3\x89LAN.KEY", "\xE9lan.key"},  // ÉLAN.KEY on disk, élan.key asked for
      {"\xC5\xA0Z.key", "\x9Az.key"},      // ŠZ.key on disk, šz.key asked for
#endif
  };
  const Bytes old = Pattern(304, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    WriteRaw(c.existing, old, 0640);
    const Bytes fresh = Pattern(304, 1);
    EXPECT_FALSE(platform::CreateNewFile(At(c.requested).c_str(), fresh.data(), fresh.size(),
                                         platform::FileAccess::OwnerOnly));
    EXPECT_EQ(ReadRaw(c.existing), old);
#ifndef _WIN32
    EXPECT_EQ(StatRaw(c.existing).st_mode & 07777, 0640u);
#endif
    EXPECT_EQ(Names(), Set{c.existing});
    RemoveRaw(c.existing);
  }
}

TEST_F(FilesTest, CreateNewFileRefusesAFolderOrDanglingLinkOfThatName) {
  MakeFolder("dir.key");
  Set entries{"dir.key"};
  std::vector<std::string> asked{"DIR.KEY"};
#ifndef _WIN32  // making a symbolic link needs a privilege on Windows
  ASSERT_EQ(symlink("nowhere", At("link.key").c_str()), 0);
  entries.insert("link.key");
  asked.push_back("link.key");
#endif
  const Bytes content = Pattern(10, 0);
  for (const std::string& name : asked)
    EXPECT_FALSE(platform::CreateNewFile(At(name).c_str(), content.data(), content.size(),
                                         platform::FileAccess::OwnerOnly))
        << name;
  EXPECT_EQ(Names(), entries);
}

TEST_F(FilesTest, CreateNewFileInAMissingFolderFails) {
  const Bytes content = Pattern(10, 0);
  EXPECT_FALSE(platform::CreateNewFile(At("missing/bob.key").c_str(), content.data(), content.size(),
                                       platform::FileAccess::OwnerOnly));
  EXPECT_TRUE(Names().empty());
}

// Two processes create the same name at the same moment: exactly one wins,
// and the file holds that one's content whole.
TEST_F(FilesTest, CreateNewFileRaceHasExactlyOneWinner) {
  const std::string path = At("race.key");
  const Bytes contents[2] = {Pattern(65536, 11), Pattern(65536, 200)};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int winner = OneWinnerOfTwo([&](int i) {
      return platform::CreateNewFile(path.c_str(), contents[i].data(), contents[i].size(),
                                     platform::FileAccess::OwnerOnly);
    });
    ASSERT_GE(winner, 0);
    EXPECT_EQ(ReadRaw("race.key"), contents[winner]);
    ASSERT_EQ(Names(), Set{"race.key"});
    RemoveRaw("race.key");
  }
}

#ifndef _WIN32  // Windows files have no mode bits; their folder's rules apply
TEST_F(FilesTest, ReplaceFileContentKeepsTheModeAndReplacesTheContent) {
  for (const mode_t mode : {0644, 0600, 0640, 0400, 0755}) {
    SCOPED_TRACE(mode);
    WriteRaw("seed", Pattern(512, 1), mode);
    const ino_t oldInode = StatRaw("seed").st_ino;
    const Bytes content = Pattern(512, 77);
    ASSERT_TRUE(platform::ReplaceFileContent(At("seed").c_str(), content.data(), content.size(),
                                             platform::FileAccess::KeepExisting));
    const struct stat status = StatRaw("seed");
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_NE(status.st_ino, oldInode);  // a new file took the name; the old one was never truncated
    EXPECT_EQ(ReadRaw("seed"), content);
    EXPECT_EQ(Names(), Set{"seed"});
    ASSERT_EQ(unlink(At("seed").c_str()), 0);
  }
}
#endif

TEST_F(FilesTest, ReplaceFileContentNeverTruncatesTheOldFileInPlace) {
  const Bytes old = Pattern(1000, 5);
  WriteRaw("alice.kkb", old);
  const OpenedFile reader(At("alice.kkb"));
  ASSERT_TRUE(reader.IsOpen());
  const Bytes content = Pattern(10, 50);
  const bool replaced = platform::ReplaceFileContent(At("alice.kkb").c_str(), content.data(), content.size(),
                                                     platform::FileAccess::OwnerOnly);
  // Windows may keep the name of a file that is open elsewhere: the
  // replacement can fail there instead, as long as nothing is torn.
#ifndef _WIN32
  EXPECT_TRUE(replaced);
#endif
  EXPECT_EQ(reader.Content(), old);
  EXPECT_EQ(ReadRaw("alice.kkb"), replaced ? content : old);
  EXPECT_EQ(Names(), Set{"alice.kkb"});
}

TEST_F(FilesTest, ReplaceFileContentCreatesAMissingFileOwnerOnly) {
  const Bytes content = Pattern(304, 2);
#ifdef _WIN32
  ASSERT_TRUE(platform::ReplaceFileContent(At("Random Seed").c_str(), content.data(), content.size(),
                                           platform::FileAccess::OwnerOnly));
#else
  const mode_t previous = umask(0);
  const bool replaced = platform::ReplaceFileContent(At("Random Seed").c_str(), content.data(),
                                                     content.size(), platform::FileAccess::OwnerOnly);
  umask(previous);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(StatRaw("Random Seed").st_mode & 07777, 0600u);
#endif
  EXPECT_EQ(ReadRaw("Random Seed"), content);
  EXPECT_EQ(Names(), Set{"Random Seed"});
}

TEST_F(FilesTest, ReplaceFileContentKeepsTheCaseDifferentNameItFound) {
  WriteRaw("CAROL.KEY", Pattern(304, 1), 0600);
  const Bytes content = Pattern(304, 99);
  ASSERT_TRUE(platform::ReplaceFileContent(At("carol.key").c_str(), content.data(), content.size(),
                                           platform::FileAccess::OwnerOnly));
  EXPECT_EQ(Names(), Set{"CAROL.KEY"});
  EXPECT_EQ(ReadRaw("CAROL.KEY"), content);
}

TEST_F(FilesTest, ReplaceFileContentRefusesAFolderAndLeavesIt) {
  MakeFolder("dir.key");
  const Bytes content = Pattern(10, 0);
  EXPECT_FALSE(platform::ReplaceFileContent(At("dir.key").c_str(), content.data(), content.size(),
                                            platform::FileAccess::OwnerOnly));
  EXPECT_TRUE(std::filesystem::is_directory(At("dir.key")));
  EXPECT_EQ(Names(), Set{"dir.key"});
}

// Only a file that is there is replaced: a rewrite must never bring back a
// file that was removed meanwhile.
TEST_F(FilesTest, ReplaceExistingFileContentReplacesOnlyAFileThatIsThere) {
  WriteRaw("alice.key", Pattern(304, 1), 0644);
  MakeFolder("dir.key");
#ifdef _WIN32
  const Set entries{"alice.key", "dir.key"};
#else  // names equal without regard to case side by side, which name neither
  WriteRaw("CAROL.KEY", Pattern(304, 2), 0600);
  WriteRaw("carol.key", Pattern(304, 3), 0600);
  const Set entries{"alice.key", "CAROL.KEY", "carol.key", "dir.key"};
#endif
  const Bytes content = Pattern(304, 50);
  const struct {
    const char* asked;
    bool replaced;
  } cases[] = {
      {"missing.key", false},
#ifndef _WIN32
      {"Carol.key", false},
#endif
      {"dir.key", false},
      {"ALICE.KEY", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(platform::ReplaceExistingFileContent(At(c.asked).c_str(), content.data(), content.size(),
                                                   platform::FileAccess::OwnerOnly),
              c.replaced);
    EXPECT_EQ(Names(), entries);
  }
  EXPECT_EQ(ReadRaw("alice.key"), content);
#ifndef _WIN32
  EXPECT_EQ(StatRaw("alice.key").st_mode & 07777, 0600u);
  EXPECT_EQ(ReadRaw("CAROL.KEY"), Pattern(304, 2));
  EXPECT_EQ(ReadRaw("carol.key"), Pattern(304, 3));
#endif
}

#ifndef _WIN32  // modes and groups; Windows files take their folder's rules
// The group the tests' shared folders are given: one that no one uses where
// root may give it, else the process's own.
gid_t SharedGroup() { return geteuid() == 0 ? shared_folder::kTeam : getegid(); }

TEST_F(FilesTest, FolderAccessFollowsTheFoldersGroupBitsAndRefusesOthersWrite) {
  WriteRaw("file", {});
  const struct {
    mode_t folder;
    unsigned file;  // 0 where the folder is refused
    unsigned lock;
  } cases[] = {
      {0700, 0600, 0600},  {0500, 0600, 0600}, {0750, 0640, 0640},  {0755, 0640, 0640},  {0770, 0660, 0660},
      {02770, 0660, 0660}, {0730, 0620, 0620}, {01770, 0640, 0660}, {03770, 0640, 0660}, {03750, 0640, 0640},
      {0777, 0, 0},        {01777, 0, 0},      {0703, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(mkdir(At("keys").c_str(), 0700), 0);
    ASSERT_EQ(chown(At("keys").c_str(), static_cast<uid_t>(-1), SharedGroup()), 0);
    ASSERT_EQ(chmod(At("keys").c_str(), c.folder), 0);
    const std::optional<platform::SharedAccess> access = platform::FolderAccess(At("keys").c_str());
    if (c.file == 0) {
      EXPECT_FALSE(access.has_value());
    } else {
      ASSERT_TRUE(access.has_value());
      EXPECT_EQ(access->fileMode, c.file);
      EXPECT_EQ(access->lockMode, c.lock);
      EXPECT_EQ(access->group, SharedGroup());
    }
    ASSERT_EQ(rmdir(At("keys").c_str()), 0);
  }
  for (const char* none : {"missing", "file"}) EXPECT_FALSE(platform::FolderAccess(At(none).c_str())) << none;
}

// A file written for the folder's users ends with the folder's access, never
// with what the umask or the file it replaces had; one written for its
// writer alone (a backup) ends owner-only there too.
TEST_F(FilesTest, FolderSharedWritesEndWithTheFoldersAccessWhateverTheUmaskOrTheReplacedFile) {
  using Write = std::function<bool(const std::string& path, platform::FileAccess access)>;
  const Bytes content = Pattern(304, 9);
  const struct {
    const char* what;
    const char* old;  // the file there before, mode 0644 or 0666; null for none
    mode_t oldMode;
    Write write;
  } writes[] = {
      {"creation", nullptr, 0,
       [&](const std::string& path, platform::FileAccess access) {
         return platform::CreateNewFile(path.c_str(), content.data(), content.size(), access);
       }},
      {"replacement creating the file", nullptr, 0,
       [&](const std::string& path, platform::FileAccess access) {
         return platform::ReplaceFileContent(path.c_str(), content.data(), content.size(), access);
       }},
      {"replacement of a 0644 file", "alice.key", 0644,
       [&](const std::string& path, platform::FileAccess access) {
         return platform::ReplaceFileContent(path.c_str(), content.data(), content.size(), access);
       }},
      {"replacement of an existing 0666 file", "alice.key", 0666,
       [&](const std::string& path, platform::FileAccess access) {
         return platform::ReplaceExistingFileContent(path.c_str(), content.data(), content.size(), access);
       }},
  };
  const struct {
    mode_t folder;
    platform::FileAccess access;
    unsigned mode;
  } folders[] = {
      {0700, platform::FileAccess::FolderShared, 0600},  {02770, platform::FileAccess::FolderShared, 0660},
      {03770, platform::FileAccess::FolderShared, 0640}, {0750, platform::FileAccess::FolderShared, 0640},
      {02770, platform::FileAccess::OwnerOnly, 0600},
  };
  for (const mode_t mask : {0000, 0022, 0077}) {
    for (const auto& folder : folders) {
      for (const auto& write : writes) {
        SCOPED_TRACE(testing::Message()
                     << write.what << ", folder " << std::oct << folder.folder << ", umask " << mask
                     << ", access " << static_cast<int>(folder.access));
        ASSERT_EQ(mkdir(At("keys").c_str(), 0700), 0);
        ASSERT_EQ(chown(At("keys").c_str(), static_cast<uid_t>(-1), SharedGroup()), 0);
        if (write.old != nullptr) WriteRaw(std::string("keys/") + write.old, Pattern(304, 1), write.oldMode);
        ASSERT_EQ(chmod(At("keys").c_str(), folder.folder), 0);
        const mode_t previous = umask(mask);
        const bool written = write.write(At("keys/alice.key"), folder.access);
        umask(previous);
        EXPECT_TRUE(written);
        const struct stat status = StatRaw("keys/alice.key");
        EXPECT_EQ(status.st_mode & 07777, folder.mode);
        EXPECT_EQ(status.st_uid, geteuid());
        if (folder.access == platform::FileAccess::FolderShared) {
          EXPECT_EQ(status.st_gid, SharedGroup());
        }
        EXPECT_EQ(ReadRaw("keys/alice.key"), content);
        ASSERT_EQ(chmod(At("keys").c_str(), 0700), 0);
        std::filesystem::remove_all(At("keys"));
      }
    }
  }
}

// Where anyone may write, a file for the folder's users would be open to
// anyone: such a write fails as any other, leaving the old file and nothing
// beside it.
TEST_F(FilesTest, FolderSharedWritesRefuseAFolderThatOthersMayWrite) {
  const Bytes old = Pattern(304, 1);
  const Bytes content = Pattern(304, 2);
  for (const mode_t mode : {0777, 01777, 0772}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(mkdir(At("open").c_str(), 0700), 0);
    WriteRaw("open/alice.key", old, 0600);
    ASSERT_EQ(chmod(At("open").c_str(), mode), 0);
    const std::string alice = At("open/alice.key");
    const std::string bob = At("open/bob.key");
    EXPECT_FALSE(platform::CreateNewFile(bob.c_str(), content.data(), content.size(),
                                         platform::FileAccess::FolderShared));
    EXPECT_FALSE(platform::ReplaceFileContent(bob.c_str(), content.data(), content.size(),
                                              platform::FileAccess::FolderShared));
    EXPECT_FALSE(platform::ReplaceFileContent(alice.c_str(), content.data(), content.size(),
                                              platform::FileAccess::FolderShared));
    EXPECT_FALSE(platform::ReplaceExistingFileContent(alice.c_str(), content.data(), content.size(),
                                                      platform::FileAccess::FolderShared));
    EXPECT_EQ(ReadRaw("open/alice.key"), old);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(At("open")))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, Set{"alice.key"});
    std::filesystem::remove_all(At("open"));
  }
}

// What the file layer's writers leave when killed before their rename:
// ".NAME." (NAME as the folder spells it), six characters, ".tmp".
TEST_F(FilesTest, RemoveStaleTemporariesTakesOnlyTemporariesOfThatFile) {
  WriteRaw("alice.key", Pattern(304, 1));
  const std::string longName = std::string(230, 'n') + ".key";
  WriteRaw(longName, Pattern(304, 1));
  const Set stale = {".alice.key.Ab12Cd.tmp", ".alice.key.XXXXXX.tmp",
                     "." + std::string(200, 'n') + ".q1W2e3.tmp"};
  const Set kept = {
      ".alice.key.Ab12C.tmp",  ".alice.key.Ab12Cde.tmp", "alice.key.Ab12Cd.tmp", ".alice.key.Ab12Cd.tmpx",
      ".ALICE.KEY.Ab12Cd.tmp", ".bob.key.Ab12Cd.tmp",    ".alice.keyAb12Cd.tmp", ".alice.key.Ab12Cd.tmp.key",
  };
  for (const std::string& name : stale) WriteRaw(name, Pattern(304, 2));
  for (const std::string& name : kept) WriteRaw(name, Pattern(304, 2));
  ASSERT_EQ(mkdir(At(".alice.key.folder.tmp").c_str(), 0700), 0);
  ASSERT_EQ(symlink("alice.key", At(".alice.key.linked.tmp").c_str()), 0);
  platform::RemoveStaleTemporaries(At("ALICE.KEY").c_str());  // the name the folder has
  platform::RemoveStaleTemporaries(At(longName).c_str());
  Set left = kept;
  left.insert({"alice.key", longName, ".alice.key.folder.tmp", ".alice.key.linked.tmp"});
  EXPECT_EQ(Names(), left);
}
#endif

// A disk that fills up after N bytes, at every interesting N: the save fails,
// the old file stays byte for byte, and no temporary file is left behind.
TEST_F(FilesTest, FailedWriteLeavesTheOldFileWholeAndNothingBehind) {
  const Bytes old = Pattern(304, 1);
  const Bytes content = Pattern(5000, 60);
  WriteRaw("bob.key", old, 0644);
  for (const long long budget : {0LL, 1LL, 303LL, 304LL, 2500LL, 4999LL}) {
    SCOPED_TRACE(budget);
    platform::FailWritesAfter(budget);
    EXPECT_FALSE(platform::ReplaceFileContent(At("bob.key").c_str(), content.data(), content.size(),
                                              platform::FileAccess::OwnerOnly));
    platform::FailWritesAfter(-1);
    EXPECT_EQ(ReadRaw("bob.key"), old);
#ifndef _WIN32
    EXPECT_EQ(StatRaw("bob.key").st_mode & 07777, 0644u);
#endif
    EXPECT_EQ(Names(), Set{"bob.key"});

    platform::FailWritesAfter(budget);
    EXPECT_FALSE(platform::CreateNewFile(At("new.key").c_str(), content.data(), content.size(),
                                         platform::FileAccess::OwnerOnly));
    platform::FailWritesAfter(-1);
    EXPECT_EQ(Names(), Set{"bob.key"});
  }
  // Nothing left by the failures stands in the way of the next save.
  ASSERT_TRUE(platform::CreateNewFile(At("new.key").c_str(), content.data(), content.size(),
                                      platform::FileAccess::OwnerOnly));
  ASSERT_TRUE(platform::ReplaceFileContent(At("bob.key").c_str(), content.data(), content.size(),
                                           platform::FileAccess::OwnerOnly));
  EXPECT_EQ(ReadRaw("new.key"), content);
  EXPECT_EQ(ReadRaw("bob.key"), content);
  EXPECT_EQ(Names(), (Set{"bob.key", "new.key"}));
}

TEST_F(FilesTest, WriteBudgetOfExactlyTheSizeSucceedsAndIsSpentAcrossCalls) {
  const Bytes content = Pattern(1000, 4);
  platform::FailWritesAfter(1500);
  EXPECT_TRUE(platform::ReplaceFileContent(At("a").c_str(), content.data(), content.size(),
                                           platform::FileAccess::OwnerOnly));
  EXPECT_FALSE(platform::ReplaceFileContent(At("b").c_str(), content.data(), content.size(),
                                            platform::FileAccess::OwnerOnly));
  platform::FailWritesAfter(1000);
  EXPECT_TRUE(platform::CreateNewFile(At("c").c_str(), content.data(), content.size(),
                                      platform::FileAccess::OwnerOnly));
  EXPECT_EQ(ReadRaw("c"), content);
  EXPECT_EQ(Names(), (Set{"a", "c"}));
}

TEST_F(FilesTest, LookupMatchesTheLastComponentWithoutRegardToCase) {
  const Bytes content = Pattern(304, 8);
  WriteRaw("CAROL.KEY", content);
  const std::string asked = At("carol.key");
  EXPECT_EQ(platform::ResolvePath(asked.c_str()), At("CAROL.KEY"));
  EXPECT_TRUE(platform::FileExists(asked.c_str()));
  Bytes read;
  EXPECT_TRUE(platform::ReadWholeFile(asked.c_str(), read, 304));
  EXPECT_EQ(read, content);
  EXPECT_TRUE(platform::RemoveFile(asked.c_str()));
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(platform::FileExists(asked.c_str()));
  EXPECT_EQ(platform::ResolvePath(asked.c_str()), asked);  // nothing matches: unchanged
  EXPECT_FALSE(platform::RemoveFile(asked.c_str()));
}

// A name reaches the entry of exactly that name, else the only one equal to
// it without regard to case, and never one of several such (entries that
// differ only in letter case exist side by side on POSIX only).
struct CaseLookup {
  std::vector<std::string> entries;
  const char* asked;
  const char* chosen;  // nullptr: none
};

const CaseLookup kCaseLookups[] = {
    {{"alice.key"}, "ALICE.key", "alice.key"},
    {{"alice.key", "bob.key"}, "Alice.KEY", "alice.key"},
#ifndef _WIN32
    {{"ALICE.KEY", "alice.key"}, "alice.key", "alice.key"},
    {{"ALICE.KEY", "alice.key"}, "ALICE.KEY", "ALICE.KEY"},
    {{"ALICE.KEY", "alice.key", "aLiCe.key"}, "aLiCe.key", "aLiCe.key"},
    {{"ALICE.KEY", "alice.key"}, "ALICE.key", nullptr},
    {{"aLiCe.key", "alice.key"}, "ALICE.key", nullptr},
    {{"\xC3\x89LAN.KEY", "\xC3\xA9lan.key"}, "\xC9lan.key", nullptr},  // ÉLAN.KEY, élan.key; Élan.key asked
#endif
};

TEST_F(FilesTest, LookupChoosesTheExactNameElseTheOnlyEntryEqualWithoutCase) {
  for (const CaseLookup& c : kCaseLookups) {
    SCOPED_TRACE(c.asked);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      WriteRaw(c.entries[i], Pattern(10 + i, static_cast<unsigned char>(i)), 0640);
    const Set before(c.entries.begin(), c.entries.end());
    const std::string asked = At(c.asked);
    std::size_t chosen = c.entries.size();
    if (c.chosen != nullptr)
      chosen = std::find(c.entries.begin(), c.entries.end(), c.chosen) - c.entries.begin();
    const Bytes chosenContent = Pattern(10 + chosen, static_cast<unsigned char>(chosen));

    EXPECT_EQ(platform::ResolvePath(asked.c_str()), c.chosen != nullptr ? At(c.chosen) : asked);
    EXPECT_EQ(platform::FileExists(asked.c_str()), c.chosen != nullptr);
    Bytes read;
    EXPECT_EQ(platform::ReadWholeFile(asked.c_str(), read, 100), c.chosen != nullptr);
    unsigned char start[100];
    std::size_t length = 0;
    EXPECT_EQ(platform::ReadFileStart(asked.c_str(), start, sizeof start, length), c.chosen != nullptr);
    if (c.chosen != nullptr) {
      EXPECT_EQ(read, chosenContent);
      EXPECT_EQ(Bytes(start, start + length), chosenContent);
    }

    // Creating fails either way; replacing and removing act on the chosen
    // entry alone, or fail and touch nothing.
    const Bytes fresh = Pattern(304, 200);
    EXPECT_FALSE(
        platform::CreateNewFile(asked.c_str(), fresh.data(), fresh.size(), platform::FileAccess::OwnerOnly));
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(platform::ReplaceFileContent(asked.c_str(), fresh.data(), fresh.size(),
                                           platform::FileAccess::OwnerOnly),
              c.chosen != nullptr);
    EXPECT_EQ(Names(), before);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(ReadRaw(c.entries[i]), i == chosen ? fresh : Pattern(10 + i, static_cast<unsigned char>(i)))
          << c.entries[i];
    EXPECT_EQ(platform::RemoveFile(asked.c_str()), c.chosen != nullptr);
    Set after = before;
    if (c.chosen != nullptr) after.erase(c.chosen);
    EXPECT_EQ(Names(), after);

    for (const std::string& name : Names()) RemoveRaw(name);
  }
}

TEST_F(FilesTest, SameFileComparesTheFilesThatTwoPathsName) {
  WriteRaw("alice.key", Pattern(304, 1));
  WriteRaw("bob.key", Pattern(304, 1));  // equal content, another file
  std::filesystem::create_hard_link(At("alice.key"), At("hard link"));
#ifndef _WIN32
  ASSERT_EQ(symlink("alice.key", At("symbolic link").c_str()), 0);
  WriteRaw("CAROL.KEY", Pattern(10, 2));
  WriteRaw("carol.key", Pattern(10, 3));
#endif
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"alice.key", "alice.key", true},
      {"alice.key", "ALICE.KEY", true},  // the one entry equal without regard to case
      {"alice.key", "hard link", true},  // another name of the same file
      {"alice.key", "bob.key", false},
      {"alice.key", "missing.key", false},
      {"missing.key", "missing.key", false},  // nothing there is no file
#ifndef _WIN32
      {"symbolic link", "alice.key", true},  // leads to it
      {"Carol.key", "CAROL.KEY", false},     // names none of the two
      {"Carol.key", "Carol.key", false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " | " << c.b);
    EXPECT_EQ(platform::SameFile(At(c.a).c_str(), At(c.b).c_str()), c.same);
    EXPECT_EQ(platform::SameFile(At(c.b).c_str(), At(c.a).c_str()), c.same);
  }
}

#ifndef _WIN32  // names on disk in UTF-8
TEST_F(FilesTest, LookupConvertsNamesAndSkipsThoseTheCodePageCannotHold) {
  WriteRaw("\xC3\x89LAN.KEY", Pattern(5, 1));  // ÉLAN.KEY in UTF-8
  WriteRaw("\xE9t\xE9.key", Pattern(5, 2));    // not UTF-8: the bytes of été in the code page
  WriteRaw("\xCE\xA9.key", Pattern(5, 3));     // Ω, outside the code page
  EXPECT_EQ(platform::ResolvePath(At("\xE9lan.key").c_str()), At("\xC9LAN.KEY"));
  EXPECT_TRUE(platform::FileExists(At("\xE9lan.key").c_str()));
  // été in the code page is "été" in UTF-8 on disk, which does not exist.
  EXPECT_EQ(platform::ResolvePath(At("\xE9t\xE9.key").c_str()), At("\xE9t\xE9.key"));
  EXPECT_FALSE(platform::FileExists(At("\xE9t\xE9.key").c_str()));
  EXPECT_FALSE(platform::FileExists(At("?.key").c_str()));
}

TEST_F(FilesTest, CodePageNamesAreUtf8OnDisk) {
  const Bytes content = Pattern(304, 6);
  ASSERT_TRUE(platform::CreateNewFile(At("Ren\xE9\x80.key").c_str(), content.data(), content.size(),
                                      platform::FileAccess::OwnerOnly));  // René€
  EXPECT_EQ(Names(), Set{"Ren\xC3\xA9\xE2\x82\xAC.key"});
  EXPECT_TRUE(platform::FileExists(At("REN\xC9\x80.KEY").c_str()));
  ASSERT_TRUE(platform::ReplaceFileContent(At("ren\xE9\x80.key").c_str(), content.data(), 10,
                                           platform::FileAccess::OwnerOnly));
  EXPECT_EQ(Names(), Set{"Ren\xC3\xA9\xE2\x82\xAC.key"});
  EXPECT_EQ(ReadRaw("Ren\xC3\xA9\xE2\x82\xAC.key").size(), 10u);
}
#endif

// A name that opens something other than a file on a disk, which could
// block a reader or feed it without end: a FIFO the test makes, or on
// Windows the device every folder has under that name.
#ifdef _WIN32
constexpr char kNoFileName[] = "NUL";
#else
constexpr char kNoFileName[] = "fifo";
#endif

TEST_F(FilesTest, ReadWholeFileHonoursTheLimit) {
  WriteRaw("record", Pattern(304, 3));
  WriteRaw("empty", {});
  MakeFolder("folder");
#ifndef _WIN32
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
#endif
  const struct {
    const char* name;
    std::size_t limit;
    bool read;
    std::size_t size;
  } cases[] = {
      {"record", 304, true, 304},   {"record", 303, false, 0},       {"record", 100000, true, 304},
      {"RECORD", 304, true, 304},   {"empty", 0, true, 0},           {"missing", 1000, false, 0},
      {"folder", 100000, false, 0}, {kNoFileName, 100000, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " limit " << c.limit);
    Bytes content(7, 0xAA);  // stale bytes of an earlier read
    EXPECT_EQ(platform::ReadWholeFile(At(c.name).c_str(), content, c.limit), c.read);
    EXPECT_EQ(content.size(), c.size);
    if (c.read && c.size > 0) {
      EXPECT_EQ(content, Pattern(304, 3));
    }
  }
}

TEST_F(FilesTest, ReadFileStartTakesAtMostTheCapacity) {
  WriteRaw("record", Pattern(304, 3));
  WriteRaw("short", Pattern(303, 3));
  WriteRaw("empty", {});
  MakeFolder("folder");
#ifndef _WIN32
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
#endif
  const struct {
    const char* name;
    bool read;
    std::size_t length;
  } cases[] = {
      {"record", true, 304}, {"RECORD", true, 304}, {"short", true, 303},    {"empty", true, 0},
      {"missing", false, 0}, {"folder", false, 0},  {kNoFileName, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer(305, 0xAA);  // one byte past the capacity shows an overrun
    std::size_t length = 999;
    EXPECT_EQ(platform::ReadFileStart(At(c.name).c_str(), buffer.data(), 304, length), c.read);
    if (!c.read) continue;
    EXPECT_EQ(length, c.length);
    EXPECT_TRUE(
        std::equal(buffer.begin(), buffer.begin() + static_cast<long>(length), Pattern(304, 3).begin()));
    EXPECT_EQ(buffer[304], 0xAA);
  }

  // A longer file gives its first bytes.
  const Bytes longer = Pattern(5000, 3);
  WriteRaw("long", longer);
  Bytes start(100);
  std::size_t length = 0;
  ASSERT_TRUE(platform::ReadFileStart(At("long").c_str(), start.data(), start.size(), length));
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(start, Bytes(longer.begin(), longer.begin() + 100));
}

#ifdef _WIN32
// A reader that does not let others rename or remove the file keeps a new
// file from taking its name: the replacement fails, the old file stays whole
// and its temporary file is gone.
TEST_F(FilesTest, ReplacementThatCannotTakeTheNameKeepsTheOldFile) {
  const Bytes old = Pattern(304, 1);
  const Bytes content = Pattern(304, 2);
  WriteRaw("alice.key", old);
  {
    const OpenedFile reader(At("alice.key"), false);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(platform::ReplaceFileContent(At("alice.key").c_str(), content.data(), content.size(),
                                              platform::FileAccess::OwnerOnly));
    EXPECT_FALSE(platform::ReplaceExistingFileContent(At("alice.key").c_str(), content.data(), content.size(),
                                                      platform::FileAccess::OwnerOnly));
    EXPECT_EQ(reader.Content(), old);
    EXPECT_EQ(Names(), Set{"alice.key"});
  }
  EXPECT_EQ(ReadRaw("alice.key"), old);
  ASSERT_TRUE(platform::ReplaceFileContent(At("alice.key").c_str(), content.data(), content.size(),
                                           platform::FileAccess::OwnerOnly));
  EXPECT_EQ(ReadRaw("alice.key"), content);
  EXPECT_EQ(Names(), Set{"alice.key"});
}

// The check of the file system itself: only the name as stored counts.
TEST_F(FilesTest, ExactFileStateComparesTheStoredNameByteForByte) {
  WriteRaw("Alice.key", Pattern(304, 1));
  MakeFolder("keys");
  using File = platform::ExactFile;
  const struct {
    const char* asked;
    File::State kind;
    unsigned long long size;
  } cases[] = {
      {"Alice.key", File::Regular, 304}, {"alice.key", File::Absent, 0}, {"ALICE.KEY", File::Absent, 0},
      {"A*.key", File::Absent, 0},       {"keys", File::NotRegular, 0},  {"missing.key", File::Absent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const platform::ExactFile state = platform::ExactFileState(At(c.asked).c_str());
    EXPECT_EQ(state.state, c.kind);
    EXPECT_EQ(state.size, c.size);
  }
}

// The code-page functions take paths of at most 259 bytes; a key path of that
// length works throughout, so its temporary file's path is no longer.
TEST_F(FilesTest, KeyPathOfTheLongestLengthWorksThroughout) {
  char absolute[MAX_PATH];
  const DWORD length = GetFullPathNameA(folder_.c_str(), MAX_PATH, absolute, nullptr);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  const std::string name = "a-user-of-long-name.key";
  const std::size_t used = length + 1 + 1 + name.size();  // two separators
  ASSERT_LT(used, 259u) << "the working folder's path leaves no room for a folder of our own";
  const std::string inner(259 - used, 'f');
  MakeFolder(inner);
  const std::string path = std::string(absolute) + "\\" + inner + "\\" + name;
  ASSERT_EQ(path.size(), 259u);

  const Bytes first = Pattern(304, 1);
  const Bytes second = Pattern(304, 2);
  const Bytes third = Pattern(304, 3);
  ASSERT_TRUE(
      platform::CreateNewFile(path.c_str(), first.data(), first.size(), platform::FileAccess::OwnerOnly));
  ASSERT_TRUE(platform::ReplaceFileContent(path.c_str(), second.data(), second.size(),
                                           platform::FileAccess::OwnerOnly));
  ASSERT_TRUE(platform::ReplaceExistingFileContent(path.c_str(), third.data(), third.size(),
                                                   platform::FileAccess::OwnerOnly));
  Bytes read;
  EXPECT_TRUE(platform::ReadWholeFile(path.c_str(), read, 1000));
  EXPECT_EQ(read, third);
  platform::RemoveStaleTemporaries(path.c_str());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(At(inner)))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, Set{name});
  EXPECT_TRUE(platform::RemoveFile(path.c_str()));
}

// What a writer killed before its rename leaves: the name's start (all but
// its last eight bytes), '~', three characters that tag the whole name in
// upper case, four unique ones. "alice.key" is tagged ij5, "alice.kkb" 9r7,
// "Random Seed" v2e, "a.key" tls.
TEST_F(FilesTest, RemoveStaleTemporariesTakesOnlyStaleTemporariesOfThatFile) {
  for (const char* name : {"alice.key", "Random Seed", "a.key"}) WriteRaw(name, Pattern(304, 1));
  const Set stale = {"a~ij5k3m0", "A~ij5vvvv", "Ran~v2e0000", "~tls0000"};
  const Set kept = {
      "a~ij5k3m",    // too short
      "a~ij5k3m00",  // too long
      "a~9r7k3m0",   // a backup's, written beside without the key folder's lock
      "b~ij5k3m0",   // another start
      "a-ij5k3m0",   // no '~'
      "a~ij5.key",   // a key file is never a temporary one
      "Ran~v2e000w",
  };
  for (const std::string& name : stale) WriteRaw(name, Pattern(304, 2));
  for (const std::string& name : kept) WriteRaw(name, Pattern(304, 2));
  MakeFolder("a~ij5dir0");
  WriteRaw("a~ij5live", Pattern(304, 2));
  {
    // As its writer holds it until the rename; whether it was removed shows
    // once that writer lets go.
    const OpenedFile live(At("a~ij5live"));
    ASSERT_TRUE(live.IsOpen());
    for (const char* name : {"ALICE.KEY", "Random Seed", "a.key"})
      platform::RemoveStaleTemporaries(At(name).c_str());
  }
  Set left = kept;
  left.insert({"alice.key", "Random Seed", "a.key", "a~ij5dir0", "a~ij5live"});
  EXPECT_EQ(Names(), left);
}
#endif

#ifndef _WIN32  // users, modes and owners
// Root may write anywhere, so refusals are shown in a child that has given up
// its privileges; it reports through its exit status.
class UnprivilegedFilesTest : public FilesTest {
 protected:
  static constexpr uid_t kNobody = test_support::kNobody;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    FilesTest::SetUp();
  }

  int RunAsNobody(const std::function<int()>& check) const {
    return test_support::RunAsNobody(folder_, check);
  }
};

TEST_F(UnprivilegedFilesTest, ReplaceFileContentInAFolderClosedToWritingFailsAndLeavesTheOldFile) {
  const Bytes old = Pattern(304, 1);
  WriteRaw("alice.key", old, 0644);
  WriteRaw("secret.key", old, 0600);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const int result = RunAsNobody([] {
    const Bytes content = Pattern(304, 2);
    int failures = 0;
    if (platform::ReplaceFileContent("alice.key", content.data(), content.size(),
                                     platform::FileAccess::OwnerOnly))
      failures |= 1;
    if (platform::CreateNewFile("bob.key", content.data(), content.size(), platform::FileAccess::OwnerOnly))
      failures |= 2;
    Bytes read;
    if (platform::ReadWholeFile("secret.key", read, 1000)) failures |= 4;  // unreadable
    if (!platform::ReadWholeFile("alice.key", read, 1000) || read != Pattern(304, 1)) failures |= 8;
    return failures;
  });
  EXPECT_EQ(result, 0) << "1 replaced, 2 created, 4 read an unreadable file, 8 failed a readable one";
  EXPECT_EQ(ReadRaw("alice.key"), old);
  EXPECT_EQ(Names(), (Set{"alice.key", "secret.key"}));
}

// A writer may give its file only a group it is in. Outside the folder's
// group its file keeps the writer's own, and then the group bits would open
// it to a group the folder never named: it is owner-only. A setgid folder
// gives its group to every file made in it, and with it the group bits.
TEST_F(UnprivilegedFilesTest, AWriterOutsideTheFoldersGroupWritesOwnerOnlyUnlessTheFolderGivesItsGroup) {
  using shared_folder::kTeam;
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const struct {
    mode_t folder;
    unsigned mode;
    gid_t group;
  } cases[] = {{0770, 0600, kNobody}, {02770, 0660, kTeam}, {03770, 0640, kTeam}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(shared_folder::MakeFolder(At("keys"), c.folder, kNobody, kTeam));
    EXPECT_EQ(RunAsNobody([] {
                const Bytes content = Pattern(304, 2);
                return platform::CreateNewFile("keys/bob.key", content.data(), content.size(),
                                               platform::FileAccess::FolderShared) &&
                               platform::ReplaceFileContent("keys/Random Seed", content.data(),
                                                            content.size(),
                                                            platform::FileAccess::FolderShared)
                           ? 0
                           : 1;
              }),
              0);
    for (const char* name : {"keys/bob.key", "keys/Random Seed"}) {
      const struct stat status = StatRaw(name);
      EXPECT_EQ(status.st_mode & 07777, c.mode) << name;
      EXPECT_EQ(status.st_uid, kNobody) << name;
      EXPECT_EQ(status.st_gid, c.group) << name;
    }
    std::filesystem::remove_all(At("keys"));
  }
}

// Reading is denied by a file closed to the user or by a folder that lists
// its entries but may not be entered; not by a missing file, nor by a name
// that several entries match in other letter cases (which reads as missing).
TEST_F(UnprivilegedFilesTest, FileDeniesReadingWhatTheUserMayNotOpen) {
  WriteRaw("open.key", Pattern(304, 1), 0644);
  WriteRaw("closed.key", Pattern(304, 1), 0600);
  WriteRaw("twice.key", Pattern(304, 1), 0600);
  WriteRaw("TWICE.KEY", Pattern(304, 1), 0600);
  MakeFolder("unsearchable");
  WriteRaw("unsearchable/alice.key", Pattern(304, 1), 0644);
  ASSERT_EQ(chmod(At("unsearchable").c_str(), 0744), 0);  // listed, but not entered
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  const struct {
    const char* path;
    bool denied;
  } cases[] = {
      {"open.key", false},
      {"closed.key", true},
      {"CLOSED.KEY", true},
      {"missing.key", false},
      {"Twice.key", false},
      {"unsearchable/alice.key", true},
      {"unsearchable/bob.key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = c.path;
    EXPECT_EQ(RunAsNobody([&path] { return platform::FileDeniesReading(path.c_str()) ? 1 : 0; }),
              c.denied ? 1 : 0);
  }
  // Root may read it all.
  EXPECT_FALSE(platform::FileDeniesReading(At("closed.key").c_str()));
}

TEST_F(UnprivilegedFilesTest, ReplaceFileContentKeepsOwnerAndGroupWherePermitted) {
  WriteRaw("shared.key", Pattern(304, 1), 0640);
  ASSERT_EQ(chown(At("shared.key").c_str(), kNobody, kNobody), 0);
  const Bytes content = Pattern(304, 2);
  ASSERT_TRUE(platform::ReplaceFileContent(At("shared.key").c_str(), content.data(), content.size(),
                                           platform::FileAccess::KeepExisting));
  const struct stat status = StatRaw("shared.key");
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // A user who may not give the file away still replaces it, as its own.
  WriteRaw("root.key", Pattern(304, 1), 0644);
  ASSERT_EQ(chown(folder_.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(RunAsNobody([] {
              const Bytes mine = Pattern(304, 3);
              return platform::ReplaceFileContent("root.key", mine.data(), mine.size(),
                                                  platform::FileAccess::KeepExisting)
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(ReadRaw("root.key"), Pattern(304, 3));
  EXPECT_EQ(StatRaw("root.key").st_uid, kNobody);
  EXPECT_EQ(StatRaw("root.key").st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), (Set{"root.key", "shared.key"}));
}

#endif

}  // namespace
