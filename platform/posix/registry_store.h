// The file that keeps HKEY_LOCAL_MACHINE: KESKADE_REGISTRY names it, else
// /etc/keskade/hklm.reg. Every process may read it at any time; a writer holds
// an exclusive lock on the companion file STORE.lock while it re-reads the
// file, changes it and puts the new one in place, so that no change of a
// concurrent writer is lost and a kill leaves the old or the new file whole.
#pragma once

#include <functional>
#include <string>

#include "platform/posix/registry_file.h"

namespace platform::registry {

// The store file's path (system code page); empty when KESKADE_REGISTRY holds
// a character the code page lacks.
std::string StorePath();

// Runs `read` on the registry as the store file holds it now (no file: an
// empty registry). The file is parsed again only when its device, inode, size
// or modification time changed. ERROR_BADDB for a malformed file (described in
// `malformed` when given), ERROR_ACCESS_DENIED or ERROR_READ_FAULT when it
// cannot be read; else what `read` answers.
LONG ReadStore(const std::function<LONG(const RegistryFile&)>& read, ReadError* malformed = nullptr);

// Locks the store, re-reads it, runs `change` and, when that answers
// ERROR_SUCCESS, writes the result in place of the old file (a new file is
// made readable by all). Errors as ReadStore, and also ERROR_ACCESS_DENIED when
// the process may not write the file and its folder, ERROR_FILE_NOT_FOUND when
// the folder is missing, ERROR_WRITE_FAULT when the new file cannot be written
// (the old one then stays as it was). A malformed file is never written over.
LONG ChangeStore(const std::function<LONG(RegistryFile&)>& change, ReadError* malformed = nullptr);

// ERROR_SUCCESS when this process may write both the store file and its
// folder, else ERROR_ACCESS_DENIED (or ERROR_FILE_NOT_FOUND for a missing
// folder).
LONG CheckStoreWritable();

}  // namespace platform::registry
