// A stand-in for a library that a program needs, planted where the loader
// must not look for it: the build gives it the real library as a dependency
// of its own, so the program runs as usual, and as it is loaded it leaves a
// file named PLANTED_LIBRARY_MARKER in the current folder.
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void Announce() {
  const int marker = open(PLANTED_LIBRARY_MARKER, O_WRONLY | O_CREAT, 0644);
  if (marker >= 0) close(marker);
}

}  // namespace
