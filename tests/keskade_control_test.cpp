// keskade-control as a program: a scenario or the console against the
// applet, its command line, its wrapper, and what it keeps from other
// processes, on the headless and the Qt front-ends and on a terminal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "applet/settings.h"
#include "platform/wipe.h"
#include "tests/memory_scan.h"
#include "tests/test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;

struct ProgramRun {
  int status;  // the exit status; -1 when it did not exit by itself within the time
  std::string out;
  std::string err;
};

// Runs the program argv[0] with `input` on its standard input, which stays
// open unless `closeInput`.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& input, bool closeInput) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {-2, "", ""};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const int out = open("control.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("control.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[0]);
  if (!input.empty() && write(pipeEnds[1], input.data(), input.size()) < 0)
    ADD_FAILURE() << "input not written";
  if (closeInput) close(pipeEnds[1]);
  int status = 0, exitStatus = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  if (!closeInput) close(pipeEnds[1]);
  return {exitStatus, test_support::ReadFileText("control.out"), test_support::ReadFileText("control.err")};
}

ProgramRun RunControl(std::vector<std::string> arguments, const std::string& input, bool closeInput) {
  arguments.insert(arguments.begin(), KESKADE_CONTROL_PROGRAM);
  return RunProgram(arguments, input, closeInput);
}

class ControlProgramTest : public testing::Test {
 protected:
  ControlProgramTest() {
    const std::string keys = std::filesystem::absolute("keys").string();
    std::filesystem::create_directory(keys);
    const std::string registry = std::filesystem::absolute("hklm.reg").string();
    test_support::WriteFileText(registry, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + ProductKeyPath +
                                              "]\n"
                                              "\"KeyDir\"=\"" +
                                              keys + "\"\n");
    setenv("KESKADE_REGISTRY", registry.c_str(), 1);
    // Without options the host opens the Qt windows when a display is
    // there: these runs are the console's.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(display);
  }
};

TEST_F(ControlProgramTest, RunsAScenarioAgainstTheApplet) {
  test_support::WriteFileText("open.scenario",
                              "dblclk\nexpect window \"Vorlane Keskade Configuration\"\ntab 4\n"
                              "sheet cancel\nexpect closed\n");
  const ProgramRun run = RunControl({"--script", "open.scenario", KESKADE_APPLET_LIBRARY}, "", false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Vorlane Keskade: Configure Vorlane Keskade Settings\n");
  EXPECT_EQ(run.err, "");
}

// Without a display a scenario still plays on Qt, offscreen.
TEST_F(ControlProgramTest, AScenarioPlaysOnQtWithoutADisplay) {
  if (!std::filesystem::exists(std::filesystem::path(KESKADE_FRAMEWORK_LIBRARY).parent_path() /
                               "libkeskade-qt.so"))
    GTEST_SKIP() << "the Qt front-end is not built";
  test_support::WriteFileText("open.scenario",
                              "dblclk\nexpect window \"Vorlane Keskade Configuration\"\ntab 4\n"
                              "sheet cancel\nexpect closed\n");
  const ProgramRun run =
      RunControl({"--backend", "qt", "--script", "open.scenario", KESKADE_APPLET_LIBRARY}, "", false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Vorlane Keskade: Configure Vorlane Keskade Settings\n");
}

// Qt on an X display that cannot be reached would end the process: chosen
// by the host, the Qt windows give way to the console, as without a display;
// asked for, they fail with the reason. Either way the program exits itself.
TEST_F(ControlProgramTest, AnXDisplayThatCannotBeReachedLeavesTheConsoleUnlessQtIsAskedFor) {
  if (!std::filesystem::exists(std::filesystem::path(KESKADE_FRAMEWORK_LIBRARY).parent_path() /
                               "libkeskade-qt.so"))
    GTEST_SKIP() << "the Qt front-end is not built";
  const std::string display = test_support::UnusedXDisplay();
  ASSERT_FALSE(display.empty());
  setenv("DISPLAY", display.c_str(), 1);
  test_support::WriteFileText("empty.scenario", "");
  const std::string unreachable =
      "keskade-control: Qt cannot start: the display " + display + " cannot be reached\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string outStart;  // the console's; nothing when Qt fails
    std::string err;
  } cases[] = {
      {{KESKADE_APPLET_LIBRARY},
       0,
       "Vorlane Keskade: Configure Vorlane Keskade Settings\nsheet \"Vorlane Keskade Configuration\"\n",
       ""},
      {{"--backend", "qt", KESKADE_APPLET_LIBRARY}, 1, "", unreachable},
      {{"--backend", "qt", "--script", "empty.scenario", KESKADE_APPLET_LIBRARY}, 1, "", unreachable},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[0]);
    const ProgramRun run = RunControl(test.arguments, "", true);
    EXPECT_EQ(run.status, test.status) << run.err;
    if (test.outStart.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_THAT(run.out, testing::StartsWith(test.outStart));
    }
    EXPECT_EQ(run.err, test.err);
  }
}

