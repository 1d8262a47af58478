#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

namespace {

std::atomic<long long> writesBeforeFailure{-1};

// A path of the file system (UTF-8) cut into its folder, with the separator,
// and its last component.
struct Location {
  std::string folder;
  std::string name;

  std::string Path() const { return folder + name; }
  const char* FolderForOpen() const { return folder.empty() ? "." : folder.c_str(); }
};

// The entry `path` names: its last component exactly, else the one entry of
// the folder equal to it without regard to case. Here, unlike on Windows,
// several entries may be equal so (ALICE.KEY beside alice.key); none of them
// is chosen then, or a name would reach another user's file. Empty when no
// entry can be named (no last component, or several such entries); the
// location as asked when nothing matches.
std::optional<Location> Resolve(const char* path) {
  const std::string_view text = path != nullptr ? path : "";
  const std::size_t cut = text.rfind(kPathSeparator);
  const std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
  Location location{CodePageToUtf8(text.substr(0, text.size() - name.size())), CodePageToUtf8(name)};
  if (name.empty()) return std::nullopt;
  struct stat status;
  if (name == "." || name == ".." || lstat(location.Path().c_str(), &status) == 0) return location;
  DIR* folder = opendir(location.FolderForOpen());
  if (folder == nullptr) return location;
  std::optional<std::string> match;
  bool several = false;
  while (const dirent* entry = readdir(folder)) {
    const std::optional<std::string> entryName = Utf8ToCodePage(entry->d_name);
    if (!entryName || !EqualNoCase(*entryName, name)) continue;
    several = match.has_value();
    if (several) break;
    match = entry->d_name;
  }
  closedir(folder);
  if (several) return std::nullopt;
  if (match) location.name = *match;
  return location;
}

// Opens what `path` names for reading; -1 with errno set when it cannot, as
// for a missing file when it names nothing. Non-blocking, so that a FIFO under
// the name cannot hang the caller.
int OpenForReading(const char* path) {
  const std::optional<Location> location = Resolve(path);
  if (!location) {
    errno = ENOENT;
    return -1;
  }
  return open(location->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// write(2) behind the test seam: once the budget is spent, the device is full.
ssize_t LayerWrite(int fd, const unsigned char* data, std::size_t size) {
  long long budget = writesBeforeFailure.load();
  if (budget >= 0) {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (static_cast<unsigned long long>(budget) < size) size = static_cast<std::size_t>(budget);
  }
  const ssize_t written = write(fd, data, size);
  if (written > 0 && budget >= 0) writesBeforeFailure.fetch_sub(written);
  return written;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* next = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = LayerWrite(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Flushes the folder so that a new or renamed name survives a crash. Failing
// here comes after the change is visible and cannot undo it, so it is not
// reported.
void FlushFolder(const Location& location) {
  const int fd = open(location.FolderForOpen(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A uniquely named temporary file beside `location`, never ending in ".key",
// so that neither a crash nor a concurrent writer leaves it in the way.
// ".NAME." with NAME cut to keep the whole temporary name within NAME_MAX,
// at a character boundary: what every temporary file for `name` begins with.
std::string TemporaryPrefix(const std::string& name) {
  std::size_t keep = name.size() < 200 ? name.size() : 200;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  // Appended piece by piece: GCC 12 at -O3 takes "." + text + "." for an
  // overlapping copy and warns.
  std::string prefix(1, '.');
  prefix.append(name, 0, keep);
  prefix += '.';
  return prefix;
}

constexpr std::string_view kTemporaryUnique = "XXXXXX";
constexpr std::string_view kTemporarySuffix = ".tmp";

class TemporaryFile {
 public:
  explicit TemporaryFile(const Location& location) {
    path_ = location.folder + TemporaryPrefix(location.name) + std::string(kTemporaryUnique) +
            std::string(kTemporarySuffix);
    fd_ = mkostemps(path_.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd_ < 0) path_.clear();
  }

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Writes the whole content, flushes it to the device and closes the file.
  bool Fill(const void* data, std::size_t size) {
    if (fd_ < 0 || !WriteAll(fd_, data, size) || fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  // After the temporary file has taken its final name.
  void Release() { path_.clear(); }

  // After the final name has been linked to it.
  void Remove() {
    unlink(path_.c_str());
    path_.clear();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Gives the new file the old one's owner and group where this process may;
// the owner first, since changing it can clear set-id bits of the mode.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return false;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return false;
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

std::optional<SharedAccess> AccessOfFolder(const char* folderUtf8) {
  struct stat status;
  if (stat(folderUtf8, &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & S_IWOTH) != 0)
    return std::nullopt;
  const unsigned group = status.st_mode & (S_IRGRP | S_IWGRP);
  const unsigned fileGroup = (status.st_mode & S_ISVTX) != 0 ? group & S_IRGRP : group;
  return SharedAccess{S_IRUSR | S_IWUSR | fileGroup, S_IRUSR | S_IWUSR | group, status.st_gid};
}

// Gives a file about to take its final name in `location`'s folder the access
// asked for. The group before the mode: changing it may clear set-id bits.
bool PrepareAccess(int fd, const Location& location, FileAccess access, const struct stat* replaced) {
  if (access == FileAccess::KeepExisting && replaced != nullptr) return TakeOwnerAndMode(fd, *replaced);
  if (access != FileAccess::FolderShared) return fchmod(fd, 0600) == 0;
  const std::optional<SharedAccess> shared = AccessOfFolder(location.FolderForOpen());
  if (!shared) return false;
  // A writer outside the folder's group keeps its own, which the group bits
  // would open to people the folder never named.
  if (fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(shared->group)) != 0)
    return errno == EPERM && fchmod(fd, 0600) == 0;
  return fchmod(fd, shared->fileMode) == 0;
}

}  // namespace

std::string ResolvePath(const char* path) {
  const std::string asked = path != nullptr ? path : "";
  const std::optional<Location> location = Resolve(path);
  if (!location) return asked;
  return Utf8ToCodePage(location->Path()).value_or(asked);
}

bool FileExists(const char* path) {
  const std::optional<Location> location = Resolve(path);
  struct stat status;
  return location && lstat(location->Path().c_str(), &status) == 0;
}

ExactFile ExactFileState(const char* path) {
  struct stat status;
  if (stat(CodePageToUtf8(path != nullptr ? path : "").c_str(), &status) != 0) return {ExactFile::Absent, 0};
  if (!S_ISREG(status.st_mode)) return {ExactFile::NotRegular, 0};
  return {ExactFile::Regular, static_cast<uint64_t>(status.st_size)};
}

bool SameFile(const char* a, const char* b) {
  const std::optional<Location> first = Resolve(a);
  const std::optional<Location> second = Resolve(b);
  struct stat one, other;
  return first && second && stat(first->Path().c_str(), &one) == 0 &&
         stat(second->Path().c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

bool CreateNewFile(const char* path, const void* data, std::size_t size, FileAccess access) {
  const std::optional<Location> resolved = Resolve(path);
  // Several entries equal without regard to case count as one that exists.
  if (!resolved) return false;
  const Location& location = *resolved;
  const std::string target = location.Path();
  struct stat status;
  if (lstat(target.c_str(), &status) == 0 || errno != ENOENT) return false;
  TemporaryFile temporary(location);
  if (temporary.Descriptor() < 0 || !PrepareAccess(temporary.Descriptor(), location, access, nullptr) ||
      !temporary.Fill(data, size))
    return false;
  // link() refuses an existing name, so of two creators exactly one wins and
  // nothing is overwritten.
  if (link(temporary.Path().c_str(), target.c_str()) != 0) return false;
  temporary.Remove();
  FlushFolder(location);
  return true;
}

namespace {

enum class Missing { Create, Fail };

bool Replace(const char* path, const void* data, std::size_t size, FileAccess access, Missing missing) {
  const std::optional<Location> resolved = Resolve(path);
  if (!resolved) return false;
  const Location& location = *resolved;
  const std::string target = location.Path();
  struct stat old;
  const bool exists = lstat(target.c_str(), &old) == 0;
  if ((!exists && (errno != ENOENT || missing == Missing::Fail)) || (exists && !S_ISREG(old.st_mode)))
    return false;
  TemporaryFile temporary(location);
  if (temporary.Descriptor() < 0) return false;
  // mkostemps makes the file the writer's own with mode 0600 already; the
  // explicit mode also clears what a umask or an ACL default may have added.
  if (!PrepareAccess(temporary.Descriptor(), location, access, exists ? &old : nullptr) ||
      !temporary.Fill(data, size))
    return false;
  if (rename(temporary.Path().c_str(), target.c_str()) != 0) return false;
  temporary.Release();
  FlushFolder(location);
  return true;
}

}  // namespace

bool ReplaceFileContent(const char* path, const void* data, std::size_t size, FileAccess access) {
  return Replace(path, data, size, access, Missing::Create);
}

bool ReplaceExistingFileContent(const char* path, const void* data, std::size_t size, FileAccess access) {
  return Replace(path, data, size, access, Missing::Fail);
}

std::optional<SharedAccess> FolderAccess(const char* folder) {
  return AccessOfFolder(CodePageToUtf8(folder != nullptr ? folder : "").c_str());
}

bool MayWriteFolder(const char* folder) {
  return faccessat(AT_FDCWD, CodePageToUtf8(folder != nullptr ? folder : "").c_str(), W_OK | X_OK,
                   AT_EACCESS) == 0;
}

bool OthersMayWriteFolder(const char* folder) {
  struct stat status;
  return stat(CodePageToUtf8(folder != nullptr ? folder : "").c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode) && (status.st_mode & S_IWOTH) != 0;
}

void RemoveStaleTemporaries(const char* path) {
  const std::optional<Location> resolved = Resolve(path);
  if (!resolved) return;
  const Location& location = *resolved;
  const std::string prefix = TemporaryPrefix(location.name);
  DIR* folder = opendir(location.FolderForOpen());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    // Exactly the prefix, six characters of mkostemps, the suffix.
    if (name.size() != prefix.size() + kTemporaryUnique.size() + kTemporarySuffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(kTemporarySuffix))
      continue;
    struct stat status;
    if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      unlinkat(dirfd(folder), entry->d_name, 0);
  }
  closedir(folder);
}

bool RemoveFile(const char* path) {
  const std::optional<Location> location = Resolve(path);
  return location && unlink(location->Path().c_str()) == 0;
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& content, std::size_t limit) {
  content.clear();
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat status;
  bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<unsigned long long>(status.st_size) <= limit;
  std::vector<unsigned char> bytes;
  if (whole) {
    // Room for one byte more than the size shows a file that grew meanwhile.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) whole = false;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    if (filled == bytes.size()) whole = false;
    bytes.resize(filled);
  }
  close(fd);
  if (whole) content = std::move(bytes);
  return whole;
}

bool ReadFileStart(const char* path, unsigned char* buffer, std::size_t capacity, std::size_t& length) {
  length = 0;
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat status;
  bool readable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  std::size_t filled = 0;
  while (readable && filled < capacity) {
    const ssize_t got = read(fd, buffer + filled, capacity - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readable = false;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  if (readable) length = filled;
  return readable;
}

bool FileDeniesReading(const char* path) {
  const int fd = OpenForReading(path);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

void FailWritesAfter(long long bytes) { writesBeforeFailure.store(bytes < 0 ? -1 : bytes); }

}  // namespace platform
