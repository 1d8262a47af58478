// keskade.cpl as the Windows control panel meets it: a DLL loaded with
// LoadLibraryA and driven through its exports alone, which carries its own
// runtime and resources.
#include <gtest/gtest.h>
#include <windows.h>
// <cpl.h> needs windows.h before it.
#include <cpl.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

// The program lies in tests/ of the build tree, keskade.cpl at its top.
std::string AppletPath() {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  const std::string path(program, length);
  std::string applet = path.substr(0, path.find_last_of('\\') + 1) + KESKADE_APPLET_FROM_TESTS;
  std::replace(applet.begin(), applet.end(), '/', '\\');
  return applet;
}

// An export as the function it is; the cast passes through the one function
// type that converts to every other.
template <typename Entry>
Entry Export(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class AppletModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(AppletPath().c_str());
    const DWORD error = GetLastError();
    ASSERT_NE(module_, nullptr) << AppletPath() << ": error " << error;
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
    const auto* base = reinterpret_cast<const unsigned char*>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[entry];
  }
  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module_) + rva);
  }

  HMODULE module_ = nullptr;
};

TEST_F(AppletModuleTest, ExportsExactlyTheFourEntriesUndecorated) {
  const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
  const auto* names = At<DWORD>(exports->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD index = 0; index < exports->NumberOfNames; ++index) exported.insert(At<char>(names[index]));
  EXPECT_EQ(exported, (std::set<std::string>{"CPlApplet", "DllCanUnloadNow", "DllGetClassObject",
                                             "DllRegisterServer"}));
  EXPECT_EQ(exports->NumberOfFunctions, 4u);
}

// The C++ runtime, libgcc and the threads are linked in: a mingw runtime DLL
// (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) is on no system.
TEST_F(AppletModuleTest, ImportsNoRuntimeLibrary) {
  const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  int imported = 0;
  for (const auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress); entry->Name != 0; ++entry) {
    ++imported;
    EXPECT_NE(_strnicmp(At<char>(entry->Name), "lib", 3), 0) << At<char>(entry->Name);
  }
  EXPECT_GT(imported, 0);
}

// The record is the SDK's, filled with the product's texts and its icon from
// the module's own resources.
TEST_F(AppletModuleTest, TheControlPanelsCallsAnswerAsTheAppletDoes) {
  const auto applet = Export<APPLET_PROC>(module_, "CPlApplet");
  ASSERT_NE(applet, nullptr);
  ASSERT_EQ(applet(nullptr, CPL_INIT, 0, 0), 1);
  EXPECT_EQ(applet(nullptr, CPL_GETCOUNT, 0, 0), 1);
  NEWCPLINFOA info;
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(applet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.dwSize, sizeof(NEWCPLINFOA));
  EXPECT_EQ(info.dwSize, sizeof(void*) == 8 ? 252u : 244u);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.lData, 0);
  EXPECT_STREQ(info.szName, "Vorlane Keskade");
  EXPECT_STREQ(info.szInfo, "Configure Vorlane Keskade Settings");
  EXPECT_STREQ(info.szHelpFile, "");
  EXPECT_NE(info.hIcon, nullptr);
  EXPECT_EQ(applet(nullptr, CPL_STOP, 0, 0), 1);
  EXPECT_EQ(applet(nullptr, CPL_EXIT, 0, 0), 0);
}

TEST_F(AppletModuleTest, TheComEntriesServeNothing) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  using Plain = HRESULT(STDAPICALLTYPE*)();
  const auto getClassObject = Export<GetClassObject>(module_, "DllGetClassObject");
  const auto canUnloadNow = Export<Plain>(module_, "DllCanUnloadNow");
  const auto registerServer = Export<Plain>(module_, "DllRegisterServer");
  ASSERT_TRUE(getClassObject != nullptr && canUnloadNow != nullptr && registerServer != nullptr);
  void* object = &object;
  EXPECT_EQ(getClassObject(IID_IUnknown, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);
  EXPECT_EQ(registerServer(), S_OK);
}

}  // namespace
