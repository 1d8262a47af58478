#include "platform/directory.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

namespace {

// The search runs on the names as stored (UTF-16): the code-page search
// would hand back a look-alike for a character the code page lacks ("A" for
// "Ā"), a name that leads to another file or none.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// Empty when the code page cannot spell the name exactly.
std::string CodePageName(const wchar_t* name) {
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  BOOL substituted = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, text.data(), size, nullptr, &substituted);
  if (substituted) return {};
  text.pop_back();  // the terminator
  return text;
}

// A file itself: folders, devices and reparse points (links) are not.
bool IsRegularEntry(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

void FindFilesEndingWith(const char* folder, const char* suffix,
                         const std::function<bool(std::string_view name)>& found) {
  const std::string_view where = folder != nullptr ? folder : "";
  if (where.empty()) return;
  std::wstring pattern = Wide(where);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::string_view ending = suffix != nullptr ? suffix : "";
  do {
    if (!IsRegularEntry(entry)) continue;
    const std::string name = CodePageName(entry.cFileName);
    if (name.empty() || name.size() < ending.size() ||
        !EqualNoCase(std::string_view(name).substr(name.size() - ending.size()), ending))
      continue;
    if (!found(name)) break;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

}  // namespace platform
