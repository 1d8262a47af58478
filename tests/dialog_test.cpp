// Dialogs: the modal run, data exchange, message maps, message boxes and the
// file dialogs with their replace question.
#include "framework/dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/file_dialog.h"
#include "framework/message_box.h"
#include "framework/message_map.h"
#include "framework/user_input.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/framework_fixture.h"
#include "tests/test_support.h"

namespace {

using framework_fixture::FrameworkTest;

// The framework's own box: on Windows MessageBoxA is the system's.
#ifdef _WIN32
constexpr auto FrameworkMessageBox = RunMessageBox;
#else
constexpr auto FrameworkMessageBox = MessageBoxA;
#endif

// A relative name joins the current folder with the system's separator.
const std::string kSeparator(1, platform::kPathSeparator);

class NameDialog : public CDialog {
 public:
  NameDialog() : CDialog(202) {}

  void DoDataExchange(CDataExchange* exchange) override {
    DDX_Text(exchange, 401, name);
    DDX_Text(exchange, 402, password);
    DDX_Control(exchange, 404, users);
  }
  // Refuses an empty name, as the applet's dialogs refuse input.
  void OnOK() override {
    UpdateData(TRUE);
    if (name.empty()) {
      MessageBox("Name needed", "Refused", MB_ICONERROR);
      return;
    }
    CDialog::OnOK();
  }
  void OnUsersChanged() { ++selectionChanges; }

