// The entropy polls on Windows: the fast steps read window-system state, ids,
// clocks and memory figures; the slow poll walks a system snapshot on the
// Windows 95 family and reads the product type, network statistics, disk
// counters and performance data on the NT family. The system's random
// generator is added to both, so that a lost seed file never leaves a key to
// the clocks.
//
// Records are added whole as the target lays them out, so their sizes differ
// between 32-bit and 64-bit builds (W = AddWord32, Bn = AddBytes of n bytes):
//
//  step  measurement                       i686     x86_64
//  1-18  windows, handles, ids, times      W x18    W x18  (handles are 32-bit
//                                                           values on Win64 too;
//                                                           the heap address is
//                                                           folded to a word)
//  19    caret position, POINT             B8       B8
//  20    cursor position, POINT            B8       B8
//  21    MEMORYSTATUS                      B32      B56
//  22    thread times, 4 FILETIME          B8 x4    B8 x4
//  23    process times, 4 FILETIME         B8 x4    B8 x4
//  24    working-set minimum, maximum      W x2     W x2   (folded from 64 bits)
//  25    STARTUPINFOA, once a process      B68      B104
//  26    performance counter               B8       B8     (B4 GetTickCount when
//                                                           there is none)
//  27    BCryptGenRandom (added)           B16      B16
//  fast poll total                         216      240    (+68 / +104 the first
//                                                           time in a process)
//
//  slow records                            i686     x86_64
//  HEAPLIST32 / HEAPENTRY32                16 / 36  32 / 56
//  PROCESSENTRY32                          296      304
//  THREADENTRY32                           28       28
//  MODULEENTRY32                           548      568
//  DISK_PERFORMANCE (as returned)          88       88
//  BCryptGenRandom, end of each slow poll  64       64
#include "crypto/random_win32.h"

#include <bcrypt.h>
#include <tlhelp32.h>
#include <winioctl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "crypto/random.h"
#include "platform/assertion.h"
#include "platform/wipe.h"

// The polls belong to the pool: their failed allocations name its source.
#define POLL_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::platform::AssertionFailed(#expression, "random", __LINE__))

