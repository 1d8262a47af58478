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
      if (region.State == MEM_COMMIT && (region.Protect & unreadable) == 0)
        readable_.push_back({reinterpret_cast<std::uintptr_t>(region.BaseAddress),
                             reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize});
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
          readable_.push_back({begin, end});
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

// The number of places where the secret whose masked form is `masked` lies
// in the memory of this process, or of the process `pid` (a child of this
// one, or any process when run as root; POSIX only); -1 when it cannot be
// read.
inline int CountInProcessMemory(const std::string& masked, pid_t pid = 0) {
  const ProcessMemory memory(pid);
  // A mapping of its own that the search skips, so that what it reads is
  // never found again where it was copied to.
  constexpr std::size_t kChunk = 1 << 20;
  const std::size_t overlap = masked.size() - 1;
  void* window = ProcessMemory::MapWindow(kChunk + overlap);
  int found = 0;
  if (window == nullptr || !memory.Usable() || masked.empty() || memory.Readable().empty()) {
    found = -1;
  } else {
    auto* bytes = static_cast<unsigned char*>(window);
    const auto own = reinterpret_cast<std::uintptr_t>(window);
    for (const MemoryRange& range : memory.Readable()) {
      if ((pid == 0 && range.begin == own) || IsSanitizerShadow(range.begin, range.end)) continue;
      for (std::uintptr_t at = range.begin; at < range.end; at += kChunk) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uintptr_t>(range.end - at, kChunk + overlap));
        const long long got = memory.Read(at, bytes, want);
        if (got <= 0) break;  // [vvar] and the like cannot be read
        const std::size_t length = static_cast<std::size_t>(got);
        if (length < masked.size()) break;
        // Candidates by the C library's memchr, fast in every build; the
        // secret's first byte alone is no secret worth hiding.
        const int first = static_cast<unsigned char>(masked[0] ^ kSecretMask);
        const std::size_t starts = std::min(length - masked.size() + 1, kChunk);
        for (const unsigned char* next = bytes;
             (next = static_cast<const unsigned char*>(
                  std::memchr(next, first, starts - static_cast<std::size_t>(next - bytes)))) != nullptr;
             ++next) {
          std::size_t j = 1;
          while (j < masked.size() && next[j] == static_cast<unsigned char>(masked[j] ^ kSecretMask)) ++j;
          if (j == masked.size()) ++found;
        }
      }
    }
    volatile unsigned char* wipe = bytes;
    for (std::size_t i = 0; i < kChunk + overlap; ++i) wipe[i] = 0;
  }
  if (window != nullptr) ProcessMemory::UnmapWindow(window, kChunk + overlap);
  return found;
}

}  // namespace test_support
