#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

namespace {

std::atomic<long long> writesBeforeFailure{-1};

// A path cut into its folder, with the separator, and its last component.
struct Location {
  std::string folder;
  std::string name;

  std::string Path() const { return folder + name; }
};

Location Split(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') cut = 1;  // "C:name"
  const std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  return {std::string(path.substr(0, start)), std::string(path.substr(start))};
}

// The entry's name as the folder stores it, found by the file system's own
// matching without regard to case; empty when nothing is there. A name with
// a wildcard names no entry: the search would take it for a pattern. The
// answer holds '?' where the code page has no character for the stored one.
std::string StoredName(const Location& location) {
  if (location.name.empty() || location.name == "." || location.name == ".." ||
      location.name.find_first_of("*?") != std::string::npos)
    return {};
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(location.Path().c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return entry.cFileName;
}

// What the path names: the stored name when an entry matches one that the
// code page can spell, else the path as asked.
Location Resolve(const char* path) {
  Location location = Split(path != nullptr ? path : "");
  const std::string stored = StoredName(location);
  if (!stored.empty() && stored.find('?') == std::string::npos) location.name = stored;
  return location;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a path names, for reading; only a file on a disk, so that a device
// name such as CON cannot block or feed the caller.
HANDLE OpenForReading(const char* path) {
  const HANDLE file = CreateFileA(Resolve(path).Path().c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// WriteFile behind the test seam: once the budget is spent, the disk is full.
bool LayerWrite(HANDLE file, const unsigned char* data, DWORD size, DWORD& written) {
  written = 0;
  const long long budget = writesBeforeFailure.load();
  if (budget == 0) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  if (budget > 0 && static_cast<unsigned long long>(budget) < size) size = static_cast<DWORD>(budget);
  if (!WriteFile(file, data, size, &written, nullptr)) return false;
  if (budget > 0) writesBeforeFailure.fetch_sub(written);
  return true;
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* next = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!LayerWrite(file, next, chunk, written) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

// Temporary files keep the length of the name they stand in for, so that a
// key path that fits MAX_PATH still does with the temporary's name (for names
// of at least kTemporaryTail bytes): the name's start, '~', a tag of the
// whole name, a unique part. Its end is never ".key".
constexpr std::size_t kTagLength = 3;
constexpr std::size_t kUniqueLength = 4;
constexpr std::size_t kTemporaryTail = 1 + kTagLength + kUniqueLength;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";

void AppendDigits(std::string& out, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, value >>= 5) out += kDigits[value & 31];
}

// The start every temporary file of `name` has: the tag is of the name as the
// system's upper case has it, so that each spelling finds the others' files.
std::string TemporaryStem(const std::string& name) {
  std::string upper = name;
  if (!name.empty())
    LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()), upper.data(),
                 static_cast<int>(upper.size()));
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : upper) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string stem = name.substr(0, name.size() > kTemporaryTail ? name.size() - kTemporaryTail : 0);
  stem += '~';
  AppendDigits(stem, hash, kTagLength);
  return stem;
}

bool IsTemporaryOf(std::string_view entry, std::string_view stem) {
  if (entry.size() != stem.size() + kUniqueLength) return false;
  const std::size_t kept = stem.size() - 1 - kTagLength;
  if (!EqualNoCase(entry.substr(0, kept), stem.substr(0, kept)) ||
      entry.substr(kept, stem.size() - kept) != stem.substr(kept))
    return false;
  for (const char c : entry.substr(stem.size()))
    if (std::string_view(kDigits).find(c) == std::string_view::npos) return false;
  return true;
}

std::uint64_t NextUnique() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  std::uint64_t x = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                    static_cast<std::uint64_t>(now.QuadPart) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;  // splitmix64's finaliser
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A uniquely named temporary file beside `location`. It stays open until it
// has its final name or is gone, and others may rename or remove it but never
// open it exclusively: that is how RemoveStaleTemporaries tells a live
// writer's file from one a killed writer left.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Location& location) {
    const std::string stem = location.folder + TemporaryStem(location.name);
    for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
      path_ = stem;
      AppendDigits(path_, NextUnique(), kUniqueLength);
      file_ = CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
      if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }

  // Removed while still open, so that no other writer's temporary file can
  // take the name between closing and removing.
  ~TemporaryFile() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    if (!named_) DeleteFileA(path_.c_str());
    CloseHandle(file_);
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Writes the whole content and flushes it to the disk.
  bool Fill(const void* data, std::size_t size) {
    return file_ != INVALID_HANDLE_VALUE && WriteAll(file_, data, size) && FlushFileBuffers(file_);
  }

  // Gives the file the name `target`; without `replace`, an existing entry
  // of that name in any letter case makes it fail.
  bool MoveTo(const std::string& target, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    named_ = MoveFileExA(path_.c_str(), target.c_str(), flags) != 0;
    return named_;
  }

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool named_ = false;
};

enum class Missing { Create, Fail };

bool Replace(const char* path, const void* data, std::size_t size, Missing missing) {
  const Location location = Resolve(path);
  if (location.name.empty()) return false;
  const std::string target = location.Path();
  const DWORD attributes = GetFileAttributesA(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && (GetLastError() != ERROR_FILE_NOT_FOUND || missing == Missing::Fail)) return false;
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  TemporaryFile temporary(location);
  return temporary.Fill(data, size) && temporary.MoveTo(target, true);
}

}  // namespace

