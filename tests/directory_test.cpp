#include "platform/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tests/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Names = std::vector<std::string>;

// Every name the search hands over, in its order.
Names Found(const std::string& folder, const char* suffix) {
  Names names;
  platform::FindFilesEndingWith(folder.c_str(), suffix, [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  return names;
}

class DirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_support::MakeScratchFolder("directory");
    ASSERT_FALSE(folder_.empty());
  }

  std::string At(const std::string& name) const { return folder_ + platform::kPathSeparator + name; }

  // `name` is a file system name (on POSIX any bytes), made through the raw
  // interface.
  void Touch(const std::string& name) const { ASSERT_TRUE(std::ofstream(At(name)).is_open()) << name; }

  // The folder's own order, from a search of our own.
  Names FolderOrder() const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string folder_;
};

TEST_F(DirectoryTest, ListsRegularFilesEndingInTheSuffixInFolderOrder) {
  for (const char* name : {"Bob.key", "alice.key", "j.doe.key", "CAROL.KEY", "notes.txt", "key", "x.keys",
                           "alice.key.txt", "target"})
    Touch(name);
  Names keyFiles = {"Bob.key", "alice.key", "j.doe.key", "CAROL.KEY"};
  ASSERT_TRUE(std::filesystem::create_directory(At("dir.key")));
#ifndef _WIN32  // names on disk in UTF-8, links and FIFOs
  for (const char* name :
       {"\xE9t\xE9.key" /* not UTF-8 */, "\xCE\xA9.key" /* Ω */, "\xC3\x89lan.Key" /* Élan.Key */})
    Touch(name);
  keyFiles.push_back("\xC3\x89lan.Key");
  ASSERT_EQ(symlink("target", At("link.key").c_str()), 0);
  ASSERT_EQ(mkfifo(At("pipe.key").c_str(), 0600), 0);
#endif

  Names expected;
  for (const std::string& name : FolderOrder())
    if (std::find(keyFiles.begin(), keyFiles.end(), name) != keyFiles.end())
      expected.push_back(name == "\xC3\x89lan.Key" ? "\xC9lan.Key" : name);  // in the code page
  ASSERT_EQ(expected.size(), keyFiles.size());

  EXPECT_EQ(Found(folder_, ".key"), expected);
  EXPECT_EQ(Found(folder_, ".KEY"), expected);

  // Answering false ends the search at that name.
  Names handed;
  platform::FindFilesEndingWith(folder_.c_str(), ".key", [&handed](std::string_view name) {
    handed.emplace_back(name);
    return handed.size() < 2;
  });
  EXPECT_EQ(handed, Names(expected.begin(), expected.begin() + 2));
}

#ifdef _WIN32
// Names are stored in UTF-16: one the code page spells is listed in it; one
// it cannot spell is skipped, also when the code page has a look-alike ("A"
// for "Ā"), which would lead to another file or none.
TEST_F(DirectoryTest, ListsNamesInTheCodePageAndSkipsThoseItCannotSpell) {
  if (GetACP() != 1252) GTEST_SKIP() << "the system code page is not Windows-1252";
  for (const wchar_t* name : {L"\u00C9lan.Key", L"\u0100b.key", L"\U0001F600.key", L"Ab.key"}) {
    const HANDLE file = CreateFileW((std::filesystem::path(folder_) / name).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  Names found = Found(folder_, ".key");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{"Ab.key", "\xC9lan.Key"}));
}
#else
TEST_F(DirectoryTest, FoldsCodePageLettersOfTheSuffix) {
  Touch("a.CL\xC3\x89");  // a.CLÉ
  Touch("b.cl\xC3\xA9");  // b.clé
  Touch("c.cle");
  Names found = Found(folder_, ".cl\xE9");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{"a.CL\xC9", "b.cl\xE9"}));
}
#endif

TEST_F(DirectoryTest, MissingOrNonFolderGivesNothing) {
  Touch("file.key");
  for (const std::string& folder : {At("missing"), At("file.key"), std::string()})
    EXPECT_TRUE(Found(folder, ".key").empty()) << folder;
}

}  // namespace
