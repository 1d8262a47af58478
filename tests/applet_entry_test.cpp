// The applet library as the control panel meets it: loaded with dlopen and
// driven through its exports alone. This program links the framework but not
// the applet's code, so everything it sees comes from keskade.cpl.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "applet/applet.h"
#include "framework/app.h"
#include "framework/property_sheet.h"
#include "framework/resources.h"
#include "framework/user32.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "tests/framework_fixture.h"
#include "tests/test_support.h"

namespace {

using CPlAppletEntry = int32_t (*)(void*, uint32_t, intptr_t, intptr_t);
using GetClassObjectEntry = int32_t (*)(const void*, const void*, void**);
using PlainEntry = int32_t (*)();

constexpr char kLibraryPath[] = KESKADE_APPLET_LIBRARY;
constexpr char kProductKey[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";

// The names the dynamic symbol table of an ELF file defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  const std::string image = test_support::ReadFileText(path);
  std::set<std::string> names;
  if (image.size() < sizeof(ElfW(Ehdr))) return names;
  const char* base = image.data();
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(base + header->e_shoff);
  for (int index = 0; index < header->e_shnum; ++index) {
    if (sections[index].sh_type != SHT_DYNSYM) continue;
    const char* strings = base + sections[sections[index].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(base + sections[index].sh_offset);
    const std::size_t count = sections[index].sh_size / sizeof(ElfW(Sym));
    for (std::size_t symbol = 0; symbol < count; ++symbol)
      if (symbols[symbol].st_shndx != SHN_UNDEF && ELF64_ST_BIND(symbols[symbol].st_info) != STB_LOCAL)
        names.insert(strings + symbols[symbol].st_name);
  }
  return names;
}

// One loading of an applet library, unloaded at the end of its life.
class AppletLibrary {
 public:
  explicit AppletLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      ADD_FAILURE() << dlerror();
      return;
    }
    cplApplet_ = reinterpret_cast<CPlAppletEntry>(dlsym(handle_, "CPlApplet"));
    EXPECT_NE(cplApplet_, nullptr);
  }
  ~AppletLibrary() { Unload(); }
  AppletLibrary(const AppletLibrary&) = delete;
  AppletLibrary& operator=(const AppletLibrary&) = delete;

  bool Loaded() const { return cplApplet_ != nullptr; }

  int32_t Send(uint32_t message, intptr_t lParam1 = 0, intptr_t lParam2 = 0) {
    return cplApplet_(nullptr, message, lParam1, lParam2);
  }

  template <typename Entry>
  Entry Export(const char* name) {
    return reinterpret_cast<Entry>(dlsym(handle_, name));
  }

  void Unload() {
    if (handle_ != nullptr) {
      EXPECT_EQ(dlclose(handle_), 0);
    }
    handle_ = nullptr;
    cplApplet_ = nullptr;
  }

 private:
  void* handle_;
  CPlAppletEntry cplApplet_ = nullptr;
};

// A record filled with a pattern that differs from byte to byte, so that a
// byte written out of place or a text padded beyond its terminator shows.
constexpr std::size_t kRecordBuffer = 300;
std::vector<unsigned char> Pattern() {
  std::vector<unsigned char> bytes(kRecordBuffer);
  for (std::size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<unsigned char>(0x5A + 7 * index);
  return bytes;
}

void PutWord(std::vector<unsigned char>& bytes, std::size_t offset, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes[offset++] = static_cast<unsigned char>(value >> shift);
}

void PutText(std::vector<unsigned char>& bytes, std::size_t offset, const char* text) {
  std::memcpy(bytes.data() + offset, text, std::strlen(text) + 1);
}

// The pattern with what the applet writes: the integers, the icon handle and
// the texts with their terminators, nothing else.
std::vector<unsigned char> ExpectedRecord(uint32_t icon) {
  std::vector<unsigned char> bytes = Pattern();
  PutWord(bytes, 0, 244);
  PutWord(bytes, 4, 0);
  PutWord(bytes, 8, 0);
  PutWord(bytes, 12, 0);
  PutWord(bytes, 16, icon);
  PutText(bytes, 20, "Vorlane Keskade");
  PutText(bytes, 52, "Configure Vorlane Keskade Settings");
  PutText(bytes, 116, "");
  return bytes;
}

intptr_t Address(std::vector<unsigned char>& bytes) { return reinterpret_cast<intptr_t>(bytes.data()); }

TEST(AppletLibraryTest, ExportsExactlyTheFourEntryPoints) {
  EXPECT_EQ(
      DefinedDynamicSymbols(kLibraryPath),
      (std::set<std::string>{"CPlApplet", "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer"}));
}

TEST(AppletLibraryTest, ComEntryPointsServeNothing) {
  AppletLibrary library(kLibraryPath);
  ASSERT_TRUE(library.Loaded());
  const auto getClassObject = library.Export<GetClassObjectEntry>("DllGetClassObject");
  const auto canUnloadNow = library.Export<PlainEntry>("DllCanUnloadNow");
  const auto registerServer = library.Export<PlainEntry>("DllRegisterServer");
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  ASSERT_NE(registerServer, nullptr);

  const unsigned char classId[16] = {1, 2, 3}, interfaceId[16] = {4, 5, 6};
  int unrelated = 0;
  void* object = &unrelated;
  EXPECT_EQ(static_cast<uint32_t>(getClassObject(classId, interfaceId, &object)), 0x80040111u);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), 0);
  EXPECT_EQ(registerServer(), 0);

  // Started or not, the library holds no COM object.
  EXPECT_EQ(library.Send(CPL_INIT), 1);
  EXPECT_EQ(canUnloadNow(), 0);
}

