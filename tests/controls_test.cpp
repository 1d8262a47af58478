// Controls as the user and the code change them: radio groups, check boxes,
// disabled and read-only controls, and combo boxes with their sorted order.
#include "framework/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/codepage.h"
#include "tests/framework_fixture.h"
#include "tests/memory_scan.h"
#include "tests/password_traces.h"

namespace {

using framework_fixture::kDialogs;

struct PageWindow : testing::Test {
  std::unique_ptr<Window> page = Window::FromTemplate(kDialogs[0]);
  Window& At(int id) { return *page->Child(id); }
};

using RadioGroups = PageWindow;

TEST_F(RadioGroups, ClickChecksOneAndUnchecksTheRestOfItsGroupOnly) {
  At(304).Checked = true;  // the other group
  ASSERT_TRUE(ClickControl(At(301)));
  ASSERT_TRUE(ClickControl(At(303)));  // same group across the static text
  EXPECT_FALSE(At(301).Checked);
  EXPECT_TRUE(At(303).Checked);
  EXPECT_TRUE(At(304).Checked);
  ASSERT_TRUE(ClickControl(At(303)));  // the checked one again stays checked
  EXPECT_TRUE(At(303).Checked);
  ASSERT_TRUE(ClickControl(At(305)));
  EXPECT_TRUE(At(305).Checked);
  ASSERT_TRUE(ClickControl(At(305)));
  EXPECT_FALSE(At(305).Checked);
  EXPECT_TRUE(At(303).Checked);
}

TEST_F(RadioGroups, WhatTheUserCannotDoChangesNothing) {
  EXPECT_FALSE(ClickControl(At(306)));  // WS_DISABLED in the template
  EXPECT_FALSE(ClickControl(At(300)));  // a group box
  EXPECT_FALSE(ClickControl(At(302)));  // a static
  EXPECT_FALSE(TypeText(At(301), "x"));
  At(301).Enabled = false;
  EXPECT_FALSE(ClickControl(At(301)));
  EXPECT_FALSE(At(301).Checked);
  CButton button;
  button.Attach(&At(307));
  EXPECT_EQ(button.EnableWindow(FALSE), FALSE);
  EXPECT_FALSE(ClickControl(At(307)));
  EXPECT_EQ(button.EnableWindow(TRUE), TRUE);
  EXPECT_TRUE(ClickControl(At(307)));
}

TEST(Edits, ReadOnlyAndMaskedEdits) {
  auto dialog = Window::FromTemplate(kDialogs[1]);
  Window& plain = *dialog->Child(401);
  Window& masked = *dialog->Child(402);
  Window& readOnly = *dialog->Child(403);
  EXPECT_TRUE(TypeText(masked, "hidden"));
  EXPECT_TRUE(masked.IsMasked());
  EXPECT_FALSE(plain.IsMasked());
  EXPECT_FALSE(TypeText(readOnly, "x"));
  EXPECT_TRUE(readOnly.IsReadOnly());
  CEdit edit;
  edit.Attach(&readOnly);
  edit.SetWindowText("set by the code");  // read-only holds for the user only
  std::string text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "set by the code");
  EXPECT_EQ(edit.GetWindowTextLength(), 15);
}

