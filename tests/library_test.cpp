// Loading libraries: the folder of the module that holds an address, by
// which the framework finds the front-end libraries beside itself.
#include "platform/library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Located {
  const char* what;
  const void* address;
  std::string folder;
};

TEST(LibraryTest, LibraryFolderOfNamesTheFolderOfTheModuleHoldingAnAddress) {
  const auto heap = std::make_unique<int>(0);
#ifdef _WIN32
  // The platform layer links into this program, whose name the system gives.
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  ASSERT_GT(length, 0u);
  const std::string programPath(program, length);
  const Located cases[] = {
      {"code of this program", reinterpret_cast<const void*>(&platform::LibraryFolderOf),
       programPath.substr(0, programPath.find_last_of('\\'))},
      {"memory of no module", heap.get(), "."},
  };
#else
  platform::Library applet;
  ASSERT_TRUE(applet.Open(KESKADE_APPLET_LIBRARY)) << applet.Error();
  const std::string appletPath = KESKADE_APPLET_LIBRARY;
  const Located cases[] = {
      {"an export of a library loaded at run time", applet.Symbol("CPlApplet"),
       appletPath.substr(0, appletPath.rfind('/'))},
      {"memory of no module", heap.get(), "."},
  };
#endif
  for (const Located& test : cases) {
    SCOPED_TRACE(test.what);
    ASSERT_NE(test.address, nullptr);
    EXPECT_EQ(platform::LibraryFolderOf(test.address), test.folder);
  }
}

}  // namespace
