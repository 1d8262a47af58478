// The entropy polls on Linux: each fast step adds the local figure nearest in
// kind to the measurement the pool was designed around, in the same order and
// form; the slow poll walks the kernel's tables under /proc.
#include "crypto/random_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crypto/random.h"
#include "platform/wipe.h"

extern char** environ;

namespace {

// Guarded by FastPollLock, which the caller of AddFastSources holds.
bool startupInfoAdded = false;

constexpr std::size_t kStartupInfoBytes = 68;
constexpr std::size_t kFastKernelRandomBytes = 16;
constexpr std::size_t kSlowKernelRandomBytes = 64;

uint32_t Fold(uint64_t value) { return static_cast<uint32_t>(value ^ (value >> 32)); }

uint64_t Address(const volatile void* p) { return reinterpret_cast<uintptr_t>(p); }

uint64_t Nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t Microseconds(const timeval& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_usec);
}

void Put64(unsigned char* record, std::size_t offset, uint64_t value) {
  std::memcpy(record + offset, &value, sizeof value);
}

void Put32(unsigned char* record, std::size_t offset, uint32_t value) {
  std::memcpy(record + offset, &value, sizeof value);
}

// Fills `buffer` from the kernel's random source; false if it could not.
bool KernelRandom(unsigned char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(buffer + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

// Reads a small file as text into `text` (NUL-terminated); empty on failure.
void ReadSmallFile(const char* path, char* text, std::size_t capacity) {
  text[0] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  std::size_t filled = 0;
  while (filled + 1 < capacity) {
    const ssize_t got = read(fd, text + filled, capacity - 1 - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text[filled] = '\0';
  close(fd);
}

// Field 22 of /proc/self/stat: when the process started, in clock ticks after
// boot. The command name in field 2 may hold spaces, so fields are counted
// from its closing parenthesis.
uint64_t ProcessStartTime() {
  char text[2048];
  ReadSmallFile("/proc/self/stat", text, sizeof text);
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return 0;
  ++p;
  for (int field = 3;; ++field) {
    while (*p == ' ') ++p;
    if (field == 22) return std::strtoull(p, nullptr, 10);
    while (*p != ' ' && *p != '\0') ++p;
    if (*p == '\0') return 0;
  }
}

uint32_t PendingSignals() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  uint32_t mask = 0;
  for (int signal = 1; signal <= 32; ++signal)
    if (sigismember(&pending, signal) == 1) mask |= 1u << (signal - 1);
  return mask;
}

// How this process came to be: its layout as the loader placed it, the random
// bytes the kernel gave the program at exec, its start time, its environment.
void FillStartupInfo(unsigned char (&record)[kStartupInfoBytes]) {
  std::memset(record, 0, sizeof record);
  if (const unsigned long atRandom = getauxval(AT_RANDOM); atRandom != 0)
    std::memcpy(record, reinterpret_cast<const void*>(atRandom), 16);
  Put64(record, 16, getauxval(AT_SYSINFO_EHDR));
  Put64(record, 24, getauxval(AT_BASE));
  Put64(record, 32, getauxval(AT_PHDR));
  Put64(record, 40, getauxval(AT_EXECFN));
  Put64(record, 48, Address(environ));
  Put64(record, 56, ProcessStartTime());
  uint32_t variables = 0;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) ++variables;
  Put32(record, 64, variables);
}

// Adds a file's bytes as they are read. One that cannot be opened, is not a
// regular file (a FIFO would block) or gives nothing adds nothing; one that
// fails part-way keeps what it gave.
void AddFile(RandomPool& pool, const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    unsigned char chunk[4096];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      pool.AddBytes(chunk, static_cast<unsigned int>(got));
    }
  }
  close(fd);
}

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// System-wide tables of the kernel. Some are absent or closed to most users
// (slabinfo needs root, pressure/ a recent kernel); they add nothing then.
constexpr const char* kKernelTables[] = {
    "stat",
    "meminfo",
    "vmstat",
    "diskstats",
    "interrupts",
    "softirqs",
    "schedstat",
    "net/dev",
    "net/snmp",
    "net/netstat",
    "net/sockstat",
    "loadavg",
    "uptime",
    "zoneinfo",
    "buddyinfo",
    "slabinfo",
    "pressure/cpu",
    "pressure/io",
    "pressure/memory",
    "sys/fs/file-nr",
    "sys/fs/inode-state",
};

