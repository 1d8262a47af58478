// The Qt front-end as a host starts it: its runtime folder, what it does
// without a display or with an X display that cannot be reached, and the
// posting and settling a driver on another thread relies on.
#include "framework/backends/qt/qt_front_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "framework/dialog.h"
#include "framework/window.h"
#include "tests/framework_fixture.h"
#include "tests/test_support.h"

namespace {

int argc = 1;
char name[] = "qt_front_end_test";
char* argv[] = {name, nullptr};

std::unique_ptr<QtFrontEnd> Start() {
  FrontEndError error;
  std::unique_ptr<QtFrontEnd> frontEnd = QtFrontEnd::Start(argc, argv, FrontEndUse::Person, error);
  EXPECT_NE(frontEnd, nullptr) << error.text;
  return frontEnd;
}

// Without a display a person's windows are refused, for the host to say why
// or do without them; a script's are drawn on Qt's offscreen platform.
TEST(QtFrontEndTest, WithoutADisplayAPersonIsRefusedAndAScriptPlaysOffscreen) {
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(variable);
  FrontEndError error;
  EXPECT_EQ(KeskadeStartFrontEnd(argc, argv, FrontEndUse::Person, error), nullptr);
  EXPECT_EQ(error.text, "the Qt windows need a display: DISPLAY and WAYLAND_DISPLAY are unset");
  EXPECT_TRUE(error.noDisplay);
  EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);

  const std::unique_ptr<FrontEndSession> scripted(
      KeskadeStartFrontEnd(argc, argv, FrontEndUse::Script, error));
  EXPECT_NE(scripted, nullptr) << error.text;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  EXPECT_STREQ(platform != nullptr ? platform : "unset", "offscreen");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Qt on X ends the process when the display cannot be reached, so the
// front-end refuses to start first; a platform other than X's starts.
TEST(QtFrontEndTest, AnXDisplayThatCannotBeReachedIsRefusedWhenQtWouldDrawOnX) {
  const std::string display = test_support::UnusedXDisplay();
  ASSERT_FALSE(display.empty());
  setenv("DISPLAY", display.c_str(), 1);
  const struct {
    const char* platform;  // QT_QPA_PLATFORM, unset when null
    bool starts;
  } cases[] = {{nullptr, false}, {"xcb", false}, {"xcb:nograb", false}, {"offscreen", true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.platform != nullptr ? test.platform : "unset");
    if (test.platform != nullptr)
      setenv("QT_QPA_PLATFORM", test.platform, 1);
    else
      unsetenv("QT_QPA_PLATFORM");
    FrontEndError error;
    const std::unique_ptr<QtFrontEnd> frontEnd = QtFrontEnd::Start(argc, argv, FrontEndUse::Person, error);
    EXPECT_EQ(frontEnd != nullptr, test.starts) << error.text;
    if (!test.starts) {
      EXPECT_EQ(error.text, "Qt cannot start: the display " + display + " cannot be reached");
      EXPECT_TRUE(error.noDisplay);
    }
  }
  unsetenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TEST(QtFrontEndTest, WithoutARuntimeFolderItMakesAPrivateOneAndRemovesItAtTheEnd) {
  const std::filesystem::path temporary = std::filesystem::current_path() / "tmp";
  std::filesystem::create_directory(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  std::string folder;
  {
    std::unique_ptr<QtFrontEnd> frontEnd = Start();
    ASSERT_NE(frontEnd, nullptr);
    ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    folder = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), temporary);
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(QtFrontEndTest, SettleReturnsOnceThePostedTasksAndWhatTheyPostedHaveRun) {
  std::unique_ptr<QtFrontEnd> frontEnd = Start();
  ASSERT_NE(frontEnd, nullptr);
  std::atomic<int> ran{0};
  std::atomic<bool> settled{false};
  int ranWhenSettled = 0;
  std::thread driver([&] {
    frontEnd->Post([&] {
      ++ran;
      frontEnd->Post([&] { ++ran; });
    });
    settled = frontEnd->Settle(30000);
    ranWhenSettled = ran;
    frontEnd->Quit();
  });
  frontEnd->RunEvents();
  driver.join();
  EXPECT_TRUE(settled);
  EXPECT_EQ(ranWhenSettled, 2);
}

// A key that ends a modal window is handled in one round of events; the
// code after the window's loop runs only once that round is over. Settle
// waits for it, each of many times (the round's end races the driver's next
// marker).
TEST(QtFrontEndTest, SettleWaitsForTheCodeAfterAModalWindowThatAPostedKeyEnds) {
  std::unique_ptr<QtFrontEnd> frontEnd = Start();
  ASSERT_NE(frontEnd, nullptr);
  SetResourceModule(&framework_fixture::kModule);
  InstallBackend(frontEnd->GetBackend());
  constexpr int kWindows = 500;
  int early = 0;
  std::thread driver([&] {
    for (int round = 0; round < kWindows; ++round) {
      auto after = std::make_shared<std::atomic<bool>>(false);
      frontEnd->Post([after] {
        CDialog dialog(202);
        dialog.DoModal();
        *after = true;
      });
      if (!frontEnd->Settle(30000)) break;
      frontEnd->Post([] {
        if (QWidget* modal = QApplication::activeModalWidget())
          QCoreApplication::postEvent(modal, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      });
      if (!frontEnd->Settle(30000)) break;
      if (!*after) ++early;
    }
    frontEnd->Quit();
  });
  frontEnd->RunEvents();
  driver.join();
  EXPECT_EQ(early, 0) << "of " << kWindows;
  InstallBackend(nullptr);
  SetResourceModule(nullptr);
}

TEST(QtFrontEndTest, SettleGivesUpWhileTheWindowsThreadIsBusy) {
  std::unique_ptr<QtFrontEnd> frontEnd = Start();
  ASSERT_NE(frontEnd, nullptr);
  std::atomic<bool> release{false};
  std::atomic<bool> settled{true};
  std::thread driver([&] {
    frontEnd->Post([&] {
      while (!release) std::this_thread::yield();
    });
    settled = frontEnd->Settle(50);
    release = true;
    frontEnd->Quit();
  });
  frontEnd->RunEvents();
  driver.join();
  EXPECT_FALSE(settled);
}

TEST(QtFrontEndTest, QuittingCancelsTheOpenModalWindow) {
  std::unique_ptr<QtFrontEnd> frontEnd = Start();
  ASSERT_NE(frontEnd, nullptr);
  SetResourceModule(&framework_fixture::kModule);
  InstallBackend(frontEnd->GetBackend());
  intptr_t result = 0;
  std::thread driver([&] {
    frontEnd->Post([&] {
      CDialog dialog(202);
      result = dialog.DoModal();
    });
    EXPECT_TRUE(frontEnd->Settle(30000));
    frontEnd->Quit();
  });
  frontEnd->RunEvents();
  driver.join();
  EXPECT_EQ(result, IDCANCEL);
  InstallBackend(nullptr);
  SetResourceModule(nullptr);
}

}  // namespace
