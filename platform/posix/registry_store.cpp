#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/files.h"

namespace platform::registry {

namespace {

constexpr char kDefaultStore[] = "/etc/keskade/hklm.reg";

// Where the store is: the code-page path for the file layer, the file
// system's (UTF-8) paths for the calls made here.
struct Location {
  std::string file;
  std::string fileUtf8;
  std::string folderUtf8;
  std::string lockUtf8;
};

std::optional<Location> Locate() {
  const std::string path = StorePath();
  if (path.empty()) return std::nullopt;
  Location where;
  where.file = ResolvePath(path.c_str());
  where.fileUtf8 = CodePageToUtf8(where.file);
  const std::size_t cut = where.fileUtf8.rfind('/');
  where.folderUtf8 = cut == std::string::npos ? "." : cut == 0 ? "/" : where.fileUtf8.substr(0, cut);
  where.lockUtf8 = where.fileUtf8 + ".lock";
  return where;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long seconds = 0;
  long nanoseconds = 0;

  explicit Identity(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        seconds(status.st_mtim.tv_sec),
        nanoseconds(status.st_mtim.tv_nsec) {}
  Identity() = default;
  bool operator==(const Identity&) const = default;
};

// The registry of the file last seen, shared by every thread of the process.
struct Cache {
  bool valid = false;
  std::string fileUtf8;
  bool absent = false;
  Identity identity;
  std::string content;  // the bytes the registry was read from or written as
  RegistryFile registry;
  std::optional<ReadError> malformed;
};

std::mutex& CacheMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: handles may close during exit
  return *mutex;
}

Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

LONG ErrorOfErrno(LONG otherwise) {
  if (errno == ENOENT || errno == ENOTDIR) return ERROR_FILE_NOT_FOUND;
  if (errno == EACCES || errno == EPERM || errno == EROFS) return ERROR_ACCESS_DENIED;
  return otherwise;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

void SetAbsent(Cache& cache, const Location& where) {
  cache.valid = true;
  cache.fileUtf8 = where.fileUtf8;
  cache.absent = true;
  cache.identity = {};
  cache.content.clear();
  cache.registry = RegistryFile();
  cache.malformed.reset();
}

// Brings the cache up to date with the file. Without the lock a file of the
// same identity is taken as unchanged; under it the content is compared, so
// that no change can hide behind a coarse clock or a reused inode.
LONG Refresh(Cache& cache, const Location& where, bool locked) {
  const bool same = cache.valid && cache.fileUtf8 == where.fileUtf8;
  struct stat status;
  if (!locked) {
    if (stat(where.fileUtf8.c_str(), &status) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return ErrorOfErrno(ERROR_READ_FAULT);
      if (!same || !cache.absent) SetAbsent(cache, where);
      return ERROR_SUCCESS;
    }
    if (same && !cache.absent && cache.identity == Identity(status)) return ERROR_SUCCESS;
  }
  const Descriptor fd(open(where.fileUtf8.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    if (errno != ENOENT && errno != ENOTDIR) return ErrorOfErrno(ERROR_READ_FAULT);
    SetAbsent(cache, where);
    return ERROR_SUCCESS;
  }
  if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return ERROR_READ_FAULT;
  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() + 4096);
    const ssize_t got = read(fd.Get(), content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorOfErrno(ERROR_READ_FAULT);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);

  cache.identity = Identity(status);
  if (same && !cache.absent && cache.content == content) return ERROR_SUCCESS;
  cache.valid = false;
  RegistryFile registry;
  cache.malformed = ReadRegFile(
      std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size()), registry);
  cache.registry = std::move(registry);
  cache.content = std::move(content);
  cache.fileUtf8 = where.fileUtf8;
  cache.absent = false;
  cache.valid = true;
  return ERROR_SUCCESS;
}

LONG Malformed(const Cache& cache, ReadError* malformed) {
  if (malformed != nullptr) *malformed = *cache.malformed;
  return ERROR_BADDB;
}

bool MayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

LONG CheckWritable(const Location& where) {
  if (!MayWrite(where.folderUtf8)) return ErrorOfErrno(ERROR_ACCESS_DENIED);
  if (!MayWrite(where.fileUtf8) && errno != ENOENT) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

}  // namespace

std::string StorePath() {
  const char* named = std::getenv("KESKADE_REGISTRY");
  return Utf8ToCodePage(named != nullptr && *named != '\0' ? named : kDefaultStore).value_or("");
}

LONG ReadStore(const std::function<LONG(const RegistryFile&)>& read, ReadError* malformed) {
  const std::optional<Location> where = Locate();
  if (!where) return ERROR_FILE_NOT_FOUND;
  const std::lock_guard<std::mutex> hold(CacheMutex());
  Cache& cache = TheCache();
  if (const LONG status = Refresh(cache, *where, false); status != ERROR_SUCCESS) return status;
  if (cache.malformed) return Malformed(cache, malformed);
  return read(cache.registry);
}

LONG ChangeStore(const std::function<LONG(RegistryFile&)>& change, ReadError* malformed) {
  const std::optional<Location> where = Locate();
  if (!where) return ERROR_FILE_NOT_FOUND;
  if (const LONG status = CheckWritable(*where); status != ERROR_SUCCESS) return status;
  const std::lock_guard<std::mutex> hold(CacheMutex());

  // The lock file carries no data; a process that may write the store but
  // not the lock file still gets a shared description to lock through.
  int lockFd = open(where->lockUtf8.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (lockFd < 0 && errno == EACCES) lockFd = open(where->lockUtf8.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const Descriptor lock(lockFd);
  if (lock.Get() < 0) return ErrorOfErrno(ERROR_WRITE_FAULT);
  while (flock(lock.Get(), LOCK_EX) != 0)
    if (errno != EINTR) return ERROR_WRITE_FAULT;

  Cache& cache = TheCache();
  if (const LONG status = Refresh(cache, *where, true); status != ERROR_SUCCESS) return status;
  if (cache.malformed) return Malformed(cache, malformed);
  if (const LONG status = change(cache.registry); status != ERROR_SUCCESS) {
    cache.valid = false;  // `change` may have left part of its work behind
    return status;
  }
  std::string content = WriteRegFile(cache.registry);
  if (cache.absent) {
    // The file layer makes new files owner-only and keeps an existing file's
    // mode; HKEY_LOCAL_MACHINE is for every user to read.
    const int created =
        open(where->fileUtf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (created >= 0) close(created);
  }
  struct stat status;
  if (!ReplaceFileContent(where->file.c_str(), content.data(), content.size(), FileAccess::KeepExisting) ||
      stat(where->fileUtf8.c_str(), &status) != 0) {
    cache.valid = false;
    return ERROR_WRITE_FAULT;
  }
  cache.identity = Identity(status);
  cache.content = std::move(content);
  cache.absent = false;
  return ERROR_SUCCESS;
}

LONG CheckStoreWritable() {
  const std::optional<Location> where = Locate();
  return where ? CheckWritable(*where) : ERROR_FILE_NOT_FOUND;
}

}  // namespace platform::registry
