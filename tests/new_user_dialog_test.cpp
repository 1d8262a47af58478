// The new-user dialog: the order of its checks, what each refusal leaves, and
// the key file it writes.
#include "users/new_user_dialog.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keystore/master.h"
#include "platform/files.h"
#include "tests/test_support.h"
#include "tests/user_dialog_fixture.h"

namespace {

using user_dialog_fixture::FolderContents;
using user_dialog_fixture::ShownBox;
using user_dialog_fixture::Typing;

constexpr int kUserEdit = 1036;
constexpr int kOrganizationEdit = 1037;
constexpr int kPasswordEdit = 1038;
constexpr int kConfirmEdit = 1039;
constexpr char kCaption[] = "Create New User";

const std::string kFillIn = "User and Organization field must be filled in";
const std::string kExists = "Master key file already exists";
const std::string kShort = "Password length must be greater than 8 characters in length";
const std::string kMismatch = "Passwords do not match ";
const std::string kBadName = "The user name cannot contain any of these characters: \\ / : * ? \" < > |";
const std::string kControl = "The user name cannot contain control characters";
const std::string kTooLong = "User name and organization must be at most 79 characters";
const std::string kPathTooLong = "The key file path is too long";
const std::string kFolderTooLong = "The key folder path is too long";
const std::string kReserved = "The user name is reserved by the system";

struct Input {
  std::string user, organization, password, confirm;
};

Typing TypingOf(const Input& input) {
  return {{kUserEdit, input.user},
          {kOrganizationEdit, input.organization},
          {kPasswordEdit, input.password},
          {kConfirmEdit, input.confirm}};
}

void ExpectFieldsHold(const CNewUserDialog& dialog, const Input& input) {
  EXPECT_EQ(dialog.UserField, input.user);
  EXPECT_EQ(dialog.OrganizationField, input.organization);
  EXPECT_EQ(dialog.PasswordField, input.password);
  EXPECT_EQ(dialog.ConfirmField, input.confirm);
}

// A relative folder name of exactly `length` bytes, so that path lengths do
// not depend on where the test runs.
std::string FolderOfLength(std::size_t length) { return std::string(length, 'd'); }

class NewUserDialogTest : public user_dialog_fixture::UserDialogTest {
 protected:
  // "keys" holds a valid key file for alice, and valid copies of it under a
  // name with a character no user name may have and under an 80-byte name.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory("keys"));
    const MasterKeyFile alice("keys", "alice", "Tessorin", "alice-password");
    ASSERT_EQ(alice.Valid, 1);
#ifndef _WIN32
    // Windows file names cannot hold a '*'; the name is refused there all the same.
    std::filesystem::copy_file("keys/alice.key", "keys/a*b.key");
    // Nor can a Windows folder hold a file named as a device.
    std::filesystem::copy_file("keys/alice.key", "keys/con.key");
#endif
    std::filesystem::copy_file("keys/alice.key", "keys/" + std::string(80, 'n') + ".key");
  }
};