struct DispatchCase {
  uint32_t message;
  int32_t expected;
};

// Every message but CPL_NEWINQUIRE and CPL_DBLCLK, each sent with a patterned
// record as lParam2 that nothing may touch.
TEST(AppletLibraryTest, AnswersEachMessageWithoutTouchingItsRecord) {
  const DispatchCase cases[] = {
      {CPL_INIT, 1},         {CPL_GETCOUNT, 1}, {CPL_INQUIRE, 0}, {CPL_SELECT, 1},
      {CPL_STOP, 1},         {CPL_EXIT, 0},     {0, 1},           {CPL_STARTWPARMSA, 0},
      {CPL_STARTWPARMSW, 0}, {11, 1},           {200, 1},         {1000, 1},
      {0x7fffffff, 1},       {0x80000000u, 1},  {0xffffffffu, 1},
  };
  AppletLibrary library(kLibraryPath);
  ASSERT_TRUE(library.Loaded());
  for (const DispatchCase& test : cases) {
    for (const intptr_t appletIndex : {intptr_t{0}, intptr_t{3}}) {
      std::vector<unsigned char> record = Pattern();
      EXPECT_EQ(library.Send(test.message, appletIndex, Address(record)), test.expected)
          << "message " << test.message << ", lParam1 " << appletIndex;
      EXPECT_EQ(record, Pattern()) << "message " << test.message;
    }
  }
}

TEST(AppletLibraryTest, NewInquireWritesOnlyTheFieldsAndTerminatedTexts) {
  AppletLibrary library(kLibraryPath);
  ASSERT_TRUE(library.Loaded());
  ASSERT_EQ(library.Send(CPL_INIT), 1);

  std::vector<unsigned char> first = Pattern();
  ASSERT_EQ(library.Send(CPL_NEWINQUIRE, 0, Address(first)), 0);
  uint32_t icon;
  std::memcpy(&icon, first.data() + 16, sizeof icon);
  EXPECT_EQ(first, ExpectedRecord(icon));

  // The one applet answers for any index.
  for (const intptr_t appletIndex : {intptr_t{1}, intptr_t{-1}, intptr_t{0x7fffffff}}) {
    std::vector<unsigned char> record = Pattern();
    EXPECT_EQ(library.Send(CPL_NEWINQUIRE, appletIndex, Address(record)), 0);
    EXPECT_EQ(record, first) << "applet index " << appletIndex;
  }

  // The icon is the library's icon 129, from the module the start-up made current.
  const LoadedIcon* loaded = FindLoadedIcon(icon);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->id, 129);
  ASSERT_NE(loaded->module, nullptr);
  EXPECT_EQ(loaded->module, GetResourceModule());
  ASSERT_NE(loaded->resource, nullptr);
  EXPECT_EQ(loaded->resource->id, 129);
  EXPECT_GT(loaded->resource->size, 6u);
}