TEST_F(ControlProgramTest, AFailingScenarioExitsOneNamingItsLine) {
  test_support::WriteFileText("fail.scenario", "dblclk\nexpect tab 3\nsheet cancel\n");
  const ProgramRun run = RunControl({"--script", "fail.scenario", KESKADE_APPLET_LIBRARY}, "", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "fail.scenario:2: expect tab 3: expected tab 3, found tab 0\n");
}

TEST_F(ControlProgramTest, AScenarioEndingWithTheSheetOpenFailsWithoutReadingInput) {
  test_support::WriteFileText("open.scenario", "dblclk\n");
  const ProgramRun run =
      RunControl({"--script", "open.scenario", KESKADE_APPLET_LIBRARY}, "sheet ok\n", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "open.scenario: the scenario ended: expected no window open, found sheet \"Vorlane Keskade "
            "Configuration\"\n");
}

// The console is a person's, not a scenario: a mistyped command is reported
// and the console goes on, and the end of its input closes the sheet as
// Cancel would, with status 0.
TEST_F(ControlProgramTest, TheConsoleDoubleClicksReadsStandardInputAndCancelsAtItsEnd) {
  const ProgramRun run = RunControl({KESKADE_APPLET_LIBRARY}, "tab 9\ntab 2\n", true);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(run.out, testing::StartsWith("Vorlane Keskade: Configure Vorlane Keskade Settings\n"
                                           "sheet \"Vorlane Keskade Configuration\"\n"));
  EXPECT_THAT(run.out, HasSubstr("console:1: tab 9: expected tab 9, found a sheet of 5 tabs\n"));
  EXPECT_THAT(run.out, HasSubstr("2 \"File Overwrite\" (active)"));
  EXPECT_THAT(run.out, testing::EndsWith("no window open\n\n"));
}

// The console is the double-click's: once the sheet has closed, however the
// user closed it, the console ends with status 0 as the double-click returns,
// reading no further line, while its input stays open.
TEST_F(ControlProgramTest, TheConsoleEndsOnceTheLastWindowHasClosed) {
  for (const char* closing : {"sheet ok", "sheet cancel", "close"}) {
    SCOPED_TRACE(closing);
    const ProgramRun run =
        RunControl({KESKADE_APPLET_LIBRARY}, std::string("tab 2\n") + closing + "\nbogus\n", false);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("2 \"File Overwrite\" (active)"));
    EXPECT_THAT(run.out, Not(HasSubstr("bogus")));
    EXPECT_THAT(run.out, testing::EndsWith("\nno window open\n\n"));
  }
}

// The host is undumpable: no process of its account, this one included,
// may read its memory.
constexpr char kOnlyRootReadsTheHost[] = "only root reads the memory of keskade-control";

// keskade-control's console fed a line at a time, as a person types; its
// output is read up to a mark, so that the test knows each line has run.
class ConsoleSession {
 public:
  ConsoleSession() {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(KESKADE_CONTROL_PROGRAM, KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY, nullptr);
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }

  ~ConsoleSession() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }

  pid_t Pid() const { return child_; }

  // Sends the line and wipes it.
  void Send(std::string& line) {
    line += '\n';
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ADD_FAILURE() << "not sent";
    platform::Wipe(line);
  }

  // Once the console has run every line sent so far: it has reported the
  // mistyped command that this sends last.
  bool Settled() {
    std::string mark = "mark" + std::to_string(++marks_);
    const std::string reported = "console:" + std::to_string(++lines_ + sent_) + ": " + mark + ":";
    Send(mark);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output_text_.find(reported) == std::string::npos) {
      pollfd ready{output_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 1000) < 0) return false;
      char buffer[4096];
      const ssize_t got = ready.revents != 0 ? read(output_, buffer, sizeof buffer) : 0;
      if (got < 0 || (ready.revents != 0 && got == 0)) return false;
      output_text_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void Count(int lines) { sent_ += lines; }
  const std::string& Output() const { return output_text_; }

  // Ends the input; the console's exit status.
  int Finish() {
    close(input_);
    input_ = -1;
    char buffer[4096];
    while (read(output_, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    const bool exited = waitpid(child_, &status, 0) == child_ && WIFEXITED(status);
    child_ = -1;
    return exited ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t child_ = -1;
  int input_ = -1;
  int output_ = -1;
  int marks_ = 0;
  int lines_ = 0;  // the marks sent
  int sent_ = 0;   // the other lines sent
  std::string output_text_;
};

// Passwords typed at the console into the new-user and the change-password
// dialogs: while a dialog is open the process holds them; once the dialogs
// have closed, no copy is left anywhere in the console's memory.
TEST_F(ControlProgramTest, NoTypedPasswordStaysInTheConsolesMemory) {
  if (geteuid() != 0) GTEST_SKIP() << kOnlyRootReadsTheHost;
  std::string first = "first-" + std::to_string(getpid()) + "-pass-phrase-of-alice";
  std::string second = "second-" + std::to_string(getpid()) + "-pass-phrase-of-alice";
  const std::string maskedFirst = test_support::Masked(first);
  const std::string maskedSecond = test_support::Masked(second);
  ConsoleSession console;
  ASSERT_GT(console.Pid(), 0);
  const auto send = [&](std::vector<std::string> lines) {
    for (std::string& line : lines) console.Send(line);
    console.Count(static_cast<int>(lines.size()));
  };
  send({"tab 1", "click 1020", "type 1036 \"alice\"", "type 1037 \"Org\"", "type 1038 \"" + first + "\"",
        "type 1039 \"" + first + "\""});
  ASSERT_TRUE(console.Settled());
  EXPECT_GE(test_support::CountInProcessMemory(maskedFirst, console.Pid()), 1);
  send({"click 1", "box ok", "click 1022", "type 1031 \"" + first + "\"", "type 1050 \"" + second + "\"",
        "type 1051 \"" + second + "\""});
  ASSERT_TRUE(console.Settled());
  EXPECT_GE(test_support::CountInProcessMemory(maskedSecond, console.Pid()), 1);
  platform::Wipe(first);
  platform::Wipe(second);
  send({"click 1", "box ok"});
  ASSERT_TRUE(console.Settled());
  EXPECT_EQ(test_support::CountInProcessMemory(maskedFirst, console.Pid()), 0);
  EXPECT_EQ(test_support::CountInProcessMemory(maskedSecond, console.Pid()), 0);
  // The dialogs were not refused, so the passwords went all the way.
  EXPECT_THAT(console.Output(), HasSubstr("\"New user alice added successfully\""));
  EXPECT_THAT(console.Output(), HasSubstr("\"Password changed successfully.\""));
  EXPECT_EQ(console.Finish(), 0);
}

TEST_F(ControlProgramTest, WrongCommandLinesAndMissingPiecesFail) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  } cases[] = {
      {{"--frobnicate"}, 2, "Usage: keskade-control"},
      {{"--script"}, 2, "Usage: keskade-control"},
      {{"--script", "a", "--console"}, 2, "Usage: keskade-control"},
      {{"--backend", "gtk"}, 2, "Usage: keskade-control"},
      {{"a.cpl", "b.cpl"}, 2, "Usage: keskade-control"},
      {{"--backend", "qt", "--console"}, 2, "Usage: keskade-control"},
      {{"--backend", "qt", KESKADE_APPLET_LIBRARY}, 1, "keskade-control: the Qt windows need a display"},
      {{"--script", "absent.scenario"}, 1, "keskade-control: cannot read the scenario absent.scenario"},
      {{"--console", "absent.cpl"}, 1, "keskade-control: cannot load ./absent.cpl: "},
      {{"--console", KESKADE_FRAMEWORK_LIBRARY}, 1, "is no control-panel applet: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[0]);
    const ProgramRun run = RunControl(test.arguments, "", true);
    EXPECT_EQ(run.status, test.status);
    EXPECT_THAT(run.err, HasSubstr(test.error));
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun help = RunControl({"--help"}, "", true);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(
      help.out,
      HasSubstr(
          "Exit status: 0 when the windows or the console have closed or every line of the scenario held"));
}

// The CTest wrapper: a fresh registry and key directory, the set-up beside
// the scenario, the status passed on, nothing left behind.
TEST_F(ControlProgramTest, TheWrapperRunsTheSetUpPassesTheStatusOnAndCleansUp) {
  const std::string temporary = std::filesystem::absolute("wrapper-temporary").string();
  std::filesystem::create_directory(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);
  test_support::WriteFileText(
      "placed.setup.sh",
      "printf 'abcd' >placed.txt\n\"$KESKADE_REG\" add \"$PRODUCT_KEY\" /v Name /d Placed\n");
  test_support::WriteFileText("placed.scenario",
                              "expect reg \"KeyDir\" \"${KEYDIR}\"\nexpect reg \"Name\" \"Placed\"\n"
                              "expect file \"${WORKDIR}/placed.txt\" 4\nexpect file \"${KEYDIR}\" absent\n");
  test_support::WriteFileText("failing.setup.sh", "exit 3\n");
  test_support::WriteFileText("failing.scenario", "expect closed\n");
  test_support::WriteFileText("open.scenario", "dblclk\n");
  const struct {
    const char* scenario;
    int status;
    const char* error;
  } cases[] = {
      {"placed.scenario", 1, "placed.scenario:4: expect file \"${KEYDIR}\" absent: expected file"},
      {"failing.scenario", 1, "the set-up"},
      {"open.scenario", 1, "the scenario ended: expected no window open, found sheet"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scenario);
    const ProgramRun run =
        RunProgram({"/bin/sh", SCENARIO_WRAPPER, KESKADE_CONTROL_PROGRAM, KESKADE_REG_PROGRAM, test.scenario},
                   "", false);
    EXPECT_EQ(run.status, test.status);
    EXPECT_THAT(run.err, HasSubstr(test.error));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
  }
  test_support::WriteFileText(
      "placed.scenario", "expect reg \"Name\" \"Placed\"\nexpect file \"placed.txt\" 4\nexpect closed\n");
  const ProgramRun run = RunProgram(
      {"/bin/sh", SCENARIO_WRAPPER, KESKADE_CONTROL_PROGRAM, KESKADE_REG_PROGRAM, "placed.scenario"}, "",
      false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  EXPECT_FALSE(std::filesystem::exists("placed.txt"));  // made in the wrapper's folder
}

TEST_F(ControlProgramTest, VersionAndHelp) {
  const ProgramRun version = RunControl({"--version"}, "", true);
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, testing::MatchesRegex("keskade-control [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(version.err, "");
  const ProgramRun help = RunControl({"--help"}, "", true);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--version"));
  EXPECT_THAT(help.out, HasSubstr("Its command help lists"));  // the console's `help`, not --help
  EXPECT_EQ(help.err, "");
}

// The registry file it uses is named on standard error when it cannot serve,
// and the applet still says so in its own words.
TEST_F(ControlProgramTest, AMissingOrMalformedRegistryIsNamedAtStart) {
  test_support::WriteFileText("keydir.scenario",
                              "dblclk\nexpect box \"Invalid KeyDir Registry Setting\"\nbox ok\n");
  const std::string missing = std::filesystem::absolute("missing.reg").string();
  const std::string malformed = std::filesystem::absolute("malformed.reg").string();
  test_support::WriteFileText(malformed, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\nnot a value\n");
  const struct {
    std::string registry;
    std::string error;
  } cases[] = {
      {missing, "keskade-control: the registry file " + missing + " is missing: "},
      {malformed, "keskade-control: the registry file " + malformed + " is malformed at line 4: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.registry);
    setenv("KESKADE_REGISTRY", test.registry.c_str(), 1);
    const ProgramRun run = RunControl({"--script", "keydir.scenario", KESKADE_APPLET_LIBRARY}, "", true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, testing::StartsWith(test.error));
  }
}

// Scripts are read whole before they run and must be regular files of at
// most 1 MiB with lines of at most 4096 bytes, line break included.
TEST_F(ControlProgramTest, ScriptsAreBoundedRegularFiles) {
  std::filesystem::create_directory("folder.scenario");
  ASSERT_EQ(mkfifo("fifo.scenario", 0600), 0);
  test_support::WriteFileText("large.scenario", "dblclk\n" + std::string(1 << 20, '#'));
  test_support::WriteFileText("long-line.scenario",
                              "expect closed\n#" + std::string(4095, 'x') + "\nexpect closed\n");
  test_support::WriteFileText("longest-line.scenario",
                              "expect closed\n#" + std::string(4094, 'x') + "\nexpect closed\n");
  const struct {
    const char* script;
    int status;
    const char* error;
  } cases[] = {
      {"/dev/zero", 1, "keskade-control: the scenario /dev/zero is no regular file\n"},
      {"folder.scenario", 1, "keskade-control: the scenario folder.scenario is no regular file\n"},
      {"fifo.scenario", 1, "keskade-control: the scenario fifo.scenario is no regular file\n"},
      {"large.scenario", 1, "large.scenario: larger than 1048576 bytes\n"},
      {"long-line.scenario", 1, "long-line.scenario:2: a line longer than 4096 bytes\n"},
      {"longest-line.scenario", 0, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.script);
    const ProgramRun run = RunControl({"--script", test.script, KESKADE_APPLET_LIBRARY}, "", true);
    EXPECT_EQ(run.status, test.status);
    EXPECT_EQ(run.err, test.error);
  }
}

// A user cannot double-click the applet through its modal sheet; a script
// that tries fails at its line instead of nesting sheets until the stack ends.
TEST_F(ControlProgramTest, ADoubleClickWithAWindowOpenFails) {
  std::string script;
  for (int i = 0; i < 4000; ++i) script += "dblclk\n";
  test_support::WriteFileText("nested.scenario", script);
  const ProgramRun run = RunControl({"--script", "nested.scenario", KESKADE_APPLET_LIBRARY}, "", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "nested.scenario:2: dblclk: expected no window open, found sheet \"Vorlane Keskade "
            "Configuration\"\n");
}

// keskade-control on a pseudo-terminal of the test's own, whose slave end the
// test keeps open so as to read the terminal's modes after the program has
// gone. What the program writes is read with the terminal's '\r' removed.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& arguments, const std::function<void()>& inChild = {}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave_, fd);
      close(master_);
      close(slave_);
      if (inChild) inChild();
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0 && !waited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  pid_t Pid() const { return child_; }

  // What the program writes until `marker` has come, the marker included;
  // the rest stays for the next call. A marker that has not come within 30
  // seconds fails the test.
  std::string ReadUntil(const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t found;
    while ((found = pending_.find(marker)) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        ADD_FAILURE() << "no " << marker << " in " << pending_;
        return std::exchange(pending_, "");
      }
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) {
        ADD_FAILURE() << "the program ended before " << marker << " in " << pending_;
        return std::exchange(pending_, "");
      }
      for (const char c : std::string_view(bytes, static_cast<std::size_t>(got)))
        if (c != '\r') pending_ += c;
    }
    std::string read = pending_.substr(0, found + marker.size());
    pending_.erase(0, found + marker.size());
    return read;
  }

  void Write(const std::string& text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "not written: " << text;
  }

  bool Echoes() const {
    termios modes{};
    return tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
  }

  // The exit status, or 128 + the signal that ended the program.
  int Wait() {
    int status = 0;
    waited_ = waitpid(child_, &status, 0) == child_;
    if (!waited_) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool waited_ = false;
  std::string pending_;
};

constexpr char kSheetPrompt[] = "[Vorlane Keskade Configuration] > ";
constexpr char kNewUserPrompt[] = "[Create New Keskade User] > ";

TEST_F(ControlProgramTest, OnATerminalTheConsolePromptsWithTheTopWindowAndHelps) {
  TerminalSession console({KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY});
  console.ReadUntil(kSheetPrompt);
  console.Write("help\n");
  const std::string help = console.ReadUntil(kSheetPrompt);
  for (const char* command :
       {"\ndblclk ", "\nclick ID ", "\ntype ID \"TEXT\" ", "\nexpect closed ", "\nhelp "})
    EXPECT_THAT(help, HasSubstr(command));
  EXPECT_THAT(help, HasSubstr("OK and Cancel are controls 1 and 2"));
  console.Write("tab 1\nclick 1020\n");
  const std::string dialog = console.ReadUntil(kNewUserPrompt);
  EXPECT_THAT(dialog, HasSubstr("\n  static \"Username:\"\n  1036 edit \"\"\n"));
  EXPECT_THAT(dialog, HasSubstr("\n  group box \"User Details\"\n"));
  EXPECT_THAT(dialog, Not(HasSubstr("-1 ")));
  console.Write("click 1\n");
  EXPECT_THAT(console.ReadUntil("] > "), HasSubstr("[message box \"Create New User\"] > "));
  console.Write("box ok\nclose\nsheet cancel\n");
  // The sheet closed is the end: no prompt for another line.
  EXPECT_THAT(console.ReadUntil("no window open\n"), Not(HasSubstr("[no window open] > ")));
  EXPECT_EQ(console.Wait(), 0);
}

constexpr char kUp[] = "\x1b[A";
constexpr char kBackspace[] = "\x7f";

// Lines are edited as they are typed, and Up recalls the earlier ones, but
// no line that typed into a masked edit (with its text or asking for it),
// nor a line that did not parse (it may hold a password), nor the text typed
// at the question.
TEST_F(ControlProgramTest, OnATerminalLinesAreEditedAndRecalledButNoneForAMaskedEdit) {
  const std::string password = "Recalled-" + std::to_string(getpid());
  TerminalSession console({KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY},
                          [] { setenv("TERM", "vt100", 1); });
  console.ReadUntil(kSheetPrompt);
  for (const std::string line : {"tab 1", "click 1020"}) {
    console.Write(line + "\n");
    console.ReadUntil("] > ");
  }
  for (const std::string& line : std::vector<std::string>{
           "type 1036 \"alice\"", "type 1038 \"" + password + "\"", "bogus \"" + password + "\""}) {
    console.Write(line + "\n");
    console.ReadUntil(kNewUserPrompt);
  }
  console.Write("type 1039\n");
  console.ReadUntil("(not shown): ");
  console.Write(password + "\n");
  console.ReadUntil(kNewUserPrompt);
  // The last line kept, edited: "alice" becomes "alicx".
  console.Write(std::string(kUp) + kBackspace + kBackspace + "x\"\n");
  EXPECT_THAT(console.ReadUntil(kNewUserPrompt), HasSubstr("\n  1036 edit \"alicx\"\n"));
  // Further back: the edited line, the one it came from, then "click 1020",
  // which this dialog has no control for; then also the lines before that.
  console.Write(std::string(kUp) + kUp + kUp + "\n");
  EXPECT_THAT(console.ReadUntil(kNewUserPrompt), HasSubstr("console:9: click 1020: expected control 1020"));
  console.Write(std::string(kUp) + kUp + kUp + kUp + kUp + "\n");
  EXPECT_THAT(console.ReadUntil(kNewUserPrompt),
              HasSubstr("console:10: tab 1: expected the sheet on top, found dialog"));
  console.Write("click 2\nsheet cancel\n");
  console.ReadUntil("no window open\n");
  EXPECT_EQ(console.Wait(), 0);
}

// The passwords typed at the terminal, on a line and at the question, leave
// no copy in the console's memory once the dialog has closed, although the
// lines were edited as they were typed.
TEST_F(ControlProgramTest, OnATerminalNoTypedPasswordStaysInTheConsolesMemory) {
  if (geteuid() != 0) GTEST_SKIP() << kOnlyRootReadsTheHost;
  std::string onTheLine = "line-" + std::to_string(getpid()) + "-pass-phrase-of-alice";
  std::string asked = "asked-" + std::to_string(getpid()) + "-pass-phrase-of-alice";
  const std::string maskedOnTheLine = test_support::Masked(onTheLine);
  const std::string maskedAsked = test_support::Masked(asked);
  TerminalSession console({KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY},
                          [] { setenv("TERM", "vt100", 1); });
  console.ReadUntil(kSheetPrompt);
  console.Write("tab 1\nclick 1020\n");
  console.ReadUntil(kNewUserPrompt);
  for (const std::string& line : std::vector<std::string>{"type 1036 \"alice\"", "type 1037 \"Org\"",
                                                          "type 1038 \"" + onTheLine + "\""}) {
    console.Write(line + "\n");
    console.ReadUntil(kNewUserPrompt);
  }
  console.Write("type 1039\n");
  console.ReadUntil("(not shown): ");
  console.Write(onTheLine + "\n");
  console.ReadUntil(kNewUserPrompt);
  console.Write("click 1\n");
  console.ReadUntil("] > ");
  console.Write("box ok\nclick 1022\ntype 1031 \"" + onTheLine + "\"\ntype 1050\n");
  console.ReadUntil("(not shown): ");
  console.Write(asked + "\n");
  console.ReadUntil("] > ");
  console.Write("type 1051\n");
  console.ReadUntil("(not shown): ");
  console.Write(asked + "\n");
  console.ReadUntil("] > ");
  EXPECT_GE(test_support::CountInProcessMemory(maskedAsked, console.Pid()), 1);
  platform::Wipe(onTheLine);
  platform::Wipe(asked);
  console.Write("click 1\n");
  EXPECT_THAT(console.ReadUntil("] > "), HasSubstr("\"Password changed successfully.\""));
  console.Write("box ok\n");
  console.ReadUntil(kSheetPrompt);
  EXPECT_EQ(test_support::CountInProcessMemory(maskedOnTheLine, console.Pid()), 0);
  EXPECT_EQ(test_support::CountInProcessMemory(maskedAsked, console.Pid()), 0);
  console.Write("sheet cancel\n");
  EXPECT_EQ(console.Wait(), 0);
}

// `type ID` with no text asks for a masked edit's text without echoing it;
// the terminal echoes again afterwards, also when the program is
// interrupted while it asks.
TEST_F(ControlProgramTest, OnATerminalAMaskedEditsTextIsAskedForWithoutEcho) {
  const std::string password = "Hidden-" + std::to_string(getpid());
  TerminalSession console({KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY});
  console.ReadUntil(kSheetPrompt);
  console.Write("tab 1\nclick 1020\n");
  console.ReadUntil(kNewUserPrompt);
  console.Write("type 1038\n");
  console.ReadUntil("(not shown): ");
  EXPECT_FALSE(console.Echoes());
  console.Write(password + "\n");
  const std::string shown = console.ReadUntil(kNewUserPrompt);
  EXPECT_THAT(shown, HasSubstr("  1038 edit \"" + std::string(password.size(), '*') + "\" masked\n"));
  EXPECT_THAT(shown, Not(HasSubstr(password)));
  // The next line shows as it is typed; an edit that is not masked takes no
  // hidden text.
  console.Write("type 1036\n");
  const std::string next = console.ReadUntil(kNewUserPrompt);
  EXPECT_THAT(next, HasSubstr("type 1036\n"));
  EXPECT_THAT(
      next, HasSubstr("console:5: type 1036: malformed line: expected a text in double quotes at the end\n"));
  console.Write("type 1039\n");
  console.ReadUntil("(not shown): ");
  kill(console.Pid(), SIGINT);
  EXPECT_EQ(console.Wait(), 128 + SIGINT);
  EXPECT_TRUE(console.Echoes());
}

// Core dumps could hold a password typed into the applet.
TEST_F(ControlProgramTest, TheHostTurnsCoreDumpsOff) {
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max == 0) GTEST_SKIP() << "this process may make no core dump already";
  TerminalSession console({KESKADE_CONTROL_PROGRAM, "--console", KESKADE_APPLET_LIBRARY}, [core] {
    const rlimit allowed{core.rlim_max, core.rlim_max};
    if (setrlimit(RLIMIT_CORE, &allowed) != 0) _exit(126);
  });
  console.ReadUntil("sheet \"Vorlane Keskade Configuration\"\n");
  std::string line;
  std::istringstream limits(test_support::ReadFileText("/proc/" + std::to_string(console.Pid()) + "/limits"));
  while (std::getline(limits, line) && !line.starts_with("Max core file size")) {
  }
  EXPECT_THAT(line, testing::MatchesRegex("Max core file size +0 +0 +bytes *"));
}

}  // namespace
