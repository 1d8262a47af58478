#include "applet/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/test_support.h"

namespace {

const char kOtherKey[] = "Software\\Tessorin\\Other";

// Each test gets a registry file of its own in its working folder.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    registryPath_ = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".reg";
    setenv("KESKADE_REGISTRY", registryPath_.c_str(), 1);
  }
  void TearDown() override {
    platform::FailWritesAfter(-1);
    unsetenv("KESKADE_REGISTRY");
  }

  void WriteRegistry(const std::string& productValues) {
    std::ofstream file(registryPath_, std::ios::binary);
    file << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" << ProductKeyPath << "]\n"
         << productValues << "\n[HKEY_LOCAL_MACHINE\\" << kOtherKey << "]\n\"Keep\"=\"me\"\n";
  }

  std::string RegistryText() const { return test_support::ReadFileText(registryPath_); }

  // The value as the registry holds it now, read through a fresh handle.
  static bool ReadValue(const char* name, DWORD& type, std::vector<unsigned char>& data) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      status = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  static std::vector<std::string> CachedNames(const RegKey& store) {
    std::vector<std::string> names;
    for (const auto& value : store.Values) names.emplace_back(value->ValueName.data());
    return names;
  }

  std::string registryPath_;
};

TEST_F(SettingsTest, CachesEveryValueInRegistryOrder) {
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n\"PurgeStyle\"=\"Military\"\n\"DefaultUser\"=\"alice\"\n");
  RegKey store(ProductKeyPath);
  ASSERT_EQ(store.Opened, 1);
  EXPECT_EQ(store.ValueCount, 3u);
  EXPECT_EQ(store.MaxNameLength, 11u);  // "DefaultUser"
  EXPECT_EQ(store.MaxDataLength, 10u);  // "/srv/keys" and its terminator
  EXPECT_EQ(CachedNames(store), (std::vector<std::string>{"KeyDir", "PurgeStyle", "DefaultUser"}));
  EXPECT_STREQ(store.Get("PurgeStyle"), "Military");
  EXPECT_STREQ(store.Get("DefaultUser"), "alice");
  EXPECT_EQ(store.Get("Name"), nullptr);
}

TEST_F(SettingsTest, KeyWithoutValuesTakesNewValues) {
  WriteRegistry("");
  RegKey store(ProductKeyPath);
  ASSERT_EQ(store.Opened, 1);
  EXPECT_EQ(store.Get("KeyDir"), nullptr);
  EXPECT_EQ(store.Set("PurgeStyle", "Secure"), 1);
  EXPECT_STREQ(store.Get("PurgeStyle"), "Secure");
  EXPECT_EQ(store.ValueCount, 1u);

  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(ReadValue("PurgeStyle", type, data));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, (std::vector<unsigned char>{'S', 'e', 'c', 'u', 'r', 'e', 0}));
}

TEST_F(SettingsTest, SetReplacesInPlaceAndKeepsTheCachedType) {
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n\"Name\"=hex(2):41,00\n\"Company\"=\"Tessorin\"\n");
  RegKey store(ProductKeyPath);
  ASSERT_EQ(store.Set("Name", "Ada Lovelace"), 1);
  EXPECT_STREQ(store.Get("Name"), "Ada Lovelace");
  EXPECT_EQ(CachedNames(store), (std::vector<std::string>{"KeyDir", "Name", "Company"}));
  EXPECT_EQ(store.ValueCount, 3u);
  RegValue* name = store.Find("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->ValueType, REG_EXPAND_SZ);
  EXPECT_EQ(name->NameSize, 5u);
  EXPECT_EQ(name->DataSize, 13u);

  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(ReadValue("Name", type, data));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("Ada Lovelace", 13));
}

TEST_F(SettingsTest, NamesMatchExactlyInTheCacheButNotInTheRegistry) {
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n");
  RegKey store(ProductKeyPath);
  EXPECT_EQ(store.Get("keydir"), nullptr);
  ASSERT_EQ(store.Set("keydir", "/elsewhere"), 1);
  EXPECT_STREQ(store.Get("KeyDir"), "/srv/keys");
  EXPECT_STREQ(store.Get("keydir"), "/elsewhere");
  EXPECT_EQ(CachedNames(store), (std::vector<std::string>{"KeyDir", "keydir"}));

  // The registry ignores letter case and keeps the stored spelling.
  RegKey reopened(ProductKeyPath);
  EXPECT_EQ(CachedNames(reopened), (std::vector<std::string>{"KeyDir"}));
  EXPECT_STREQ(reopened.Get("KeyDir"), "/elsewhere");
}