// Start-up waits for the first call; unloading ends the framework and then
// destroys the application object (the framework would abort otherwise).
TEST(AppletLibraryTest, StartsOnTheFirstCallAndEndsWhenUnloaded) {
  ASSERT_EQ(AfxGetApp(), nullptr);
  {
    AppletLibrary library(kLibraryPath);
    ASSERT_TRUE(library.Loaded());
    ASSERT_NE(AfxGetApp(), nullptr);
    EXPECT_STREQ(AfxGetApp()->RuntimeClassName(), "CPanelApp");
    EXPECT_EQ(AfxGetApp()->m_pszAppName, nullptr);
    EXPECT_EQ(GetResourceModule(), nullptr);

    EXPECT_EQ(library.Send(CPL_GETCOUNT), 1);
    ASSERT_NE(GetResourceModule(), nullptr);
    const StringResource* caption = FindStringResource(1);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->text, "Vorlane Keskade Configuration");
    EXPECT_NE(FindDialogTemplate(148), nullptr);
  }
  EXPECT_EQ(GetResourceModule(), nullptr);
  EXPECT_EQ(AfxGetApp(), nullptr);

  // Loaded again, it starts afresh.
  AppletLibrary again(kLibraryPath);
  ASSERT_TRUE(again.Loaded());
  EXPECT_EQ(again.Send(CPL_INIT), 1);
  EXPECT_NE(GetResourceModule(), nullptr);
}

TEST(AppletLibraryTest, UnloadsCleanlyWithoutEverStarting) {
  {
    AppletLibrary library(kLibraryPath);
    ASSERT_TRUE(library.Loaded());
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(GetResourceModule(), nullptr);
}

// A second applet of the framework in the same host process (here a copy of
// the library): the framework serves one application, so the second cannot
// start, answers 0 to CPL_INIT and to everything after, and the first goes on.
TEST(AppletLibraryTest, SecondApplicationInTheProcessFailsItsStartUp) {
  std::filesystem::copy_file(kLibraryPath, "second.cpl");
  AppletLibrary first(kLibraryPath);
  ASSERT_TRUE(first.Loaded());
  ASSERT_EQ(first.Send(CPL_INIT), 1);
  const ResourceModule* firstModule = GetResourceModule();

  {
    AppletLibrary second(std::filesystem::absolute("second.cpl").string());
    ASSERT_TRUE(second.Loaded());
    EXPECT_EQ(second.Send(CPL_INIT), 0);
    EXPECT_EQ(second.Send(CPL_GETCOUNT), 0);
    std::vector<unsigned char> record = Pattern();
    EXPECT_EQ(second.Send(CPL_NEWINQUIRE, 0, Address(record)), 0);
    EXPECT_EQ(record, Pattern());
    EXPECT_EQ(GetResourceModule(), firstModule);
    EXPECT_EQ(first.Send(CPL_GETCOUNT), 1);
    EXPECT_EQ(second.Send(CPL_EXIT), 0);
  }

  EXPECT_EQ(GetResourceModule(), firstModule);
  std::vector<unsigned char> record = Pattern();
  EXPECT_EQ(first.Send(CPL_NEWINQUIRE, 0, Address(record)), 0);
  uint32_t icon;
  std::memcpy(&icon, record.data() + 16, sizeof icon);
  EXPECT_EQ(record, ExpectedRecord(icon));
}

// Double-clicks against a registry file of the test's own.
class DoubleClickTest : public testing::Test {
 protected:
  void SetUp() override {
    registryPath_ = std::filesystem::absolute("hklm.reg").string();
    setenv("KESKADE_REGISTRY", registryPath_.c_str(), 1);
  }
  void TearDown() override {
    InstallBackend(nullptr);
    unsetenv("KESKADE_REGISTRY");
  }

  void WriteRegistry(const std::string& productValues) {
    test_support::WriteFileText(registryPath_, std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\") +
                                                   kProductKey + "]\n" + productValues + "\n");
  }
  std::string RegistryText() const { return test_support::ReadFileText(registryPath_); }

  // CPL_DBLCLK after the control panel's usual start, with its answer.
  int32_t DoubleClick() {
    EXPECT_EQ(library.Send(CPL_INIT), 1);
    return library.Send(CPL_DBLCLK);
  }

  void SetUpBackend() { InstallBackend(&backend); }

  AppletLibrary library{kLibraryPath};
  framework_fixture::ScriptedBackend backend;
  std::string registryPath_;
};

// With no backend every modal window ends at once as cancelled.
TEST_F(DoubleClickTest, WithoutBackendEndsAtOnceAndWritesNothing) {
  for (const char* values : {"\"Name\"=\"Ann\"\n", "\"KeyDir\"=\"/nonexistent/keys\"\n"}) {
    WriteRegistry(values);
    const std::string before = RegistryText();
    EXPECT_EQ(DoubleClick(), 0) << values;
    EXPECT_EQ(RegistryText(), before) << values;
  }
}

// What the double-click opens when the settings name no key directory.
TEST_F(DoubleClickTest, MissingKeyDirShowsOneErrorBox) {
  struct Case {
    const char* registry;  // null: no registry file at all
    const char* description;
  };
  const Case cases[] = {
      {"", "a product key with no values"},
      {"\"Name\"=\"Ann\"\n", "a product key without KeyDir"},
      {"\"keydir\"=\"/srv/keys\"\n\"KEYDIR\"=\"/srv/keys\"\n", "KeyDir only in other letter case"},
      {nullptr, "no registry file"},
  };
  SetUpBackend();
  for (const Case& test : cases) {
    std::filesystem::remove(registryPath_);
    if (test.registry != nullptr) WriteRegistry(test.registry);
    const std::string before = RegistryText();
    int boxes = 0;
    backend.Then([&boxes](Window& window) {
      ++boxes;
      ASSERT_EQ(window.Kind, WindowKind::Box);
      EXPECT_EQ(window.Message, "Invalid KeyDir Registry Setting");
      EXPECT_EQ(window.Text, "Vorlane Keskade");
      EXPECT_EQ(window.BoxFlags, 0x10010u);
      EXPECT_EQ(ModalWindows().size(), 1u);
      EXPECT_TRUE(AnswerBox(window, IDOK));
    });
    EXPECT_EQ(DoubleClick(), 0) << test.description;
    EXPECT_EQ(boxes, 1) << test.description;
    EXPECT_TRUE(ModalWindows().empty());
    EXPECT_EQ(RegistryText(), before) << test.description;
    EXPECT_EQ(std::filesystem::exists(registryPath_), test.registry != nullptr);
  }
}

// The sheet the double-click builds, as the backend finds it when it opens,
// for a key directory that need not exist.
TEST_F(DoubleClickTest, OpensTheConfigurationSheetWithItsFivePages) {
  WriteRegistry("\"KeyDir\"=\"/nonexistent/keys\"\n");
  const std::string before = RegistryText();
  SetUpBackend();
  int sheets = 0;
  backend.Then([&sheets](Window& window) {
    ++sheets;
    ASSERT_EQ(window.Kind, WindowKind::Sheet);
    EXPECT_EQ(ModalWindows().size(), 1u);
    auto* sheet = dynamic_cast<CPropertySheet*>(window.Object);
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->RuntimeClassName(), "CPanelSheet");
    EXPECT_EQ(sheet->Caption(), "Vorlane Keskade Configuration");
    EXPECT_EQ(window.Text, "Vorlane Keskade Configuration");
    EXPECT_FALSE(sheet->HasHelpButton());
    EXPECT_EQ(sheet->m_psh.dwFlags & PSH_HASHELP, 0u);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_FALSE(sheet->IsApplyEnabled());

    const struct {
      const char* className;
      int templateId;
      const char* caption;
    } pages[] = {
        {"CCurrent", 146, "Current User"},
        {"CProfiles", 147, "User Profiles"},
        {"COverwrite", 148, "File Overwrite"},
        {"CDefaultAlgo", 149, "Default Algorithm"},
        {"CAboutDialog", 138, "About Vorlane Keskade"},
    };
    ASSERT_EQ(sheet->GetPageCount(), 5);
    for (int index = 0; index < 5; ++index) {
      const CPropertyPage* page = sheet->GetPage(index);
      ASSERT_NE(page, nullptr);
      EXPECT_STREQ(page->RuntimeClassName(), pages[index].className) << index;
      EXPECT_EQ(page->TemplateId(), pages[index].templateId) << index;
      EXPECT_STREQ(page->Caption(), pages[index].caption) << index;
      EXPECT_EQ(page->m_psp.dwFlags & PSP_HASHELP, 0u) << index;
    }
    EXPECT_TRUE(sheet->PressButton(IDCANCEL));
  });
  EXPECT_EQ(DoubleClick(), 0);
  EXPECT_EQ(sheets, 1);
  EXPECT_TRUE(ModalWindows().empty());
  EXPECT_EQ(RegistryText(), before);

  // Each double-click builds the sheet afresh.
  backend.Then([&sheets](Window& window) {
    ++sheets;
    ASSERT_EQ(window.Kind, WindowKind::Sheet);
    auto* sheet = dynamic_cast<CPropertySheet*>(window.Object);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_TRUE(sheet->PressButton(IDOK));
  });
  EXPECT_EQ(library.Send(CPL_DBLCLK), 0);
  EXPECT_EQ(sheets, 2);
  EXPECT_EQ(RegistryText(), before);
}

}  // namespace
