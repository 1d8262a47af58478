// A small resource module, a backend that plays queued user actions, and
// passwords made at run time to look for in memory, for the tests of the
// framework's dialogs, sheets and controls.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/resources.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "platform/wipe.h"
#include "tests/memory_scan.h"

namespace framework_fixture {

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPageStyle = WS_CHILD | WS_DISABLED | WS_CAPTION;

// Page 201: a radio group split by a static text, a second group, a check
// box and a push button.
inline constexpr ControlTemplate kRadioPage[] = {
    {300, "Button", kChild | BS_GROUPBOX | WS_GROUP, 0, "Group", 0, 0, 100, 100},
    {301, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, "&One", 0, 0, 10, 10},
    {302, "Static", kChild | SS_LEFT, 0, "between", 0, 0, 10, 10},
    {303, "Button", kChild | BS_AUTORADIOBUTTON, 0, "&Two", 0, 0, 10, 10},
    {304, "Button", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, "Other group", 0, 0, 10, 10},
    {305, "Button", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, "Check", 0, 0, 10, 10},
    {306, "Button", kChild | BS_PUSHBUTTON | WS_DISABLED, 0, "Disabled", 0, 0, 10, 10},
    {307, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "Push", 0, 0, 10, 10},
};
// Dialog 202: edits (plain, masked, read-only), a sorted combo, OK, Cancel.
inline constexpr ControlTemplate kEditDialog[] = {
    {401, "Edit", kChild | ES_AUTOHSCROLL | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {402, "Edit", kChild | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, 0, "", 0, 0, 10, 10},
    {403, "Edit", kChild | ES_AUTOHSCROLL | ES_READONLY, 0, "", 0, 0, 10, 10},
    {404, "ComboBox", kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, "", 0, 0, 10, 10},
    {405, "ComboBox", kChild | CBS_DROPDOWNLIST, 0, "", 0, 0, 10, 10},
    {1, "Button", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "&Ok", 0, 0, 10, 10},
    {2, "Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, "&Cancel", 0, 0, 10, 10},
};
inline constexpr DialogTemplate kDialogs[] = {
    {201, "Radio Page", kPageStyle, 0, "MS Sans Serif", 8, 0, 0, 200, 100, kRadioPage},
    {202, "Edit Dialog", WS_POPUP | WS_CAPTION, 0, "MS Sans Serif", 8, 0, 0, 200, 100, kEditDialog},
    {203, "Second Page", kPageStyle, 0, "MS Sans Serif", 8, 0, 0, 200, 100, {}},
    {204, "Third Page", kPageStyle, 0, "MS Sans Serif", 8, 0, 0, 200, 100, {}},
};
inline constexpr StringResource kStrings[] = {{1, "Test Sheet"}, {7, "Tab Seven"}};
inline constexpr ResourceModule kModule = {kDialogs, kStrings, {}};

// Each modal loop runs queued actions against the top window until the
// window has ended; a loop left without actions fails the test and cancels.
class ScriptedBackend : public Backend {
 public:
  using Action = std::function<void(Window&)>;

  void RunModalLoop(Window& window) override {
    while (!window.Ended) {
      if (actions_.empty()) {
        ADD_FAILURE() << "no action left for \"" << window.Text << "\"";
        CancelWindow(window);
        return;
      }
      Action action = std::move(actions_.front());
      actions_.pop_front();
      action(window);
    }
  }

  void Then(Action action) { actions_.push_back(std::move(action)); }
  bool Done() const { return actions_.empty(); }

 private:
  std::deque<Action> actions_;
};

// Installs the module and the backend for one test, and removes both.
class FrameworkTest : public testing::Test {
 protected:
  // Before the derived fixtures' members, which may load resources.
  FrameworkTest() {
    SetResourceModule(&kModule);
    InstallBackend(&backend);
  }
  ~FrameworkTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }
  void TearDown() override { EXPECT_TRUE(backend.Done()) << "actions left over"; }

  ScriptedBackend backend;
};

// A password of `length` printable characters drawn at run time, in its
// masked form (tests/memory_scan.h): no plain copy exists until it is typed.
inline std::string MaskedPassword(std::size_t length) {
  std::random_device source;
  std::uniform_int_distribution<int> printable('!', '~');
  std::string masked(length, '\0');
  for (char& c : masked) c = static_cast<char>(printable(source) ^ test_support::kSecretMask);
  return masked;
}

// The places where a copy of the password whose masked form is `masked`
// lies. A text of more than 15 bytes lives in a block of its own, and once
// that block is freed the allocator writes its bookkeeping over the first 16
// bytes, so a password of 24 bytes or more is looked for by the part after
// them.
inline int CopiesInMemory(const std::string& masked) {
  return test_support::CountInProcessMemory(masked.size() >= 24 ? masked.substr(16) : masked);
}

// Calls `use` with the plain form of the password whose masked form is
// `masked`, in a copy that is wiped as soon as `use` returns.
inline void WithPlainPassword(const std::string& masked, const std::function<void(const std::string&)>& use) {
  std::string plain(masked.size(), '\0');
  for (std::size_t i = 0; i < masked.size(); ++i)
    plain[i] = static_cast<char>(masked[i] ^ test_support::kSecretMask);
  use(plain);
  platform::Wipe(plain);
}

// Types the password whose masked form is `masked` into edit `id`, as the
// user would.
inline void TypeSecret(Window& dialog, int id, const std::string& masked) {
  Window* edit = dialog.Child(id);
  ASSERT_NE(edit, nullptr) << id;
  WithPlainPassword(masked,
                    [edit, id](const std::string& plain) { EXPECT_TRUE(TypeText(*edit, plain)) << id; });
}

}  // namespace framework_fixture
