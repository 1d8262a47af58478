#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/codepage.h"

namespace platform {

namespace {

constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Gives the lock file `group` and then exactly `mode`: the group first, since
// changing it may clear set-id bits of the mode. A group the process may not
// give leaves the file's own.
bool TakeModeAndGroup(int fd, unsigned mode, unsigned group) {
  const bool grouped = fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 || errno == EPERM;
  return grouped && fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

// A new lock file with exactly `mode` whatever the umask, and `group` unless
// the process may not give it (then its own); or the existing one, which its
// owner or root first brings in line with `mode` and `group`, since who may
// use it is to follow what it guards when that changes. An existing file that
// is no regular file is answered as it is, for the caller to refuse.
// O_EXCL never follows a link, O_NOFOLLOW refuses one, and O_NONBLOCK keeps a
// FIFO under the name from blocking the open.
int OpenLockFile(const std::string& path, unsigned mode, unsigned group) {
  const int created = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600);
  if (created >= 0) {
    if (TakeModeAndGroup(created, mode, group)) return created;
    close(created);
    return -1;
  }
  if (errno != EEXIST) return -1;
  const int existing = open(path.c_str(), kOpenFlags);
  struct stat status;
  if (existing < 0 || fstat(existing, &status) != 0 || !S_ISREG(status.st_mode)) return existing;
  const bool mayChange = geteuid() == 0 || status.st_uid == geteuid();
  const bool inLine = (status.st_mode & 07777) == mode && status.st_gid == group;
  // Failing to change it leaves the lock usable to this process all the same.
  if (mayChange && !inLine) TakeModeAndGroup(existing, mode, group);
  return existing;
}

// A write lock on the whole file, owned by this open file description: it
// needs a descriptor open for writing, and threads of one process holding
// descriptions of their own exclude each other too.
bool TryLock(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

}  // namespace

FileLock::FileLock(const char* path, unsigned mode, unsigned group, std::chrono::milliseconds wait) {
  fd_ = OpenLockFile(CodePageToUtf8(path != nullptr ? path : ""), mode, group);
  struct stat status;
  if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  status_ = Status::Busy;
  while (true) {
    if (TryLock(fd_)) {
      status_ = Status::Held;
      return;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      status_ = Status::Unusable;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Closing the description releases its lock.
FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform
