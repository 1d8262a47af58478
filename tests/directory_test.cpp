#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class DirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "directory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }

  // `name` is a file system name, made through the raw interface so that it
  // may hold any bytes.
  void Touch(const std::string& name) const {
    const int fd = open((folder_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(close(fd), 0);
  }

  // The folder's own order, from a search of our own.
  Names ReaddirOrder() const {
    Names names;
    DIR* dir = opendir(folder_.c_str());
    EXPECT_NE(dir, nullptr);
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    return names;
  }

  std::string folder_;
};

TEST_F(DirectoryTest, ListsRegularFilesEndingInTheSuffixInFolderOrder) {
  for (const char* name :
       {"Bob.key", "alice.key", "j.doe.key", "CAROL.KEY", "notes.txt", "key", "x.keys", "alice.key.txt",
        "\xE9t\xE9.key" /* not UTF-8 */, "\xCE\xA9.key" /* Ω */, "\xC3\x89lan.Key" /* Élan.Key */, "target"})
    Touch(name);
  ASSERT_EQ(mkdir((folder_ + "/dir.key").c_str(), 0755), 0);
  ASSERT_EQ(symlink("target", (folder_ + "/link.key").c_str()), 0);
  ASSERT_EQ(mkfifo((folder_ + "/pipe.key").c_str(), 0600), 0);

  const Names keyFiles = {"Bob.key", "alice.key", "j.doe.key", "CAROL.KEY", "\xC3\x89lan.Key"};
  Names expected;
  for (const std::string& name : ReaddirOrder())
    if (std::find(keyFiles.begin(), keyFiles.end(), name) != keyFiles.end())
      expected.push_back(name == "\xC3\x89lan.Key" ? "\xC9lan.Key" : name);  // in the code page
  ASSERT_EQ(expected.size(), keyFiles.size());

  EXPECT_EQ(platform::FindFilesEndingWith(folder_.c_str(), ".key"), expected);
  EXPECT_EQ(platform::FindFilesEndingWith(folder_.c_str(), ".KEY"), expected);
}

TEST_F(DirectoryTest, FoldsCodePageLettersOfTheSuffix) {
  Touch("a.CL\xC3\x89");  // a.CLÉ
  Touch("b.cl\xC3\xA9");  // b.clé
  Touch("c.cle");
  Names found = platform::FindFilesEndingWith(folder_.c_str(), ".cl\xE9");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{"a.CL\xC9", "b.cl\xE9"}));
}

TEST_F(DirectoryTest, MissingOrNonFolderGivesNothing) {
  Touch("file.key");
  EXPECT_TRUE(platform::FindFilesEndingWith((folder_ + "/missing").c_str(), ".key").empty());
  EXPECT_TRUE(platform::FindFilesEndingWith((folder_ + "/file.key").c_str(), ".key").empty());
}

}  // namespace
