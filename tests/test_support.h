// Small helpers the tests share: whole-file text and running a check or a
// program as an unprivileged user.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_lock.h"

#ifdef _WIN32
// POSIX's mkdir for the tests' folders; Windows folders have no mode bits.
inline int mkdir(const char* path, unsigned /*mode*/) { return _mkdir(path); }
#endif

namespace test_support {

inline std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

#ifdef _WIN32
// Another process, lock_holder.exe beside the test program, that holds the
// lock file at `path` as a writer would until this object goes away: its
// standard output says when it holds it, and the end of its standard input
// lets it go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE heldRead = nullptr, heldWrite = nullptr, releaseRead = nullptr;
    if (!CreatePipe(&heldRead, &heldWrite, &inherited, 0)) return;
    if (CreatePipe(&releaseRead, &release_, &inherited, 0)) {
      SetHandleInformation(heldRead, HANDLE_FLAG_INHERIT, 0);
      SetHandleInformation(release_, HANDLE_FLAG_INHERIT, 0);
      STARTUPINFOA startup = {};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = releaseRead;
      startup.hStdOutput = heldWrite;
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      std::string command = "\"" + HolderProgram() + "\" \"" + path + "\"";
      started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process_) != 0;
      CloseHandle(releaseRead);
    }
    CloseHandle(heldWrite);
    char held = 0;
    DWORD read = 0;
    held_ = started_ && ReadFile(heldRead, &held, 1, &read, nullptr) && read == 1 && held == '1';
    CloseHandle(heldRead);
  }
  ~LockHolder() {
    if (release_ != nullptr) CloseHandle(release_);
    if (!started_) return;
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Held() const { return held_; }

 private:
  static std::string HolderProgram() {
    char program[MAX_PATH];
    const std::string path(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
    return path.substr(0, path.find_last_of('\\') + 1) + "lock_holder.exe";
  }

  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
  bool held_ = false;
};
#endif

// Other users, child processes and special files are POSIX's.
#ifndef _WIN32
// The user and group "nobody": root may write anything, so refused access
// can only be shown as somebody else.
constexpr uid_t kNobody = 65534;

// An account that needs no entry in the user database: its ids alone.
struct Account {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary
};

// A group of writers sharing a file, two of its members and a user outside
// it, by their ids alone.
constexpr gid_t kTeam = 4242;
const Account kMember{4243, 4243, {kTeam}};
const Account kOtherMember{4244, 4244, {kTeam}};
const Account kOutsider{4245, 4245, {}};

// Runs `check` in a child process as `account`, from `folder` (the working
// folder's parents may be closed to others); the result is the child's exit
// status, or -1 when it did not exit normally.
inline int RunAs(const Account& account, const std::string& folder, const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || setgroups(account.groups.size(), account.groups.data()) != 0 ||
        setgid(account.gid) != 0 || setuid(account.uid) != 0)
      _exit(100);
    _exit(check());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The setpriv command words that run a program as `account`.
inline std::vector<std::string> SetprivAs(const Account& account) {
  std::string groups;
  for (const gid_t group : account.groups) {
    // Appended piece by piece: GCC 12 at -O3 takes "," + text for an
    // overlapping copy and warns.
    if (!groups.empty()) groups += ',';
    groups += std::to_string(group);
  }
  std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(account.uid),
                                    "--regid=" + std::to_string(account.gid)};
  words.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
  return words;
}

// RunAs the unprivileged user.
inline int RunAsNobody(const std::string& folder, const std::function<int()>& check) {
  return RunAs({kNobody, kNobody, {}}, folder, check);
}

// What a program run did: its exit status (-1: it did not exit) and output.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `words` with the environment changed by `env` (an empty value
// removes the variable), its output caught in files in `folder`; from
// `workingFolder` when one is given, else from this process's.
inline Outcome RunProgram(std::vector<std::string> words, const std::string& folder,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& workingFolder = "") {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty())
      variables.erase(name);
    else
      variables[name] = value;
  }
  std::vector<std::string> assignments;
  for (const auto& [name, value] : variables) assignments.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& assignment : assignments) envp.push_back(assignment.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string out = folder + "/out.txt";
  const std::string err = folder + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome run;
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFileText(out);
  run.err = ReadFileText(err);
  return run;
}

