// An exclusive lock between processes, held on a lock file beside what it
// guards. Only a process that may write the lock file can take it, and a lock
// that stays busy is given up after a bounded wait rather than waited for
// forever, so a reader can neither take it nor make a writer hang.
#pragma once

#include <chrono>

namespace platform {

class FileLock {
 public:
  enum class Status {
    Held,
    Busy,      // another process held it for the whole wait
    Unusable,  // cannot be opened for writing or made, or is no regular file
  };

  // Opens the lock file at `path` (system code page) for writing without
  // following a symbolic link, making it when it is missing, and waits at
  // most `wait` for the lock. A new file, and an existing one that this
  // process owns or that root opens, takes exactly `mode` and, where the
  // process may give it, the group `group`; another's is used as it is.
  FileLock(const char* path, unsigned mode, unsigned group, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Status GetStatus() const { return status_; }
  bool Held() const { return status_ == Status::Held; }

 private:
  int fd_ = -1;
  Status status_ = Status::Unusable;
};

}  // namespace platform