class LinuxEntropySources final : public EntropySources {
 public:
  // The fast steps in their fixed order, each with the kind of measurement it
  // stands for, the Linux figure behind it and its form (W = AddWord32, Bn =
  // AddBytes of n bytes); step 27 is ours:
  //
  //  1 W    active window               session id, getsid(0)
  //  2 W    mouse capture window        process group, getpgrp()
  //  3 W    clipboard owner             parent process id, getppid()
  //  4 W    first clipboard viewer      foreground process group of the terminal on stdin
  //  5 W    process pseudo-handle       real user id
  //  6 W    process id                  getpid()
  //  7 W    thread pseudo-handle        pthread_self(), folded to 32 bits
  //  8 W    thread id                   gettid()
  //  9 W    milliseconds since start    CLOCK_BOOTTIME in milliseconds
  // 10 W    desktop window              real group id
  // 11 W    keyboard focus window       effective user id
  // 12 W    pending input flag          bytes waiting on stdin (FIONREAD)
  // 13 W    last message position       CLOCK_MONOTONIC_RAW in nanoseconds, folded
  // 14 W    last message time           CLOCK_REALTIME in milliseconds
  // 15 W    clipboard-open window       effective group id
  // 16 W    default heap                program break, sbrk(0), folded
  // 17 W    window station              device and inode of stdin, folded
  // 18 W    queued message kinds        pending signals 1-32 as a bit mask
  // 19 B8   caret position              an address on this thread's stack
  // 20 B8   cursor position             the address of this thread's errno (thread-local storage)
  // 21 B32  memory status               sysinfo: processes, 1-minute load, total and free RAM,
  //                                     total and free swap, buffer and shared RAM, 32 bits each
  // 22 B8x4 thread times                CLOCK_THREAD_CPUTIME_ID ns; the thread's voluntary and
  //                                     involuntary context switches; its system and user time
  //                                     in us (getrusage RUSAGE_THREAD)
  // 23 B8x4 process times               CLOCK_PROCESS_CPUTIME_ID ns; minor and major page faults;
  //                                     system and user time in us (getrusage RUSAGE_SELF)
  // 24 W x2 working-set minimum, max    total and resident pages, /proc/self/statm
  // 25 B68  start-up information, once  AT_RANDOM (16 bytes), vDSO, interpreter, program-header
  //                                     and executable-name addresses, environ, start time
  //                                     (/proc/self/stat), number of environment variables
  // 26 B8   high-resolution counter     CLOCK_MONOTONIC in nanoseconds; should it fail,
  //                                     CLOCK_BOOTTIME milliseconds, B4 least significant first
  // 27 B16  (added)                     getrandom(2), so that no key rests on clocks and ids alone
  //
  // 216 bytes a poll, 68 more the first time in a process. Success is not
  // tested: a failed call adds its output as it stands, so the sizes hold.
  void AddFastSources(RandomPool& pool) override {
    pool.AddWord32(static_cast<uint32_t>(getsid(0)));
    pool.AddWord32(static_cast<uint32_t>(getpgrp()));
    pool.AddWord32(static_cast<uint32_t>(getppid()));
    pool.AddWord32(static_cast<uint32_t>(tcgetpgrp(STDIN_FILENO)));
    pool.AddWord32(static_cast<uint32_t>(getuid()));
    pool.AddWord32(static_cast<uint32_t>(getpid()));
    pool.AddWord32(Fold(static_cast<uint64_t>(pthread_self())));
    pool.AddWord32(static_cast<uint32_t>(gettid()));
    pool.AddWord32(static_cast<uint32_t>(Nanoseconds(CLOCK_BOOTTIME) / 1000000u));
    pool.AddWord32(static_cast<uint32_t>(getgid()));
    pool.AddWord32(static_cast<uint32_t>(geteuid()));
    int pendingInput = 0;
    ioctl(STDIN_FILENO, FIONREAD, &pendingInput);
    pool.AddWord32(static_cast<uint32_t>(pendingInput));
    pool.AddWord32(Fold(Nanoseconds(CLOCK_MONOTONIC_RAW)));
    pool.AddWord32(static_cast<uint32_t>(Nanoseconds(CLOCK_REALTIME) / 1000000u));
    pool.AddWord32(static_cast<uint32_t>(getegid()));
    pool.AddWord32(Fold(Address(sbrk(0))));
    struct stat input {};
    fstat(STDIN_FILENO, &input);
    pool.AddWord32(Fold(static_cast<uint64_t>(input.st_dev) ^ static_cast<uint64_t>(input.st_ino)));
    pool.AddWord32(PendingSignals());

    uint64_t stackAddress = 0;
    stackAddress = Address(&stackAddress);
    pool.AddBytes(&stackAddress, 8);
    const uint64_t threadStorage = Address(&errno);
    pool.AddBytes(&threadStorage, 8);

    struct sysinfo system {};
    sysinfo(&system);
    const uint32_t memoryStatus[8] = {system.procs,           Fold(system.loads[0]),  Fold(system.totalram),
                                      Fold(system.freeram),   Fold(system.totalswap), Fold(system.freeswap),
                                      Fold(system.bufferram), Fold(system.sharedram)};
    static_assert(sizeof memoryStatus == 32);
    pool.AddBytes(memoryStatus, sizeof memoryStatus);

    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    AddTimes(pool, Nanoseconds(CLOCK_THREAD_CPUTIME_ID),
             static_cast<uint64_t>(usage.ru_nvcsw) | static_cast<uint64_t>(usage.ru_nivcsw) << 32, usage);
    usage = {};
    getrusage(RUSAGE_SELF, &usage);
    AddTimes(pool, Nanoseconds(CLOCK_PROCESS_CPUTIME_ID),
             static_cast<uint64_t>(usage.ru_minflt) | static_cast<uint64_t>(usage.ru_majflt) << 32, usage);

    char statm[128];
    ReadSmallFile("/proc/self/statm", statm, sizeof statm);
    char* next = statm;
    const unsigned long totalPages = std::strtoul(next, &next, 10);
    const unsigned long residentPages = std::strtoul(next, &next, 10);
    pool.AddWord32(Fold(totalPages));
    pool.AddWord32(Fold(residentPages));

    if (!startupInfoAdded) {
      unsigned char startupInfo[kStartupInfoBytes];
      FillStartupInfo(startupInfo);
      pool.AddBytes(startupInfo, sizeof startupInfo);
      platform::Wipe(startupInfo, sizeof startupInfo);
      startupInfoAdded = true;
    }

    timespec counter{};
    if (clock_gettime(CLOCK_MONOTONIC, &counter) == 0) {
      const uint64_t nanoseconds =
          static_cast<uint64_t>(counter.tv_sec) * 1000000000u + static_cast<uint64_t>(counter.tv_nsec);
      pool.AddBytes(&nanoseconds, 8);
    } else {
      const uint32_t milliseconds = static_cast<uint32_t>(Nanoseconds(CLOCK_BOOTTIME) / 1000000u);
      const unsigned char lowFirst[4] = {
          static_cast<unsigned char>(milliseconds), static_cast<unsigned char>(milliseconds >> 8),
          static_cast<unsigned char>(milliseconds >> 16), static_cast<unsigned char>(milliseconds >> 24)};
      pool.AddBytes(lowFirst, 4);
    }

    unsigned char kernelRandom[kFastKernelRandomBytes] = {};
    KernelRandom(kernelRandom, sizeof kernelRandom);
    pool.AddBytes(kernelRandom, sizeof kernelRandom);
    platform::Wipe(kernelRandom, sizeof kernelRandom);
  }

