// What the core tells the backend: every change it makes to a window, once,
// after the change, on the window changed; a call that changes nothing
// reports nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/message_box.h"
#include "framework/property_sheet.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "tests/framework_fixture.h"

namespace {

using framework_fixture::kDialogs;
using framework_fixture::ScriptedBackend;

const char* ChangeName(WindowChange change) {
  switch (change) {
    case WindowChange::Opened:
      return "Opened";
    case WindowChange::Ended:
      return "Ended";
    case WindowChange::PageShown:
      return "PageShown";
    case WindowChange::Text:
      return "Text";
    case WindowChange::Check:
      return "Check";
    case WindowChange::Enable:
      return "Enable";
    case WindowChange::Selection:
      return "Selection";
    case WindowChange::ApplyState:
      return "ApplyState";
    case WindowChange::Focus:
      return "Focus";
  }
  return "?";
}

// "ID Change" for a control; the kind (and a dialog's template id) for the
// other windows.
std::string Named(const Window& window, WindowChange change) {
  std::string name;
  switch (window.Kind) {
    case WindowKind::Sheet:
      name = "sheet";
      break;
    case WindowKind::Dialog:
      name = "dialog " + std::to_string(window.Id);
      break;
    case WindowKind::Box:
      name = "box";
      break;
    case WindowKind::FileDialog:
      name = "file";
      break;
    default:
      name = std::to_string(window.Id);
      break;
  }
  return name + " " + ChangeName(change);
}

const char* EntryChangeName(EntryChange change) {
  switch (change) {
    case EntryChange::Inserted:
      return "Inserted";
    case EntryChange::Erased:
      return "Erased";
    case EntryChange::Cleared:
      return "Cleared";
  }
  return "?";
}

// A report of a change to a combo's entries names the entry and shows what
// a front-end then finds in the combo: "404 Inserted 0: a,b selected 1".
class RecordingBackend : public ScriptedBackend {
 public:
  void Changed(Window& window, WindowChange change) override { reports.push_back(Named(window, change)); }
  void EntriesChanged(Window& combo, EntryChange change, int index) override {
    std::string report = std::to_string(combo.Id) + " " + EntryChangeName(change);
    if (change != EntryChange::Cleared) report += " " + std::to_string(index);
    report += ":";
    for (int entry = 0; entry < combo.Entries.Count(); ++entry)
      report += (entry != 0 ? "," : " ") + *combo.Entries.At(entry);
    reports.push_back(report + " selected " + std::to_string(combo.Selection));
  }
  std::vector<std::string> reports;
};

class ChangeReports : public testing::Test {
 protected:
  ChangeReports() {
    SetResourceModule(&framework_fixture::kModule);
    InstallBackend(&backend);
  }
  ~ChangeReports() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }
  void TearDown() override { EXPECT_TRUE(backend.Done()) << "actions left over"; }

  RecordingBackend backend;
};

// Page 201's and dialog 202's controls, not in a modal loop, bound as a
// dialog's members are.
struct Controls {
  Controls() {
    for (auto [control, id] :
         {std::pair<CWnd*, int>{&one, 301}, {&two, 303}, {&other, 304}, {&check, 305}, {&push, 307}}) {
      control->Attach(radio->Child(id));
    }
    for (auto [control, id] :
         {std::pair<CWnd*, int>{&text, 401}, {&sorted, 404}, {&plain, 405}, {&dialog, 0}}) {
      control->Attach(id == 0 ? edits.get() : edits->Child(id));
    }
  }

  // Edit 401 exchanged with `name`.
  class TextDialog : public CDialog {
   public:
    TextDialog() : CDialog(202) {}
    void DoDataExchange(CDataExchange* exchange) override { DDX_Text(exchange, 401, name); }
    std::string name;
  };

  std::unique_ptr<Window> radio = Window::FromTemplate(kDialogs[0]);
  std::unique_ptr<Window> edits = Window::FromTemplate(kDialogs[1]);
  CButton one, two, other, check, push;
  CEdit text;
  CComboBox sorted, plain;
  TextDialog dialog;
};

