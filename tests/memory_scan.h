// Finding a secret anywhere in a process's memory: every readable mapping of
// /proc/PID/maps, read through /proc/PID/mem (on Windows every committed
// readable page of this process, read with ReadProcessMemory), heap, stacks
// and freed blocks included. The secret is handed over masked, so that the
// search itself holds no plain copy of it to find.
#pragma once

#include <sys/types.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_SCAN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_SCAN_UNDER_ASAN 1
#endif
#endif
#ifdef MEMORY_SCAN_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace test_support {

// AddressSanitizer's shadow: terabytes of its bookkeeping about the memory,
// none of it memory of the program's, too large to read through.
inline bool IsSanitizerShadow(std::uintptr_t begin, std::uintptr_t end) {
#ifdef MEMORY_SCAN_UNDER_ASAN
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  return end > offset && begin < offset + ((std::uintptr_t{1} << 47) >> scale);
#else
  (void)begin;
  (void)end;
  return false;
#endif
}

inline constexpr unsigned char kSecretMask = 0xA5;

// `secret` with every byte XORed with kSecretMask.
inline std::string Masked(const std::string& secret) {
  std::string masked = secret;
  for (char& c : masked) c = static_cast<char>(c ^ kSecretMask);
  return masked;
}

struct MemoryRange {
  std::uintptr_t begin, end;
  bool writable;
};

#ifdef _WIN32
// This process's committed pages that may be read. ReadProcessMemory fails
// rather than faults on a page that changes meanwhile.
class ProcessMemory {
 public:
  explicit ProcessMemory(pid_t pid) : usable_(pid == 0) {
    MEMORY_BASIC_INFORMATION region;
    for (auto* at = static_cast<unsigned char*>(nullptr);
         VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<unsigned char*>(region.BaseAddress) + region.RegionSize) {
      const DWORD unreadable = PAGE_NOACCESS | PAGE_GUARD;
      const DWORD writable =
          PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
      if (region.State == MEM_COMMIT && (region.Protect & unreadable) == 0)
        readable_.push_back({reinterpret_cast<std::uintptr_t>(region.BaseAddress),
                             reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize,
                             (region.Protect & writable) != 0});
    }
  }
  bool Usable() const { return usable_; }
  const std::vector<MemoryRange>& Readable() const { return readable_; }
  long long Read(std::uintptr_t at, unsigned char* buffer, std::size_t size) const {
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), buffer, size, &got) &&
        got == 0)
      return -1;
    return static_cast<long long>(got);
  }
  static void* MapWindow(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  static void UnmapWindow(void* window, std::size_t) { VirtualFree(window, 0, MEM_RELEASE); }

 private:
  bool usable_;
  std::vector<MemoryRange> readable_;
};
#else
// The readable mappings of /proc/PID/maps, read through /proc/PID/mem.
class ProcessMemory {
 public:
  explicit ProcessMemory(pid_t pid) {
    const std::string proc = pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
    if (FILE* maps = std::fopen((proc + "/maps").c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long begin = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &begin, &end, permissions) == 3 && permissions[0] == 'r')
          readable_.push_back({begin, end, permissions[1] == 'w'});
      }
      std::fclose(maps);
    }
    memory_ = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ProcessMemory() {
    if (memory_ >= 0) close(memory_);
  }
  ProcessMemory(const ProcessMemory&) = delete;
  ProcessMemory& operator=(const ProcessMemory&) = delete;

  bool Usable() const { return memory_ >= 0; }
  const std::vector<MemoryRange>& Readable() const { return readable_; }
  long long Read(std::uintptr_t at, unsigned char* buffer, std::size_t size) const {
    return pread(memory_, buffer, size, static_cast<off_t>(at));
  }
  static void* MapWindow(std::size_t size) {
    void* window = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return window != MAP_FAILED ? window : nullptr;
  }
  static void UnmapWindow(void* window, std::size_t size) { munmap(window, size); }

 private:
  std::vector<MemoryRange> readable_;
  int memory_ = -1;
};
#endif

// Which memory a search reads: every readable page, or only those the
// process may write, where whatever it copied at run time lies (not the
// programs and libraries, whose texts hold runs of every kind).
enum class Pages { Readable, Writable };

// Reads the memory of this process, or of the process `pid` (a child of
// this one, or any process when run as root; POSIX only), in chunks that
// overlap by `span - 1` bytes, and answers the sum of what
// `count(bytes, starts)` answers for each: the places found that start in
// the first `starts` bytes of the chunk, each with `span - 1` bytes after
// it. -1 when the memory cannot be read.
template <typename Count>
int CountInChunks(std::size_t span, Pages pages, pid_t pid, const Count& count) {
  const ProcessMemory memory(pid);
  // A mapping of its own that the search skips, so that what it reads is
  // never found again where it was copied to.
  constexpr std::size_t kChunk = 1 << 20;
  const std::size_t overlap = span - 1;
  void* window = ProcessMemory::MapWindow(kChunk + overlap);
  int found = 0;
  if (window == nullptr || !memory.Usable() || span == 0 || memory.Readable().empty()) {
    found = -1;
  } else {
    auto* bytes = static_cast<unsigned char*>(window);
    const auto own = reinterpret_cast<std::uintptr_t>(window);
    for (const MemoryRange& range : memory.Readable()) {
      if ((pid == 0 && range.begin == own) || (pages == Pages::Writable && !range.writable) ||
          IsSanitizerShadow(range.begin, range.end))
        continue;
      for (std::uintptr_t at = range.begin; at < range.end; at += kChunk) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uintptr_t>(range.end - at, kChunk + overlap));
        const long long got = memory.Read(at, bytes, want);
        if (got <= 0) break;  // [vvar] and the like cannot be read
        const std::size_t length = static_cast<std::size_t>(got);
        if (length < span) break;
        found += count(static_cast<const unsigned char*>(bytes), std::min(length - span + 1, kChunk));
      }
    }
    volatile unsigned char* wipe = bytes;
    for (std::size_t i = 0; i < kChunk + overlap; ++i) wipe[i] = 0;
  }
  if (window != nullptr) ProcessMemory::UnmapWindow(window, kChunk + overlap);
  return found;
}

