#include "platform/file_lock.h"

#include <windows.h>

#include <thread>

namespace platform {

namespace {

// The handle lives in the header's descriptor: Windows keeps kernel handles
// within 32 bits so that they pass between 32- and 64-bit processes.
HANDLE Handle(int fd) { return LongToHandle(fd); }

// An existing lock file or a new one. A new file takes the access rules its
// folder passes on, so the mode and group are not applied. The link itself
// is opened, never what it leads to, so that a link is refused below; the
// file cannot be removed while it is held.
HANDLE OpenLockFile(const char* path) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// An exclusive lock on every byte, held by this handle: other handles, also
// of this process, are excluded.
bool TryLock(HANDLE file) {
  OVERLAPPED whole = {};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}

}  // namespace

FileLock::FileLock(const char* path, unsigned, unsigned, std::chrono::milliseconds wait) {
  const HANDLE file = OpenLockFile(path != nullptr ? path : "");
  if (file == INVALID_HANDLE_VALUE) return;
  fd_ = HandleToLong(file);
  if (!IsRegularFile(file)) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  status_ = Status::Busy;
  while (true) {
    if (TryLock(file)) {
      status_ = Status::Held;
      return;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
      status_ = Status::Unusable;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Unlocked before closing: a closed handle's lock may linger until the
// system gets round to it.
FileLock::~FileLock() {
  if (fd_ == -1) return;
  if (status_ == Status::Held) {
    OVERLAPPED whole = {};
    UnlockFileEx(Handle(fd_), 0, MAXDWORD, MAXDWORD, &whole);
  }
  CloseHandle(Handle(fd_));
}

}  // namespace platform
