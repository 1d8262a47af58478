// Another process for the Windows tests of a lock: holds the lock file its
// argument names as a writer would, writes "1" once it holds it, and lets go
// when its standard input ends.
#include <chrono>
#include <cstdio>

#include "platform/file_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const platform::FileLock lock(argv[1], 0600, 0, std::chrono::milliseconds(0));
  if (!lock.Held()) return 1;
  std::fputc('1', stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  return 0;
}
