// keskade-control at start, over a registry that keeps the applet from
// working: what it says on standard error, and, where standard error is no
// terminal, in a Qt box of its own after the applet's windows.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/memory_scan.h"
#include "tests/test_support.h"
#include "tools/account_names.h"

extern char** environ;

namespace {

using test_support::Account;
using test_support::ReadFileText;
using test_support::WriteFileText;

const char kProductKey[] = "HKLM\\Software\\Tessorin\\Vorlane Keskade\\1.0";
const std::filesystem::path kBuildTree = std::filesystem::path(KESKADE_CONTROL_PROGRAM).parent_path();

// What the user does at the applet's windows when the registry fails it: the
// double-click shows its box, or the sheet with no users.
const char kInvalidKeyDir[] =
    "dblclk\nexpect box \"Invalid KeyDir Registry Setting\" \"Vorlane Keskade\" 0x10010\nbox ok\n";
const char kSheet[] =
    "dblclk\nexpect window \"Vorlane Keskade Configuration\"\ntab 1\nexpect items 1043\nsheet cancel\n";

bool QtIsBuilt() { return std::filesystem::exists(kBuildTree / "libkeskade-qt.so"); }

// A text as a scenario line writes it.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + "\"";
}

struct HostRun {
  int status = -1;
  std::string err;
};

class ControlHostTest : public testing::Test {
 public:
  void SetKeyDir(const std::string& keyDir) const {
    WriteFileText(
        store_, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\n\"KeyDir\"=\"" +
                    keyDir + "\"\n");
  }

