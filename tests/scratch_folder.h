// A fresh, uniquely named folder inside the working folder, for a test that
// needs a folder of its own on every system.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace test_support {

// "PREFIX-" and six random letters; empty when none could be made.
inline std::string MakeScratchFolder(const std::string& prefix) {
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + random() % 26);
    std::error_code failed;
    if (std::filesystem::create_directory(name, failed)) return name;
    if (failed) return "";
  }
  return "";
}

}  // namespace test_support