TEST_F(NewUserDialogTest, RefusalsComeInOrderAndLeaveEverythingAsTyped) {
  struct Refusal {
    const char* what;
    std::string directory;
    Input input;
    std::string text;
    uint32_t flags;
  };
  const std::string n79(79, 'n'), n80(80, 'n');
  std::vector<Refusal> cases = {
      {"empty organization and password", "keys", {"bob", "", "", ""}, kFillIn, MB_OK},
      {"empty user name", "keys", {"", "Tessorin", "123456789", "123456789"}, kFillIn, MB_OK},
      {"empty organization before a bad name", "keys", {"a*b", "", "abc", "abc"}, kFillIn, MB_OK},
      {"empty organization before a long name", "keys", {n80, "", "abc", "abc"}, kFillIn, MB_OK},
      {"existing user before a short password",
       "keys",
       {"alice", "Org", "abc", "abc"},
       kExists,
       MB_ICONERROR},
      {"existing user in another letter case", "keys", {"ALICE", "Org", "abc", "xyz"}, kExists, MB_ICONERROR},
      {"8-character password", "keys", {"bob", "Org", "12345678", "12345678"}, kShort, MB_ICONERROR},
      {"8-character password, confirmation differs",
       "keys",
       {"bob", "Org", "12345678", "x"},
       kShort,
       MB_ICONERROR},
      {"confirmation differs in letter case",
       "keys",
       {"bob", "Org", "Password-1", "password-1"},
       kMismatch,
       MB_ICONERROR},
      {"confirmation one byte short",
       "keys",
       {"bob", "Org", "123456789", "12345678"},
       kMismatch,
       MB_ICONERROR},
      {"bad name before the existing file", "keys", {"a*b", "Org", "abc", "abc"}, kBadName, MB_ICONERROR},
      {"control byte", "keys", {"tab\tname", "Org", "123456789", "123456789"}, kControl, MB_ICONERROR},
      {"byte 0x1f", "keys", {"x\x1f", "Org", "123456789", "123456789"}, kControl, MB_ICONERROR},
      {"control byte before a bad character", "keys", {"a*\nb", "Org", "abc", "abc"}, kControl, MB_ICONERROR},
      {"length before a bad character", "keys", {"*" + n79, "Org", "abc", "abc"}, kTooLong, MB_ICONERROR},
      {"80-byte name before the existing file", "keys", {n80, "Org", "abc", "abc"}, kTooLong, MB_ICONERROR},
      {"80-byte organization before the existing file",
       "keys",
       {"alice", std::string(80, 'o'), "abc", "abc"},
       kTooLong,
       MB_ICONERROR},
      {"80-byte name before the path length",
       FolderOfLength(200),
       {n80, "Org", "123456789", "123456789"},
       kTooLong,
       MB_ICONERROR},
      // 176 + "/" + 79 + ".key" is 260 bytes.
      {"key-file path of 260 bytes",
       FolderOfLength(176),
       {n79, "Org", "abc", "abc"},
       kPathTooLong,
       MB_ICONERROR},
      // 248 + "/Random Seed" is 260 bytes, the key file's path only 256.
      {"seed-file path of 260 bytes",
       FolderOfLength(248),
       {"bob", "Org", "abc", "abc"},
       kFolderTooLong,
       MB_ICONERROR},
  };
  // Windows takes NAME.key for a device: each device name in any letter
  // case, also before an extension or after spaces, is refused.
  for (const char* name : {"con", "CON", "Con.txt", "prn", "aux", "AUX.tar.gz", "nul", "nul.txt", "NuL .key",
                           "con ", "com1", "COM9", "cOm5.x", "lpt1", "lpt9", "LPT9.", "com\xB9", "lpt\xB3"})
    cases.push_back(
        {"device name", "keys", {name, "Org", "123456789", "123456789"}, kReserved, MB_ICONERROR});
  const std::vector<Refusal> deviceOrder = {
      {"device name before the existing file", "keys", {"con", "Org", "abc", "abc"}, kReserved, MB_ICONERROR},
      {"empty organization before a device name", "keys", {"nul", "", "abc", "abc"}, kFillIn, MB_OK},
      {"bad character before a device name", "keys", {"con:", "Org", "abc", "abc"}, kBadName, MB_ICONERROR},
      {"length before a device name",
       "keys",
       {"nul." + std::string(76, 'x'), "Org", "abc", "abc"},
       kTooLong,
       MB_ICONERROR},
      {"device name before the key-file path length",
       FolderOfLength(250),
       {"lpt1", "Org", "abc", "abc"},
       kReserved,
       MB_ICONERROR},
      {"device name before the seed-file path length",
       FolderOfLength(248),
       {"aux", "Org", "abc", "abc"},
       kReserved,
       MB_ICONERROR},
  };
  cases.insert(cases.end(), deviceOrder.begin(), deviceOrder.end());
  for (const char c : std::string("\\/:*?\"<>|"))
    cases.push_back({"each character no file name may have",
                     "keys",
                     {std::string("x") + c + "y", "Org", "123456789", "123456789"},
                     kBadName,
                     MB_ICONERROR});

  const auto before = FolderContents();
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    backend.boxes.clear();
    CNewUserDialog dialog;
    dialog.KeyDirectory = refusal.directory;
    TypeAndPressOk(TypingOf(refusal.input));
    AnswerTheBox();
    ExpectOpenAsTypedThenCancel(TypingOf(refusal.input));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{refusal.text, kCaption, refusal.flags}}));
    ExpectFieldsHold(dialog, refusal.input);
    EXPECT_EQ(FolderContents(), before);
  }
}

