#include "framework/front_end.h"

#include <unistd.h>

#include "platform/library.h"

std::string FrontEndLibraryPath(const std::string& name) {
  return platform::LibraryFolderOf(reinterpret_cast<const void*>(&FrontEndLibraryPath)) + "/libkeskade-" +
         name + ".so";
}

std::unique_ptr<FrontEndSession> LoadFrontEnd(const std::string& name, int& argc, char** argv,
                                              FrontEndUse use, FrontEndError& error) {
  const std::string path = FrontEndLibraryPath(name);
  if (access(path.c_str(), F_OK) != 0) {
    error.text = "the " + name + " front-end is not built (no " + path + ")";
    return nullptr;
  }
  // Never closed (see the header), so never destroyed. One front-end a process.
  static platform::Library& library = *new platform::Library;
  static std::string loadedPath;
  if (library.IsOpen() && loadedPath != path) {
    error.text = "another front-end is loaded (" + loadedPath + ")";
    return nullptr;
  }
  if (!library.IsOpen() && !library.Open(path.c_str())) {
    error.text = "cannot load " + path + ": " + library.Error();
    return nullptr;
  }
  loadedPath = path;
  const auto start = reinterpret_cast<FrontEndEntry>(library.Symbol(kFrontEndEntry));
  if (start == nullptr) {
    error.text = path + " is no front-end: " + library.Error();
    return nullptr;
  }
  return std::unique_ptr<FrontEndSession>(start(argc, argv, use, error));
}