  void AddSlowSources(RandomPool& pool) override {
    std::lock_guard<std::mutex> lock(RandomPool::SlowPollLock);
    random_posix::AddKernelTables(pool, "/proc");
    unsigned char kernelRandom[kSlowKernelRandomBytes];
    if (KernelRandom(kernelRandom, sizeof kernelRandom)) pool.AddBytes(kernelRandom, sizeof kernelRandom);
    platform::Wipe(kernelRandom, sizeof kernelRandom);
  }

  int32_t Now() override { return static_cast<int32_t>(std::time(nullptr)); }

 private:
  // Four 8-byte figures in the order creation, exit, kernel, user.
  static void AddTimes(RandomPool& pool, uint64_t cpuClock, uint64_t counts, const struct rusage& usage) {
    const uint64_t system = Microseconds(usage.ru_stime);
    const uint64_t user = Microseconds(usage.ru_utime);
    pool.AddBytes(&cpuClock, 8);
    pool.AddBytes(&counts, 8);
    pool.AddBytes(&system, 8);
    pool.AddBytes(&user, 8);
  }
};

}  // namespace

namespace random_posix {

void AddKernelTables(RandomPool& pool, const char* procRoot) {
  char path[4096];
  for (const char* table : kKernelTables) {
    if (std::snprintf(path, sizeof path, "%s/%s", procRoot, table) < static_cast<int>(sizeof path))
      AddFile(pool, path);
  }
  DIR* folder = opendir(procRoot);
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (!IsProcessId(entry->d_name)) continue;
    for (const char* table : {"stat", "status"}) {
      if (std::snprintf(path, sizeof path, "%s/%s/%s", procRoot, entry->d_name, table) <
          static_cast<int>(sizeof path))
        AddFile(pool, path);
    }
  }
  closedir(folder);
}

}  // namespace random_posix

EntropySources& SystemEntropySources() {
  static LinuxEntropySources sources;
  return sources;
}

const char* DefaultSeedPath() { return "/var/lib/keskade/Random Seed"; }