 protected:
  void SetUp() override {
    char name[] = "host-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = std::filesystem::absolute(name).string();
    store_ = folder_ + "/hklm.reg";
    keys_ = folder_ + "/keys";
    ASSERT_EQ(mkdir(keys_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    SetKeyDir(keys_);
    setenv("KESKADE_REGISTRY", store_.c_str(), 1);
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(display);
  }
  void TearDown() override { unsetenv("KESKADE_REGISTRY"); }

  // Plays `scenario` in keskade-control on `backend` as `account` (uid 0:
  // this process's own), its standard error caught in a file, or sent to
  // `errorTerminal` when that is given.
  HostRun Control(const std::string& backend, const std::string& scenario, const Account& account,
                  int errorTerminal = -1) {
    const std::string script = folder_ + "/test.scenario";
    WriteFileText(script, scenario);
    chmod(script.c_str(), 0644);
    HostRun run;
    const pid_t pid = StartHost({"--backend", backend, "--script", script}, account, -1, -1, errorTerminal);
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (errorTerminal < 0) run.err = ReadFileText(folder_ + "/err.txt");
    return run;
  }

  // Starts keskade-control with `options` before the applet, as `account`
  // (uid 0: this process's own), in the test's folder: its standard input
  // and output `input` and `output` (-1: /dev/null), its standard error
  // caught in the file err.txt there, or sent to `errorTerminal` when that
  // is given. The process, or -1.
  pid_t StartHost(std::vector<std::string> options, const Account& account, int input, int output,
                  int errorTerminal) {
    const std::string home = folder_ + "/home-" + std::to_string(account.uid);
    if (!std::filesystem::exists(home)) {
      EXPECT_EQ(mkdir(home.c_str(), 0700), 0);
      if (account.uid != 0) {
        EXPECT_EQ(chown(home.c_str(), account.uid, account.gid), 0);
      }
    }
    std::string program = KESKADE_CONTROL_PROGRAM;
    std::vector<std::string> words;
    std::map<std::string, std::string> environment = {{"XDG_RUNTIME_DIR", home}, {"HOME", home}};
    if (account.uid != 0) {
      // The build tree may be closed to others: a copy of the programs that
      // finds its libraries beside it.
      if (reachable_.empty())
        reachable_ = test_support::CopyProgramForOthers(
            program, {"keskade.cpl", "libkeskade-framework.so", "libkeskade-qt.so"}, folder_);
      if (reachable_.empty()) return -1;
      words = test_support::SetprivAs(account);
      program = reachable_;
    }
    const std::string applet = (std::filesystem::path(program).parent_path() / "keskade.cpl").string();
    words.push_back(program);
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(applet);

    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (environment.count(entry.substr(0, entry.find('='))) == 0) variables.push_back(entry);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    if (input >= 0)
      posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
      posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string err = folder_ + "/err.txt";
    if (errorTerminal >= 0)
      posix_spawn_file_actions_adddup2(&actions, errorTerminal, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::string folder_;
  std::string store_;
  std::string keys_;
  std::string reachable_;
};

struct StartUpCase {
  const char* what;
  // Spoils the registry for `account`; answers what the host is to say.
  std::function<std::string(const ControlHostTest&, const std::string& store, const std::string& folder)>
      spoil;
  Account account;  // uid 0: this process's own
  const char* applet;
};

void PrintTo(const StartUpCase& c, std::ostream* out) { *out << c.what; }

class StartUpTest : public ControlHostTest, public testing::WithParamInterface<StartUpCase> {};

const Account kRoot{0, 0, {}};

// The message names the cause; on the console that is all, on Qt without a
// terminal the same words follow in a box of the host's own, as one sentence
// each, once the applet's windows have closed.
TEST_P(StartUpTest, TheHostNamesTheCauseOnStandardErrorAndInABoxOfItsOwn) {
  const StartUpCase& c = GetParam();
  if (c.account.uid != 0 && (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0))
    GTEST_SKIP() << "acting as another account needs root and setpriv";
  const std::string message = c.spoil(*this, store_, folder_);
  if (c.account.uid != 0) {
    ASSERT_EQ(chmod(std::filesystem::current_path().c_str(), 0711), 0);
  }

  const HostRun console = Control("headless", std::string(c.applet) + "expect closed\n", c.account);
  EXPECT_EQ(console.status, 0) << console.err;
  EXPECT_EQ(console.err, "keskade-control: " + message + "\n");

  if (!QtIsBuilt()) GTEST_SKIP() << "the Qt front-end is not built";
  std::string sentence = message + ".";
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  const HostRun answered = Control("qt",
                                   std::string(c.applet) + "expect box " + Quoted(sentence) +
                                       " \"Vorlane Keskade\" 0x10\nbox ok\nexpect closed\n",
                                   c.account);
  EXPECT_EQ(answered.status, 0) << answered.err;
  EXPECT_THAT(answered.err, testing::HasSubstr("keskade-control: " + message + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Registries, StartUpTest,
    testing::Values(
        StartUpCase{"AMissingStore",
                    [](const ControlHostTest&, const std::string& store, const std::string&) {
                      std::filesystem::remove(store);
                      return "the registry file " + store +
                             " is missing: an administrator makes it with keskade-reg add \"" + kProductKey +
                             "\" /v KeyDir /d FOLDER";
                    },
                    kRoot, kInvalidKeyDir},
        StartUpCase{"AKeyFolderThatDoesNotExist",
                    [](const ControlHostTest& test, const std::string& store, const std::string& folder) {
                      test.SetKeyDir(folder + "/nowhere");
                      return "KeyDir in the registry file " + store + " names the key folder " + folder +
                             "/nowhere, which does not exist: no users are listed or made until it does";
                    },
                    kRoot, kSheet},
        StartUpCase{"AStoreOnlyTheTeamMayWrite",
                    [](const ControlHostTest&, const std::string& store, const std::string&) {
                      EXPECT_EQ(chown(store.c_str(), 0, test_support::kTeam), 0);
                      chmod(store.c_str(), 0664);
                      return "the registry file " + store +
                             " is read-only for this account: only root and members of group " +
                             GroupName(test_support::kTeam) + " may change it";
                    },
                    test_support::kOutsider, kInvalidKeyDir},
        StartUpCase{"AStoreItsLastWriterOwns",
                    [](const ControlHostTest&, const std::string& store, const std::string&) {
                      EXPECT_EQ(chown(store.c_str(), test_support::kMember.uid, test_support::kTeam), 0);
                      chmod(store.c_str(), 0664);
                      return "the registry file " + store +
                             " is read-only for this account: only root, the user " +
                             UserName(test_support::kMember.uid) + " and members of group " +
                             GroupName(test_support::kTeam) + " may change it";
                    },
                    test_support::kOutsider, kInvalidKeyDir},
        StartUpCase{"AFolderOnlyRootMayWrite",
                    [](const ControlHostTest&, const std::string& store, const std::string& folder) {
                      chmod(store.c_str(), 0666);
                      return "the registry file " + store +
                             " cannot be changed by this account: its folder " + folder +
                             " is read-only for it, and only root may change files there";
                    },
                    test_support::kOutsider, kInvalidKeyDir}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.what; });

// On a terminal the message is read there: no box follows the applet's.
TEST_F(ControlHostTest, OnATerminalTheHostShowsNoBoxOfItsOwn) {
  if (!QtIsBuilt()) GTEST_SKIP() << "the Qt front-end is not built";
  SetKeyDir(folder_ + "/nowhere");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(side, 0);
  const HostRun run = Control("qt", std::string(kSheet) + "expect closed\n", kRoot, side);
  close(side);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  close(terminal);
  EXPECT_EQ(run.status, 0) << said;
  EXPECT_THAT(said, testing::HasSubstr("names the key folder " + folder_ + "/nowhere, which does not exist"));
}

// What the host holds (what was typed into the applet, passwords included)
// no other process of its account reads: its /proc/PID/mem stays closed to
// them, as it is to a debugger.
TEST_F(ControlHostTest, NoOtherProcessOfItsAccountReadsTheHostsMemory) {
  // Root may read any process: as root, the host and the reader are another
  // account, else both are this process's.
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "acting as another account needs setpriv";
  const Account& account = root ? test_support::kOutsider : kRoot;
  if (root) {
    ASSERT_EQ(chmod(std::filesystem::current_path().c_str(), 0711), 0);
  }
  int input[2], output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t host = StartHost({"--console"}, account, input[0], output[1], -1);
  close(input[0]);
  close(output[1]);
  ASSERT_GT(host, 0);
  // Once it reports a mistyped command the host runs, as the account.
  const std::string mark = "mark\n";
  EXPECT_EQ(write(input[1], mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
  std::string shown;
  char buffer[4096];
  for (ssize_t got; shown.find("console:1: mark:") == std::string::npos &&
                    (got = read(output[0], buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<std::size_t>(got));
  EXPECT_THAT(shown, testing::HasSubstr("console:1: mark:"));
  const std::function<int()> reads = [host] {
    const test_support::ProcessMemory memory(host);
    if (!memory.Usable()) return 0;
    unsigned char byte = 0;
    for (const test_support::MemoryRange& range : memory.Readable())
      if (memory.Read(range.begin, &byte, 1) == 1) return 1;
    return 2;
  };
  int found = -1;
  if (root) {
    found = test_support::RunAs(account, folder_, reads);
  } else if (const pid_t reader = fork(); reader == 0) {
    _exit(reads());
  } else {
    int status = 0;
    if (reader > 0 && waitpid(reader, &status, 0) == reader && WIFEXITED(status)) found = WEXITSTATUS(status);
  }
  EXPECT_EQ(found, 0) << (found == 1   ? "the host's memory was read"
                          : found == 2 ? "the host's memory was opened"
                                       : "the reader did not run");
  close(input[1]);  // the end of its input closes the sheet
  while (read(output[0], buffer, sizeof buffer) > 0) {
  }
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
