// Windows entropy polls: the slow sources one by one, open to tests that give
// them a registry key of their own or run the walk the NT family never selects.
#pragma once

#include <windows.h>

#include <cstdint>

class RandomPool;

namespace random_win32 {

// The snapshot walk of the Windows 95 family: heaps and their blocks,
// processes, threads and modules. Takes SlowPollLock.
void SlowPollToolhelp(RandomPool& pool);

// The NT family's sources: product type, network statistics, physical-drive
// counters, performance data. Takes SlowPollLock.
void SlowPollNT(RandomPool& pool);

// The "ProductType" value under `root`\`subKey`: 1 workstation ("WinNT" in any
// case, or a value that cannot be read), 0 any other product, -1 when the key
// does not open.
int32_t ReadProductType(HKEY root, const char* subKey);

// Adds what querying `valueName` under `root` gives when it carries the
// signature of performance data, growing the process's buffer size while the
// query asks for more. The caller holds SlowPollLock.
void AddPerformanceData(RandomPool& pool, HKEY root, const char* valueName);

// The buffer size the next performance-data query starts with.
uint32_t PerformanceDataSize();

}  // namespace random_win32
