// The key-file snapshot: which entries count as users, their names, and the
// bounds of the record's fields.
#include "users/user_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

std::vector<std::string> Names(const KeyFileList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.NameAt(i));
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeyFileList, ListsEntriesEndingInKeyAsUserNames) {
  ASSERT_EQ(mkdir("keys", 0700), 0);
  // Names that cannot be users' are no key files: they would be listed as
  // other users, or with no name.
  for (const char* file : {"Bob.key", "alice.key", "j.doe.key", "CAROL.KEY", "notes.txt", "key", "x.key.txt",
                           "ab:c.key", "x\\y.key", ".key", "tab\t.key", "what?.key"})
    test_support::WriteFileText(std::string("keys/") + file, "");
  ASSERT_EQ(mkdir("keys/folder.key", 0700), 0);
  const KeyFileList list("keys");
  EXPECT_EQ(Sorted(Names(list)), (std::vector<std::string>{"Bob", "CAROL", "alice", "j.doe"}));
  // The names are kept with their extension as the folder has them.
  std::vector<std::string> stored;
  for (int i = 0; i < list.FileCount; ++i) stored.push_back(list.FileNames[i].get());
  EXPECT_EQ(Sorted(stored), (std::vector<std::string>{"Bob.key", "CAROL.KEY", "alice.key", "j.doe.key"}));
}

TEST(KeyFileList, MissingOrEmptyFolderGivesAnEmptyList) {
  ASSERT_EQ(mkdir("empty", 0700), 0);
  for (const char* folder : {"empty", "missing", ""}) {
    const KeyFileList list(folder);
    EXPECT_EQ(list.Count(), 0) << folder;
    EXPECT_EQ(list.FileNames, nullptr);
    EXPECT_EQ(list.NameAt(0), nullptr);
  }
}

TEST(KeyFileList, NameAtOutsideTheListIsNullAndTheBufferIsShared) {
  ASSERT_EQ(mkdir("one", 0700), 0);
  test_support::WriteFileText("one/a.key", "");
  const KeyFileList first("one");
  const KeyFileList second("one");
  ASSERT_EQ(first.Count(), 1);
  EXPECT_EQ(first.NameAt(-1), nullptr);
  EXPECT_EQ(first.NameAt(1), nullptr);
  EXPECT_EQ(first.NameAt(0), second.NameAt(0));
}

TEST(KeyFileList, NamesThatOverflowTheRecordAreNotListed) {
  const std::string folder = "k";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string longest(79, 'n');
  for (const std::string& name : {longest, longest + "x"})
    test_support::WriteFileText(folder + "/" + name + ".key", "");
  EXPECT_EQ(Names(KeyFileList(folder.c_str())), (std::vector<std::string>{longest}));

  // A key-file path of 259 bytes fits the record's path; one more does not.
  std::string deep = ".";
  while (deep.size() < 200) {
    deep += "/dddddddddd";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const std::size_t room = 259 - deep.size() - std::string("/.key").size();
  ASSERT_LT(room, 80u);
  test_support::WriteFileText(deep + "/" + std::string(room, 'f') + ".key", "");
  test_support::WriteFileText(deep + "/" + std::string(room + 1, 'g') + ".key", "");
  EXPECT_EQ(Names(KeyFileList(deep.c_str())), (std::vector<std::string>{std::string(room, 'f')}));
}

}  // namespace