// An edit's text may be a password: whichever way it is replaced, and when
// its window goes, no copy of the old text stays, neither in the buffer
// reused for a shorter text nor in the one freed for a longer text. The same
// holds for the text GetWindowText replaces. The scan finds the old text
// before it is replaced.
TEST(Edits, ReplacedTextsLeaveNoCopy) {
  using framework_fixture::CopiesInMemory;
  using Replace = std::function<void(Window & edit, std::string & taken, const std::string& text)>;
  struct Way {
    const char* what;
    Replace put;      // gives the edit or `taken` the secret
    Replace replace;  // replaces it with a plain text
  };
  const auto type = [](Window& edit, std::string&, const std::string& text) { TypeText(edit, text); };
  const auto set = [](Window& edit, std::string&, const std::string& text) {
    CEdit bound;
    bound.Attach(&edit);
    bound.SetWindowText(text.c_str());
  };
  const auto get = [](Window& edit, std::string& taken, const std::string& text) {
    CEdit bound;
    bound.Attach(&edit);
    TypeText(edit, text);
    bound.GetWindowText(taken);
    TypeText(edit, "");
  };
  const Way ways[] = {
      {"typed over", type, type},
      {"set over", set, set},
      {"typed, then set", type, set},
      {"taken, then taken again", get, get},
  };
  for (const Way& way : ways) {
    for (const std::size_t replacement : {std::size_t{4}, std::size_t{100}}) {
      SCOPED_TRACE(std::string(way.what) + ", replaced by " + std::to_string(replacement) + " bytes");
      const std::string secret = framework_fixture::MaskedPassword(40);
      auto dialog = Window::FromTemplate(kDialogs[1]);
      Window& edit = *dialog->Child(402);
      std::string taken;
      framework_fixture::WithPlainPassword(secret,
                                           [&](const std::string& plain) { way.put(edit, taken, plain); });
      EXPECT_GE(CopiesInMemory(secret), 1);
      way.replace(edit, taken, std::string(replacement, 'r'));
      EXPECT_EQ(CopiesInMemory(secret), 0);
    }
  }
  const std::string secret = framework_fixture::MaskedPassword(12);
  auto dialog = Window::FromTemplate(kDialogs[1]);
  framework_fixture::TypeSecret(*dialog, 402, secret);
  EXPECT_EQ(CopiesInMemory(secret), 1);
  dialog.reset();
  EXPECT_EQ(CopiesInMemory(secret), 0) << "the window's destruction leaves its text";
}

