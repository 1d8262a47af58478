#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string LastError(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? text : fallback;
}

}  // namespace

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool Library::Open(const char* path) {
  if (handle_ != nullptr && !Close()) return false;
  // Every symbol now, so that a library missing one fails here and not in
  // the middle of a call.
  handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = LastError("the library could not be loaded");
  return handle_ != nullptr;
}

void* Library::Symbol(const char* name) {
  if (handle_ == nullptr) {
    error_ = "no library is open";
    return nullptr;
  }
  dlerror();  // so that the text read after a failure is this call's
  void* address = dlsym(handle_, name);
  if (address == nullptr) error_ = LastError("the symbol is null");
  return address;
}

std::string LibraryFolderOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool Library::Close() {
  if (handle_ == nullptr) return true;
  void* handle = handle_;
  handle_ = nullptr;
  if (dlclose(handle) == 0) return true;
  error_ = LastError("the library could not be closed");
  return false;
}

}  // namespace platform