TEST_F(NewUserDialogTest, AcceptedInputWritesTheKeyFileAsTyped) {
  struct Accepted {
    const char* what;
    std::string directory;
    std::string user, organization, password;
  };
  const Accepted cases[] = {
      {"9-character password", "keys", "bob", "Tessorin", "123456789"},
      {"leading and trailing spaces", "keys", "  carol ", " Tessorin  ", " pass word "},
      {"texts of spaces", "keys", "   ", " ", "         "},
      {"bytes above 0x7f", "keys", "J\xfcrgen",
       "Stra\xdf"
       "e",
       "p\xe4sswort!"},
      {"79-byte name and organization", "keys", std::string(79, 'u'), std::string(79, 'o'), "123456789"},
      {"key-file path of 259 bytes", FolderOfLength(175), std::string(79, 'u'), "Org", "123456789"},
      {"seed-file path of 259 bytes", FolderOfLength(247), "bob", "Org", "123456789"},
      // Names that only begin or end as a device's do not name one.
      {"console", "keys", "console", "Org", "123456789"},
      {"com10", "keys", "com10", "Org", "123456789"},
      {"nul_x", "keys", "nul_x", "Org", "123456789"},
      {"auxiliary.txt", "keys", "auxiliary.txt", "Org", "123456789"},
      {"xcon", "keys", "xcon", "Org", "123456789"},
      {"com", "keys", "com", "Org", "123456789"},
  };
  for (const Accepted& accepted : cases) {
    SCOPED_TRACE(accepted.what);
    std::filesystem::create_directory(accepted.directory);
    backend.boxes.clear();
    CNewUserDialog dialog;
    dialog.KeyDirectory = accepted.directory;
    TypeAndPressOk(TypingOf({accepted.user, accepted.organization, accepted.password, accepted.password}));
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(backend.boxes, std::vector<ShownBox>{});
    EXPECT_EQ(dialog.UserField, accepted.user);

    // Through the platform's files, which store names in UTF-8.
    const std::string path = accepted.directory + "/" + accepted.user + ".key";
    std::vector<unsigned char> content;
    EXPECT_TRUE(platform::ReadWholeFile(path.c_str(), content, MasterKeyFile::kRecordSize));
    EXPECT_EQ(content.size(), MasterKeyFile::kRecordSize);
    EXPECT_TRUE(std::filesystem::exists(accepted.directory + "/Random Seed"));
    MasterKeyFile written(path.c_str());
    ASSERT_EQ(written.Valid, 1);
    EXPECT_EQ(std::string(written.Record.UserName), accepted.user);
    EXPECT_EQ(std::string(written.Record.Organization), accepted.organization);
    EXPECT_EQ(written.CheckPassword(accepted.password.c_str()), 1);
  }
}

