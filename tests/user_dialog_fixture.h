// The applet's own resources and a backend that plays queued user actions and
// records every message box it shows, for the tests of the user dialogs.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applet/applet_resources.h"
#include "framework/user_input.h"
#include "platform/files.h"
#include "tests/framework_fixture.h"
#include "tests/test_support.h"

namespace user_dialog_fixture {

struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t flags;
  bool operator==(const ShownBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
  return out << "{\"" << box.text << "\", \"" << box.caption << "\", 0x" << std::hex << box.flags << std::dec
             << "}";
}

class BoxRecordingBackend : public framework_fixture::ScriptedBackend {
 public:
  void RunModalLoop(Window& window) override {
    if (window.Kind == WindowKind::Box) boxes.push_back({window.Message, window.Text, window.BoxFlags});
    ScriptedBackend::RunModalLoop(window);
  }

  std::vector<ShownBox> boxes;
};

// What the user types: edit ids and texts, in typing order.
using Typing = std::vector<std::pair<int, std::string>>;

// Each test works in a fresh folder of its own, so that the tests of one
// process never see each other's key files.
class UserDialogTest : public testing::Test {
 protected:
  UserDialogTest() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(folder.begin(), folder.end(), '/', '.');
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    SetResourceModule(&kAppletResources);
    InstallBackend(&backend);
  }
  ~UserDialogTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
    std::filesystem::current_path(previousFolder_);
  }
  void TearDown() override { EXPECT_TRUE(backend.Done()) << "actions left over"; }

  // Queues: type into the dialog's edits, then press its OK button.
  void TypeAndPressOk(const Typing& typing) {
    backend.Then([typing](Window& dialog) {
      for (const auto& [id, text] : typing) {
        Window* edit = dialog.Child(id);
        ASSERT_NE(edit, nullptr) << id;
        ASSERT_TRUE(TypeText(*edit, text)) << id;
      }
      ASSERT_NE(dialog.Child(IDOK), nullptr);
      ClickControl(*dialog.Child(IDOK));
    });
  }

  // Queues: the message box that pressing OK opened is answered with OK.
  void AnswerTheBox() {
    backend.Then([](Window& box) {
      ASSERT_EQ(box.Kind, WindowKind::Box) << "no box over \"" << box.Text << "\"";
      AnswerBox(box, IDOK);
    });
  }

  // Queues: the dialog is still open with every edit as typed; then its
  // Cancel button is pressed.
  void ExpectOpenAsTypedThenCancel(const Typing& typing) {
    backend.Then([typing](Window& dialog) {
      ASSERT_EQ(dialog.Kind, WindowKind::Dialog);
      for (const auto& [id, text] : typing) {
        Window* edit = dialog.Child(id);
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_EQ(edit->Text, text) << id;
      }
      ASSERT_NE(dialog.Child(IDCANCEL), nullptr);
      ClickControl(*dialog.Child(IDCANCEL));
    });
  }

  BoxRecordingBackend backend;

 private:
  const std::filesystem::path previousFolder_ = std::filesystem::current_path();
};

// Every file and folder under `folder`, each file with its size and a digest
// of its bytes, to show that an action wrote nothing.
inline std::map<std::string, std::string> FolderContents(const std::string& folder = ".") {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      contents[entry.path().string()] = "folder";
      continue;
    }
    const std::string bytes = test_support::ReadFileText(entry.path().string());
    contents[entry.path().string()] =
        std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return contents;
}

// A key folder that keeps every key file from being written there, and what
// the user is told of it after the operation's own words.
struct UnwritableKeyFolder {
  const char* what;
  // Brings the folder, as the test filled it, into that state.
  void (*prepare)(const std::string& folder);
  // Another process holds the folder's lock meanwhile (a LockHolder).
  bool lockHeld;
  std::string (*reason)(const std::string& folder);
};

inline std::string LockPathOf(const std::string& folder) {
  return folder + platform::kPathSeparator + ".lock";
}

inline std::vector<UnwritableKeyFolder> UnwritableKeyFolders() {
  std::vector<UnwritableKeyFolder> folders = {
      {"another process holds the lock", [](const std::string&) {}, true,
       [](const std::string& folder) {
         return "The key folder is locked by another process: " + LockPathOf(folder);
       }},
      {"a folder stands in the lock's place",
       [](const std::string& folder) {
         std::filesystem::remove(LockPathOf(folder));
         std::filesystem::create_directory(LockPathOf(folder));
       },
       false,
       [](const std::string& folder) {
         return "The key folder's lock file " + LockPathOf(folder) +
                " is not a regular file that this user may write.";
       }},
  };
#ifndef _WIN32
  // Modes are POSIX's; a Windows folder passes its access rules on instead.
  const auto openToEveryone = [](const std::string& folder) {
    return "The key folder " + folder +
           " may be written by every account, so nothing is written there. Give it the group of its users "
           "and mode 2770, or 3770 where each user changes only their own key.";
  };
  folders.push_back({"every account may write it, sticky (1777)",
                     [](const std::string& folder) { chmod(folder.c_str(), 01777); }, false, openToEveryone});
  folders.push_back({"every account may write it (0777)",
                     [](const std::string& folder) { chmod(folder.c_str(), 0777); }, false, openToEveryone});
#endif
  return folders;
}

// Destroys a dialog whose password fields hold short texts, which the string
// keeps inside the object itself, and looks for them in the object's storage.
template <typename Dialog>
void ExpectPasswordsWipedOnDestruction(const std::vector<std::string Dialog::*>& passwords) {
  alignas(Dialog) unsigned char storage[sizeof(Dialog)];
  Dialog* dialog = new (storage) Dialog;
  std::vector<std::string> texts;
  for (std::string Dialog::*password : passwords) {
    std::string& field = dialog->*password;
    field = "secret-" + std::to_string(texts.size());
    texts.push_back(field);
    const auto* bytes = reinterpret_cast<const unsigned char*>(field.data());
    ASSERT_TRUE(bytes >= storage && bytes < storage + sizeof storage) << "the text is not kept in the object";
  }
  dialog->~Dialog();
  const std::string_view left(reinterpret_cast<const char*>(storage), sizeof storage);
  for (const std::string& text : texts) EXPECT_EQ(left.find(text), std::string_view::npos) << text;
}

}  // namespace user_dialog_fixture
