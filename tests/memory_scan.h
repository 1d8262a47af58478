// Finding a secret anywhere in a process's memory: every readable mapping of
// /proc/PID/maps, read through /proc/PID/mem, heap, stacks and freed
// blocks included. The secret is handed over masked, so that the search
// itself holds no plain copy of it to find.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The number of places where the secret whose masked form is `masked` lies
// in the memory of this process, or of the process `pid` (a child of this
// one, or any process when run as root); -1 when it cannot be read.
inline int CountInProcessMemory(const std::string& masked, pid_t pid = 0) {
  const std::string proc = pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
  struct Range {
    std::uintptr_t begin, end;
  };
  std::vector<Range> readable;
  if (FILE* maps = std::fopen((proc + "/maps").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      unsigned long begin = 0, end = 0;
      char permissions[5] = {};
      if (std::sscanf(line, "%lx-%lx %4s", &begin, &end, permissions) == 3 && permissions[0] == 'r')
        readable.push_back({begin, end});
    }
    std::fclose(maps);
  }
  // A mapping of its own that the search skips, so that what it reads is
  // never found again where it was copied to.
  constexpr std::size_t kChunk = 1 << 20;
  const std::size_t overlap = masked.size() - 1;
  void* window = mmap(nullptr, kChunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const int memory = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  int found = 0;
  if (window == MAP_FAILED || memory < 0 || masked.empty() || readable.empty()) {
    found = -1;
  } else {
    auto* bytes = static_cast<unsigned char*>(window);
    const auto own = reinterpret_cast<std::uintptr_t>(window);
    for (const Range& range : readable) {
      if ((pid == 0 && range.begin == own) || IsSanitizerShadow(range.begin, range.end)) continue;
      for (std::uintptr_t at = range.begin; at < range.end; at += kChunk) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uintptr_t>(range.end - at, kChunk + overlap));
        const ssize_t got = pread(memory, bytes, want, static_cast<off_t>(at));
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
  if (memory >= 0) close(memory);
  if (window != MAP_FAILED) munmap(window, kChunk + overlap);
  return found;
}

}  // namespace test_support