// The existence check passes these, the key file cannot be written, and the
// dialog stays open without a word. Only the seed file, which every creation
// attempt rewrites, may change.
TEST_F(NewUserDialogTest, KeyFileNotWrittenShowsNothingAndKeepsTheDialogOpen) {
  struct Unwritable {
    const char* what;
    std::string directory;
    std::string user;
  };
  test_support::WriteFileText("keys/eve.key", std::string(100, 'e'));
  const Unwritable cases[] = {
      {"a 100-byte file of that name", "keys", "eve"},
      {"a 100-byte file of that name in another letter case", "keys", "EVE"},
      {"a missing key folder", "missing", "bob"},
  };
  const auto withoutSeed = [] {
    auto contents = FolderContents();
    contents.erase((std::filesystem::path(".") / "keys" / "Random Seed").string());
    return contents;
  };
  const auto before = withoutSeed();
  for (const Unwritable& unwritable : cases) {
    SCOPED_TRACE(unwritable.what);
    backend.boxes.clear();
    const Input input = {unwritable.user, "Tessorin", "123456789", "123456789"};
    CNewUserDialog dialog;
    dialog.KeyDirectory = unwritable.directory;
    TypeAndPressOk(TypingOf(input));
    ExpectOpenAsTypedThenCancel(TypingOf(input));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(backend.boxes, std::vector<ShownBox>{});
    ExpectFieldsHold(dialog, input);
    EXPECT_EQ(withoutSeed(), before);
  }
}

// A key folder that keeps the key file from being written is named once the
// input has passed every check, where the file would be written: a short
// password is refused first. The dialog stays open and nothing is written:
// no key file, no seed file, no lock file.
TEST_F(NewUserDialogTest, AKeyFolderThatCannotBeWrittenIsNamedAndNothingIsWritten) {
  const std::string folder = "shut";
  const Input shortPassword = {"bob", "Tessorin", "12345678", "12345678"};
  const Input input = {"bob", "Tessorin", "123456789", "123456789"};
  for (const user_dialog_fixture::UnwritableKeyFolder& unwritable :
       user_dialog_fixture::UnwritableKeyFolders()) {
    SCOPED_TRACE(unwritable.what);
    backend.boxes.clear();
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    unwritable.prepare(folder);
    std::optional<test_support::LockHolder> holder;
    if (unwritable.lockHeld) {
      holder.emplace(user_dialog_fixture::LockPathOf(folder));
      ASSERT_TRUE(holder->Held());
    }
    const auto before = FolderContents();
    CNewUserDialog dialog;
    dialog.KeyDirectory = folder;
    TypeAndPressOk(TypingOf(shortPassword));
    AnswerTheBox();
    TypeAndPressOk(TypingOf(input));
    AnswerTheBox();
    ExpectOpenAsTypedThenCancel(TypingOf(input));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(backend.boxes,
              (std::vector<ShownBox>{
                  {kShort, kCaption, MB_ICONERROR},
                  {"Failed to create user\n\n" + unwritable.reason(folder), kCaption, MB_ICONERROR},
              }));
    ExpectFieldsHold(dialog, input);
    EXPECT_EQ(FolderContents(), before);
    holder.reset();
    std::filesystem::remove_all(folder);
  }
}

TEST_F(NewUserDialogTest, ShowsTheCallersFieldsAndAcceptsAfterARefusal) {
  CNewUserDialog dialog;
  dialog.KeyDirectory = "keys";
  dialog.UserField = "dave";
  dialog.OrganizationField = "Tessorin";
  backend.Then([](Window& window) {
    EXPECT_EQ(window.Text, "Create New Keskade User");
    EXPECT_EQ(window.Child(kUserEdit)->Text, "dave");
    EXPECT_EQ(window.Child(kOrganizationEdit)->Text, "Tessorin");
    EXPECT_EQ(window.Child(kPasswordEdit)->Text, "");
    EXPECT_EQ(window.Child(kConfirmEdit)->Text, "");
    ClickControl(*window.Child(IDOK));  // with the empty password
  });
  AnswerTheBox();
  TypeAndPressOk({{kPasswordEdit, "a much longer password"}, {kConfirmEdit, "a much longer password"}});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(backend.boxes, (std::vector<ShownBox>{{kShort, kCaption, MB_ICONERROR}}));
  EXPECT_EQ(dialog.UserField, "dave");
  EXPECT_EQ(MasterKeyFile("keys/dave.key").CheckPassword("a much longer password"), 1);
}

