// Small helpers the tests share: whole-file text and running a check as an
// unprivileged user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace test_support {

// The user and group "nobody": root may write anything, so refused access
// can only be shown as somebody else.
constexpr uid_t kNobody = 65534;

inline std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Runs `check` in a child process as the unprivileged user, from `folder`
// (the working folder's parents may be closed to others); the result is the
// child's exit status, or -1 when it did not exit normally.
inline int RunAsNobody(const std::string& folder, const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
        setuid(kNobody) != 0)
      _exit(100);
    _exit(check());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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

}  // namespace test_support