TEST_F(SettingsTest, EmptyTextIsOneZeroByte) {
  WriteRegistry("\"DefaultUser\"=\"alice\"\n");
  RegKey store(ProductKeyPath);
  ASSERT_EQ(store.Set("DefaultUser", ""), 1);
  EXPECT_STREQ(store.Get("DefaultUser"), "");
  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(ReadValue("DefaultUser", type, data));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, std::vector<unsigned char>{0});
}

TEST_F(SettingsTest, TextWithoutTerminatorReadsTerminated) {
  WriteRegistry("\"Company\"=hex(1):54,65,73,73\n\"KeyDir\"=\"/a/much/longer/text\"\n");
  RegKey store(ProductKeyPath);
  EXPECT_STREQ(store.Get("Company"), "Tess");
}

TEST_F(SettingsTest, MissingKeyIsNotOpenedAndWritesNothing) {
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n");
  const std::string before = RegistryText();
  RegKey store("Software\\Tessorin\\Absent");
  EXPECT_EQ(store.Opened, 0);
  EXPECT_EQ(store.Get("KeyDir"), nullptr);
  EXPECT_EQ(store.Set("KeyDir", "/x"), 0);
  EXPECT_EQ(RegistryText(), before);
}

TEST_F(SettingsTest, MissingRegistryFileIsNotOpened) {
  RegKey store(ProductKeyPath);
  EXPECT_EQ(store.Opened, 0);
  EXPECT_EQ(store.Set("PurgeStyle", "Secure"), 0);
  EXPECT_NE(access(registryPath_.c_str(), F_OK), 0);
}

TEST_F(SettingsTest, StoresSeeWritesOnlyWhenOpenedAfterThem) {
  WriteRegistry("\"PurgeStyle\"=\"Normal\"\n");
  RegKey writer(ProductKeyPath);
  RegKey openedBefore(ProductKeyPath);
  ASSERT_EQ(writer.Set("PurgeStyle", "Military"), 1);
  ASSERT_EQ(writer.Set("DefaultAlgorithm", "GOST"), 1);
  RegKey openedAfter(ProductKeyPath);
  EXPECT_STREQ(openedBefore.Get("PurgeStyle"), "Normal");
  EXPECT_EQ(openedBefore.Get("DefaultAlgorithm"), nullptr);
  EXPECT_STREQ(openedAfter.Get("PurgeStyle"), "Military");
  EXPECT_STREQ(openedAfter.Get("DefaultAlgorithm"), "GOST");
  EXPECT_NE(RegistryText().find("\"Keep\"=\"me\""), std::string::npos);
}

TEST_F(SettingsTest, FindMovesCursor) {
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n\"Name\"=\"Ada\"\n");
  RegKey store(ProductKeyPath);
  EXPECT_EQ(store.Cursor, store.Values.begin());
  RegValue* name = store.Find("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(store.Cursor->get(), name);
  EXPECT_EQ(store.Find("Nothing"), nullptr);
  EXPECT_EQ(store.Cursor, store.Values.end());
}

// What the applet writes (Apply, OK, the default user when it opens) fails,
// instead of waiting for ever, while another process never lets go of the
// lock; the cache keeps what the registry holds.
TEST_F(SettingsTest, SetFailsWhileAnotherProcessHoldsTheLock) {
  WriteRegistry("\"PurgeStyle\"=\"Normal\"\n");
  const std::string before = RegistryText();
  RegKey store(ProductKeyPath);
  ASSERT_EQ(store.Opened, 1);
  const test_support::LockHolder holder(registryPath_ + ".lock");
  ASSERT_TRUE(holder.Held());
  EXPECT_EQ(store.Set("PurgeStyle", "Military"), 0);
  EXPECT_STREQ(store.Get("PurgeStyle"), "Normal");
  EXPECT_EQ(RegistryText(), before);
}