// Changing the root of a child process is POSIX's.
#ifndef _WIN32
// Runs `check` in a child process whose file-system root is the working
// folder; the result is the child's exit status, or -1.
int InFolderAsRoot(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    if (chroot(".") != 0 || chdir("/") != 0) _exit(100);
    _exit(check());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Without a key folder there is no key-file path, so no file is looked at:
// not "/NAME.key" either. The test's folder becomes the root of a child
// process, with a valid key file where that path would point; the check of
// an existing user passes and the password is looked at next. A password
// that passes creates nothing.
TEST_F(NewUserDialogTest, WithoutAKeyFolderNoKeyFileIsRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder the root";
  std::filesystem::copy_file("keys/alice.key", "alice.key");
  const auto before = FolderContents();
  const int status = InFolderAsRoot([this] {
    for (const std::string password : {"abc", "123456789"}) {
      const Input input = {"alice", "Tessorin", password, password};
      CNewUserDialog dialog;
      dialog.KeyDirectory = "";
      TypeAndPressOk(TypingOf(input));
      if (password.size() < 9) AnswerTheBox();
      ExpectOpenAsTypedThenCancel(TypingOf(input));
      if (dialog.DoModal() != IDCANCEL) return 1;
    }
    const std::vector<ShownBox> expected = {{kShort, kCaption, MB_ICONERROR}};
    if (backend.boxes != expected) return 2;
    if (!backend.Done()) return 3;
    return testing::Test::HasFailure() ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FolderContents(), before);
}
#endif

// No copy of a typed password outlives the dialog: not in the edits, the
// fields, or a buffer the dialog reused or freed when another password
// replaced it. The scan finds each while it is typed. The refused runs hash
// nothing (the user exists); the last creates the user.
TEST_F(NewUserDialogTest, NoCopyOfATypedPasswordOutlivesTheDialog) {
  using framework_fixture::CopiesInMemory;
  struct Run {
    const char* what;
    std::string user;
    // The passwords typed, each as password and confirmation, by length: a
    // short one lives inside its string objects, a long one on the heap.
    std::vector<std::size_t> lengths;
  };
  const Run runs[] = {
      {"refused", "alice", {12}},
      {"refused, then a shorter one", "alice", {40, 12}},
      {"created", "bob", {40}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    backend.boxes.clear();
    std::vector<std::string> passwords;
    for (const std::size_t length : run.lengths)
      passwords.push_back(framework_fixture::MaskedPassword(length));
    std::vector<int> foundWhileTyped;
    const bool created = run.user != "alice";
    {
      CNewUserDialog dialog;
      dialog.KeyDirectory = "keys";
      for (const std::string& password : passwords) {
        backend.Then([&](Window& window) {
          TypeText(*window.Child(kUserEdit), run.user);
          TypeText(*window.Child(kOrganizationEdit), "Tessorin");
          framework_fixture::TypeSecret(window, kPasswordEdit, password);
          framework_fixture::TypeSecret(window, kConfirmEdit, password);
          foundWhileTyped.push_back(CopiesInMemory(password));
          ClickControl(*window.Child(IDOK));
        });
        if (!created) AnswerTheBox();
      }
      if (!created) backend.Then([](Window& window) { ClickControl(*window.Child(IDCANCEL)); });
      EXPECT_EQ(dialog.DoModal(), created ? IDOK : IDCANCEL);
    }
    EXPECT_EQ(backend.boxes.size(), created ? 0u : passwords.size());
    for (const int found : foundWhileTyped) EXPECT_GE(found, 2) << "the scan misses the two edits' texts";
    for (const std::string& password : passwords) EXPECT_EQ(CopiesInMemory(password), 0) << password.size();
  }
}

TEST(NewUserDialog, DestructionWipesThePasswordFields) {
  user_dialog_fixture::ExpectPasswordsWipedOnDestruction<CNewUserDialog>(
      {&CNewUserDialog::PasswordField, &CNewUserDialog::ConfirmField});
}

}  // namespace