TEST_F(ChangeReports, EveryChangeToAControlIsReportedOnceAndNoChangeIsNot) {
  using Action = std::function<void(Controls&)>;
  const Action none = [](Controls&) {};
  const struct {
    const char* name;
    Action before;
    Action act;
    std::vector<std::string> reports;
  } cases[] = {
      {"the code sets a text", none, [](Controls& c) { c.text.SetWindowText("abc"); }, {"401 Text"}},
      {"the code sets the same text",
       [](Controls& c) { c.text.SetWindowText("abc"); },
       [](Controls& c) { c.text.SetWindowText("abc"); },
       {}},
      {"the user types", none, [](Controls& c) { TypeText(*c.text.m_hWnd, "x"); }, {"401 Text"}},
      {"data exchange to the controls",
       [](Controls& c) { c.dialog.name = "name"; },
       [](Controls& c) { c.dialog.UpdateData(FALSE); },
       {"401 Text"}},
      {"data exchange from the controls",
       [](Controls& c) { c.text.SetWindowText("abc"); },
       [](Controls& c) { c.dialog.UpdateData(TRUE); },
       {}},
      {"the code checks a box", none, [](Controls& c) { c.check.SetCheck(BST_CHECKED); }, {"305 Check"}},
      {"the code checks a checked box",
       [](Controls& c) { c.check.SetCheck(BST_CHECKED); },
       [](Controls& c) { c.check.SetCheck(BST_CHECKED); },
       {}},
      {"the user clicks a check box",
       none,
       [](Controls& c) { ClickControl(*c.check.m_hWnd); },
       {"305 Check"}},
      {"the user clicks a radio button of a group with one checked",
       [](Controls& c) {
         c.one.SetCheck(BST_CHECKED);
         c.other.SetCheck(BST_CHECKED);  // another group
       },
       [](Controls& c) { ClickControl(*c.two.m_hWnd); },
       {"301 Check", "303 Check"}},
      {"the user clicks the checked radio button",
       [](Controls& c) { c.two.SetCheck(BST_CHECKED); },
       [](Controls& c) { ClickControl(*c.two.m_hWnd); },
       {}},
      {"the user clicks a push button", none, [](Controls& c) { ClickControl(*c.push.m_hWnd); }, {}},
      {"the code disables a control", none, [](Controls& c) { c.push.EnableWindow(FALSE); }, {"307 Enable"}},
      {"the code enables an enabled control", none, [](Controls& c) { c.push.EnableWindow(TRUE); }, {}},
      {"an entry appended after the selection",
       [](Controls& c) {
         c.plain.AddString("b");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { c.plain.AddString("a"); },
       {"405 Inserted 1: b,a selected 0"}},
      {"an entry sorted in at the start, before the selection",
       [](Controls& c) {
         c.sorted.AddString("b");
         c.sorted.SetCurSel(0);
       },
       [](Controls& c) { c.sorted.AddString("a"); },
       {"404 Inserted 0: a,b selected 1", "404 Selection"}},
      {"an entry sorted in between, letter case ignored",
       [](Controls& c) {
         for (const char* entry : {"alpha", "Gamma", "delta"}) c.sorted.AddString(entry);
         c.sorted.SetCurSel(2);
       },
       [](Controls& c) { c.sorted.AddString("BETA"); },
       {"404 Inserted 1: alpha,BETA,delta,Gamma selected 3", "404 Selection"}},
      {"an entry sorted in at the end, after the selection",
       [](Controls& c) {
         c.sorted.AddString("a");
         c.sorted.SetCurSel(0);
       },
       [](Controls& c) { c.sorted.AddString("b"); },
       {"404 Inserted 1: a,b selected 0"}},
      {"an entry equal to one there sorted in behind it",
       [](Controls& c) {
         c.sorted.AddString("a");
         c.sorted.AddString("b");
       },
       [](Controls& c) { c.sorted.AddString("A"); },
       {"404 Inserted 1: a,A,b selected -1"}},
      {"the selected entry deleted",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.AddString("b");
         c.plain.SetCurSel(1);
       },
       [](Controls& c) { c.plain.DeleteString(1); },
       {"405 Erased 1: a selected -1", "405 Selection"}},
      {"an entry before the selection deleted",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.AddString("b");
         c.plain.SetCurSel(1);
       },
       [](Controls& c) { c.plain.DeleteString(0); },
       {"405 Erased 0: b selected 0", "405 Selection"}},
      {"an entry after the selection deleted",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.AddString("b");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { c.plain.DeleteString(1); },
       {"405 Erased 1: a selected 0"}},
      {"no such entry deleted",
       [](Controls& c) { c.plain.AddString("a"); },
       [](Controls& c) {
         c.plain.DeleteString(1);
         c.plain.DeleteString(-1);
       },
       {}},
      {"the entries cleared with one selected",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { c.plain.ResetContent(); },
       {"405 Cleared: selected -1", "405 Selection"}},
      {"the entries cleared with none selected",
       [](Controls& c) { c.plain.AddString("a"); },
       [](Controls& c) { c.plain.ResetContent(); },
       {"405 Cleared: selected -1"}},
      {"an empty combo cleared", none, [](Controls& c) { c.plain.ResetContent(); }, {}},
      {"a sorted combo refilled, one report an entry",
       [](Controls& c) {
         c.sorted.AddString("old");
         c.sorted.SetCurSel(0);
       },
       [](Controls& c) {
         c.sorted.ResetContent();
         for (const char* entry : {"m", "z", "a"}) c.sorted.AddString(entry);
       },
       {"404 Cleared: selected -1", "404 Selection", "404 Inserted 0: m selected -1",
        "404 Inserted 1: m,z selected -1", "404 Inserted 0: a,m,z selected -1"}},
      {"the code selects an entry",
       [](Controls& c) { c.plain.AddString("a"); },
       [](Controls& c) { c.plain.SetCurSel(0); },
       {"405 Selection"}},
      {"the code selects the selected entry",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { c.plain.SetCurSel(0); },
       {}},
      {"the code selects no such entry, which clears the selection",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { c.plain.SetCurSel(5); },
       {"405 Selection"}},
      {"the code selects an entry by its start",
       [](Controls& c) {
         c.plain.AddString("alpha");
         c.plain.AddString("beta");
       },
       [](Controls& c) { c.plain.SelectString(-1, "BE"); },
       {"405 Selection"}},
      {"the code selects by a start no entry has",
       [](Controls& c) { c.plain.AddString("alpha"); },
       [](Controls& c) { c.plain.SelectString(-1, "x"); },
       {}},
      {"the user picks an entry",
       [](Controls& c) { c.plain.AddString("a"); },
       [](Controls& c) { SelectEntry(*c.plain.m_hWnd, 0); },
       {"405 Selection"}},
      {"the user picks the selected entry",
       [](Controls& c) {
         c.plain.AddString("a");
         c.plain.SetCurSel(0);
       },
       [](Controls& c) { SelectEntry(*c.plain.m_hWnd, 0); },
       {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Controls controls;
    test.before(controls);
    backend.reports.clear();
    test.act(controls);
    EXPECT_EQ(backend.reports, test.reports);
  }
}

// A modal window is reported open once its loop is about to run and ended
// before it goes; the changes its handlers make before the loop come first.
TEST_F(ChangeReports, ModalWindowsAreReportedOpenedAndEnded) {
  class EndingDialog : public CDialog {
   public:
    EndingDialog() : CDialog(202) {}
    BOOL OnInitDialog() override {
      EndDialog(IDOK);
      return TRUE;
    }
  };
  const auto end = [](Window& window) { EndModal(window, IDOK); };
  const struct {
    const char* name;
    std::function<void(RecordingBackend&)> run;
    std::vector<std::string> reports;
  } cases[] = {
      {"a dialog",
       [&](RecordingBackend& backend) {
         backend.Then([](Window& window) {
           TypeText(*window.Child(401), "typed");
           EndModal(window, IDOK);
         });
         CDialog(202).DoModal();
       },
       {"dialog 202 Focus", "dialog 202 Opened", "401 Text", "dialog 202 Ended"}},
      {"a dialog that ends before its loop", [](RecordingBackend&) { EndingDialog().DoModal(); }, {}},
      {"a message box",
       [&](RecordingBackend& backend) {
         backend.Then(end);
         RunMessageBox(nullptr, "text", "caption", MB_OK);
       },
       {"box Opened", "box Ended"}},
      {"a file dialog",
       [&](RecordingBackend& backend) {
         backend.Then(end);
         CFileDialog(TRUE).DoModal();
       },
       {"file Opened", "file Ended"}},
      {"a message box over a dialog",
       [&](RecordingBackend& backend) {
         backend.Then([](Window& window) {
           RunMessageBox(&window, "text", "caption", MB_OK);
           EndModal(window, IDOK);
         });
         backend.Then(end);
         CDialog(202).DoModal();
       },
       {"dialog 202 Focus", "dialog 202 Opened", "box Opened", "box Ended", "dialog 202 Ended"}},
      {"a sheet, its first page shown enabled before it opens",
       [&](RecordingBackend& backend) {
         CPropertySheet sheet(1);
         CPropertyPage first(201), second(203);
         sheet.AddPage(&first);
         sheet.AddPage(&second);
         backend.Then([](Window& window) { CancelWindow(window); });
         sheet.DoModal();
       },
       {"dialog 201 Enable", "sheet PageShown", "sheet Focus", "sheet Opened", "sheet Ended"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    backend.reports.clear();
    test.run(backend);
    EXPECT_EQ(backend.reports, test.reports);
  }
}

// What changes the sheet's tabs and its Apply button, reported on the sheet.
TEST_F(ChangeReports, TheSheetReportsItsActivePageAndApplyState) {
  using Action = std::function<void(CPropertySheet&, CPropertyPage&)>;
  const Action none = [](CPropertySheet&, CPropertyPage&) {};
  const struct {
    const char* name;
    Action before;
    Action act;
    std::vector<std::string> reports;
  } cases[] = {
      {"a page shown the first time",
       none,
       [](CPropertySheet& s, CPropertyPage&) { s.SetActivePage(1); },
       {"dialog 203 Enable", "sheet PageShown", "sheet Focus"}},
      {"a page shown again",
       [](CPropertySheet& s, CPropertyPage&) { s.SetActivePage(1); },
       [](CPropertySheet& s, CPropertyPage&) { s.SetActivePage(0); },
       {"sheet PageShown"}},
      {"the active page asked for", none, [](CPropertySheet& s, CPropertyPage&) { s.SetActivePage(0); }, {}},
      {"a page reports a change",
       none,
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(TRUE); },
       {"sheet ApplyState"}},
      {"a page reports a change again",
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(TRUE); },
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(TRUE); },
       {}},
      {"a page takes its change back",
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(TRUE); },
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(FALSE); },
       {"sheet ApplyState"}},
      {"Apply",
       [](CPropertySheet&, CPropertyPage& p) { p.SetModified(TRUE); },
       [](CPropertySheet& s, CPropertyPage&) { s.PressButton(ID_APPLY_NOW); },
       {"sheet ApplyState"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CPropertySheet sheet(1);
    CPropertyPage first(201), second(203);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    std::vector<std::string> reports;
    backend.Then([&](Window&) {
      test.before(sheet, first);
      backend.reports.clear();
      test.act(sheet, first);
      reports = backend.reports;
      sheet.PressButton(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(reports, test.reports);
  }
}

}  // namespace