// What a key press, a paste or a deletion does to an edit's text: a range
// of it replaced, and nothing when the range is not within the text or the
// user may not type there.
TEST(Edits, AnEditChangesTheRangeOfItsTextThatTypingReplaces) {
  const struct {
    const char* what;
    int id;
    std::size_t at, removed;
    const char* inserted;
    bool taken;
    const char* text;
  } cases[] = {
      {"typed at the start", 402, 0, 0, "X", true, "Xabcdef"},
      {"typed at the end", 402, 6, 0, "XY", true, "abcdefXY"},
      {"typed over a selection", 402, 1, 3, "X", true, "aXef"},
      {"a deletion", 402, 2, 1, "", true, "abdef"},
      {
          "all of it deleted",
          402,
          0,
          6,
          "",
          true,
          "",
      },
      {"in a plain edit", 401, 3, 0, "-", true, "abc-def"},
      {"past the end", 402, 7, 0, "X", false, "abcdef"},
      {"a range running past the end", 402, 4, 3, "", false, "abcdef"},
      {"in a read-only edit", 403, 0, 0, "X", false, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dialog = Window::FromTemplate(kDialogs[1]);
    Window& edit = *dialog->Child(c.id);
    edit.SetText("abcdef");
    EXPECT_EQ(EditText(edit, c.at, c.removed, c.inserted), c.taken);
    EXPECT_EQ(edit.Text, c.text);
  }
  auto dialog = Window::FromTemplate(kDialogs[1]);
  Window& disabled = *dialog->Child(402);
  disabled.SetEnabled(false);
  EXPECT_FALSE(EditText(disabled, 0, 0, "X"));
  EXPECT_EQ(disabled.Text, "");
}

// A password typed a character at a time and partly deleted again lies in
// the edit's text alone: the buffers it outgrew were wiped, and so were the
// bytes that a deletion moved down, which stayed past the text's end. The
// password is one whose runs lie nowhere in memory yet and that no other
// text puts together: runs of printable ASCII turn up by chance.
TEST(Edits, ATextEditedACharacterAtATimeLeavesNoCopy) {
  constexpr std::size_t kRun = password_traces::kCodePageRun;
  const auto runs = [](const std::string& masked) {
    return test_support::CountRunsInProcessMemory(
        masked, std::array<test_support::RunSearch, 1>{{{test_support::kCodePageText, kRun}}})[0];
  };
  const std::string secret = password_traces::UnseenPassword(40);
  // The places in the edit's text where a run of the password starts: where
  // a deletion joins two stretches, the join may repeat a run by chance.
  const auto runsInText = [&secret](const std::string& text) {
    int found = 0;
    for (std::size_t at = 0; at + kRun <= text.size(); ++at) {
      std::string masked = text.substr(at, kRun);
      for (char& c : masked) c = static_cast<char>(c ^ test_support::kSecretMask);
      if (secret.find(masked) != std::string::npos) ++found;
      platform::Wipe(masked);
    }
    return found;
  };
  auto dialog = Window::FromTemplate(kDialogs[1]);
  Window& edit = *dialog->Child(402);
  for (const char masked : secret) {
    const char typed = static_cast<char>(masked ^ test_support::kSecretMask);
    ASSERT_TRUE(EditText(edit, edit.Text.size(), 0, std::string_view(&typed, 1)));
  }
  EXPECT_EQ(runs(secret), runsInText(edit.Text)) << "one copy, the edit's";
  // Characters 10 to 19 go.
  ASSERT_TRUE(EditText(edit, 10, 10, {}));
  EXPECT_EQ(runs(secret), runsInText(edit.Text));
  dialog.reset();
  EXPECT_EQ(runs(secret), 0);
}

TEST(UnboundControls, DoNothingAndAnswerZero) {
  CComboBox combo;
  EXPECT_EQ(combo.AddString("x"), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  std::string text = "kept?";
  EXPECT_EQ(combo.GetLBText(0, text), CB_ERR);
  EXPECT_EQ(text, "");
  CButton button;
  button.SetCheck(BST_CHECKED);
  EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(button.IsWindowEnabled(), FALSE);
}

struct ComboTest : testing::Test {
  void SetUp() override {
    dialog = Window::FromTemplate(kDialogs[1]);
    sorted.Attach(dialog->Child(404));
    plain.Attach(dialog->Child(405));
  }
  std::vector<std::string> Entries(const CComboBox& combo) {
    std::vector<std::string> entries(combo.GetCount());
    for (int i = 0; i < combo.GetCount(); ++i) combo.GetLBText(i, entries[i]);
    return entries;
  }
  std::unique_ptr<Window> dialog;
  CComboBox sorted, plain;
};

TEST_F(ComboTest, SortedComboOrdersWithoutRegardToLetterCase) {
  for (const char* name : {"Bob", "alice", "CAROL", "j.doe", "\xC9mile", "eve", "Alice"})
    sorted.AddString(name);
  // \xC9 (E acute) folds with \xE9 and sorts after the ASCII letters.
  EXPECT_EQ(Entries(sorted),
            (std::vector<std::string>{"alice", "Alice", "Bob", "CAROL", "eve", "j.doe", "\xC9mile"}));
  for (const char* name : {"Bob", "alice"}) plain.AddString(name);
  EXPECT_EQ(Entries(plain), (std::vector<std::string>{"Bob", "alice"}));
}

TEST_F(ComboTest, FindStringMatchesAPrefixRoundTheList) {
  for (const char* name : {"Albert", "alice", "bob", "Carol"}) sorted.AddString(name);
  EXPECT_EQ(sorted.FindString(-1, "al"), 0);
  EXPECT_EQ(sorted.FindString(0, "AL"), 1);
  EXPECT_EQ(sorted.FindString(1, "al"), 0);  // wraps round
  EXPECT_EQ(sorted.FindString(-1, "carol"), 3);
  EXPECT_EQ(sorted.FindString(-1, "carols"), CB_ERR);
  EXPECT_EQ(sorted.FindString(-1, "zed"), CB_ERR);
  EXPECT_EQ(sorted.SelectString(-1, "B"), 2);
  EXPECT_EQ(sorted.GetCurSel(), 2);
  EXPECT_EQ(sorted.SelectString(-1, "zed"), CB_ERR);
  EXPECT_EQ(sorted.GetCurSel(), 2);
}

TEST_F(ComboTest, SelectionFollowsItsEntry) {
  for (const char* name : {"b", "d"}) sorted.AddString(name);
  sorted.SetCurSel(1);  // "d"
  sorted.AddString("a");
  EXPECT_EQ(sorted.GetCurSel(), 2);
  sorted.AddString("e");
  EXPECT_EQ(sorted.GetCurSel(), 2);
  EXPECT_EQ(sorted.DeleteString(0), 3);
  EXPECT_EQ(sorted.GetCurSel(), 1);
  EXPECT_EQ(sorted.DeleteString(1), 2);
  EXPECT_EQ(sorted.GetCurSel(), CB_ERR);
  EXPECT_EQ(sorted.DeleteString(5), CB_ERR);
  EXPECT_EQ(sorted.SetCurSel(7), CB_ERR);
  sorted.SetCurSel(0);
  sorted.ResetContent();
  EXPECT_EQ(sorted.GetCount(), 0);
  EXPECT_EQ(sorted.GetCurSel(), CB_ERR);
}

// The treap against a plain vector under random insertions, removals and
// now and then a clear, once in sorted order and once by position. Some
// texts are too long for a string's own buffer, and some inserted are read
// from the entries themselves, so that the nodes' storage growing under an
// insertion shows.
TEST(ComboEntriesModel, MatchesAVectorUnderRandomOperations) {
  for (const bool byPosition : {false, true}) {
    std::mt19937 random(20261221);
    ComboEntries entries;
    std::vector<std::string> model;
    const auto expectModel = [&] {
      for (int i = 0; i < entries.Count(); ++i) ASSERT_EQ(*entries.At(i), model[i]) << i;
    };
    for (int step = 0; step < 3000; ++step) {
      std::string text(1 + random() % 3, 'a');
      for (char& c : text) c = "aAbBc"[random() % 5];
      if (random() % 4 == 0) text += std::string(24, 'z');
      const bool ownEntry = !model.empty() && random() % 5 == 0;
      const std::string_view inserted = ownEntry ? *entries.At(random() % model.size()) : text;
      if (ownEntry) text = inserted;
      const unsigned action = random() % 1000;
      if (action < 600) {
        int position;
        if (byPosition) {
          position = static_cast<int>(random() % (model.size() + 1));
          ASSERT_EQ(entries.InsertAt(position, inserted), position);
        } else {
          position = static_cast<int>(std::upper_bound(model.begin(), model.end(), text,
                                                       [](const std::string& a, const std::string& b) {
                                                         return platform::CompareNoCase(a, b) < 0;
                                                       }) -
                                      model.begin());
          ASSERT_EQ(entries.InsertSorted(inserted), position);
        }
        model.insert(model.begin() + position, text);
      } else if (action < 603) {
        expectModel();
        entries.Clear();
        model.clear();
      } else if (!model.empty()) {
        const int index = static_cast<int>(random() % model.size());
        ASSERT_TRUE(entries.Erase(index));
        model.erase(model.begin() + index);
      }
      ASSERT_EQ(entries.Count(), static_cast<int>(model.size()));
    }
    expectModel();
    EXPECT_EQ(entries.At(-1), nullptr);
    EXPECT_EQ(entries.At(entries.Count()), nullptr);
    EXPECT_EQ(entries.InsertAt(entries.Count() + 1, "x"), -1);
    EXPECT_EQ(entries.InsertAt(-1, "x"), -1);
    EXPECT_FALSE(entries.Erase(entries.Count()));
  }
}

}  // namespace
