#include <windows.h>
// after windows.h, whose types it needs
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace win32_views {

namespace {

// The longest path the dialog hands back, its terminator included.
constexpr std::size_t kPathCapacity = 32768;

// "Name|*.ext|...||" as the system wants it: NUL-separated pairs ended by
// two NULs (the second is the string's own terminator).
std::string NativeFilter(const std::string& filter) {
  std::string native = filter;
  std::replace(native.begin(), native.end(), '|', '\0');
  native += '\0';
  return native;
}

}  // namespace

void RunFileDialog(Win32Backend& backend, Window& window) {
  const FileRequest* request = window.File;
  if (request == nullptr) {
    CancelWindow(window);
    return;
  }
  const std::string filter = NativeFilter(request->filter);
  std::vector<char> path(kPathCapacity, '\0');
  request->suggestedName.copy(path.data(), path.size() - 1);
  OPENFILENAMEA native = {};
  native.lStructSize = sizeof(OPENFILENAMEA);
  native.hwndOwner = backend.TopNative();
  native.lpstrFilter = request->filter.empty() ? nullptr : filter.c_str();
  native.lpstrFile = path.data();
  native.nMaxFile = static_cast<DWORD>(path.size());
  native.lpstrTitle = window.Text.c_str();
  native.lpstrDefExt = request->defaultExtension.empty() ? nullptr : request->defaultExtension.c_str();
  native.Flags = request->flags | OFN_EXPLORER;
  const BOOL chosen = request->open ? GetOpenFileNameA(&native) : GetSaveFileNameA(&native);
  // The system has added the default extension and asked before a
  // replacement already.
  if (chosen != FALSE)
    TakeFile(window, path.data());
  else
    CancelFile(window);
}

}  // namespace win32_views
