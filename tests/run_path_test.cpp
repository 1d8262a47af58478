// Where the build's programs and libraries find the libraries they need: their
// run paths hold only absolute folders and folders under $ORIGIN, so that a
// library planted in the folder a program is started from is never loaded.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run_paths.h"
#include "tests/scratch_folder.h"
#include "tests/test_support.h"

extern char** environ;

namespace {

using test_support::ReadFileText;
using test_support::WriteFileText;

TEST(RunPathEntryTest, OnlyAbsoluteAndOriginEntriesAreFixed) {
  const struct {
    const char* entry;
    bool dependsOnTheCurrentFolder;
  } cases[] = {
      {"", true},
      {"lib", true},
      {"./lib", true},
      {"../lib/keskade", true},
      {"$ORIGINAL", true},
      {"$ORIGINAL/lib", true},
      {"$LIB", true},
      {"/usr/lib/keskade", false},
      {"/", false},
      {"$ORIGIN", false},
      {"$ORIGIN/../lib/keskade", false},
      {"${ORIGIN}", false},
      {"${ORIGIN}/lib", false},
  };
  for (const auto& test : cases)
    EXPECT_EQ(run_paths::DependsOnTheCurrentFolder(test.entry), test.dependsOnTheCurrentFolder)
        << '"' << test.entry << '"';
}

// Every program and library that the build makes, as the build lists them.
std::vector<std::string> BuiltFiles() {
  std::vector<std::string> files;
  std::ifstream list(KESKADE_BUILT_FILES);
  for (std::string file; std::getline(list, file);)
    if (std::filesystem::exists(file)) files.push_back(file);
  return files;
}

TEST(BuiltRunPathTest, NoEntryDependsOnTheCurrentFolder) {
  const std::vector<std::string> files = BuiltFiles();
  // The host and the applet's libraries have run paths, which the reader finds.
  const std::filesystem::path tree = std::filesystem::path(KESKADE_CONTROL_PROGRAM).parent_path();
  for (const std::filesystem::path& file : {tree / "keskade-control", tree / "keskade.cpl"}) {
    EXPECT_THAT(files, testing::Contains(file.string()));
    EXPECT_THAT(run_paths::Read(file).entries, testing::Not(testing::IsEmpty())) << file;
  }
  EXPECT_THAT(run_paths::Faults(files), testing::IsEmpty());
}

// The host started from a folder that holds a library it needs, planted
// there: a stand-in that loads the real library and leaves a marker file
// when it is loaded.
struct Plant {
  const char* label;
  const char* name;  // the library it stands in for
  const char* file;  // the stand-in
  std::vector<std::string> args;
};

void PrintTo(const Plant& plant, std::ostream* out) { *out << plant.name; }

class PlantedLibraryTest : public testing::TestWithParam<Plant> {
 protected:
  void SetUp() override {
    const std::string name = test_support::MakeScratchFolder("planted");
    ASSERT_FALSE(name.empty());
    folder_ = std::filesystem::absolute(name).string();
    std::filesystem::copy_file(GetParam().file, folder_ + "/" + GetParam().name);
    WriteFileText(folder_ + "/empty.scenario", "");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs the build tree's host from the folder, with `libraryPath` as
  // LD_LIBRARY_PATH (none when empty); its exit status.
  int RunHost(const std::string& libraryPath) const {
    std::vector<std::string> words = {KESKADE_CONTROL_PROGRAM};
    words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
    const std::vector<std::string> set = {"KESKADE_REGISTRY=" + folder_ + "/hklm.reg",
                                          "QT_QPA_PLATFORM=offscreen", "LD_LIBRARY_PATH=" + libraryPath};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(set.begin(), set.end(), [&](const std::string& own) { return own.starts_with(name); }))
        variables.push_back(entry);
    }
    for (const std::string& variable : set)
      if (!variable.ends_with("=")) variables.push_back(variable);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string output = folder_ + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int waited = 0;
      waitpid(pid, &waited, 0);
      status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
  }

  bool PlantRan() const { return std::filesystem::exists(folder_ + "/" + PLANTED_LIBRARY_MARKER); }
  std::string Output() const { return ReadFileText(folder_ + "/output.txt"); }

  std::string folder_;
};

TEST_P(PlantedLibraryTest, IsNotLoadedFromTheCurrentFolder) {
  EXPECT_EQ(RunHost(""), 0) << Output();
  EXPECT_FALSE(PlantRan()) << GetParam().name << " was loaded from the folder the host started in";
}

// The control: where the loader is told to look, the stand-in is loaded,
// announces itself and the host still runs.
TEST_P(PlantedLibraryTest, AnnouncesItselfWhereTheLoaderLooks) {
  EXPECT_EQ(RunHost(folder_), 0) << Output();
  EXPECT_TRUE(PlantRan()) << Output();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, PlantedLibraryTest,
    testing::Values(
        Plant{"Runtime", "libstdc++.so.6", PLANTED_RUNTIME, {"--version"}}
#ifdef PLANTED_QT_CORE
        ,
        Plant{"QtCore", "libQt6Core.so.6", PLANTED_QT_CORE, {"--backend", "qt", "--script", "empty.scenario"}}
#endif
        ),
    [](const testing::TestParamInfo<Plant>& info) { return std::string(info.param.label); });

}  // namespace
