// The store file under several writing processes, a writer killed at random
// moments, and users who may not write it.
#include "platform/posix/registry_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/test_support.h"

namespace {

using platform::registry::ReadError;
using platform::registry::ReadRegFile;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;

const char kProduct[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";
using test_support::kNobody;

using test_support::ReadFileText;
using test_support::WriteFileText;

// The store as it is on disk, parsed afresh; fails the test when malformed.
RegistryFile Parse(const std::string& path) {
  const std::string content = ReadFileText(path);
  RegistryFile file;
  const std::optional<ReadError> error =
      ReadRegFile(std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size()), file);
  EXPECT_FALSE(error) << "line " << error->line << ": " << error->message;
  return file;
}

std::string TextOf(const RegistryValue* value) {
  if (value == nullptr || value->data.empty()) return "<absent>";
  return std::string(value->data.begin(), value->data.end() - 1);
}

class StoreProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::current_path().string() + "/hklm.reg";
    setenv("KESKADE_REGISTRY", path_.c_str(), 1);
    WriteFileText(path_, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + kProduct +
                             "]\n\"Sentinel\"=\"untouched\"\n");
  }
  void TearDown() override { unsetenv("KESKADE_REGISTRY"); }

  std::string path_;
};

TEST_F(StoreProcessTest, EightConcurrentWritersLoseNoValue) {
  constexpr int kWriters = 8;
  constexpr int kValues = 40;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char ignored;
      if (read(gate[0], &ignored, 1) != 0) _exit(4);  // all start when the gate closes
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) _exit(2);
      for (int v = 0; v < kValues; ++v) {
        const std::string name = "w" + std::to_string(w) + "-v" + std::to_string(v);
        const std::string data = "data of " + name;
        if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
          _exit(3);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  const RegistryFile file = Parse(path_);
  const RegistryKey* key = file.FindKey(kProduct);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.size(), 1u + kWriters * kValues);
  EXPECT_EQ(TextOf(key->FindValue("Sentinel")), "untouched");
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v) {
      const std::string name = "w" + std::to_string(w) + "-v" + std::to_string(v);
      EXPECT_EQ(TextOf(key->FindValue(name)), "data of " + name);
    }
}

// A long text whose every byte depends on n, so that a torn file shows.
std::string Payload(long n) {
  return "n=" + std::to_string(n) + ";" + std::string(4000, static_cast<char>('a' + n % 26));
}

