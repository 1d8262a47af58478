// The one fatal assertion of the system and the allocations it guards.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace platform {

// Prints "Assertion failed: EXPR, file FILE, line N" on standard error, FILE
// being the source's base name without directory or extension, and aborts.
[[noreturn]] void AssertionFailed(const char* expression, const char* sourcePath, int line);

// True when the test seam says this guarded allocation is to fail.
bool GuardedAllocationFails();

// Test seam: the Nth guarded allocation from now on fails (1 is the next
// one); 0 turns failing off again.
void FailGuardedAllocation(unsigned long nth);

// Guarded allocations: they never throw and answer null when memory is short.
template <typename T>
T* GuardedNew(std::size_t count) {
  if (GuardedAllocationFails()) return nullptr;
  return new (std::nothrow) T[count];
}

template <typename T, typename... Arguments>
T* GuardedNewObject(Arguments&&... arguments) {
  if (GuardedAllocationFails()) return nullptr;
  return new (std::nothrow) T(std::forward<Arguments>(arguments)...);
}

}  // namespace platform

// Ends the process when an expression is null or false, in every build type.
#define FATAL_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::platform::AssertionFailed(#expression, __FILE__, __LINE__))
