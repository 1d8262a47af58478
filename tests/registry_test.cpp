// The Win32 registry calls over the store file: sizes, order, errors.
#include "platform/registry.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char kProduct[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";

const char kStore[] =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\n"
    "\"KeyDir\"=\"/var/lib/keskade/keys\"\n"
    "\"DefaultUser\"=\"alice\"\n"
    "@=\"default\"\n"
    "\"Counter\"=dword:00000007\n"
    "\"LongestNameOfAll\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0\\Sub]\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0\\Longer Sub]\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0\\Sub\\Deeper Below Sub]\n";

Bytes Text(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) names.emplace_back(entry->d_name);
  if (dir != nullptr) closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Each test has a store file of its own in its working folder.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::current_path().string();
    path_ = folder_ + "/hklm.reg";
    setenv("KESKADE_REGISTRY", path_.c_str(), 1);
    Write(kStore);
  }

  void TearDown() override {
    platform::FailWritesAfter(-1);
    for (HKEY key : opened_) RegCloseKey(key);
    unsetenv("KESKADE_REGISTRY");
  }

  // As another process writes: a new file put in place of the old one.
  void Write(const std::string& content) {
    const std::string temporary = path_ + ".new";
    std::ofstream(temporary, std::ios::binary) << content;
    ASSERT_EQ(rename(temporary.c_str(), path_.c_str()), 0);
  }

  std::string Content() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  HKEY Open(const char* path = kProduct, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path;
    opened_.push_back(key);
    return key;
  }

  static Bytes Query(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return {};
    Bytes data(size);
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    return data;
  }

  static std::vector<std::string> EnumNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      const LONG status = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (status != ERROR_SUCCESS) {
        EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
        return names;
      }
      names.emplace_back(name, size);
    }
  }

  std::string folder_;
  std::string path_;
  std::vector<HKEY> opened_;
};

// ---------------------------------------------------------------- opening

struct OpenCase {
  const char* what;
  HKEY parent;
  const char* subKey;
  LONG expected;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.what; }

