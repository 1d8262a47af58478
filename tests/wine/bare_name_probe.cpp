// Loads each library named on the command line by its bare name, as a plain
// LoadLibraryA searches for it, and says which file each one came from:
//   bare_name_probe.exe NAME...
// Exit status 0 when every one loaded, 1 otherwise.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const HMODULE library = LoadLibraryA(argv[i]);
    char path[MAX_PATH] = {};
    if (library == nullptr || GetModuleFileNameA(library, path, sizeof path) == 0) {
      std::fprintf(stderr, "bare_name_probe: %s did not load (error %lu)\n", argv[i], GetLastError());
      status = 1;
      continue;
    }
    std::printf("%s: %s\n", argv[i], path);
  }
  return status;
}
