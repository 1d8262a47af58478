// keskade-control played by several accounts against one key folder and one
// registry, as a team on one machine uses them: what each member sees and may
// do, by the way the folder is set up, and the access of what they write.
// Each account runs a copy of the programs through setpriv, from a folder
// under the system's temporary folder, which every account may reach wherever
// the build tree lives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/shared_folder.h"
#include "tests/test_support.h"

namespace {

using shared_folder::Account;
using shared_folder::kAlice;
using shared_folder::kBob;
using shared_folder::kTeam;
using test_support::ReadFileText;
using test_support::WriteFileText;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// A file's mode, owner and group.
struct Access {
  unsigned mode;
  uid_t owner;
  gid_t group;
  bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Access& access) {
  return out << std::oct << access.mode << std::dec << " " << access.owner << ":" << access.group;
}

struct Played {
  int status = -1;
  std::string output;
};

class SharedKeyFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    std::string pattern = (std::filesystem::temp_directory_path() / "keskade-shared-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    control_ = test_support::CopyProgramForOthers(KESKADE_CONTROL_PROGRAM,
                                                  {"keskade.cpl", "libkeskade-framework.so"}, root_);
    ASSERT_FALSE(control_.empty());
    // The scenarios, where every account may read them.
    ASSERT_TRUE(shared_folder::MakeFolder(At("scenarios"), 0755, 0, 0));
    for (const auto& entry : std::filesystem::directory_iterator(SHARED_FOLDER_SCENARIOS)) {
      const std::filesystem::path copy = At("scenarios") + "/" + entry.path().filename().string();
      std::filesystem::copy_file(entry.path(), copy);
      ASSERT_EQ(chmod(copy.c_str(), 0644), 0);
    }
    // The registry as an installer sets it up for the team: the store and
    // its folder are the group's to write.
    ASSERT_TRUE(shared_folder::MakeFolder(At("registry"), 02770, 0, kTeam));
    WriteFileText(Registry(), std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane "
                                          "Keskade\\1.0]\r\n\"KeyDir\"=\"") +
                                  Keys() + "\"\r\n");
    ASSERT_EQ(chown(Registry().c_str(), 0, kTeam), 0);
    ASSERT_EQ(chmod(Registry().c_str(), 0660), 0);
    // Each account's own folder, where its backups go.
    for (const Account& account : {kAlice, kBob})
      ASSERT_TRUE(shared_folder::MakeFolder(Home(account), 0700, account.uid, account.gid));
  }

  void TearDown() override {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  std::string At(const std::string& name) const { return root_ + "/" + name; }
  std::string Keys() const { return At("keys"); }
  std::string Registry() const { return At("registry/hklm.reg"); }
  std::string Home(const Account& account) const { return At(account.name); }

  // Plays the scenario as `account`, a member of the team, under `mask`.
  Played Play(const Account& account, const std::string& scenario, mode_t mask) const {
    const std::string output = At("output.txt");
    const pid_t child = fork();
    if (child == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(Home(account).c_str()) != 0) _exit(100);
      const int in = open("/dev/null", O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) _exit(100);
      umask(mask);
      const std::string uid = "--reuid=" + std::to_string(account.uid);
      const std::string gid = "--regid=" + std::to_string(account.gid);
      const std::string groups = "--groups=" + std::to_string(kTeam);
      const std::string script = At("scenarios/" + scenario);
      const std::vector<std::string> environment = {"KESKADE_REGISTRY=" + Registry(), "KEYDIR=" + Keys(),
                                                    "WORKDIR=" + Home(account), "SEP=/",
                                                    "PATH=/usr/bin:/bin"};
      std::vector<char*> envp;
      for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
      envp.push_back(nullptr);
      execle(kSetpriv, kSetpriv, uid.c_str(), gid.c_str(), groups.c_str(), control_.c_str(), "--backend",
             "headless", "--script", script.c_str(), static_cast<char*>(nullptr), envp.data());
      _exit(101);
    }
    Played played;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
      played.status = WEXITSTATUS(status);
    played.output = ReadFileText(output);
    return played;
  }

  void Plays(const Account& account, const std::string& scenario, mode_t mask) const {
    const Played played = Play(account, scenario, mask);
    EXPECT_EQ(played.status, 0) << account << " playing " << scenario << ":\n" << played.output;
  }

  Access AccessOf(const std::string& path) const {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return {status.st_mode & 07777, status.st_uid, status.st_gid};
  }

  // Every entry of the key folder: shows a leftover temporary file at once.
  std::set<std::string> KeyFolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Keys()))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string root_;
  std::string control_;
};