class RegOpenKeyTest : public RegistryTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(RegOpenKeyTest, Answers) {
  const OpenCase& c = GetParam();
  HKEY key = reinterpret_cast<HKEY>(uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExA(c.parent, c.subKey, 0, KEY_ALL_ACCESS, &key), c.expected);
  if (c.expected == ERROR_SUCCESS) {
    EXPECT_NE(key, nullptr);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  } else {
    EXPECT_EQ(key, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RegOpenKeyTest,
    testing::Values(
        OpenCase{"Exact", HKEY_LOCAL_MACHINE, kProduct, ERROR_SUCCESS},
        OpenCase{"OtherCase", HKEY_LOCAL_MACHINE, "SOFTWARE\\tessorin\\VORLANE keskade\\1.0", ERROR_SUCCESS},
        OpenCase{"Ancestor", HKEY_LOCAL_MACHINE, "Software\\Tessorin", ERROR_SUCCESS},
        OpenCase{"TrailingBackslash", HKEY_LOCAL_MACHINE, "Software\\Tessorin\\", ERROR_SUCCESS},
        OpenCase{"RootItself", HKEY_LOCAL_MACHINE, "", ERROR_SUCCESS},
        OpenCase{"RootByNull", HKEY_LOCAL_MACHINE, nullptr, ERROR_SUCCESS},
        OpenCase{"Missing", HKEY_LOCAL_MACHINE, "Software\\Missing", ERROR_FILE_NOT_FOUND},
        OpenCase{"PrefixOfAName", HKEY_LOCAL_MACHINE, "Software\\Tess", ERROR_FILE_NOT_FOUND},
        OpenCase{"LeadingBackslash", HKEY_LOCAL_MACHINE, "\\Software", ERROR_FILE_NOT_FOUND},
        OpenCase{"PerformanceData", HKEY_PERFORMANCE_DATA, "Global", ERROR_FILE_NOT_FOUND},
        OpenCase{"MadeUpHandle", reinterpret_cast<HKEY>(uintptr_t{0x1233}), "x", ERROR_INVALID_HANDLE},
        OpenCase{"OtherRoot", reinterpret_cast<HKEY>(uintptr_t{0x80000001u}), "Software",
                 ERROR_INVALID_HANDLE}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.what; });

TEST_F(RegistryTest, OpensRelativeToAnOpenKey) {
  HKEY product = Open();
  HKEY sub = nullptr;
  ASSERT_EQ(RegOpenKeyExA(product, "sub\\DEEPER below sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
  DWORD subKeys = 99;
  EXPECT_EQ(RegQueryInfoKeyA(sub, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(product, "Missing", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NoStoreFileMeansNoKey) {
  setenv("KESKADE_REGISTRY", (folder_ + "/absent.reg").c_str(), 1);
  HKEY key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "x", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NullResultIsAnInvalidParameter) {
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- handles

TEST_F(RegistryTest, ClosedHandlesAreInvalid) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &size, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  char name[8];
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandleRightsAreEnforced) {
  HKEY reader = Open(kProduct, KEY_READ);
  const BYTE data[] = "x";
  EXPECT_EQ(RegSetValueExA(reader, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_ACCESS_DENIED);
  HKEY writer = Open(kProduct, KEY_SET_VALUE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(writer, "KeyDir", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(writer, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(Query(reader, "KeyDir"), Text("x"));
}

TEST_F(RegistryTest, PerformanceDataHasNothing) {
  DWORD size = 64;
  BYTE data[64];
  EXPECT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "Global", nullptr, nullptr, data, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(HKEY_PERFORMANCE_DATA), ERROR_SUCCESS);
}

// ---------------------------------------------------------------- counts

TEST_F(RegistryTest, QueryInfoCountsInCharactersAndBytes) {
  HKEY key = Open();
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0, classLength = 8, maxClass = 9,
        security = 9;
  char className[8] = "junk";
  FILETIME written{1, 1};
  ASSERT_EQ(RegQueryInfoKeyA(key, className, &classLength, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                             &maxName, &maxData, &security, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 5u);
  EXPECT_EQ(maxName, std::strlen("LongestNameOfAll"));           // no terminator
  EXPECT_EQ(maxData, std::strlen("/var/lib/keskade/keys") + 1);  // bytes, terminator included
  EXPECT_EQ(subKeys, 2u);                                        // not the grandchild
  EXPECT_EQ(maxSubKey, std::strlen("Longer Sub"));
  EXPECT_EQ(classLength, 0u);
  EXPECT_STREQ(className, "");
  EXPECT_EQ(maxClass, 0u);
}

TEST_F(RegistryTest, QueryInfoOfAnEmptyKeyAndBadArguments) {
  HKEY key = Open("Software\\Tessorin\\Vorlane Keskade\\1.0\\Sub");
  DWORD values = 9, maxName = 9, maxData = 9, reserved = 0;
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(maxName, 0u);
  EXPECT_EQ(maxData, 0u);
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, &reserved, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  char className[4];
  EXPECT_EQ(RegQueryInfoKeyA(key, className, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- enumeration

// The settings store's own loop: buffers of the longest name + 1 and the
// longest data + 1, the sizes reset before every call.
TEST_F(RegistryTest, EnumeratesInFileOrderWithNamesTypesAndData) {
  HKEY key = Open();
  DWORD count = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  struct Seen {
    std::string name;
    DWORD type;
    Bytes data;
  };
  std::vector<Seen> seen;
  for (DWORD i = 0; i < count; ++i) {
    std::vector<char> name(maxName + 1, '?');
    Bytes data(maxData + 1, 0xEE);
    DWORD nameSize = maxName + 1, dataSize = maxData + 1, type = 99;
    ASSERT_EQ(RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize),
              ERROR_SUCCESS);
    ASSERT_EQ(name[nameSize], '\0');
    EXPECT_EQ(data[dataSize], 0xEE) << "wrote past the data";
    seen.push_back({std::string(name.data(), nameSize), type, Bytes(data.begin(), data.begin() + dataSize)});
  }
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].name, "KeyDir");
  EXPECT_EQ(seen[0].type, REG_SZ);
  EXPECT_EQ(seen[0].data, Text("/var/lib/keskade/keys"));
  EXPECT_EQ(seen[1].name, "DefaultUser");
  EXPECT_EQ(seen[2].name, "");
  EXPECT_EQ(seen[2].data, Text("default"));
  EXPECT_EQ(seen[3].type, REG_DWORD);
  EXPECT_EQ(seen[3].data, (Bytes{7, 0, 0, 0}));
  EXPECT_EQ(seen[4].type, REG_BINARY);
  EXPECT_EQ(seen[4].data.size(), 12u);

  char name[64];
  DWORD nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, count, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValueA(key, 0xFFFFFFFFu, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

struct BufferCase {
  const char* what;
  DWORD nameSize;   // in characters, "KeyDir" has 6
  bool dataBuffer;  // pass a data buffer or only the size
  DWORD dataSize;   // the data is 22 bytes
  LONG expected;
  DWORD nameSizeAfter;
  DWORD dataSizeAfter;
  bool nameCopied;
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.what; }

class RegEnumValueBufferTest : public RegistryTest, public testing::WithParamInterface<BufferCase> {};

TEST_P(RegEnumValueBufferTest, ReportsSizes) {
  const BufferCase& c = GetParam();
  HKEY key = Open();
  char name[64];
  BYTE data[64];
  std::memset(name, '?', sizeof name);
  DWORD nameSize = c.nameSize, dataSize = c.dataSize;
  EXPECT_EQ(
      RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, c.dataBuffer ? data : nullptr, &dataSize),
      c.expected);
  EXPECT_EQ(nameSize, c.nameSizeAfter);
  EXPECT_EQ(dataSize, c.dataSizeAfter);
  if (c.nameCopied) {
    EXPECT_STREQ(name, "KeyDir");
  } else {
    EXPECT_EQ(name[0], '?') << "a short name buffer is left alone";
  }
  if (c.expected == ERROR_SUCCESS && c.dataBuffer) {
    EXPECT_STREQ(reinterpret_cast<char*>(data), "/var/lib/keskade/keys");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RegEnumValueBufferTest,
    testing::Values(BufferCase{"Roomy", 64, true, 64, ERROR_SUCCESS, 6, 22, true},
                    BufferCase{"ExactFit", 7, true, 22, ERROR_SUCCESS, 6, 22, true},
                    BufferCase{"NameWithoutRoomForTerminator", 6, true, 64, ERROR_MORE_DATA, 6, 64, false},
                    BufferCase{"NameBufferOfNothing", 0, true, 64, ERROR_MORE_DATA, 0, 64, false},
                    BufferCase{"DataOneShort", 7, true, 21, ERROR_MORE_DATA, 6, 22, true},
                    BufferCase{"DataSizeOnly", 7, false, 0, ERROR_SUCCESS, 6, 22, true}),
    [](const testing::TestParamInfo<BufferCase>& info) { return info.param.what; });

TEST_F(RegistryTest, EnumValueRefusesMissingArguments) {
  HKEY key = Open();
  char name[64];
  DWORD nameSize = sizeof name, reserved = 0;
  BYTE data[4];
  EXPECT_EQ(RegEnumValueA(key, 0, nullptr, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueA(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, &reserved, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- one value

TEST_F(RegistryTest, QueryValueFollowsTheSameSizeRules) {
  HKEY key = Open();
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "keydir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 22u);
  BYTE data[32];
  size = 21;
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, nullptr, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "/var/lib/keskade/keys");
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NullAndEmptyNamesAreTheDefaultValue) {
  HKEY key = Open();
  EXPECT_EQ(Query(key, nullptr), Text("default"));
  EXPECT_EQ(Query(key, ""), Text("default"));
  const BYTE data[] = "new default";
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), Text("new default"));
  EXPECT_NE(Content().find("\r\n@=\"new default\"\r\n"), std::string::npos) << Content();
}

// ---------------------------------------------------------------- writing

TEST_F(RegistryTest, SetValueStoresExactlyTheBytesGiven) {
  HKEY key = Open();
  const BYTE unterminated[] = {'a', 'b', 'c'};
  ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_SZ, unterminated, 3), ERROR_SUCCESS);
  const BYTE text[] = "ab";
  ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, text, 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Query(key, "Raw", &type), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Query(key, "Text"), Text("ab"));
  DWORD size = 9;
  EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  const std::string content = Content();
  EXPECT_NE(content.find("\"Raw\"=hex(1):61,62,63\r\n"), std::string::npos) << content;
  EXPECT_NE(content.find("\"Text\"=\"ab\"\r\n"), std::string::npos) << content;
}

TEST_F(RegistryTest, SetValueKeepsStoredSpellingAndOrderAndAppendsNewValues) {
  HKEY key = Open();
  const BYTE data[] = "/srv/keys";
  ASSERT_EQ(RegSetValueExA(key, "KEYDIR", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Added", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(EnumNames(key),
            (std::vector<std::string>{"KeyDir", "DefaultUser", "", "Counter", "LongestNameOfAll", "Added"}));
  EXPECT_EQ(Query(key, "KeyDir"), Text("/srv/keys"));
  // Another handle, and the file, see the same.
  EXPECT_EQ(Query(Open(kProduct, KEY_READ), "keydir"), Text("/srv/keys"));
  EXPECT_NE(Content().find("\"KeyDir\"=\"/srv/keys\""), std::string::npos);
}

TEST_F(RegistryTest, SetValueRefusesNamesThatCannotBeWritten) {
  HKEY key = Open();
  const BYTE data[] = "x";
  const std::string before = Content();
  EXPECT_EQ(RegSetValueExA(key, "two\nlines", 0, REG_SZ, data, sizeof data), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Content(), before);
}

// "V" and the number.
std::string NumberedName(std::size_t number) {
  std::string name = "V";
  name += std::to_string(number);
  return name;
}

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  HKEY key = Open();
  const std::vector<std::pair<DWORD, Bytes>> values = {{REG_NONE, {}},
                                                       {REG_SZ, {'a', '\n', 'b', 0}},
                                                       {REG_SZ, {'a', 0, 'b', 0}},
                                                       {REG_EXPAND_SZ, Text("%A%")},
                                                       {REG_BINARY, Bytes(200, 0xA5)},
                                                       {REG_DWORD, {1, 2, 3}},
                                                       {REG_MULTI_SZ, {'a', 0, 0}},
                                                       {11, {1, 2, 3, 4, 5, 6, 7, 8}},
                                                       {0xDEADBEEF, {0}}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(RegSetValueExA(key, NumberedName(i).c_str(), 0, values[i].first, values[i].second.data(),
                             static_cast<DWORD>(values[i].second.size())),
              ERROR_SUCCESS);
  }
  // Rewritten by another writer byte for byte: the values are read from the file again.
  Write(Content() + "\r\n");
  HKEY again = Open(kProduct, KEY_READ);
  for (std::size_t i = 0; i < values.size(); ++i) {
    DWORD type = 0;
    EXPECT_EQ(Query(again, NumberedName(i).c_str(), &type), values[i].second) << i;
    EXPECT_EQ(type, values[i].first) << i;
  }
}

TEST_F(RegistryTest, AWriteMakesAMissingStoreReadableByAll) {
  for (const mode_t mask : {022, 077}) {
    const std::string fresh = folder_ + "/fresh" + std::to_string(mask) + ".reg";
    setenv("KESKADE_REGISTRY", fresh.c_str(), 1);
    const mode_t previous = umask(mask);
    const BYTE data[] = "v";
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "RootValue", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
    umask(previous);
    struct stat status;
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "umask " << mask;
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "RootValue"), Text("v"));
  }
}

// The first write makes the file; when it fails, no file says otherwise.
TEST_F(RegistryTest, FailedFirstWriteLeavesNoStore) {
  const std::string fresh = folder_ + "/fresh.reg";
  setenv("KESKADE_REGISTRY", fresh.c_str(), 1);
  const std::vector<std::string> before = FolderEntries(folder_);
  const BYTE data[] = "v";
  platform::FailWritesAfter(0);
  EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "RootValue", 0, REG_SZ, data, sizeof data), ERROR_WRITE_FAULT);
  platform::FailWritesAfter(-1);
  std::vector<std::string> after = FolderEntries(folder_);
  std::erase(after, "fresh.reg.lock");
  EXPECT_EQ(after, before);
  EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "RootValue", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "RootValue"), Text("v"));
}

// Windows refuses a key's name of more than 255 characters and a path of more
// than 512 levels, however the path is split between a handle and a subkey.
TEST_F(RegistryTest, OpeningBeyondTheKeyLimitsIsAnInvalidParameter) {
  const std::string longest(255, 'n');
  std::string deep = "k";
  for (int level = 1; level < 512; ++level) deep += "\\k";
  HKEY key = reinterpret_cast<HKEY>(uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, longest.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deep.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (longest + "n").c_str(), 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (deep + "\\k").c_str(), 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key, nullptr);
  // Four levels in the handle, 509 below it.
  HKEY product = Open();
  EXPECT_EQ(RegOpenKeyExA(product, deep.substr(6).c_str(), 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(product, deep.substr(8).c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// ---------------------------------------------------------------- other writers

TEST_F(RegistryTest, ReadsSeeOtherWritersAtOnce) {
  HKEY key = Open();
  EXPECT_EQ(Query(key, "DefaultUser"), Text("alice"));
  Write(std::string(kStore) +
        "[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\n\"DefaultUser\"=\"bob\"\n");
  EXPECT_EQ(Query(key, "DefaultUser"), Text("bob"));
  // Written in place, same size: the modification time tells.
  {
    std::string changed = Content();
    changed.replace(changed.find("\"bob\""), 5, "\"eve\"");
    usleep(20000);  // beyond the file system's clock granularity
    std::ofstream(path_, std::ios::binary | std::ios::in) << changed;
  }
  EXPECT_EQ(Query(key, "DefaultUser"), Text("eve"));
  Write("REGEDIT4\n");
  EXPECT_EQ(Query(key, "DefaultUser"), Bytes{});
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "DefaultUser", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(key, "DefaultUser", 0, REG_SZ, nullptr, 0), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, WriteTakesInChangesMadeSinceTheLastRead) {
  HKEY key = Open();
  EXPECT_EQ(Query(key, "KeyDir"), Text("/var/lib/keskade/keys"));
  Write(std::string(kStore) + "[HKEY_LOCAL_MACHINE\\Other]\n\"Theirs\"=\"kept\"\n");
  const BYTE data[] = "mine";
  ASSERT_EQ(RegSetValueExA(key, "Mine", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(Query(Open("Other"), "Theirs"), Text("kept"));
  EXPECT_NE(Content().find("\"Theirs\"=\"kept\""), std::string::npos);
}

// ---------------------------------------------------------------- damage

TEST_F(RegistryTest, MalformedStoreIsNeverWrittenOver) {
  HKEY key = Open();
  const std::string damaged = std::string(kStore) + "\"Broken\"=hex:zz\n";
  Write(damaged);
  HKEY other;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &other), ERROR_BADDB);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "KeyDir", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
  char name[64];
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
  const BYTE data[] = "x";
  EXPECT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_BADDB);
  EXPECT_EQ(Content(), damaged);
  // Repaired, it serves again.
  Write(kStore);
  EXPECT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
}

// A full disk or a short write at any point: the call fails, the old file
// stays whole, and no later read shows the lost change.
TEST_F(RegistryTest, FailedWriteLeavesTheOldStore) {
  HKEY key = Open();
  const std::string before = Content();
  const BYTE data[] = "/lost";
  ASSERT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, reinterpret_cast<const BYTE*>("/v1"), 4), ERROR_SUCCESS);
  const std::string written = Content();
  const std::vector<std::string> entries = FolderEntries(folder_);
  for (long long budget : {0LL, 1LL, 100LL, static_cast<long long>(written.size()) - 1}) {
    platform::FailWritesAfter(budget);
    EXPECT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_WRITE_FAULT) << budget;
    platform::FailWritesAfter(-1);
    EXPECT_EQ(Content(), written) << budget;
    EXPECT_EQ(Query(key, "KeyDir"), Text("/v1")) << budget;
    EXPECT_EQ(FolderEntries(folder_), entries) << "a temporary file was left behind";
  }
  EXPECT_NE(before, written);
  EXPECT_EQ(RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "KeyDir"), Text("/lost"));
}

}  // namespace
