#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace platform::registry {

namespace {

constexpr char kDefaultStore[] = "/etc/keskade/hklm.reg";
constexpr char kLockSuffix[] = ".lock";

// HKEY_LOCAL_MACHINE is for every user to read.
constexpr mode_t kNewStoreMode = 0644;

// Where the store is: the code-page paths for the platform layer, the file
// system's (UTF-8) paths for the calls made here.
struct Location {
  std::string file;
  std::string fileUtf8;
  std::string folderUtf8;
  std::string lock;
};

std::optional<Location> Locate() {
  const std::string path = StorePath();
  if (path.empty()) return std::nullopt;
  Location where;
  where.file = ResolvePath(path.c_str());
  where.fileUtf8 = CodePageToUtf8(where.file);
  const std::size_t cut = where.fileUtf8.rfind('/');
  where.folderUtf8 = cut == std::string::npos ? "." : cut == 0 ? "/" : where.fileUtf8.substr(0, cut);
  where.lock = where.file + kLockSuffix;
  return where;
}

// Read and write on the lock file for each class of users that may write
// the store, and nothing for the others: a lock needs a descriptor open for
// writing, so a process that may only read the store cannot take it (nor
// hold a lock of any kind on it). The lock's owner, who may change its mode
// anyway, keeps read and write, so that bringing the lock in line with the
// store never shuts out the writer who made it.
unsigned LockMode(mode_t store) {
  const unsigned writers = store & 0222;
  return writers | (writers << 1) | 0600;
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
  if (static_cast<unsigned long long>(status.st_size) > kMaxStoreSize) return ERROR_FILE_TOO_LARGE;
  // A byte more than the size shows a file that grew meanwhile.
  std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > kMaxStoreSize) return ERROR_FILE_TOO_LARGE;
      content.resize(std::min(2 * content.size(), kMaxStoreSize + 1));
    }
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

// Where a writer that failed to make the store's first file leaves no file.
class NewStore {
 public:
  // The file stands empty until the content takes its place, with the mode
  // the replacement keeps whatever the umask: an empty file reads as an
  // empty registry, as no file does.
  explicit NewStore(const std::string& fileUtf8) : fileUtf8_(fileUtf8) {
    const int fd = open(fileUtf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewStoreMode);
    if (fd < 0) return;
    made_ = fchmod(fd, kNewStoreMode) == 0;
    close(fd);
    if (!made_) unlink(fileUtf8.c_str());
  }
  ~NewStore() {
    if (made_) unlink(fileUtf8_.c_str());
  }
  NewStore(const NewStore&) = delete;
  NewStore& operator=(const NewStore&) = delete;

  void Keep() { made_ = false; }

 private:
  std::string fileUtf8_;
  bool made_ = false;
};

LockAccess LockAccessOf(const Location& where) {
  struct stat store;
  if (stat(where.fileUtf8.c_str(), &store) != 0) return {LockMode(kNewStoreMode), getegid()};
  return {LockMode(store.st_mode), store.st_gid};
}

LONG ReadLocked(const std::function<LONG(const RegistryFile&)>& read, ReadError* malformed) {
  const std::optional<Location> where = Locate();
  if (!where) return ERROR_FILE_NOT_FOUND;
  Cache& cache = TheCache();
  if (const LONG status = Refresh(cache, *where, false); status != ERROR_SUCCESS) return status;
  if (cache.malformed) return Malformed(cache, malformed);
  return read(cache.registry);
}

LONG ChangeLocked(const std::function<LONG(RegistryFile&)>& change, ReadError* malformed) {
  const std::optional<Location> where = Locate();
  if (!where) return ERROR_FILE_NOT_FOUND;
  if (const LONG status = CheckWritable(*where); status != ERROR_SUCCESS) return status;

  const LockAccess access = LockAccessOf(*where);
  const FileLock lock(where->lock.c_str(), access.mode, access.group, kLockWait);
  if (lock.GetStatus() == FileLock::Status::Busy) return ERROR_LOCK_VIOLATION;
  if (!lock.Held()) return ERROR_CANTWRITE;
  // No other writer is at work: a temporary file of the store is a dead one's.
  RemoveStaleTemporaries(where->file.c_str());

  Cache& cache = TheCache();
  if (const LONG status = Refresh(cache, *where, true); status != ERROR_SUCCESS) return status;
  if (cache.malformed) return Malformed(cache, malformed);
  // `change` may leave part of its work behind when it fails; the cache is
  // read again then.
  cache.valid = false;
  if (const LONG status = change(cache.registry); status != ERROR_SUCCESS) return status;
  std::string content = WriteRegFile(cache.registry);
  if (content.size() > kMaxStoreSize) return ERROR_FILE_TOO_LARGE;
  // The file layer makes new files owner-only and keeps an existing file's
  // mode.
  std::optional<NewStore> made;
  if (cache.absent) made.emplace(where->fileUtf8);
  if (!ReplaceFileContent(where->file.c_str(), content.data(), content.size(), FileAccess::KeepExisting))
    return ERROR_WRITE_FAULT;
  if (made) made->Keep();
  struct stat status;
  if (stat(where->fileUtf8.c_str(), &status) != 0) return ERROR_SUCCESS;
  cache.identity = Identity(status);
  cache.content = std::move(content);
  cache.absent = false;
  cache.valid = true;
  return ERROR_SUCCESS;
}

}  // namespace

std::string StorePath() {
  const char* named = std::getenv("KESKADE_REGISTRY");
  return Utf8ToCodePage(named != nullptr && *named != '\0' ? named : kDefaultStore).value_or("");
}

std::string StoreLockPath() {
  const std::optional<Location> where = Locate();
  return where ? where->lock : std::string();
}

std::optional<LockAccess> StoreLockAccess() {
  const std::optional<Location> where = Locate();
  if (!where) return std::nullopt;
  return LockAccessOf(*where);
}

LONG ReadStore(const std::function<LONG(const RegistryFile&)>& read, ReadError* malformed) {
  const std::lock_guard<std::mutex> hold(CacheMutex());
  const LONG status = WithoutExceptions([&] { return ReadLocked(read, malformed); });
  if (status == ERROR_OUTOFMEMORY) TheCache().valid = false;
  return status;
}

LONG ChangeStore(const std::function<LONG(RegistryFile&)>& change, ReadError* malformed) {
  const std::lock_guard<std::mutex> hold(CacheMutex());
  return WithoutExceptions([&] { return ChangeLocked(change, malformed); });
}

LONG CheckStoreWritable() {
  const std::optional<Location> where = Locate();
  return where ? CheckWritable(*where) : ERROR_FILE_NOT_FOUND;
}

}  // namespace platform::registry
