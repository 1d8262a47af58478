// Loading a shared library at run time and finding its exports.
#pragma once

#include <string>

namespace platform {

class Library {
 public:
  Library() = default;
  ~Library();  // closes the library if it is still open
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Each answers false or null on failure; Error() then says why.
  // A `path` with a folder names that file (a relative one from the current
  // folder); a bare name is a library of the system's, which on Windows
  // comes from the system folder only, as does everything a library imports.
  bool Open(const char* path);
  void* Symbol(const char* name);
  bool Close();

  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The folder of the loaded library (or program) that holds `address`; "."
// when it cannot be told.
std::string LibraryFolderOf(const void* address);

}  // namespace platform
