// Files as the system uses them: small, written whole, never left torn.
// Paths are texts of the system code page; every function matches the last
// component of a path as ResolvePath does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A path holding none of kFolderMarks is a bare name, without a folder.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr char kFolderMarks[] = "\\/:";  // either slash, or a drive's colon
#else
inline constexpr char kPathSeparator = '/';
inline constexpr char kFolderMarks[] = "/";
#endif

// The path whose last component names the folder entry it stands for: the
// entry of exactly that name, else the only entry equal to it without regard
// to letter case. When several entries are equal so (ALICE.KEY beside
// alice.key, which Windows cannot hold) it stands for none of them, and
// every function here fails as for a missing file, except that creating
// fails as for an existing one. The path unchanged when it stands for no entry.
std::string ResolvePath(const char* path);

bool FileExists(const char* path);

// The folder entry named exactly as the path's last component, matched byte
// for byte rather than as ResolvePath matches: what a check of the files a
// program left behind sees.
struct ExactFile {
  enum State { Absent, NotRegular, Regular } state;
  uint64_t size;  // a regular file's; 0 otherwise
};
ExactFile ExactFileState(const char* path);

// Whether both paths lead to one existing file (the same device and inode,
// symbolic links followed): under the same name, another letter case or
// another hard link.
bool SameFile(const char* a, const char* b);

// What the files that several users share in a folder are made with: the
// folder's group; read and write for the owner; for the group, the folder's
// group read and write bits, the write bit dropped from files in a sticky
// folder, where each user changes and removes only their own; nothing for
// others. The lock that the folder's writers take keeps the group's write
// bit, or they could not take it. Absent when `folder` is no folder that can
// be examined, or when others may write it: a shared file there would be
// open to anyone, so writers refuse it.
struct SharedAccess {
  unsigned fileMode;
  unsigned lockMode;
  unsigned group;
};
std::optional<SharedAccess> FolderAccess(const char* folder);

// Whether `folder` is a folder that others may write, the one that
// FolderAccess refuses although it is there. Windows folders have access
// rules instead, which pass on to what is written in them.
bool OthersMayWriteFolder(const char* folder);

// Whether this process may make and remove entries in `folder`: what tells a
// file there that is closed to the process from a folder that is. On Windows,
// whose folders pass their rules on, a folder that is there.
bool MayWriteFolder(const char* folder);

// Who may use a file that the writers here make.
enum class FileAccess {
  // The writer's own, mode 0600, whatever the replaced file had: a file that
  // holds key material must not stay open to whoever owned the old one.
  OwnerOnly,
  // The replaced file's mode, and owner and group where permitted; a new
  // file is owner-only.
  KeepExisting,
  // What the file's folder gives (FolderAccess: fileMode and group), as a
  // Windows folder passes its access rules on, whatever the umask or the
  // replaced file had; owner-only when the writer may not give the file the
  // folder's group. The write fails where FolderAccess gives nothing.
  FolderShared,
};

// Creates a new file holding exactly `size` bytes, or nothing at all; fails
// when the name, in any letter case, already exists. KeepExisting, with no
// file to keep from, is owner-only.
bool CreateNewFile(const char* path, const void* data, std::size_t size, FileAccess access);

// Replaces a file's content in one step, or creates it. On any failure the
// old file is left whole.
bool ReplaceFileContent(const char* path, const void* data, std::size_t size, FileAccess access);

// As ReplaceFileContent, but only over a file that is there: when nothing is,
// it fails as for a missing file and creates nothing. Checked before the
// rename, so only a caller that excludes every remover of `path` (it holds
// their lock) can be sure that no removal slips in between.
bool ReplaceExistingFileContent(const char* path, const void* data, std::size_t size, FileAccess access);

// Removes what a writer killed between writing and renaming left beside
// `path`: the temporary files of ReplaceFileContent and CreateNewFile for that
// name. Only a caller that excludes every other writer of `path` (it holds
// their lock) may call it, or it would take a live writer's file away.
void RemoveStaleTemporaries(const char* path);

bool RemoveFile(const char* path);

// The whole file when it holds at most `limit` bytes; false when it is
// missing, unreadable or larger.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& content, std::size_t limit);

// Up to the first `capacity` bytes of a regular file, however long it is;
// `length` tells how many were read. False when it is missing, unreadable or
// not a regular file.
bool ReadFileStart(const char* path, unsigned char* buffer, std::size_t capacity, std::size_t& length);

// Whether opening `path` for reading is refused for want of access, to the
// file or to its folder: what tells a file kept from this user from a missing
// or damaged one.
bool FileDeniesReading(const char* path);

// Test seam: writes of the file layer fail (as on a full disk) once `bytes`
// more bytes have been written; a negative count turns failing off.
void FailWritesAfter(long long bytes);

}  // namespace platform