namespace {

constexpr std::size_t kFastSystemRandomBytes = 16;
constexpr std::size_t kSlowSystemRandomBytes = 64;
// QS_ALLEVENTS as it was before raw input joined it.
constexpr UINT kQueuedMessageKinds = 0xBF;
constexpr const char kProductOptions[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr std::size_t kProductTypeBytes = 32;
constexpr std::size_t kDeviceNameChars = 24;
constexpr uint32_t kPerfDataGrowth = 4096;
constexpr unsigned char kPerfSignature[8] = {'P', 0, 'E', 0, 'R', 0, 'F', 0};

constexpr int32_t kPlatformWindows = VER_PLATFORM_WIN32_WINDOWS;
constexpr int32_t kPlatformNT = VER_PLATFORM_WIN32_NT;

// Guarded by FastPollLock.
bool startupInfoAdded = false;

// Read and set outside the locks, before a slow poll picks its sources.
std::atomic<int32_t> platformId{-1};

// Guarded by SlowPollLock.
int32_t isWorkstation = -1;
uint32_t perfDataSize = 65536;

struct SnapshotFunctions {
  decltype(&CreateToolhelp32Snapshot) createSnapshot;
  decltype(&Module32First) moduleFirst;
  decltype(&Module32Next) moduleNext;
  decltype(&Process32First) processFirst;
  decltype(&Process32Next) processNext;
  decltype(&Thread32First) threadFirst;
  decltype(&Thread32Next) threadNext;
  decltype(&Heap32ListFirst) heapListFirst;
  decltype(&Heap32ListNext) heapListNext;
  decltype(&Heap32First) heapFirst;
  decltype(&Heap32Next) heapNext;
};
SnapshotFunctions snapshot{};  // guarded by SlowPollLock; all set or all null

using NetStatisticsGetFunction = DWORD(WINAPI*)(LPWSTR server, LPWSTR service, DWORD level, DWORD options,
                                                LPBYTE* buffer);
using NetApiBufferSizeFunction = DWORD(WINAPI*)(LPVOID buffer, LPDWORD size);
using NetApiBufferFreeFunction = DWORD(WINAPI*)(LPVOID buffer);

struct NetworkFunctions {
  NetStatisticsGetFunction statisticsGet;
  NetApiBufferSizeFunction bufferSize;
  NetApiBufferFreeFunction bufferFree;
};
NetworkFunctions network{};  // guarded by SlowPollLock

// An export of `module` as the function type it has, or null.
template <typename Function>
Function Find(HMODULE module, const char* name) {
  // Through void (*)(), the one function pointer type every other converts
  // from without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Handles are 32-bit values on 64-bit Windows too (32-bit processes share
// them), so their low word is all of them.
uint32_t Word(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// Addresses and sizes of a 64-bit process: both halves folded into one word.
uint32_t Fold(uint64_t value) { return static_cast<uint32_t>(value ^ (value >> 32)); }

// Fills `buffer` from the system's preferred generator; false if it could not.
bool SystemRandom(unsigned char* buffer, std::size_t size) {
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void AddSlowSystemRandom(RandomPool& pool) {
  unsigned char bytes[kSlowSystemRandomBytes];
  if (SystemRandom(bytes, sizeof bytes)) pool.AddBytes(bytes, sizeof bytes);
  platform::Wipe(bytes, sizeof bytes);
}

// A record that held pool input is wiped before it is freed.
template <typename Record>
void Release(Record* record) {
  platform::Wipe(record, sizeof *record);
  delete record;
}

void AddTimes(RandomPool& pool, const FILETIME (&times)[4]) {
  for (const FILETIME& time : times) pool.AddBytes(&time, sizeof time);
}

// Finds the eleven snapshot functions once; when any is missing none is kept,
// and the next slow poll looks again.
bool FindSnapshotFunctions() {
  if (snapshot.createSnapshot != nullptr) return true;
  const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  if (kernel == nullptr) return false;
  SnapshotFunctions found{
      Find<decltype(found.createSnapshot)>(kernel, "CreateToolhelp32Snapshot"),
      Find<decltype(found.moduleFirst)>(kernel, "Module32First"),
      Find<decltype(found.moduleNext)>(kernel, "Module32Next"),
      Find<decltype(found.processFirst)>(kernel, "Process32First"),
      Find<decltype(found.processNext)>(kernel, "Process32Next"),
      Find<decltype(found.threadFirst)>(kernel, "Thread32First"),
      Find<decltype(found.threadNext)>(kernel, "Thread32Next"),
      Find<decltype(found.heapListFirst)>(kernel, "Heap32ListFirst"),
      Find<decltype(found.heapListNext)>(kernel, "Heap32ListNext"),
      Find<decltype(found.heapFirst)>(kernel, "Heap32First"),
      Find<decltype(found.heapNext)>(kernel, "Heap32Next"),
  };
  const bool complete = found.createSnapshot && found.moduleFirst && found.moduleNext && found.processFirst &&
                        found.processNext && found.threadFirst && found.threadNext && found.heapListFirst &&
                        found.heapListNext && found.heapFirst && found.heapNext;
  if (complete) snapshot = found;
  return complete;
}

// Walks one kind of snapshot entry, adding every record whole.
template <typename Record, typename First, typename Next>
void AddEntries(RandomPool& pool, HANDLE handle, Record* record, First first, Next next) {
  record->dwSize = sizeof *record;
  for (bool more = first(handle, record) != FALSE; more; more = next(handle, record) != FALSE) {
    pool.AddBytes(record, sizeof *record);
  }
}

// Loads the network library for this pool once: kept until the process
// ends, or released at once when it lacks a function. Only the system
// folder's: a copy planted beside the program that hosts the applet would
// run inside it.
bool LoadNetworkLibrary(RandomPool& pool) {
  if (pool.NetApiModule != nullptr) return true;
  const HMODULE module = LoadLibraryExA("NETAPI32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return false;
  network = {Find<NetStatisticsGetFunction>(module, "NetStatisticsGet"),
             Find<NetApiBufferSizeFunction>(module, "NetApiBufferSize"),
             Find<NetApiBufferFreeFunction>(module, "NetApiBufferFree")};
  if (network.statisticsGet == nullptr || network.bufferSize == nullptr || network.bufferFree == nullptr) {
    network = {};
    FreeLibrary(module);
    return false;
  }
  pool.NetApiModule = module;
  return true;
}

void AddNetworkStatistics(RandomPool& pool, bool workstation) {
  if (!LoadNetworkLibrary(pool)) return;
  wchar_t workstationService[] = L"LanmanWorkstation";
  wchar_t serverService[] = L"LanmanServer";
  LPBYTE statistics = nullptr;
  if (network.statisticsGet(nullptr, workstation ? workstationService : serverService, 0, 0, &statistics) !=
      0)
    return;
  DWORD size = 0;
  network.bufferSize(statistics, &size);
  pool.AddBytes(statistics, size);
  platform::Wipe(statistics, size);
  network.bufferFree(statistics);
}

// Drives 0, 1, 2 ... until one does not open; a drive whose counters cannot
// be read adds nothing.
void AddDiskCounters(RandomPool& pool) {
  auto* diskPerformance = platform::GuardedNewObject<DISK_PERFORMANCE>();
  POLL_ASSERT(diskPerformance);
  char* szDevice = platform::GuardedNew<char>(kDeviceNameChars);
  POLL_ASSERT(szDevice);
  for (int drive = 0;; ++drive) {
    std::snprintf(szDevice, kDeviceNameChars, "\\\\.\\PhysicalDrive%d", drive);
    const HANDLE device =
        CreateFileA(szDevice, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) break;
    DWORD returned = 0;
    if (DeviceIoControl(device, IOCTL_DISK_PERFORMANCE, nullptr, 0, diskPerformance, sizeof *diskPerformance,
                        &returned, nullptr))
      pool.AddBytes(diskPerformance, returned);
    CloseHandle(device);
  }
  Release(diskPerformance);
  delete[] szDevice;
}

class Win32EntropySources final : public EntropySources {
 public:
  void AddFastSources(RandomPool& pool) override {
    pool.AddWord32(Word(GetActiveWindow()));
    pool.AddWord32(Word(GetCapture()));
    pool.AddWord32(Word(GetClipboardOwner()));
    pool.AddWord32(Word(GetClipboardViewer()));
    pool.AddWord32(Word(GetCurrentProcess()));
    pool.AddWord32(GetCurrentProcessId());
    pool.AddWord32(Word(GetCurrentThread()));
    pool.AddWord32(GetCurrentThreadId());
    pool.AddWord32(GetTickCount());
    pool.AddWord32(Word(GetDesktopWindow()));
    pool.AddWord32(Word(GetFocus()));
    pool.AddWord32(static_cast<uint32_t>(GetInputState()));
    pool.AddWord32(GetMessagePos());
    pool.AddWord32(static_cast<uint32_t>(GetMessageTime()));
    pool.AddWord32(Word(GetOpenClipboardWindow()));
    pool.AddWord32(Fold(reinterpret_cast<uintptr_t>(GetProcessHeap())));
    pool.AddWord32(Word(GetProcessWindowStation()));
    pool.AddWord32(GetQueueStatus(kQueuedMessageKinds));

    auto* point = platform::GuardedNewObject<POINT>();
    POLL_ASSERT(point);
    GetCaretPos(point);
    pool.AddBytes(point, sizeof *point);
    GetCursorPos(point);
    pool.AddBytes(point, sizeof *point);
    Release(point);

    auto* memoryStatus = platform::GuardedNewObject<MEMORYSTATUS>();
    POLL_ASSERT(memoryStatus);
    memoryStatus->dwLength = sizeof *memoryStatus;
    GlobalMemoryStatus(memoryStatus);
    pool.AddBytes(memoryStatus, sizeof *memoryStatus);
    Release(memoryStatus);

    FILETIME times[4] = {};
    GetThreadTimes(GetCurrentThread(), &times[0], &times[1], &times[2], &times[3]);
    AddTimes(pool, times);
    std::memset(times, 0, sizeof times);
    GetProcessTimes(GetCurrentProcess(), &times[0], &times[1], &times[2], &times[3]);
    AddTimes(pool, times);

    SIZE_T minimumWorkingSet = 0;
    SIZE_T maximumWorkingSet = 0;
    GetProcessWorkingSetSize(GetCurrentProcess(), &minimumWorkingSet, &maximumWorkingSet);
    pool.AddWord32(Fold(minimumWorkingSet));
    pool.AddWord32(Fold(maximumWorkingSet));

    if (!startupInfoAdded) {
      auto* startupInfo = platform::GuardedNewObject<STARTUPINFOA>();
      POLL_ASSERT(startupInfo);
      startupInfo->cb = sizeof *startupInfo;
      GetStartupInfoA(startupInfo);
      pool.AddBytes(startupInfo, sizeof *startupInfo);
      Release(startupInfo);
      startupInfoAdded = true;
    }

    LARGE_INTEGER counter{};
    if (QueryPerformanceCounter(&counter)) {
      pool.AddBytes(&counter, sizeof counter);
    } else {
      const DWORD ticks = GetTickCount();  // Windows is little-endian: least significant byte first
      pool.AddBytes(&ticks, sizeof ticks);
    }

    // Success is not tested, so the size holds; zeros when it fails.
    unsigned char systemRandom[kFastSystemRandomBytes] = {};
    SystemRandom(systemRandom, sizeof systemRandom);
    pool.AddBytes(systemRandom, sizeof systemRandom);
    platform::Wipe(systemRandom, sizeof systemRandom);
  }

  void AddSlowSources(RandomPool& pool) override {
    if (platformId.load() == -1) {
      OSVERSIONINFOA version{};
      version.dwOSVersionInfoSize = sizeof version;
      if (GetVersionExA(&version)) platformId.store(static_cast<int32_t>(version.dwPlatformId));
    }
    const int32_t platform = platformId.load();
    if (platform == kPlatformWindows) random_win32::SlowPollToolhelp(pool);
    if (platform == kPlatformNT) random_win32::SlowPollNT(pool);
  }

  int32_t Now() override { return static_cast<int32_t>(std::time(nullptr)); }
};

}  // namespace

namespace random_win32 {

void SlowPollToolhelp(RandomPool& pool) {
  std::lock_guard<std::mutex> lock(RandomPool::SlowPollLock);
  if (!FindSnapshotFunctions()) return;
  const HANDLE handle = snapshot.createSnapshot(TH32CS_SNAPALL, 0);
  if (handle == INVALID_HANDLE_VALUE) return;

  auto* hl32 = platform::GuardedNewObject<HEAPLIST32>();
  POLL_ASSERT(hl32);
  auto* he32 = platform::GuardedNewObject<HEAPENTRY32>();
  POLL_ASSERT(he32);
  hl32->dwSize = sizeof *hl32;
  for (bool list = snapshot.heapListFirst(handle, hl32) != FALSE; list;
       list = snapshot.heapListNext(handle, hl32) != FALSE) {
    pool.AddBytes(hl32, sizeof *hl32);
    he32->dwSize = sizeof *he32;
    for (bool entry = snapshot.heapFirst(he32, hl32->th32ProcessID, hl32->th32HeapID) != FALSE; entry;
         entry = snapshot.heapNext(he32) != FALSE) {
      pool.AddBytes(he32, sizeof *he32);
    }
  }
  Release(he32);
  Release(hl32);

  auto* pe32 = platform::GuardedNewObject<PROCESSENTRY32>();
  POLL_ASSERT(pe32);
  AddEntries(pool, handle, pe32, snapshot.processFirst, snapshot.processNext);
  Release(pe32);

  auto* te32 = platform::GuardedNewObject<THREADENTRY32>();
  POLL_ASSERT(te32);
  AddEntries(pool, handle, te32, snapshot.threadFirst, snapshot.threadNext);
  Release(te32);

  auto* me32 = platform::GuardedNewObject<MODULEENTRY32>();
  POLL_ASSERT(me32);
  AddEntries(pool, handle, me32, snapshot.moduleFirst, snapshot.moduleNext);
  Release(me32);

  CloseHandle(handle);
  AddSlowSystemRandom(pool);
}

void SlowPollNT(RandomPool& pool) {
  std::lock_guard<std::mutex> lock(RandomPool::SlowPollLock);
  if (isWorkstation == -1) isWorkstation = ReadProductType(HKEY_LOCAL_MACHINE, kProductOptions);
  AddNetworkStatistics(pool, isWorkstation != 0);
  AddDiskCounters(pool);
  AddPerformanceData(pool, HKEY_PERFORMANCE_DATA, "Global");
  AddSlowSystemRandom(pool);
}

int32_t ReadProductType(HKEY root, const char* subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  int32_t workstation = 1;
  char* szValue = platform::GuardedNew<char>(kProductTypeBytes);
  POLL_ASSERT(szValue);
  DWORD size = kProductTypeBytes;
  if (RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(szValue), &size) ==
      ERROR_SUCCESS) {
    // A value stored without its terminator fills the buffer to the end.
    const std::size_t length = strnlen(szValue, size);
    if (length != 5 || _strnicmp(szValue, "WinNT", 5) != 0) workstation = 0;
  }
  delete[] szValue;
  RegCloseKey(key);
  return workstation;
}

void AddPerformanceData(RandomPool& pool, HKEY root, const char* valueName) {
  unsigned char* buffer = platform::GuardedNew<unsigned char>(perfDataSize);
  while (buffer != nullptr) {
    DWORD size = perfDataSize;
    const LONG status = RegQueryValueExA(root, valueName, nullptr, nullptr, buffer, &size);
    if (status == ERROR_SUCCESS) {
      if (size >= sizeof kPerfSignature && std::memcmp(buffer, kPerfSignature, sizeof kPerfSignature) == 0)
        pool.AddBytes(buffer, size);
      break;
    }
    if (status != ERROR_MORE_DATA) break;
    platform::Wipe(buffer, perfDataSize);
    delete[] buffer;
    perfDataSize += kPerfDataGrowth;
    buffer = platform::GuardedNew<unsigned char>(perfDataSize);
  }
  if (buffer != nullptr) platform::Wipe(buffer, perfDataSize);
  delete[] buffer;
}

uint32_t PerformanceDataSize() { return perfDataSize; }

}  // namespace random_win32

EntropySources& SystemEntropySources() {
  static Win32EntropySources sources;
  return sources;
}

const char* DefaultSeedPath() { return "c:\\Random Seed"; }
