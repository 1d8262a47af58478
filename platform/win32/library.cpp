#include "platform/library.h"

#include <windows.h>

#include <string_view>

#include "platform/files.h"

namespace platform {

namespace {

// The system's text for the thread's last error, without its line break.
std::string LastError(const char* fallback) {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string error = length != 0 ? std::string(text, length) : fallback;
  if (text != nullptr) LocalFree(text);
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' '))
    error.pop_back();
  return error + " (error " + std::to_string(code) + ")";
}

HMODULE Module(void* handle) { return static_cast<HMODULE>(handle); }

// The search flags take a relative path as one to look for in the system
// folder: it is made absolute first, against the current folder.
std::string FullPath(const char* path) {
  const DWORD size = GetFullPathNameA(path, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(path, size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return full;
}

}  // namespace

Library::~Library() {
  if (handle_ != nullptr) FreeLibrary(Module(handle_));
}

bool Library::Open(const char* path) {
  if (handle_ != nullptr && !Close()) return false;
  // Neither a library named bare nor what a library imports is looked for
  // beside the program, in the current folder or on PATH, where anyone may
  // have planted a copy: only in the system folder. The loader binds every
  // import now, so a library missing one fails here.
  if (std::string_view(path).find_first_of(kFolderMarks) == std::string_view::npos) {
    handle_ = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  } else {
    const std::string file = FullPath(path);
    handle_ = file.empty() ? nullptr : LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (handle_ == nullptr) error_ = LastError("the library could not be loaded");
  return handle_ != nullptr;
}

void* Library::Symbol(const char* name) {
  if (handle_ == nullptr) {
    error_ = "no library is open";
    return nullptr;
  }
  const FARPROC address = GetProcAddress(Module(handle_), name);
  if (address == nullptr) {
    error_ = LastError("the symbol is not exported");
    return nullptr;
  }
  // Windows addresses of code and data share one representation.
  return reinterpret_cast<void*>(address);
}

std::string LibraryFolderOf(const void* address) {
  // The module stays as loaded: only its name is wanted.
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const char*>(address), &module))
    return ".";
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length == sizeof path) return ".";  // a full buffer holds a cut name
  const std::string name(path, length);
  const std::size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? "." : name.substr(0, separator);
}

bool Library::Close() {
  if (handle_ == nullptr) return true;
  void* handle = handle_;
  handle_ = nullptr;
  if (FreeLibrary(Module(handle)) != 0) return true;
  error_ = LastError("the library could not be closed");
  return false;
}

}  // namespace platform
