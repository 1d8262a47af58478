// Where the build's programs and libraries find the libraries they need: their
// run paths hold only absolute folders and folders under $ORIGIN, so that a
// library planted in the folder a program is started from is never loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run_paths.h"
#include "tests/scratch_folder.h"
#include "tests/test_support.h"

namespace {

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
  // LD_LIBRARY_PATH (none when empty).
  test_support::Outcome RunHost(const std::string& libraryPath) const {
    std::vector<std::string> words = {KESKADE_CONTROL_PROGRAM};
    words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
    return test_support::RunProgram(words, folder_,
                                    {{"KESKADE_REGISTRY", folder_ + "/hklm.reg"},
                                     {"QT_QPA_PLATFORM", "offscreen"},
                                     {"LD_LIBRARY_PATH", libraryPath}},
                                    folder_);
  }

  bool PlantRan() const { return std::filesystem::exists(folder_ + "/" + PLANTED_LIBRARY_MARKER); }

  std::string folder_;
};

TEST_P(PlantedLibraryTest, IsNotLoadedFromTheCurrentFolder) {
  const test_support::Outcome run = RunHost("");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(PlantRan()) << GetParam().name << " was loaded from the folder the host started in";
}

// The control: where the loader is told to look, the stand-in is loaded,
// announces itself and the host still runs.
TEST_P(PlantedLibraryTest, AnnouncesItselfWhereTheLoaderLooks) {
  const test_support::Outcome run = RunHost(folder_);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(PlantRan()) << run.out << run.err;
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
