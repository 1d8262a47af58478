// Listing a folder the way a wildcard search of "*.key" does on Windows.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Hands `found`, in the folder's own order, the name (system code page) of
// each of the folder's regular entries that end in `suffix` in any letter
// case; `found` answers false to end the search there. A missing or
// unreadable folder gives none; names the code page cannot hold are skipped.
void FindFilesEndingWith(const char* folder, const char* suffix,
                         const std::function<bool(std::string_view name)>& found);

}  // namespace platform
