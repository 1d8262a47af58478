// The installed applet: `cmake --install --prefix` of this build into a fresh
// staging folder, another place than the prefix it was configured for, whose
// programs then run from there alone, as they would from the install prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/run_paths.h"
#include "tests/test_support.h"

namespace {

using test_support::Outcome;
using test_support::ReadFileText;
using test_support::RunProgram;
using test_support::WriteFileText;
using testing::HasSubstr;

const std::string kPrefix = KESKADE_INSTALL_PREFIX;
const std::string kBinDir = KESKADE_INSTALL_BINDIR;
const std::string kLibDir = KESKADE_INSTALL_LIBDIR;  // the applet's folder
const std::string kDataDir = KESKADE_INSTALL_DATADIR;
constexpr char kProductKey[] = "HKLM\\Software\\Tessorin\\Vorlane Keskade\\1.0";

#ifdef KESKADE_QT_FRONT_END
// The value of `key` in the desktop entry's text, if it is there.
std::optional<std::string> EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return std::nullopt;
}

// The words of an Exec value as a launcher reads them: first the escapes
// of a string value (\s, \n, \t, \r, \\), then the quoting (inside double
// quotes a backslash takes the ", `, $ or \ after it literally), then the
// field codes, of which this entry may hold only %%, a percent sign.
// Nothing for a value that breaks those rules.
std::optional<std::vector<std::string>> ExecWords(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    const std::string_view from = "sntr\\", to = " \n\t\r\\";
    const std::size_t escape = from.find(value[i]);
    if (escape == std::string_view::npos) return std::nullopt;
    unescaped += to[escape];
  }
  std::vector<std::string> words;
  std::optional<std::string> word;
  bool quoted = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (++i == unescaped.size() ||
            std::string_view("\"`$\\").find(unescaped[i]) == std::string_view::npos)
          return std::nullopt;
        *word += unescaped[i];
      } else if (c == '`' || c == '$') {
        return std::nullopt;
      } else {
        *word += c;
      }
    } else if (c == ' ') {
      if (word) words.push_back(*word);
      word.reset();
    } else {
      // Outside quotes a reserved character may not stand.
      if (std::string_view("\t\n'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return std::nullopt;
      if (!word) word.emplace();
      if (c == '"')
        quoted = true;
      else
        *word += c;
    }
  }
  if (quoted) return std::nullopt;
  if (word) words.push_back(*word);
  for (std::string& text : words) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && (++i == text.size() || text[i] != '%')) return std::nullopt;
      plain += text[i];
    }
    text = plain;
  }
  return words;
}

// The host's path that the installed entry's Exec starts, or "" where it
// starts no single program.
std::string ExecProgram(const std::string& entry) {
  const std::optional<std::vector<std::string>> words = ExecWords(EntryValue(entry, "Exec").value_or(""));
  return words && words->size() == 1 ? words->front() : "";
}
#endif

#ifdef KESKADE_ICON_THEME
// The sizes of the images a Windows icon file holds (ICONDIR entries; 0
// stands for 256).
std::vector<std::pair<int, int>> IconSizes(const std::string& ico) {
  std::vector<std::pair<int, int>> sizes;
  if (ico.size() < 6) return sizes;
  const int count = static_cast<unsigned char>(ico[4]) | static_cast<unsigned char>(ico[5]) << 8;
  for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(ico.size()); ++i) {
    const auto side = [](char byte) { return byte == 0 ? 256 : static_cast<unsigned char>(byte); };
    sizes.emplace_back(side(ico[6 + 16 * i]), side(ico[7 + 16 * i]));
  }
  return sizes;
}

// The width and height a PNG file's header gives, or nothing for another file.
std::optional<std::pair<int, int>> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  const auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(png[i]);
    return value;
  };
  return std::pair{word(16), word(20)};
}
#endif

// Every absolute path in `text`, without the punctuation that ends a phrase.
std::vector<std::string> AbsolutePaths(const std::string& text) {
  std::vector<std::string> paths;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    const std::size_t start = word.find('/');
    if (start == std::string::npos || (start > 0 && word[start - 1] != '(')) continue;
    word = word.substr(start);
    while (!word.empty() && std::string_view("),.;:").find(word.back()) != std::string_view::npos)
      word.pop_back();
    paths.push_back(word);
  }
  return paths;
}

