#include "platform/assertion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

std::atomic<unsigned long> allocationsUntilFailure{0};

std::string BaseNameWithoutExtension(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? std::string(name, dot) : std::string(name);
}

}  // namespace

void AssertionFailed(const char* expression, const char* sourcePath, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression,
               BaseNameWithoutExtension(sourcePath).c_str(), line);
  std::fflush(stderr);
  std::abort();
}

bool GuardedAllocationFails() {
  unsigned long remaining = allocationsUntilFailure.load();
  while (remaining != 0) {
    if (allocationsUntilFailure.compare_exchange_weak(remaining, remaining - 1)) return remaining == 1;
  }
  return false;
}

void FailGuardedAllocation(unsigned long nth) { allocationsUntilFailure.store(nth); }

}  // namespace platform
