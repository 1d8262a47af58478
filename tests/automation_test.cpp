// What the native automations do alike: read back a file type's patterns
// and default extension, a box's type from its buttons, a dialog's first
// suggested name; wait for their settle markers.
#include "framework/automation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/user32.h"

namespace {

TEST(AutomationReadBack, PatternsAndTheExtensionTheyGiveANameWithout) {
  struct Case {
    const char* fileType;
    const char* patterns;
    const char* extension;
  };
  const Case cases[] = {
      {"Key Backup (*.kkb)", "*.kkb", "kkb"},
      {"All Files (*.*)", "*.*", ""},
      {"All Files (*)", "*", ""},
      {"Keys (old) (*.key;*.bak)", "*.key;*.bak", "key"},  // the last parentheses, the first pattern
      {"Keys (*.key *.bak)", "*.key *.bak", "key"},        // Qt separates them by spaces
      {"Backups (*.k?b)", "*.k?b", ""},
      {"No patterns", "", ""},
      {"Open (only", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownPatterns(c.fileType), c.patterns) << c.fileType;
    EXPECT_EQ(PatternExtension(ShownPatterns(c.fileType)), c.extension) << c.fileType;
  }
}

TEST(AutomationReadBack, BoxTypeFromTheAnswersItsButtonsGive) {
  EXPECT_EQ(BoxTypeShowing({IDOK}), MB_OK);
  EXPECT_EQ(BoxTypeShowing({IDCANCEL, IDOK}), MB_OKCANCEL);
  EXPECT_EQ(BoxTypeShowing({IDNO, IDYES}), MB_YESNO);
  EXPECT_EQ(BoxTypeShowing({IDYES, IDNO, IDCANCEL}), MB_YESNOCANCEL);
  EXPECT_EQ(BoxTypeShowing({IDCANCEL}), std::nullopt);
  EXPECT_EQ(BoxTypeShowing({IDOK, IDYES}), std::nullopt);
  EXPECT_EQ(BoxTypeShowing({}), std::nullopt);
}

TEST(AutomationReadBack, ASuggestionIsWhatTheFieldHeldWhenTheDialogWasFirstRead) {
  FirstSuggestion suggestion;
  int first = 0, second = 0;
  std::string field = "alice";
  const auto read = [&field] { return field; };
  EXPECT_EQ(suggestion.Of(&first, read), "alice");
  field = "typed";
  EXPECT_EQ(suggestion.Of(&first, read), "alice");
  EXPECT_EQ(suggestion.Of(&second, read), "typed");
  field = "bob";
  suggestion.Forget();  // a new dialog at the address of the one gone
  EXPECT_EQ(suggestion.Of(&second, read), "bob");
}

// The windows' thread is played by a thread a marker starts: it takes the
// lock only once the wait lets it go, as a real one would.
TEST(SettleMarkers, AWaitEndsAsItsMarkerArrivesWithItsTaskRunOnTheWindowsThread) {
  std::vector<uint64_t> posted;
  std::vector<std::thread> windowsThreads;
  SettleMarkers markers([&](uint64_t marker) {
    posted.push_back(marker);
    windowsThreads.emplace_back([&markers, marker] { markers.Arrived(marker); });
  });
  std::thread::id ranOn;
  const std::function<void()> task = [&] { ranOn = std::this_thread::get_id(); };
  EXPECT_TRUE(markers.Wait(60'000, &task));
  EXPECT_TRUE(markers.WaitRounds(60'000));
  for (std::thread& thread : windowsThreads) thread.join();
  EXPECT_EQ(posted, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(SettleMarkers, AMarkerLateForAWaitThatGaveUpNeitherRunsItsTaskNorEndsTheNextWait) {
  std::vector<uint64_t> posted;
  SettleMarkers markers([&](uint64_t marker) { posted.push_back(marker); });
  bool ran = false;
  const std::function<void()> task = [&] { ran = true; };
  EXPECT_FALSE(markers.Wait(0, &task));
  markers.Arrived(1);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(markers.Wait(0));
  EXPECT_FALSE(markers.WaitRounds(0));
  EXPECT_EQ(posted, (std::vector<uint64_t>{1, 2, 3}));
  markers.Arrived(3);
  EXPECT_FALSE(markers.Wait(0));
}

}  // namespace