class StagedInstall : public testing::Test {
 protected:
  // One staging folder for the cases of a process; each case runs alone.
  static void SetUpTestSuite() {
    char name[] = "staged-install-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    stage_ = new std::string(std::filesystem::current_path().string() + "/" + name);
    installed_ = new Outcome(
        RunProgram({KESKADE_CMAKE, "--install", KESKADE_BUILD_TREE, "--prefix", *stage_}, *stage_));
  }
  static void TearDownTestSuite() {
    if (stage_ != nullptr) std::filesystem::remove_all(*stage_);
    delete stage_;
    delete installed_;
    stage_ = nullptr;
    installed_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(stage_, nullptr) << "no staging folder";
    ASSERT_EQ(installed_->status, 0) << installed_->out << installed_->err;
    char name[] = "work-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    work_ = std::filesystem::current_path().string() + "/" + name;
  }
  void TearDown() override { std::filesystem::remove_all(work_); }

  static std::string InStage(const std::string& relative) { return *stage_ + "/" + relative; }

  Outcome RunStaged(const std::string& program, std::vector<std::string> args,
                    std::map<std::string, std::string> env = {}) const {
    args.insert(args.begin(), InStage(kBinDir + "/" + program));
    // Nothing may reach the build tree's libraries but the run paths.
    env.emplace("LD_LIBRARY_PATH", "");
    return RunProgram(args, work_, env);
  }

  // The staged host with an empty scenario, which prints the applet's
  // "NAME: DESCRIPTION" from CPL_NEWINQUIRE and double-clicks nothing.
  Outcome Inquire() const {
    const std::string empty = work_ + "/empty.scenario";
    WriteFileText(empty, "");
    return RunStaged("keskade-control", {"--script", empty}, {{"KESKADE_REGISTRY", work_ + "/hklm.reg"}});
  }

  static std::string* stage_;
  static Outcome* installed_;
  std::string work_;
};

std::string* StagedInstall::stage_ = nullptr;
Outcome* StagedInstall::installed_ = nullptr;

// Each staged program and library finds our libraries in the stage, through
// its run path alone.
TEST_F(StagedInstall, FindsItsLibrariesInTheStage) {
  std::vector<std::string> files = {kBinDir + "/keskade-control", kBinDir + "/keskade-reg",
                                    kLibDir + "/keskade.cpl"};
#ifdef KESKADE_QT_FRONT_END
  files.push_back(kLibDir + "/libkeskade-qt.so");
#endif
  const std::filesystem::path framework = InStage(kLibDir + "/libkeskade-framework.so");
  for (const std::string& file : files) {
    const Outcome linked = RunProgram({"ldd", InStage(file)}, work_, {{"LD_LIBRARY_PATH", ""}});
    EXPECT_EQ(linked.status, 0) << file << ": " << linked.err;
    // "\tlibkeskade-framework.so => PATH (ADDRESS)", PATH as the run path spelt it.
    const std::string found = "libkeskade-framework.so => ";
    const std::size_t at = linked.out.find(found);
    ASSERT_NE(at, std::string::npos) << file << ": " << linked.out;
    const std::size_t start = at + found.size();
    const std::filesystem::path path = linked.out.substr(start, linked.out.find(" (", start) - start);
    EXPECT_TRUE(std::filesystem::exists(path) && std::filesystem::equivalent(path, framework))
        << file << " links " << path;
  }
}

// No staged program or library has a run path entry that the loader takes
// from the folder a program is started in.
TEST_F(StagedInstall, RunPathsDependOnNoCurrentFolder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*stage_))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  EXPECT_THAT(run_paths::Read(InStage(kBinDir + "/keskade-control")).entries,
              testing::Not(testing::IsEmpty()));
  EXPECT_THAT(run_paths::Faults(files), testing::IsEmpty());
}

// Under a umask that takes nothing away, every folder the install makes is
// 0755, every program 0755 and every other file 0644: no other account may
// change the installed tree.
TEST_F(StagedInstall, ModesDoNotFollowTheUmask) {
  const std::string prefix = work_ + "/installed";
  const Outcome installed = RunProgram({"/bin/sh", "-c", "umask 000 && exec \"$0\" \"$@\"", KESKADE_CMAKE,
                                        "--install", KESKADE_BUILD_TREE, "--prefix", prefix},
                                       work_);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  ASSERT_TRUE(std::filesystem::exists(prefix + "/" + kBinDir + "/keskade-control"));
  const auto mode = [](const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  };
  EXPECT_EQ(mode(prefix), 0755u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    const bool program = entry.path().parent_path() == prefix + "/" + kBinDir;
    const unsigned found = mode(entry.path());
    EXPECT_EQ(found, entry.is_directory() || program ? 0755u : 0644u)
        << entry.path() << ": " << std::oct << found;
  }
}

// A new user made through the staged host and applet, on a registry made
// with the staged registry tool, on each front-end the build has.
class StagedScenario : public StagedInstall, public testing::WithParamInterface<const char*> {};

