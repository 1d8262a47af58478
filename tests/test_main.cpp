// Every test process works in a fresh temporary folder of its own, removed
// when the process ends, so no test touches shared places such as /etc, and
// under the usual umask 022 whatever the caller's: a key folder made under
// umask 000 is open to others and refused, and a test of a umask sets its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A new folder of a name no other process has; empty when none could be made.
std::filesystem::path MakeTemporaryFolder() {
#ifdef _WIN32
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const std::string prefix = "keskade-test-" + std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0;; ++attempt) {
    const std::filesystem::path folder = base / (prefix + std::to_string(attempt));
    std::error_code failed;
    if (std::filesystem::create_directory(folder, failed)) return folder;
    if (failed) return {};
  }
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keskade-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
#endif
}

// The folder of this process, removed by the environment's tear-down or, in
// a death test's child that leaves through exit(), when the process ends.
struct WorkingFolder {
  std::filesystem::path folder;
  std::filesystem::path previous;

  void Remove() {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
  }
};

WorkingFolder workingFolder;

class TemporaryWorkingFolder : public testing::Environment {
 public:
  void SetUp() override {
    workingFolder.folder = MakeTemporaryFolder();
    ASSERT_FALSE(workingFolder.folder.empty());
    workingFolder.previous = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder.folder);
    std::atexit([] { workingFolder.Remove(); });
  }

  void TearDown() override { workingFolder.Remove(); }
};

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  umask(022);
#endif
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TemporaryWorkingFolder);
  return RUN_ALL_TESTS();
}
