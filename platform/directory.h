// Listing a folder the way a wildcard search of "*.key" does on Windows.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Names (system code page) of the folder's regular entries that end in
// `suffix` in any letter case, in the folder's own order. A missing or
// unreadable folder gives an empty list; names the code page cannot hold are
// skipped.
std::vector<std::string> FindFilesEndingWith(const char* folder, const char* suffix);

}  // namespace platform