TEST_P(StagedScenario, MakesAUser) {
  const std::string registry = work_ + "/hklm.reg";
  const std::string keys = work_ + "/keys";
  ASSERT_TRUE(std::filesystem::create_directory(keys));
  const std::map<std::string, std::string> env = {
      {"KESKADE_REGISTRY", registry}, {"KEYDIR", keys}, {"QT_QPA_PLATFORM", "offscreen"}};
  const std::pair<std::string, std::string> values[] = {
      {"KeyDir", keys}, {"Name", "Staged User"}, {"Company", "Staged Company"}};
  for (const auto& [name, data] : values) {
    const Outcome added = RunStaged("keskade-reg", {"add", kProductKey, "/v", name, "/d", data}, env);
    ASSERT_EQ(added.status, 0) << added.err;
  }
  const std::string script = work_ + "/new-user.scenario";
  WriteFileText(script,
                "dblclk\n"
                "expect window \"Vorlane Keskade Configuration\"\n"
                "tab 1\n"
                "click 1020\n"
                "expect window \"Create New Keskade User\"\n"
                "expect text 1036 \"Staged User\"\n"
                "type 1038 \"staged secret\"\n"
                "type 1039 \"staged secret\"\n"
                "click 1\n"
                "expect box \"New user Staged User added successfully\" \"Vorlane  Keskade\" 0\n"
                "box ok\n"
                "expect file \"${KEYDIR}/Staged User.key\" 304\n"
                "expect reg \"DefaultUser\" \"Staged User\"\n"
                "sheet ok\n"
                "expect closed\n");
  const Outcome played =
      RunStaged("keskade-control",
                {"--backend", GetParam(), "--script", script, InStage(kLibDir + "/keskade.cpl")}, env);
  EXPECT_EQ(played.status, 0) << played.out << played.err;
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, StagedScenario,
                         testing::Values("headless"
#ifdef KESKADE_QT_FRONT_END
                                         ,
                                         "qt"
#endif
                                         ));

// Without an applet named, the staged host loads the staged applet, found
// from its own folder as the install laid them out.
TEST_F(StagedInstall, TheHostLoadsTheStagedAppletByDefault) {
  const Outcome inquired = Inquire();
  EXPECT_EQ(inquired.status, 0) << inquired.err;
  EXPECT_EQ(inquired.out, "Vorlane Keskade: Configure Vorlane Keskade Settings\n");
}

// The --help texts name the installed paths where the stage holds them, not
// under the prefix the build was configured for, and the host's names the
// applet it loads by default.
TEST_F(StagedInstall, HelpNamesInstalledPaths) {
  for (const std::string program : {"keskade-control", "keskade-reg"}) {
    const Outcome help = RunStaged(program, {"--help"});
    ASSERT_EQ(help.status, 0) << program << ": " << help.err;
    for (const std::string& path : AbsolutePaths(help.out)) {
      if (path.starts_with(*stage_ + "/"))
        EXPECT_TRUE(std::filesystem::exists(path)) << program << " names " << path;
      else
        EXPECT_FALSE(path.starts_with(kPrefix + "/")) << program << " names " << path << ", not the stage's";
    }
    if (program == "keskade-control") {
      EXPECT_THAT(AbsolutePaths(help.out), testing::Contains(InStage(kLibDir + "/keskade.cpl")));
    }
  }
}

#ifdef KESKADE_QT_FRONT_END
// The staged desktop entry is valid, opens the staged host, which shows the
// applet that the entry names as the applet names itself, with its icon at
// every size of the .ico.
TEST_F(StagedInstall, DesktopEntryOpensTheInstalledApplet) {
  const std::string entryPath = InStage(kDataDir + "/applications/keskade.desktop");
  const std::string entry = ReadFileText(entryPath);
  ASSERT_FALSE(entry.empty()) << entryPath;
  if (std::string(KESKADE_DESKTOP_FILE_VALIDATE).empty()) {
    ADD_FAILURE() << "desktop-file-validate was not found when the build was configured";
  } else {
    const Outcome validated = RunProgram({KESKADE_DESKTOP_FILE_VALIDATE, entryPath}, work_);
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
    EXPECT_EQ(validated.out + validated.err, "");
  }

  const std::string program = ExecProgram(entry);
  EXPECT_EQ(program, InStage(kBinDir + "/keskade-control")) << entry;
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;

  // Exec names no applet: the host's default is the one it shows.
  const Outcome inquired = Inquire();
  EXPECT_EQ(inquired.status, 0) << inquired.err;
  EXPECT_EQ(EntryValue(entry, "Name").value_or("") + ": " + EntryValue(entry, "Comment").value_or("") + "\n",
            inquired.out);
  EXPECT_EQ(EntryValue(entry, "Categories"), "Settings;");

  const std::optional<std::string> icon = EntryValue(entry, "Icon");
  ASSERT_TRUE(icon.has_value());
#ifdef KESKADE_ICON_THEME
  const auto sizes = IconSizes(ReadFileText(KESKADE_APPLET_ICON));
  ASSERT_FALSE(sizes.empty());
  for (const auto& [width, height] : sizes) {
    const std::string png = InStage(kDataDir + "/icons/hicolor/" + std::to_string(width) + "x" +
                                    std::to_string(height) + "/apps/" + *icon + ".png");
    EXPECT_EQ(PngSize(ReadFileText(png)), std::pair(width, height)) << png;
  }
#endif
}

