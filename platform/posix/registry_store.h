// The file that keeps HKEY_LOCAL_MACHINE: KESKADE_REGISTRY names it, else
// /etc/keskade/hklm.reg. Every process may read it at any time; a writer holds
// an exclusive lock on the companion file STORE.lock while it re-reads the
// file, changes it and puts the new one in place, so that no change of a
// concurrent writer is lost and a kill leaves the old or the new file whole.
// Only a process that may write the store can take the lock, and a writer
// gives up on a lock that stays busy, so no reader can make writers wait.
#pragma once

#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/posix/registry_file.h"

namespace platform::registry {

// How long a writer waits for another writer's lock before it gives up.
inline constexpr std::chrono::seconds kLockWait{5};

// The store file's path (system code page); empty when KESKADE_REGISTRY holds
// a character the code page lacks.
std::string StorePath();
// The lock file beside it, STORE.lock; empty as StorePath is.
std::string StoreLockPath();

// Who may take the lock file: a writer that makes it, or that owns it or is
// root, gives it this mode and group, which follow the store's (read and
// write for each class of users that may write the store, and for the lock's
// owner; the store's group). For a missing store, those of the file a writer
// would make.
struct LockAccess {
  unsigned mode;
  unsigned group;
};
std::optional<LockAccess> StoreLockAccess();

// Runs `read` on the registry as the store file holds it now (no file: an
// empty registry). The file is parsed again only when its device, inode, size
// or modification time changed. ERROR_BADDB for a malformed file (described in
// `malformed` when given), ERROR_FILE_TOO_LARGE for one larger than
// kMaxStoreSize (refused before it is read), ERROR_ACCESS_DENIED or
// ERROR_READ_FAULT when it cannot be read, ERROR_OUTOFMEMORY when memory ran
// out; else what `read` answers. Nothing is thrown.
LONG ReadStore(const std::function<LONG(const RegistryFile&)>& read, ReadError* malformed = nullptr);

// Locks the store (bringing the lock file in line with StoreLockAccess where
// this process may), removes what writers killed before renaming left beside
// it, re-reads it, runs `change` and, when that answers ERROR_SUCCESS, writes
// the result in place of the old file (a new file is made readable by all).
// Errors as ReadStore, and also ERROR_ACCESS_DENIED when the process may not
// write the file and its folder, ERROR_FILE_NOT_FOUND when the folder is
// missing, ERROR_LOCK_VIOLATION when another process held the lock for all of
// kLockWait, ERROR_CANTWRITE when the lock file cannot be used (not a regular
// file, or not one this process may open for writing: made for other writers
// and neither this process's own nor opened by root), ERROR_FILE_TOO_LARGE when the
// result would be larger than kMaxStoreSize, ERROR_WRITE_FAULT when the new
// file cannot be written. On every error the old file stays as it was, and a
// malformed file is never written over.
LONG ChangeStore(const std::function<LONG(RegistryFile&)>& change, ReadError* malformed = nullptr);

// ERROR_SUCCESS when this process may write both the store file and its
// folder, else ERROR_ACCESS_DENIED (or ERROR_FILE_NOT_FOUND for a missing
// folder).
LONG CheckStoreWritable();

// Runs `call` and answers what it answers, or ERROR_OUTOFMEMORY when memory
// ran out on the way: no exception leaves the registry for its callers.
template <typename Call>
LONG WithoutExceptions(Call&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return ERROR_OUTOFMEMORY;
  }
}

}  // namespace platform::registry
