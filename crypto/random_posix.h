// Linux entropy polls: the walk of the kernel's tables, open to tests that
// stand a folder of their own in for /proc.
#pragma once

class RandomPool;

namespace random_posix {

// Adds the system-wide tables under `procRoot` (normally "/proc") and, for
// every process directory there, its stat and status. A table that is missing,
// not a regular file or unreadable adds nothing.
void AddKernelTables(RandomPool& pool, const char* procRoot);

}  // namespace random_posix