TEST_F(StoreProcessTest, KilledWriterLeavesTheOldOrTheNewFile) {
  constexpr int kKills = 200;
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
  long last = 0;
  {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const std::string data = Payload(0);
    ASSERT_EQ(RegSetValueExA(key, "Counter", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) _exit(2);
      for (long n = last + 1;; ++n) {
        const std::string data = Payload(n);
        RegSetValueExA(key, "Counter", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
      }
    }
    usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;

    const RegistryFile file = Parse(path_);
    const RegistryKey* key = file.FindKey(kProduct);
    ASSERT_NE(key, nullptr) << "after kill " << kill;
    EXPECT_EQ(TextOf(key->FindValue("Sentinel")), "untouched") << "after kill " << kill;
    const std::string counter = TextOf(key->FindValue("Counter"));
    const long n = std::strtol(counter.c_str() + 2, nullptr, 10);
    ASSERT_EQ(counter, Payload(n)) << "after kill " << kill;
    ASSERT_GE(n, last) << "after kill " << kill;
    last = n;
  }
  EXPECT_GT(last, 0) << "no write ever completed";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "After", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  RegCloseKey(key);
}

// ---------------------------------------------------------------- access

struct Outcome {
  LONG open = -1;
  LONG setThroughHandle = -1;  // -1: not opened
  LONG setOnRoot = -1;
};

// Runs `body` in a child process, as the unprivileged user when asked.
Outcome InChild(bool asNobody, const std::function<Outcome()>& body) {
  int answer[2];
  if (pipe(answer) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    const Outcome outcome = body();
    _exit(write(answer[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 3);
  }
  close(answer[1]);
  Outcome outcome;
  if (read(answer[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return outcome;
}

struct AccessCase {
  const char* what;
  bool asNobody;
  bool fileOwnedByNobody;
  bool folderOwnedByNobody;
  mode_t fileMode;
  mode_t folderMode;
  REGSAM access;
  Outcome expected;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class StoreAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(StoreAccessTest, OpenAndWriteAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const AccessCase& c = GetParam();
  // The working folder is the owner's alone; let the other user pass through.
  ASSERT_EQ(chmod(".", 0711), 0);
  const std::string folder = std::filesystem::current_path().string() + "/" + c.what;
  const std::string path = folder + "/hklm.reg";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string content =
      std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") + kProduct + "]\n\"KeyDir\"=\"/k\"\n";
  WriteFileText(path, content);
  ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  if (c.fileOwnedByNobody) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  if (c.folderOwnedByNobody) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
  setenv("KESKADE_REGISTRY", path.c_str(), 1);

  const Outcome outcome = InChild(c.asNobody, [&] {
    Outcome result;
    const BYTE data[] = "/new";
    HKEY key;
    result.open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, c.access, &key);
    if (result.open == ERROR_SUCCESS) {
      result.setThroughHandle = RegSetValueExA(key, "KeyDir", 0, REG_SZ, data, sizeof data);
      RegCloseKey(key);
    }
    result.setOnRoot = RegSetValueExA(HKEY_LOCAL_MACHINE, "RootValue", 0, REG_SZ, data, sizeof data);
    return result;
  });
  unsetenv("KESKADE_REGISTRY");
  EXPECT_EQ(outcome.open, c.expected.open);
  EXPECT_EQ(outcome.setThroughHandle, c.expected.setThroughHandle);
  EXPECT_EQ(outcome.setOnRoot, c.expected.setOnRoot);

  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  if (c.expected.setOnRoot != ERROR_SUCCESS) {
    EXPECT_EQ(ReadFileText(path), content);
  }
  // A rewrite keeps the file's owner and mode.
  EXPECT_EQ(status.st_uid, c.fileOwnedByNobody ? kNobody : 0u);
  EXPECT_EQ(status.st_mode & 07777, c.fileMode);
}

constexpr LONG kOk = ERROR_SUCCESS;
constexpr LONG kDenied = ERROR_ACCESS_DENIED;

INSTANTIATE_TEST_SUITE_P(
    Users, StoreAccessTest,
    testing::Values(
        AccessCase{
            "ReadOnlyStoreCanBeRead", true, false, false, 0644, 0755, KEY_READ, {kOk, kDenied, kDenied}},
        AccessCase{"ReadOnlyStoreRefusesAllAccess",
                   true,
                   false,
                   false,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"ReadOnlyStoreRefusesSetValue",
                   true,
                   false,
                   false,
                   0644,
                   0755,
                   KEY_SET_VALUE,
                   {kDenied, -1, kDenied}},
        AccessCase{"WritableFileInReadOnlyFolder",
                   true,
                   true,
                   false,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"ReadOnlyFileInWritableFolder",
                   true,
                   false,
                   true,
                   0644,
                   0755,
                   KEY_ALL_ACCESS,
                   {kDenied, -1, kDenied}},
        AccessCase{"WritableFileAndFolder", true, true, true, 0644, 0755, KEY_ALL_ACCESS, {kOk, kOk, kOk}},
        AccessCase{"UnreadableStore", true, false, false, 0600, 0755, KEY_READ, {kDenied, -1, kDenied}},
        AccessCase{"RootMayWriteAnything", false, false, false, 0444, 0555, KEY_ALL_ACCESS, {kOk, kOk, kOk}}),
    [](const testing::TestParamInfo<AccessCase>& info) { return info.param.what; });

}  // namespace
