// The names that the tools give accounts in their messages: the user
// database's, else the number, since files may well belong to ids that have
// no entry.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <string>

inline std::string UserName(uid_t user) {
  const passwd* entry = getpwuid(user);
  return entry != nullptr ? entry->pw_name : std::to_string(user);
}

inline std::string GroupName(gid_t group) {
  const struct group* entry = getgrgid(group);
  return entry != nullptr ? entry->gr_name : std::to_string(group);
}