std::string ResolvePath(const char* path) { return Resolve(path).Path(); }

bool FileExists(const char* path) {
  const Location location = Resolve(path);
  return !location.name.empty() && GetFileAttributesA(location.Path().c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The volume and the file's index on it: together they name one file
// whichever of its names or links leads there.
std::optional<BY_HANDLE_FILE_INFORMATION> Identity(const char* path) {
  const HANDLE file = CreateFileA(Resolve(path).Path().c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return information;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> one = Identity(a);
  const std::optional<BY_HANDLE_FILE_INFORMATION> other = Identity(b);
  return one && other && one->dwVolumeSerialNumber == other->dwVolumeSerialNumber &&
         one->nFileIndexHigh == other->nFileIndexHigh && one->nFileIndexLow == other->nFileIndexLow;
}

bool CreateNewFile(const char* path, const void* data, std::size_t size, FileAccess) {
  const Location location = Resolve(path);
  if (location.name.empty() || GetFileAttributesA(location.Path().c_str()) != INVALID_FILE_ATTRIBUTES)
    return false;
  TemporaryFile temporary(location);
  // The move refuses an existing name, so of two creators exactly one wins
  // and nothing is overwritten.
  return temporary.Fill(data, size) && temporary.MoveTo(location.Path(), false);
}

bool ReplaceFileContent(const char* path, const void* data, std::size_t size, FileAccess) {
  return Replace(path, data, size, Missing::Create);
}

bool ReplaceExistingFileContent(const char* path, const void* data, std::size_t size, FileAccess) {
  return Replace(path, data, size, Missing::Fail);
}

// A new file takes the access rules its folder passes on, as Windows software
// leaves it; there are no mode bits or groups to carry over.
std::optional<SharedAccess> FolderAccess(const char*) { return SharedAccess{0600, 0600, 0}; }

bool OthersMayWriteFolder(const char*) { return false; }

bool MayWriteFolder(const char* folder) {
  const DWORD attributes = GetFileAttributesA(folder != nullptr ? folder : "");
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void RemoveStaleTemporaries(const char* path) {
  const Location location = Resolve(path);
  if (location.name.empty()) return;
  const std::string stem = TemporaryStem(location.name);
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((location.folder + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !IsTemporaryOf(entry.cFileName, stem))
      continue;
    // Opening it alone fails while a live writer holds it; closing removes it.
    const HANDLE stale =
        CreateFileA((location.folder + entry.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

bool RemoveFile(const char* path) {
  const Location location = Resolve(path);
  return !location.name.empty() && DeleteFileA(location.Path().c_str()) != 0;
}

namespace {

// Reads until `capacity` bytes are there or the file ends; false on an error.
bool ReadUpTo(HANDLE file, unsigned char* buffer, std::size_t capacity, std::size_t& filled) {
  filled = 0;
  while (filled < capacity) {
    const std::size_t left = capacity - filled;
    DWORD got = 0;
    if (!ReadFile(file, buffer + filled, left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left), &got,
                  nullptr))
      return false;
    if (got == 0) break;
    filled += got;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const char* path, std::vector<unsigned char>& content, std::size_t limit) {
  content.clear();
  const HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool whole = GetFileSizeEx(file, &size) != 0 && static_cast<unsigned long long>(size.QuadPart) <= limit;
  std::vector<unsigned char> bytes;
  if (whole) {
    // Room for one byte more than the size shows a file that grew meanwhile.
    bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t filled = 0;
    whole = ReadUpTo(file, bytes.data(), bytes.size(), filled) && filled < bytes.size();
    bytes.resize(filled);
  }
  CloseHandle(file);
  if (whole) content = std::move(bytes);
  return whole;
}

bool ReadFileStart(const char* path, unsigned char* buffer, std::size_t capacity, std::size_t& length) {
  length = 0;
  const HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t filled = 0;
  const bool readable = ReadUpTo(file, buffer, capacity, filled);
  CloseHandle(file);
  if (readable) length = filled;
  return readable;
}

ExactFile ExactFileState(const char* path) {
  const Location location = Split(path != nullptr ? path : "");
  WIN32_FIND_DATAA entry;
  const HANDLE search = location.name.find_first_of("*?") == std::string::npos
                            ? FindFirstFileA(location.Path().c_str(), &entry)
                            : INVALID_HANDLE_VALUE;
  if (search == INVALID_HANDLE_VALUE) return {ExactFile::Absent, 0};
  FindClose(search);
  if (location.name != entry.cFileName) return {ExactFile::Absent, 0};
  if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return {ExactFile::NotRegular, 0};
  return {ExactFile::Regular,
          (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow};
}

bool FileDeniesReading(const char* path) {
  const std::string target = Resolve(path).Path();
  const HANDLE file = CreateFileA(target.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  // A folder refuses such an open as access denied too.
  const DWORD failure = GetLastError();
  const DWORD attributes = GetFileAttributesA(target.c_str());
  return failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void FailWritesAfter(long long bytes) { writesBeforeFailure.store(bytes < 0 ? -1 : bytes); }

}  // namespace platform