// A store that opened writable and can no longer be written: Set answers 0
// and why, in the system's words; the cache and the file keep what they
// held; once the cause is gone the next Set holds.
TEST_F(SettingsTest, SetThatTheRegistryRefusesAnswersWhy) {
  const std::string folder = "store";
  std::optional<test_support::LockHolder> holder;
  const struct {
    const char* what;
    std::function<void()> cause;
    std::function<void()> mend;
    LONG error;
    const char* text;
  } cases[] = {
      {"the lock file is a folder", [&] { ASSERT_EQ(mkdir((registryPath_ + ".lock").c_str(), 0700), 0); },
       [&] { std::filesystem::remove(registryPath_ + ".lock"); }, ERROR_CANTWRITE,
       "The configuration registry key could not be written."},
      {"the store's folder is gone", [&] { std::filesystem::rename(folder, folder + ".away"); },
       [&] { std::filesystem::rename(folder + ".away", folder); }, ERROR_FILE_NOT_FOUND,
       "The system cannot find the file specified."},
      {"the disk is full", [] { platform::FailWritesAfter(0); }, [] { platform::FailWritesAfter(-1); },
       ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
      {"another process holds the lock",
       [&] {
         holder.emplace(registryPath_ + ".lock");
         ASSERT_TRUE(holder->Held());
       },
       [&] { holder.reset(); }, ERROR_LOCK_VIOLATION,
       "The process cannot access the file because another process has locked a portion of the file."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    registryPath_ = folder + "/hklm.reg";
    setenv("KESKADE_REGISTRY", registryPath_.c_str(), 1);
    WriteRegistry("\"PurgeStyle\"=\"Normal\"\n");
    const std::string before = RegistryText();
    RegKey store(ProductKeyPath);
    ASSERT_EQ(store.Opened, 1);
    test.cause();
    EXPECT_EQ(store.Set("PurgeStyle", "Military"), 0);
    EXPECT_EQ(store.LastWriteError(), test.error);
    EXPECT_EQ(SettingsNotSavedText(store), std::string("The settings could not be saved.\n\n") + test.text);
    EXPECT_STREQ(store.Get("PurgeStyle"), "Normal");
    test.mend();
    EXPECT_EQ(RegistryText(), before);
    EXPECT_EQ(store.Set("PurgeStyle", "Military"), 1);
    EXPECT_EQ(store.LastWriteError(), ERROR_SUCCESS);
    EXPECT_NE(RegistryText().find("\"PurgeStyle\"=\"Military\""), std::string::npos);
    std::filesystem::remove_all(folder);
  }
}

// Made read-only after it opened, the store refuses an unprivileged writer.
TEST_F(SettingsTest, SetOnAStoreMadeReadOnlyAnswersAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  ASSERT_EQ(mkdir("store", 0755), 0);
  registryPath_ = "store/hklm.reg";
  setenv("KESKADE_REGISTRY", registryPath_.c_str(), 1);
  WriteRegistry("\"PurgeStyle\"=\"Normal\"\n");
  ASSERT_EQ(chmod(".", 0755), 0);
  ASSERT_EQ(chown("store", test_support::kNobody, test_support::kNobody), 0);
  ASSERT_EQ(chown(registryPath_.c_str(), test_support::kNobody, test_support::kNobody), 0);
  const std::string before = RegistryText();
  const int status = test_support::RunAsNobody(".", [this] {
    RegKey store(ProductKeyPath);
    if (store.Opened != 1) return 2;
    if (chmod(registryPath_.c_str(), 0444) != 0) return 3;
    if (store.Set("PurgeStyle", "Military") != 0 || store.LastWriteError() != ERROR_ACCESS_DENIED) return 4;
    return SettingsNotSavedText(store) == "The settings could not be saved.\n\nAccess is denied." ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RegistryText(), before);
}

// Root may write anything, so the refusal is shown as an unprivileged user.
TEST_F(SettingsTest, StoreThatMayNotWriteIsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  WriteRegistry("\"KeyDir\"=\"/srv/keys\"\n");
  // Readable by everybody, writable by root alone.
  ASSERT_EQ(chmod(".", 0755), 0);
  ASSERT_EQ(chmod(registryPath_.c_str(), 0644), 0);
  const std::string before = RegistryText();
  const int status = test_support::RunAsNobody(".", [] {
    HKEY readable;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_READ, &readable) != ERROR_SUCCESS) return 3;
    RegCloseKey(readable);
    RegKey store(ProductKeyPath);
    return store.Opened == 0 && store.Get("KeyDir") == nullptr && store.Set("KeyDir", "/x") == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RegistryText(), before);
}

}  // namespace