// Copies the program at `program`, and the libraries named `libraries` that
// lie beside it and that it finds there through its $ORIGIN run path, into a
// fresh folder of mode 0755 inside `parent`, so that another user can run it
// wherever the build tree lives (its folders may be closed to others).
// Answers the path of the copied program, or "" when copying failed.
inline std::string CopyProgramForOthers(const std::string& program, const std::vector<std::string>& libraries,
                                        const std::string& parent) {
  std::string folder = parent + "/programs-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chmod(folder.c_str(), 0755) != 0) return "";
  const std::filesystem::path source(program);
  std::vector<std::filesystem::path> files = {source};
  for (const std::string& library : libraries) files.push_back(source.parent_path() / library);
  for (const std::filesystem::path& file : files) {
    const std::filesystem::path copy = std::filesystem::path(folder) / file.filename();
    std::error_code failed;
    if (!std::filesystem::copy_file(file, copy, failed) || chmod(copy.c_str(), 0755) != 0) return "";
  }
  return (std::filesystem::path(folder) / source.filename()).string();
}

// What may stand where a lock file belongs and is no regular file: `plant`
// puts one at `path`, and says whether it did; a link points to `target`
// (which it may make first).
struct NotARegularFile {
  const char* what;
  bool (*plant)(const std::string& path, const std::string& target);
};

inline void PrintTo(const NotARegularFile& c, std::ostream* out) { *out << c.what; }

inline std::vector<NotARegularFile> NotRegularFiles() {
  return {
      {"Fifo", [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0666) == 0; }},
      {"LinkToAMissingFile",
       [](const std::string& path, const std::string& target) {
         return symlink(target.c_str(), path.c_str()) == 0;
       }},
      {"LinkToAFile",
       [](const std::string& path, const std::string& target) {
         WriteFileText(target, "");
         return symlink(target.c_str(), path.c_str()) == 0;
       }},
      {"Folder", [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0755) == 0; }},
  };
}

// A child process that runs `hold`, which calls the function it is given once
// it holds what it came for (a lock, say); the child then stays as it is until
// this object goes away, as a process that never lets go would.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<void(const std::function<void()>& holding)>& hold) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release_, O_CLOEXEC) == 0) child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(release_[1]);
      hold([&] {
        const char held = 1;
        if (write(ready[1], &held, 1) != 1) _exit(1);
        char ignored;
        while (read(release_[0], &ignored, 1) > 0) {
        }
      });
      _exit(0);
    }
    close(ready[1]);
    if (release_[0] >= 0) close(release_[0]);
    char held = 0;
    holding_ = child_ > 0 && read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
  }
  ~HoldingChild() {
    if (release_[1] >= 0) close(release_[1]);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // Whether the child got as far as holding.
  bool Holding() const { return holding_; }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holding_ = false;
};

// A child process that holds the lock file at `path` as a writer would.
class LockHolder : public HoldingChild {
 public:
  explicit LockHolder(const std::string& path)
      : HoldingChild([path](const std::function<void()>& holding) {
          const platform::FileLock lock(path.c_str(), 0600, getegid(), std::chrono::milliseconds(0));
          if (lock.Held()) holding();
        }) {}

  bool Held() const { return Holding(); }
};

// Starts two child processes at the same moment, each running `body` with its
// number (0 or 1); answers the index of the one child whose body returned
// true, or -1 when not exactly one did (or a child did not exit normally).
inline int OneWinnerOfTwo(const std::function<bool(int)>& body) {
  int start[2];
  if (pipe(start) != 0) return -1;
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) < 0) _exit(3);  // returns once the parent closes its end
      _exit(body(i) ? 0 : 1);
    }
  }
  close(start[0]);
  close(start[1]);
  int winners = 0, winner = -1;
  for (pid_t child : children) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
      return -1;
    if (WEXITSTATUS(status) == 0) ++winners, winner = child == children[0] ? 0 : 1;
  }
  return winners == 1 ? winner : -1;
}

// A display ":N" that no X server on this machine answers: neither its
// socket file nor its abstract socket is there. "" if every one tried is taken.
inline std::string UnusedXDisplay() {
  const std::string sockets = ReadFileText("/proc/net/unix");
  for (int number = 500; number < 1500; ++number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!std::filesystem::exists(socket) && sockets.find("@" + socket + "\n") == std::string::npos)
      return ":" + std::to_string(number);
  }
  return "";
}
#endif

}  // namespace test_support