  std::string name = "preset";
  std::string password;
  CComboBox users;
  int selectionChanges = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NameDialog, CDialog)
ON_CBN_SELCHANGE(404, OnUsersChanged)
END_MESSAGE_MAP()

Window* Control(Window& window, int id) {
  Window* control = window.Child(id);
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

using DialogTest = FrameworkTest;

TEST_F(DialogTest, InitialisationShowsTheFieldsAndOkTakesTheEdits) {
  NameDialog dialog;
  backend.Then([](Window& window) {
    EXPECT_EQ(window.Kind, WindowKind::Dialog);
    EXPECT_EQ(window.Text, "Edit Dialog");
    EXPECT_EQ(Control(window, 401)->Text, "preset");
    EXPECT_TRUE(TypeText(*Control(window, 401), "alice"));
    EXPECT_TRUE(TypeText(*Control(window, 402), "secret words"));
    EXPECT_TRUE(ClickControl(*Control(window, IDOK)));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.name, "alice");
  EXPECT_EQ(dialog.password, "secret words");
  EXPECT_EQ(dialog.users.GetSafeHwnd(), nullptr);
}

TEST_F(DialogTest, RefusalShowsABoxAndKeepsTheDialogOpenAsTyped) {
  NameDialog dialog;
  backend.Then([](Window& window) {
    TypeText(*Control(window, 401), "");
    TypeText(*Control(window, 402), "typed");
    ClickControl(*Control(window, IDOK));  // opens the box; the next action answers it
  });
  backend.Then([](Window& box) {
    EXPECT_EQ(box.Kind, WindowKind::Box);
    EXPECT_EQ(box.Message, "Name needed");
    EXPECT_EQ(box.Text, "Refused");
    EXPECT_EQ(box.BoxFlags, MB_ICONERROR);
    EXPECT_EQ(ModalWindows().size(), 2u);
    EXPECT_FALSE(AnswerBox(box, IDYES));
    EXPECT_TRUE(AnswerBox(box, IDOK));
  });
  backend.Then([](Window& window) {
    EXPECT_FALSE(window.Ended);
    EXPECT_EQ(Control(window, 402)->Text, "typed");
    CancelWindow(window);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.name, "");  // taken by the refused OK
}

TEST_F(DialogTest, MessageMapReachesTheMemberAndOtherCommandsTheBase) {
  NameDialog dialog;
  backend.Then([&dialog](Window& window) {
    dialog.users.AddString("bob");
    dialog.users.AddString("alice");
    EXPECT_TRUE(SelectEntry(*Control(window, 404), 0));
    EXPECT_TRUE(SelectEntry(*Control(window, 404), 0));  // already selected: notifies again
    EXPECT_FALSE(SelectEntry(*Control(window, 404), 2));
    EXPECT_FALSE(dialog.OnCommand(405, CBN_SELCHANGE));
    EXPECT_TRUE(dialog.OnCommand(IDCANCEL, BN_CLICKED));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.selectionChanges, 2);
}

TEST_F(DialogTest, MissingTemplateAnswersMinusOne) {
  CDialog dialog(999);
  EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(DialogWithoutBackend, EndsAtOnceAsCancelled) {
  SetResourceModule(&framework_fixture::kModule);
  NameDialog dialog;
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(FrameworkMessageBox(nullptr, "Question?", "Ask", MB_YESNO | MB_ICONERROR), IDNO);
  EXPECT_EQ(FrameworkMessageBox(nullptr, "Note", "Tell", MB_OK), IDOK);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("\"Edit Dialog\" closed as cancelled"), std::string::npos);
  EXPECT_NE(said.find("\"Ask\" closed as cancelled"), std::string::npos);
  SetResourceModule(nullptr);
}

TEST_F(DialogTest, MessageBoxAnswersWhatTheUserPressed) {
  struct Case {
    UINT flags;
    int answer;
    bool allowed;
  };
  const Case cases[] = {
      {MB_OK, IDOK, true},         {MB_OK, IDCANCEL, false},         {MB_OKCANCEL, IDCANCEL, true},
      {MB_YESNO, IDYES, true},     {MB_YESNO, IDNO, true},           {MB_YESNO, IDOK, false},
      {MB_YESNO, IDCANCEL, false}, {MB_YESNOCANCEL, IDCANCEL, true},
  };
  for (const Case& c : cases) {
    backend.Then([c](Window& box) {
      EXPECT_EQ(AnswerBox(box, c.answer), c.allowed) << c.flags << " " << c.answer;
      if (!c.allowed) CancelWindow(box);
    });
    const int expected =
        c.allowed ? c.answer
                  : ((c.flags & MB_TYPEMASK) == MB_YESNO ? IDNO : (c.flags == MB_OK ? IDOK : IDCANCEL));
    EXPECT_EQ(FrameworkMessageBox(nullptr, "text", "caption", c.flags), expected);
  }
  backend.Then([](Window& box) {
    EXPECT_EQ(box.Text, "Error");
    AnswerBox(box, IDOK);
  });
  FrameworkMessageBox(nullptr, "no caption", nullptr, MB_OK);
}

class FileDialogTest : public FrameworkTest {
 protected:
  // Runs a dialog with flags 6 and default extension "kkb" that the user
  // answers with `typed`, then answers the replace question if one comes.
  std::string Run(BOOL open, const std::string& typed, int replaceAnswer = 0) {
    CFileDialog dialog(open, "kkb", "alice", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||");
    backend.Then([open, typed](Window& window) {
      EXPECT_EQ(window.Kind, WindowKind::FileDialog);
      ASSERT_NE(window.File, nullptr);
      EXPECT_EQ(window.File->open, open != FALSE);
      EXPECT_EQ(window.File->suggestedName, "alice");
      EXPECT_EQ(window.File->defaultExtension, "kkb");
      EXPECT_EQ(window.File->filter, "Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||");
      EXPECT_EQ(window.File->flags, uint32_t{OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT});
      EXPECT_TRUE(ChooseFile(window, typed));
    });
    if (replaceAnswer != 0) {
      backend.Then([this, replaceAnswer](Window& box) {
        question = box.Message;
        caption = box.Text;
        flags = box.BoxFlags;
        AnswerBox(box, replaceAnswer);
      });
      // No leaves the file dialog open.
      if (replaceAnswer == IDNO) backend.Then([](Window& window) { CancelWindow(window); });
    }
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : "cancelled";
  }

  std::string here = std::filesystem::current_path().string();
  std::string question, caption;
  uint32_t flags = 0;
};

TEST_F(FileDialogTest, DefaultExtensionIsAddedToANameWithout) {
  EXPECT_EQ(Run(FALSE, here + "/alice"), here + "/alice.kkb");
  EXPECT_EQ(Run(FALSE, here + "/alice.bak"), here + "/alice.bak");
  EXPECT_EQ(Run(FALSE, here + "/dir.d/alice"), here + "/dir.d/alice.kkb");
  EXPECT_EQ(Run(TRUE, "relative"), here + kSeparator + "relative.kkb");
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAndNoKeepsItOpen) {
  test_support::WriteFileText("old.kkb", "old");
  EXPECT_EQ(Run(FALSE, here + "/old", IDYES), here + "/old.kkb");
  EXPECT_EQ(question, here + "/old.kkb already exists.\nDo you want to replace it?");
  EXPECT_EQ(caption, "Save As");
  EXPECT_EQ(flags, 0x34u);
  EXPECT_EQ(Run(FALSE, here + "/old.kkb", IDNO), "cancelled");
  // Opening an existing file asks nothing.
  EXPECT_EQ(Run(TRUE, here + "/old.kkb"), here + "/old.kkb");
  EXPECT_EQ(test_support::ReadFileText("old.kkb"), "old");
}

// A path chosen in the system's own dialog comes complete and already
// confirmed: it is taken as it is, with no question and no extension added.
TEST_F(FileDialogTest, TakenPathIsKeptAsItIsWithoutAQuestion) {
  test_support::WriteFileText("old", "old");
  CFileDialog dialog(FALSE, "kkb", "alice", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  backend.Then([this](Window& window) {
    EXPECT_FALSE(TakeFile(window, ""));
    EXPECT_FALSE(window.Ended) << "an empty path is no choice";
    EXPECT_TRUE(TakeFile(window, here + "/old"));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), here + "/old");
  EXPECT_EQ(test_support::ReadFileText("old"), "old");
}

// The working folder, made and entered for one test and left afterwards.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  const std::filesystem::path previous_ = std::filesystem::current_path();
};

// The file system names folders in UTF-8 and the dialog answers code-page
// paths: a typed name joins the current folder as one code-page text, which
// names the same file for the platform's files.
TEST_F(FileDialogTest, RelativeNameInAFolderWithAnAccentedNameIsOneCodePagePath) {
  const InFolder accented(u8"dossier-\u00e9");
  const std::optional<std::string> folder = platform::Utf8ToCodePage(
      reinterpret_cast<const char*>(std::filesystem::current_path().u8string().c_str()));
  ASSERT_TRUE(folder.has_value());
  ASSERT_NE(folder->find(kSeparator + "dossier-\xE9"), std::string::npos) << *folder;
  EXPECT_EQ(Run(TRUE, "relative"), *folder + kSeparator + "relative.kkb");
  EXPECT_EQ(Run(TRUE, "cl\xE9"), *folder + kSeparator + "cl\xE9.kkb");

  ASSERT_TRUE(platform::ReplaceFileContent((*folder + kSeparator + "old.kkb").c_str(), "old", 3,
                                           platform::FileAccess::KeepExisting));
  ASSERT_TRUE(std::filesystem::exists("old.kkb"));
  const std::string chosen = Run(FALSE, "old", IDYES);
  EXPECT_EQ(chosen, *folder + kSeparator + "old.kkb");
  EXPECT_EQ(question, *folder + kSeparator + "old.kkb already exists.\nDo you want to replace it?");
  std::vector<unsigned char> content;
  EXPECT_TRUE(platform::ReadWholeFile(chosen.c_str(), content, 16));
  EXPECT_EQ(std::string(content.begin(), content.end()), "old");
}

// A folder whose name the code page cannot spell has no code-page path, so
// a name typed in it is not taken and the dialog stays open.
TEST_F(FileDialogTest, RelativeNameInAFolderOutsideTheCodePageIsNotTaken) {
  const InFolder unspellable(u8"dossier-\u0101");
  CFileDialog dialog(FALSE, "kkb", "alice");
  backend.Then([](Window& window) {
    EXPECT_TRUE(ChooseFile(window, "backup"));
    EXPECT_FALSE(window.Ended);
    CancelWindow(window);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.GetPathName(), "");
}

}  // namespace
