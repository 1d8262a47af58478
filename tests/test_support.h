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

}  // namespace test_support
