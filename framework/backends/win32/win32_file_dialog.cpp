#include <windows.h>
// after windows.h, whose types it needs
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/file_dialog.h"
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
  auto* dialog = dynamic_cast<CFileDialog*>(window.Object);
  if (dialog == nullptr) {
    CancelWindow(window);
    return;
  }
  const std::string filter = NativeFilter(dialog->Filter());
  std::vector<char> path(kPathCapacity, '\0');
  dialog->SuggestedName().copy(path.data(), path.size() - 1);
  OPENFILENAMEA request = {};
  request.lStructSize = sizeof(OPENFILENAMEA);
  request.hwndOwner = backend.TopNative();
  request.lpstrFilter = dialog->Filter().empty() ? nullptr : filter.c_str();
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.lpstrTitle = window.Text.c_str();
  request.lpstrDefExt = dialog->DefaultExtension().empty() ? nullptr : dialog->DefaultExtension().c_str();
  request.Flags = dialog->Flags() | OFN_EXPLORER;
  const BOOL chosen = dialog->IsOpenDialog() ? GetOpenFileNameA(&request) : GetSaveFileNameA(&request);
  // The system has added the default extension and asked before a
  // replacement already.
  if (chosen != FALSE)
    TakeFile(window, path.data());
  else
    CancelFile(window);
}

}  // namespace win32_views