// The number of places where the secret whose masked form is `masked` lies
// in the memory of this process, or of the process `pid` (as
// CountInChunks); -1 when it cannot be read.
inline int CountInProcessMemory(const std::string& masked, pid_t pid = 0) {
  if (masked.empty()) return -1;
  return CountInChunks(
      masked.size(), Pages::Readable, pid, [&masked](const unsigned char* bytes, std::size_t starts) {
        // Candidates by the C library's memchr, fast in every build; the
        // secret's first byte alone is no secret worth hiding.
        const int first = static_cast<unsigned char>(masked[0] ^ kSecretMask);
        int found = 0;
        for (const unsigned char* next = bytes;
             (next = static_cast<const unsigned char*>(
                  std::memchr(next, first, starts - static_cast<std::size_t>(next - bytes)))) != nullptr;
             ++next) {
          std::size_t j = 1;
          while (j < masked.size() && next[j] == static_cast<unsigned char>(masked[j] ^ kSecretMask)) ++j;
          if (j == masked.size()) ++found;
        }
        return found;
      });
}

// How the characters of a text lie in memory: a byte each, as the code page
// keeps them, or a UTF-16 unit each (its high byte zero, for the characters
// of the tests' secrets), and how far apart: side by side, or one in each
// record of an array, as an undo history keeps what was typed.
struct TextForm {
  std::size_t unit;
  std::size_t nearest, farthest;  // bytes from one character to the next
};
inline constexpr TextForm kCodePageText{1, 1, 1};
inline constexpr TextForm kUtf16Text{2, 2, 2};
inline constexpr TextForm kUtf16Records{2, 4, 64};

// A search for `run` (3 or more) consecutive characters of a secret in a
// form: what is left of a text kept a part at a time, or whose start an
// allocator wrote over.
struct RunSearch {
  TextForm form;
  std::size_t run;
};

// For each of `searches`, the number of places in the writable memory (as
// CountInChunks) where a run of the secret whose masked form is `masked`
// lies, all found in one pass; each -1 when the memory cannot be read or the
// secret is shorter than the run.
template <std::size_t Searches>
std::array<int, Searches> CountRunsInProcessMemory(const std::string& masked,
                                                   const std::array<RunSearch, Searches>& searches,
                                                   pid_t pid = 0) {
  constexpr std::size_t kIndexed = 3;
  std::array<int, Searches> found{};
  std::size_t span = 0;
  for (const RunSearch& search : searches) {
    if (search.run < kIndexed || masked.size() < search.run) {
      found.fill(-1);
      return found;
    }
    span = std::max(span, (search.run - 1) * search.form.farthest + search.form.unit);
  }
  // The first three characters of every run as bits of a table indexed by
  // their masked bytes, and the bytes a run may start with: no copy of the
  // secret's characters in a row.
  std::vector<std::uint64_t> prefixes((std::size_t{1} << 24) / 64);
  bool starts[256] = {};
  const auto prefixIndex = [](unsigned first, unsigned second, unsigned third) {
    return static_cast<std::uint32_t>((first << 16) | (second << 8) | third);
  };
  const auto* secret = reinterpret_cast<const unsigned char*>(masked.data());
  for (std::size_t i = 0; i + kIndexed <= masked.size(); ++i) {
    const std::uint32_t index = prefixIndex(secret[i], secret[i + 1], secret[i + 2]);
    prefixes[index / 64] |= std::uint64_t{1} << (index % 64);
    starts[secret[i] ^ kSecretMask] = true;
  }
  // Whether `run` characters of the secret lie at `at`, `stride` bytes apart.
  const auto holdsRun = [&](const unsigned char* at, const RunSearch& search, std::size_t stride) {
    const std::size_t unit = search.form.unit;
    if (unit == 2 && (at[stride + 1] | at[2 * stride + 1]) != 0) return false;
    const std::uint32_t index =
        prefixIndex(at[0] ^ kSecretMask, at[stride] ^ kSecretMask, at[2 * stride] ^ kSecretMask);
    if (((prefixes[index / 64] >> (index % 64)) & 1) == 0) return false;
    for (std::size_t from = 0; from + search.run <= masked.size(); ++from) {
      std::size_t j = 0;
      while (j < search.run && (at[j * stride] ^ kSecretMask) == secret[from + j] &&
             (unit == 1 || at[j * stride + 1] == 0))
        ++j;
      if (j == search.run) return true;
    }
    return false;
  };
  const int read =
      CountInChunks(span, Pages::Writable, pid, [&](const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          const unsigned char* at = bytes + i;
          if (!starts[at[0]]) continue;
          for (std::size_t k = 0; k < Searches; ++k) {
            const RunSearch& search = searches[k];
            if (search.form.unit == 2 && at[1] != 0) continue;
            for (std::size_t stride = search.form.nearest; stride <= search.form.farthest;
                 stride += search.form.unit)
              if (holdsRun(at, search, stride)) {
                ++found[k];
                break;
              }
          }
        }
        return 0;
      });
  if (read < 0) found.fill(-1);
  return found;
}

}  // namespace test_support
