#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

namespace {

// A regular file itself: directories, devices and symbolic links are not.
bool IsRegularEntry(DIR* folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat status;
  return fstatat(dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void FindFilesEndingWith(const char* folder, const char* suffix,
                         const std::function<bool(std::string_view name)>& found) {
  DIR* search = opendir(CodePageToUtf8(folder != nullptr ? folder : "").c_str());
  if (search == nullptr) return;
  const std::string_view ending = suffix != nullptr ? suffix : "";
  while (const dirent* entry = readdir(search)) {
    if (!IsRegularEntry(search, *entry)) continue;
    const std::optional<std::string> name = Utf8ToCodePage(entry->d_name);
    if (!name || name->size() < ending.size() ||
        !EqualNoCase(std::string_view(*name).substr(name->size() - ending.size()), ending))
      continue;
    if (!found(*name)) break;
  }
  closedir(search);
}

}  // namespace platform