// Exec names the host by the absolute path it will have: under the prefix,
// which may be relative to the folder the install runs in, and not under
// DESTDIR, which a packager's install puts the files in.
TEST_F(StagedInstall, TheDesktopEntryNamesTheHostWhereTheInstalledTreeWillBe) {
  const std::string relative = std::filesystem::path(work_).filename().string() + "/relative";
  const struct {
    std::string destination;  // DESTDIR, or none
    std::string prefix;
    std::string installedPrefix;  // the absolute prefix, where Exec points
  } cases[] = {
      {work_ + "/destination", "/opt/keskade-packaged", "/opt/keskade-packaged"},
      {"", relative, work_ + "/relative"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.prefix);
    // Relative paths are taken from this test's folder, which the install inherits.
    const Outcome installed =
        RunProgram({KESKADE_CMAKE, "--install", KESKADE_BUILD_TREE, "--prefix", test.prefix}, work_,
                   {{"DESTDIR", test.destination}});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const std::string placed = test.destination + test.installedPrefix;
    const std::string entry = ReadFileText(placed + "/" + kDataDir + "/applications/keskade.desktop");
    EXPECT_EQ(ExecProgram(entry), test.installedPrefix + "/" + kBinDir + "/keskade-control") << entry;
    EXPECT_EQ(access((placed + "/" + kBinDir + "/keskade-control").c_str(), X_OK), 0);
  }
}

// A prefix of any printable characters: Exec starts the installed host, as
// a launcher reads the entry, and the entry is valid.
TEST_F(StagedInstall, ExecStartsTheHostUnderAPrefixOfReservedCharacters) {
  const char* const names[] = {
      "Vorlane Keskade",       // a space: the launcher ran the program named by the first word
      "Tessorin \"Keskade\"",  // a quote
      "100%c %f",              // field codes: %c is the entry's name, %f a file
      "a$HOME`id`b",           // what a shell would expand
      "it's;(x) & <y>|*?#~=",  // the other reserved characters
  };
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::string prefix = work_ + "/" + name;
    const Outcome installed =
        RunProgram({KESKADE_CMAKE, "--install", KESKADE_BUILD_TREE, "--prefix", prefix}, work_);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const std::string entryPath = prefix + "/" + kDataDir + "/applications/keskade.desktop";
    const std::string entry = ReadFileText(entryPath);
    EXPECT_EQ(ExecProgram(entry), prefix + "/" + kBinDir + "/keskade-control") << entry;
    if (!std::string(KESKADE_DESKTOP_FILE_VALIDATE).empty()) {
      const Outcome validated = RunProgram({KESKADE_DESKTOP_FILE_VALIDATE, entryPath}, work_);
      EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
      EXPECT_EQ(validated.out + validated.err, "");
    }
  }
}

// A control character cannot be written in the entry, and a line break
// would start a key of its own: such a prefix fails the install, which says
// why, before it installs anything.
TEST_F(StagedInstall, APrefixWithAControlCharacterIsRefused) {
  const struct {
    const char* what;
    const char* name;
  } cases[] = {
      {"a line break", "line\nbreak"},
      {"a carriage return", "carriage\rreturn"},
      {"a tab", "tab\tstop"},
      {"an escape", "escape\x1b[2J"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string prefix = work_ + "/" + test.name;
    const Outcome installed =
        RunProgram({KESKADE_CMAKE, "--install", KESKADE_BUILD_TREE, "--prefix", prefix}, work_);
    EXPECT_NE(installed.status, 0);
    // CMake wraps the message's lines.
    std::string said;
    std::istringstream words(installed.err);
    for (std::string word; words >> word;) said += word + " ";
    EXPECT_THAT(said, HasSubstr("the path holds a line break or another control character"));
    EXPECT_FALSE(std::filesystem::exists(prefix));
  }
}
#else
// Without the Qt front-end the host would open the console, which a desktop
// entry does not show: neither the entry nor its icon is installed.
TEST_F(StagedInstall, WithoutTheQtFrontEndNoDesktopEntryIsInstalled) {
  EXPECT_FALSE(std::filesystem::exists(InStage(kDataDir + "/applications")));
  EXPECT_FALSE(std::filesystem::exists(InStage(kDataDir + "/icons")));
}
#endif

}  // namespace
