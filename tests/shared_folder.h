// Accounts that share a key folder, for the tests of what each may do there.
// Only root can become them. They need no entries in the account files, so
// none are made: 65534 is "nobody", the other ids and the group are unused.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

namespace shared_folder {

// The group of the people who share the folder.
constexpr gid_t kTeam = 64999;

struct Account {
  const char* name;
  uid_t uid;
  gid_t gid;
  bool inTeam;
};

inline std::ostream& operator<<(std::ostream& out, const Account& account) { return out << account.name; }

constexpr Account kAlice{"alice", 64998, 64998, true};
constexpr Account kBob{"bob", 65534, 65534, true};
constexpr Account kOutsider{"outsider", 64997, 64997, false};

// Runs `check` in a child process as `account` with the umask `mask`, from
// `folder` (entered before the switch, so that its parents need not be open
// to the account); the child's exit status, or -1 when it did not exit.
inline int RunAs(const Account& account, const std::string& folder, const std::function<int()>& check,
                 mode_t mask = 022) {
  const pid_t child = fork();
  if (child == 0) {
    const gid_t team = kTeam;
    if (chdir(folder.c_str()) != 0 || setgroups(account.inTeam ? 1 : 0, &team) != 0 ||
        setgid(account.gid) != 0 || setuid(account.uid) != 0)
      _exit(100);
    umask(mask);
    _exit(check());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Makes the folder `path` with exactly `mode`, of `owner` and `group`.
inline bool MakeFolder(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, group) == 0 &&
         chmod(path.c_str(), mode) == 0;
}

}  // namespace shared_folder