using Names = std::set<std::string>;

// A group folder: every member lists, checks, changes and removes every
// user, and what each writes is the group's to read and write, whatever the
// writer's umask.
TEST_F(SharedKeyFolderTest, InAGroupFolderEveryMemberDoesEverything) {
  ASSERT_TRUE(shared_folder::MakeFolder(Keys(), 02770, 0, kTeam));
  Plays(kAlice, "create-alice.scenario", 0000);
  EXPECT_EQ(AccessOf(Keys() + "/alice.key"), (Access{0660, kAlice.uid, kTeam}));
  EXPECT_EQ(AccessOf(Keys() + "/Random Seed"), (Access{0660, kAlice.uid, kTeam}));
  Plays(kBob, "group-member.scenario", 0022);
  EXPECT_EQ(AccessOf(Keys() + "/bob.key"), (Access{0660, kBob.uid, kTeam}));
  EXPECT_EQ(AccessOf(Keys() + "/Random Seed"), (Access{0660, kBob.uid, kTeam}));
  EXPECT_EQ(KeyFolderEntries(), (Names{".lock", "Random Seed", "bob.key"}));
}

// A sticky folder: a member reads every key and backs up one whose password
// they know, into a backup that is theirs alone, but the others' key files
// stay as their owners left them; refusals are the pages' failure texts and
// leave no temporary file.
TEST_F(SharedKeyFolderTest, InAStickyFolderMembersReadEveryKeyButChangeOnlyTheirOwn) {
  ASSERT_TRUE(shared_folder::MakeFolder(Keys(), 03770, 0, kTeam));
  Plays(kAlice, "create-alice.scenario", 0022);
  const std::string alice = Keys() + "/alice.key";
  EXPECT_EQ(AccessOf(alice), (Access{0640, kAlice.uid, kTeam}));
  const std::string before = ReadFileText(alice);
  Plays(kBob, "sticky-member.scenario", 0000);
  EXPECT_EQ(ReadFileText(alice), before);
  EXPECT_EQ(AccessOf(alice), (Access{0640, kAlice.uid, kTeam}));
  EXPECT_EQ(AccessOf(Home(kBob) + "/alice.kkb"), (Access{0600, kBob.uid, kBob.gid}));
  // bob's seed file stands in for none of alice's: hers cannot be replaced.
  EXPECT_EQ(AccessOf(Keys() + "/Random Seed"), (Access{0640, kAlice.uid, kTeam}));
  EXPECT_EQ(KeyFolderEntries(), (Names{".lock", "Random Seed", "alice.key"}));
}

// A lock file closed to a member who may write the folder (alice's own, as
// one made before the folder was shared): bob's new user fails naming it,
// and nothing is written, not even the seed file.
TEST_F(SharedKeyFolderTest, ALockFileClosedToAMemberIsNamedAndNothingIsWritten) {
  ASSERT_TRUE(shared_folder::MakeFolder(Keys(), 02770, 0, kTeam));
  Plays(kAlice, "create-alice.scenario", 0022);
  ASSERT_EQ(chmod((Keys() + "/.lock").c_str(), 0600), 0);
  const std::string seed = ReadFileText(Keys() + "/Random Seed");
  Plays(kBob, "closed-lock.scenario", 0022);
  EXPECT_EQ(KeyFolderEntries(), (Names{".lock", "Random Seed", "alice.key"}));
  EXPECT_EQ(ReadFileText(Keys() + "/Random Seed"), seed);
}

// A key file the user may not read is whole: the dialog says it cannot be
// read, not that it is corrupt, and sends no one to a backup.
TEST_F(SharedKeyFolderTest, AKeyFileTheUserMayNotReadIsReportedAsSuchNotAsCorrupt) {
  ASSERT_TRUE(shared_folder::MakeFolder(Keys(), 02770, 0, kTeam));
  Plays(kAlice, "create-alice.scenario", 0022);
  // As a key file written before the folder's access was followed.
  ASSERT_EQ(chmod((Keys() + "/alice.key").c_str(), 0600), 0);
  WriteFileText(Keys() + "/zoe.key", ReadFileText(Keys() + "/alice.key").substr(0, 303));
  ASSERT_EQ(chown((Keys() + "/zoe.key").c_str(), kAlice.uid, kTeam), 0);
  ASSERT_EQ(chmod((Keys() + "/zoe.key").c_str(), 0660), 0);
  Plays(kBob, "unreadable-key.scenario", 0022);
}

}  // namespace
