// keskade-reg run as a program, over a store file in the test's folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/registry_store.h"
#include "tests/test_support.h"
#include "tools/account_names.h"

extern char** environ;

namespace {

const char kProgram[] = KESKADE_REG_PROGRAM;
const char kKey[] = "HKLM\\Software\\Tessorin\\Vorlane Keskade\\1.0";
const char kFullKey[] = "HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0";

using test_support::ReadFileText;
using test_support::WriteFileText;

// A key path below HKLM of `depth` parts named "k".
std::string DeepKey(std::size_t depth) {
  std::string key = "HKLM";
  for (std::size_t i = 0; i < depth; ++i) key += "\\k";
  return key;
}

std::string Deep(std::size_t depth) { return DeepKey(depth).substr(5); }

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class KeskadeRegTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "reg-XXXXXX";  // a folder for each test, also when they share a process
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = std::filesystem::current_path().string() + "/" + name;
    store_ = folder_ + "/hklm.reg";
    setenv("KESKADE_REGISTRY", store_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KESKADE_REGISTRY"); }

  // Runs the tool with its output caught in files; `launcher` is a program
  // and its arguments that run the tool named last among them.
  Outcome Tool(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) const {
    std::vector<std::string> words = launcher;
    if (words.empty()) words.push_back(kProgram);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder_ + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    Outcome run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFileText(folder_ + "/out.txt");
    run.err = ReadFileText(folder_ + "/err.txt");
    return run;
  }

  void Succeeds(const std::vector<std::string>& args) const {
    const Outcome run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
  }

  // Runs the tool as `account`, from a copy that it can reach in the test's
  // folder; "" until the folder has been opened to others.
  Outcome ToolAs(const test_support::Account& account, const std::vector<std::string>& args) {
    if (reachable_.empty())
      reachable_ = test_support::CopyProgramForOthers(kProgram, {"libkeskade-framework.so"}, folder_);
    if (reachable_.empty()) return {};
    std::vector<std::string> words = test_support::SetprivAs(account);
    words.push_back(reachable_);
    return Tool(args, words);
  }

  Outcome ToolAsNobody(const std::vector<std::string>& args) {
    return ToolAs({test_support::kNobody, test_support::kNobody, {}}, args);
  }

  std::string folder_;
  std::string store_;
  std::string reachable_;
};

TEST_F(KeskadeRegTest, AddCreatesTheKeyAndQueryPrintsAsRegDoes) {
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/var/lib/keskade/keys"});
  Succeeds({"add", kKey, "/v", "Users", "/t", "REG_DWORD", "/d", "42"});
  Succeeds({"add", kKey, "/v", "Mask", "/t", "reg_dword", "/d", "0xFFFFFFFF"});
  Succeeds({"add", kKey, "/ve", "/d", "d"});
  const Outcome all = Tool({"query", kKey});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, std::string("\n") + kFullKey +
                         "\n"
                         "    KeyDir    REG_SZ    /var/lib/keskade/keys\n"
                         "    Users    REG_DWORD    0x2a\n"
                         "    Mask    REG_DWORD    0xffffffff\n"
                         "    (Default)    REG_SZ    d\n");
  const Outcome one =
      Tool({"query", "hkey_local_machine\\SOFTWARE\\Tessorin\\Vorlane Keskade\\1.0", "/v", "keydir"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, std::string("\n") + kFullKey + "\n    KeyDir    REG_SZ    /var/lib/keskade/keys\n");
  EXPECT_EQ(ReadFileText(store_).rfind("REGEDIT4\r\n", 0), 0u);
}

TEST_F(KeskadeRegTest, QueryShowsOtherTypesAndSubkeys) {
  WriteFileText(store_,
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin]\n\"Bin\"=hex:01,ab,ff\n"
                "\"List\"=hex(7):61,00,62,00,00,00\n\"Text\"=\"caf\xE9\"\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade]\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Another]\n");
  const Outcome run = Tool({"query", "HKLM\\software\\tessorin"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Tessorin\n"
            "    Bin    REG_BINARY    01ABFF\n"
            "    List    REG_MULTI_SZ    a\\0b\n"
            "    Text    REG_SZ    caf\xC3\xA9\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Another\n"
            "HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\n");
}

TEST_F(KeskadeRegTest, ReplacingAValueNeedsForce) {
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/old"});
  const Outcome refused = Tool({"add", kKey, "/v", "KEYDIR", "/d", "/new"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("/f"), std::string::npos) << refused.err;
  EXPECT_NE(ReadFileText(store_).find("\"KeyDir\"=\"/old\""), std::string::npos);
  Succeeds({"add", kKey, "/v", "KEYDIR", "/d", "/new", "/f"});
  EXPECT_NE(ReadFileText(store_).find("\"KeyDir\"=\"/new\""), std::string::npos) << ReadFileText(store_);
  // A key alone may be added again: nothing is replaced.
  Succeeds({"add", kKey});
}

TEST_F(KeskadeRegTest, DeletingNeedsForce) {
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  Succeeds({"add", "HKLM\\Software\\Tessorin\\Other", "/v", "Keep", "/d", "x"});
  const Outcome refused = Tool({"delete", kKey, "/v", "KeyDir"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("/f"), std::string::npos) << refused.err;
  EXPECT_NE(ReadFileText(store_).find("\"KeyDir\""), std::string::npos);
  Succeeds({"delete", kKey, "/v", "keydir", "/f"});
  EXPECT_EQ(ReadFileText(store_).find("\"KeyDir\""), std::string::npos);
  const Outcome missing = Tool({"delete", kKey, "/v", "KeyDir", "/f"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("unable to find"), std::string::npos) << missing.err;

  EXPECT_EQ(Tool({"delete", "HKLM\\Software\\Tessorin\\Vorlane Keskade"}).status, 1);
  Succeeds({"delete", "HKLM\\Software\\Tessorin\\Vorlane Keskade", "/f"});
  EXPECT_EQ(Tool({"query", kKey}).status, 1);
  EXPECT_EQ(Tool({"query", "HKLM\\Software\\Tessorin\\Other", "/v", "Keep"}).status, 0);
}

TEST_F(KeskadeRegTest, ImportAppliesAFileAndExportWritesRegedit4) {
  Succeeds({"add", kKey, "/v", "Old", "/d", "o"});
  Succeeds({"add", "HKLM\\Software\\Doomed\\Below"});
  const std::string import = folder_ + "/in.reg";
  WriteFileText(import,
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[-HKEY_LOCAL_MACHINE\\Software\\Doomed]\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\r\n"
                "\"Old\"=-\r\n"
                "\"KeyDir\"=\"/var/lib/keskade/keys\"\r\n"
                "\"Count\"=dword:00000010\r\n");
  Succeeds({"import", import});
  EXPECT_EQ(Tool({"query", "HKLM\\Software\\Doomed"}).status, 1);

  const std::string exported = folder_ + "/out.reg";
  Succeeds({"export", "HKLM\\Software\\Tessorin", exported});
  EXPECT_EQ(ReadFileText(exported),
            "REGEDIT4\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tessorin]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\r\n"
            "\"KeyDir\"=\"/var/lib/keskade/keys\"\r\n"
            "\"Count\"=dword:00000010\r\n\r\n");
  const Outcome again = Tool({"export", "HKLM\\Software\\Tessorin", exported});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("/y"), std::string::npos) << again.err;
  Succeeds({"export", "HKLM\\Software\\Tessorin", exported, "/y"});
}

TEST_F(KeskadeRegTest, MalformedFilesAreReportedWithTheirLineAndLeftAlone) {
  const std::string bad = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=hex:zz\n";
  const std::string import = folder_ + "/bad.reg";
  WriteFileText(import, bad);
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  const std::string before = ReadFileText(store_);
  const Outcome imported = Tool({"import", import});
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find("line 4"), std::string::npos) << imported.err;
  EXPECT_EQ(ReadFileText(store_), before);

  WriteFileText(store_, bad);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"query", "HKLM\\K"}, {"add", "HKLM\\K", "/v", "V", "/d", "x", "/f"}}) {
    const Outcome run = Tool(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_NE(run.err.find("malformed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFileText(store_), bad);
}

struct BadArguments {
  const char* what;
  std::vector<std::string> args;
  const char* message;  // part of what standard error says
};

void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.what; }

class KeskadeRegArgumentsTest : public KeskadeRegTest, public testing::WithParamInterface<BadArguments> {};

TEST_P(KeskadeRegArgumentsTest, FailWithAMessageAndChangeNothing) {
  const Outcome run = Tool(GetParam().args);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(store_));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeskadeRegArgumentsTest,
    testing::Values(BadArguments{"NoCommand", {}, "Usage"},
                    BadArguments{"UnknownCommand", {"frob", "HKLM\\x"}, "Unknown command"},
                    BadArguments{"MissingKey", {"query"}, "Invalid syntax"},
                    BadArguments{"OtherRoot", {"add", "HKCU\\Software", "/v", "x"}, "Only HKLM"},
                    BadArguments{"NoRoot", {"add", "Software\\x"}, "Invalid key name"},
                    BadArguments{"EmptyKeyPart", {"add", "HKLM\\a\\\\b"}, "Invalid key name"},
                    BadArguments{"KeyNameTooLong", {"add", "HKLM\\" + std::string(256, 'n')}, "at most 255"},
                    BadArguments{"KeyTooDeep", {"add", DeepKey(513)}, "at most 512 levels"},
                    BadArguments{"OptionWithoutArgument", {"add", "HKLM\\x", "/v"}, "needs an argument"},
                    BadArguments{"UnsupportedType",
                                 {"add", "HKLM\\x", "/v", "n", "/t", "REG_BINARY"},
                                 "Unsupported type"},
                    BadArguments{"DwordTooLarge",
                                 {"add", "HKLM\\x", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
                                 "Invalid REG_DWORD"},
                    BadArguments{"DwordNotANumber",
                                 {"add", "HKLM\\x", "/v", "n", "/t", "REG_DWORD", "/d", "12ab"},
                                 "Invalid REG_DWORD"},
                    BadArguments{"DwordEmptyHex",
                                 {"add", "HKLM\\x", "/v", "n", "/t", "REG_DWORD", "/d", "0x"},
                                 "Invalid REG_DWORD"},
                    BadArguments{"NotInTheCodePage", {"add", "HKLM\\x", "/v", "\xE4\xB8\xAD"}, "code page"},
                    BadArguments{"MissingKeyQueried", {"query", "HKLM\\Missing"}, "unable to find"},
                    BadArguments{"MissingImport", {"import", "/nonexistent/missing.reg"}, "does not exist"},
                    BadArguments{"ExportMissingKey",
                                 {"export", "HKLM\\Missing", "/nonexistent/out.reg"},
                                 "unable to find"},
                    BadArguments{"DeleteRoot", {"delete", "HKLM", "/f"}, "cannot be deleted"}),
    [](const testing::TestParamInfo<BadArguments>& info) { return info.param.what; });

TEST_F(KeskadeRegTest, HelpSucceeds) {
  const Outcome run = Tool({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("keskade-reg add KEY"), std::string::npos);
  EXPECT_NE(run.out.find("keskade-reg --version"), std::string::npos);
}

TEST_F(KeskadeRegTest, VersionNamesTheProduct) {
  const Outcome run = Tool({"--version"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, testing::MatchesRegex("keskade-reg \\(Vorlane Keskade\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(run.err, "");
}

// A key named on the command line is shown escaped in errors too.
TEST_F(KeskadeRegTest, ErrorsShowTheKeyNamedEscaped) {
  const struct {
    const char* key;
    const char* shown;
  } cases[] = {
      {"HKCU\x1b[2J\\Software", "\"HKCU\\x1b[2J\\Software\""},
      {"Nowhere\x1b]0;t\x07\\Software", "\"Nowhere\\x1b]0;t\\x07\\Software\""},
  };
  for (const auto& c : cases) {
    const Outcome run = Tool({"query", c.key});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
}

// Names, paths and data may hold what would drive the terminal.
TEST_F(KeskadeRegTest, QueryEscapesControlCharacters) {
  WriteFileText(store_,
                "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\x1b[1m]\n\"N\x1b]0;t\x07\"=hex(1):1b,5b,32,4a,0a,58,00\n"
                "\"List\"=hex(7):1b,00,00\n[HKEY_LOCAL_MACHINE\\K\x1b[1m\\S\x81]\n");
  const Outcome run = Tool({"query", "HKLM\\K\x1b[1m"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\nHKEY_LOCAL_MACHINE\\K\\x1b[1m\n"
            "    N\\x1b]0;t\\x07    REG_SZ    \\x1b[2J\\nX\n"
            "    List    REG_MULTI_SZ    \\x1b\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\K\\x1b[1m\\S\\x81\n");
}

TEST_F(KeskadeRegTest, AnotherUserIsDeniedWritesButMayRead) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  // So that the other user can reach the store and the program's copy.
  ASSERT_EQ(chmod(".", 0711), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  const std::string before = ReadFileText(store_);
  const Outcome denied = ToolAsNobody({"add", kKey, "/v", "KeyDir", "/d", "/other", "/f"});
  EXPECT_EQ(denied.status, 1);
  EXPECT_NE(denied.err.find("Access is denied"), std::string::npos) << denied.err;
  EXPECT_EQ(ReadFileText(store_), before);
  const Outcome read = ToolAsNobody({"query", kKey, "/v", "KeyDir"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find("/k"), std::string::npos);
}

// An administrator gives the store to a team; the lock file, made while the
// store was root's alone, still lets only root in. A member who may write
// the store is told what to change, and root's next write changes it.
TEST_F(KeskadeRegTest, ALockLeftFromBeforeAChmodIsNamedToMembersUntilRootWritesAgain) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  ASSERT_EQ(chmod(".", 0711), 0);
  ASSERT_EQ(chown(folder_.c_str(), 0, test_support::kTeam), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 02775), 0);
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  ASSERT_EQ(chown(store_.c_str(), 0, test_support::kTeam), 0);
  ASSERT_EQ(chmod(store_.c_str(), 0664), 0);
  const std::string before = ReadFileText(store_);

  const Outcome refused = ToolAs(test_support::kMember, {"add", kKey, "/v", "Name", "/d", "member"});
  EXPECT_EQ(refused.status, 1);
  const std::string lock = store_ + ".lock";
  const std::string team = GroupName(test_support::kTeam);
  EXPECT_EQ(refused.err, "ERROR: The registry's lock file " + lock +
                             " cannot be opened for writing by this user, who may change the registry file: "
                             "the lock file is 0600 of " +
                             UserName(0) + ":" + GroupName(0) +
                             ", and the registry file's writers need it 0660 of group " + team +
                             ". Root's next change with keskade-reg brings it in line, as does chgrp " +
                             team + " " + lock + " && chmod 0660 " + lock +
                             " by root or the lock file's owner. Nothing was changed.\n");
  EXPECT_EQ(ReadFileText(store_), before);

  Succeeds({"add", kKey, "/v", "Name", "/d", "root"});
  const Outcome member = ToolAs(test_support::kMember, {"add", kKey, "/v", "Name", "/d", "member", "/f"});
  EXPECT_EQ(member.status, 0) << member.err;
  const Outcome query = Tool({"query", kKey, "/v", "Name"});
  EXPECT_NE(query.out.find("REG_SZ    member"), std::string::npos) << query.out;
}

TEST_F(KeskadeRegTest, WriterGivesUpOnALockThatIsNeverReleased) {
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  const std::string before = ReadFileText(store_);
  const test_support::LockHolder holder(store_ + ".lock");
  ASSERT_TRUE(holder.Held());
  const Outcome run = Tool({"add", kKey, "/v", "KeyDir", "/d", "/other", "/f"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: The registry is locked by another process: " + store_ + ".lock"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileText(store_), before);
  // Readers take no lock.
  EXPECT_EQ(Tool({"query", kKey}).status, 0);
}

TEST_F(KeskadeRegTest, StoreOrImportLargerThanTheLimitIsRefusedAndNamed) {
  Succeeds({"add", kKey, "/v", "KeyDir", "/d", "/k"});
  const std::string import = folder_ + "/huge.reg";
  WriteFileText(import, "REGEDIT4\n");
  ASSERT_EQ(truncate(import.c_str(), platform::registry::kMaxStoreSize + 1), 0);
  const Outcome imported = Tool({"import", import});
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find(import + " is larger than"), std::string::npos) << imported.err;

  // Sparse files: nothing is read or allocated before the size is checked.
  for (const off_t size : {static_cast<off_t>(platform::registry::kMaxStoreSize) + 1, off_t{64} << 30}) {
    ASSERT_EQ(truncate(store_.c_str(), size), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"query", kKey}, {"add", kKey, "/v", "KeyDir", "/d", "/x", "/f"}}) {
      const Outcome run = Tool(args);
      EXPECT_EQ(run.status, 1) << args[0] << " " << size;
      EXPECT_NE(run.err.find("The registry file " + store_ + " is too large"), std::string::npos) << run.err;
    }
    struct stat status;
    ASSERT_EQ(stat(store_.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, size);
  }
}

// The store and the imported file each within the limit, the keys of both
// together beyond it: the import is refused as too large, not as a store that
// is malformed.
TEST_F(KeskadeRegTest, ImportThatWouldOutgrowTheStoreIsRefusedAsTooLarge) {
  // Keys of the longest name whose paths add up to just over half the limit.
  const auto halfFull = [](char filler) {
    constexpr std::size_t kLength = platform::registry::kMaxKeyNameLength;
    std::string text = "REGEDIT4\n";
    for (std::size_t i = 0; i <= platform::registry::kMaxStoreSize / 2 / kLength; ++i) {
      std::string name = std::to_string(i);
      name.insert(0, kLength - name.size(), filler);
      text += "[HKEY_LOCAL_MACHINE\\" + name + "]\n";
    }
    return text;
  };
  WriteFileText(store_, halfFull('s'));
  const std::string before = ReadFileText(store_);
  const std::string import = folder_ + "/in.reg";
  WriteFileText(import, halfFull('i'));
  const Outcome run = Tool({"import", import});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("The registry file " + store_ + " is too large, or would be after this change"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(ReadFileText(store_) == before);  // not printed: megabytes
}

TEST_F(KeskadeRegTest, ImportRefusesKeysBeyondTheLimits) {
  const std::string import = folder_ + "/in.reg";
  for (const std::string& path : {std::string(256, 'n'), Deep(513)}) {
    WriteFileText(import, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + path + "]\n");
    const Outcome run = Tool({"import", import});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(store_));
  }
  // At the limits.
  WriteFileText(import, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(255, 'n') +
                            "]\n[HKEY_LOCAL_MACHINE\\" + Deep(512) + "]\n");
  Succeeds({"import", import});
  Succeeds({"query", "HKLM\\" + std::string(255, 'n')});
  Succeeds({"query", DeepKey(512)});
}

}  // namespace
