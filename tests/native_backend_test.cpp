// The half of the native front-ends that holds the rules of the mirror:
// which change each kind of window shows, the echo guard, the frames. A
// toolkit of strings stands in for Qt and Win32: each native window is a
// log of the primitives called on it.
#include "framework/backends/native_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/window_styles.h"
#include "framework/wnd.h"

namespace {

struct NativeLog {
  std::vector<std::string> calls;
};

// What was called, and whether the mirror was on while it was.
class LoggingBackend : public NativeBackend<NativeLog*, int> {
 public:
  using NativeBackend::PopFrame;
  using NativeBackend::PushFrame;

  bool Type(Window& edit, const std::string& text) { return HandTypedText(edit, text); }

  std::vector<std::string> runs;
  std::vector<const Window*> loopsLeft;

 private:
  void RunSheet(Window&) override { runs.push_back("sheet"); }
  void RunDialog(Window&) override { runs.push_back("dialog"); }
  void RunMessageBox(Window&) override { runs.push_back("box"); }
  void RunFileDialog(Window&) override { runs.push_back("file"); }
  void ShowActivePage(NativeLog* native, const Window&) override { Log(native, "page"); }
  void ShowApplyState(NativeLog* native, const Window&) override { Log(native, "apply"); }
  void SetText(NativeLog* native, const Window& window) override { Log(native, "text " + window.Text); }
  void SetCheck(NativeLog* native, const Window&) override { Log(native, "check"); }
  void SetEnabled(NativeLog* native, const Window&) override { Log(native, "enable"); }
  void SetSelection(NativeLog* native, const Window& window) override {
    Log(native, "select " + std::to_string(window.Selection));
  }
  void InsertEntry(NativeLog* native, const Window& window, int index) override {
    Log(native, "insert " + *window.Entries.At(index));
  }
  void EraseEntry(NativeLog* native, const Window&, int index) override {
    Log(native, "erase " + std::to_string(index));
  }
  void ClearEntries(NativeLog* native, const Window&) override { Log(native, "clear"); }
  void ShowFocus(NativeLog* native, const Window&) override { Log(native, "focus"); }
  void LeaveLoop(const Frame& frame) override { loopsLeft.push_back(frame.window); }

  void Log(NativeLog* native, const std::string& call) {
    native->calls.push_back(Mirroring() ? call : call + " (not mirroring)");
  }
};

class NativeBackendTest : public testing::Test {
 protected:
  NativeBackendTest() { InstallBackend(&backend); }
  ~NativeBackendTest() override { InstallBackend(nullptr); }

  // A control bound to a native window of its own.
  Window& Bound(WindowKind kind, uint32_t style, NativeLog& native) {
    controls.push_back(std::make_unique<Window>(kind, 100, style, "old"));
    backend.Bind(*controls.back(), &native);
    return *controls.back();
  }

  LoggingBackend backend;
  std::vector<std::unique_ptr<Window>> controls;
};

using Calls = std::vector<std::string>;

// Each change reaches the native window of a kind that shows it, and no
// other: an icon's text names its resource, a combo shows its selection, not
// a text; only buttons check; only combos select.
TEST_F(NativeBackendTest, EachChangeReachesOnlyTheKindsThatShowIt) {
  struct Case {
    const char* what;
    WindowKind kind;
    uint32_t style;
    WindowChange change;
    Calls expected;
  };
  const Case cases[] = {
      {"a label's text", WindowKind::Static, SS_LEFT, WindowChange::Text, {"text new"}},
      {"an icon's text", WindowKind::Static, SS_ICON, WindowChange::Text, {}},
      {"a combo's text", WindowKind::ComboBox, CBS_DROPDOWNLIST, WindowChange::Text, {}},
      {"a button's check", WindowKind::Button, BS_AUTOCHECKBOX, WindowChange::Check, {"check"}},
      {"an edit's check", WindowKind::Edit, 0, WindowChange::Check, {}},
      {"a combo's selection", WindowKind::ComboBox, CBS_DROPDOWNLIST, WindowChange::Selection, {"select -1"}},
      {"a label's selection", WindowKind::Static, SS_LEFT, WindowChange::Selection, {}},
      {"an edit's enable state", WindowKind::Edit, 0, WindowChange::Enable, {"enable"}},
      {"a sheet's page", WindowKind::Sheet, 0, WindowChange::PageShown, {"page"}},
      {"a sheet's Apply", WindowKind::Sheet, 0, WindowChange::ApplyState, {"apply"}},
      {"a dialog's focus", WindowKind::Dialog, 0, WindowChange::Focus, {"focus"}},
  };
  for (const Case& c : cases) {
    NativeLog native;
    Window& window = Bound(c.kind, c.style, native);
    window.Text = "new";
    backend.Changed(window, c.change);
    EXPECT_EQ(native.calls, c.expected) << c.what;
  }
  Window unbound(WindowKind::Static, 1, SS_LEFT, "text");
  backend.Changed(unbound, WindowChange::Text);  // no native window: nothing to call
}

TEST_F(NativeBackendTest, EntriesReachCombosOnlyAndMirrorAllShowsAComboWhole) {
  NativeLog list, label;
  Window& combo = Bound(WindowKind::ComboBox, CBS_DROPDOWNLIST, list);
  Window& other = Bound(WindowKind::Static, SS_LEFT, label);
  combo.AddEntry("b");
  combo.AddEntry("c");
  combo.SetSelection(1);
  combo.EraseEntry(0);
  combo.ClearEntries();
  EXPECT_EQ(list.calls,
            (Calls{"insert b", "insert c", "select 1", "erase 0", "select 0", "clear", "select -1"}));
  backend.EntriesChanged(other, EntryChange::Cleared, -1);
  EXPECT_TRUE(label.calls.empty());

  list.calls.clear();
  combo.AddEntry("x");
  combo.AddEntry("y");
  combo.SetSelection(1);
  list.calls.clear();
  backend.MirrorAll(combo);
  EXPECT_EQ(list.calls, (Calls{"enable", "clear", "insert x", "insert y", "select 1"}));
}

// The text the user typed is the edit's already: the core's report of it is
// not sent back, but a text the core makes of it is.
TEST_F(NativeBackendTest, TypedTextIsNotEchoedButTheCoresOwnTextIs) {
  NativeLog native;
  Window& edit = Bound(WindowKind::Edit, ES_AUTOHSCROLL, native);
  EXPECT_TRUE(backend.Type(edit, "typed"));
  EXPECT_EQ(edit.Text, "typed");
  EXPECT_TRUE(native.calls.empty());
  edit.SetText("the core's");
  EXPECT_EQ(native.calls, (Calls{"text the core's"}));
  Window& readOnly = Bound(WindowKind::Edit, ES_READONLY, native);
  EXPECT_FALSE(backend.Type(readOnly, "refused"));
}

TEST_F(NativeBackendTest, ModalLoopsRunByKindAndInputLeavesTheLoopsOfEndedWindows) {
  Window sheet(WindowKind::Sheet, 0, 0, "sheet"), dialog(WindowKind::Dialog, 0, 0, "dialog"),
      box(WindowKind::Box, 0, 0, "box"), file(WindowKind::FileDialog, 0, 0, "file"),
      control(WindowKind::Static, 0, 0, "control");
  for (Window* window : {&sheet, &dialog, &box, &file, &control}) backend.RunModalLoop(*window);
  EXPECT_EQ(backend.runs, (Calls{"sheet", "dialog", "box", "file"}));
  EXPECT_TRUE(control.Ended) << "a control is no modal window: cancelled";

  NativeLog sheetNative, dialogNative;
  int loop = 0;
  backend.PushFrame(sheet, &sheetNative, &loop);
  backend.PushFrame(dialog, &dialogNative, &loop);
  EXPECT_EQ(backend.TopNative(), &dialogNative);
  backend.AfterInput();
  EXPECT_TRUE(backend.loopsLeft.empty()) << "no window has ended";
  EndModal(sheet, IDCANCEL);
  backend.AfterInput();
  EXPECT_EQ(backend.loopsLeft, (std::vector<const Window*>{&sheet}));

  // A frame's pop forgets the natives of its window and of all it holds.
  Window* page = dialog.AddChild(std::make_unique<Window>(WindowKind::Dialog, 1, 0, "page"));
  NativeLog pageNative;
  backend.Bind(dialog, &dialogNative);
  backend.Bind(*page, &pageNative);
  backend.PopFrame();
  EXPECT_FALSE(backend.IsBound(dialog));
  EXPECT_FALSE(backend.IsBound(*page));
  EXPECT_EQ(backend.TopNative(), &sheetNative);
  backend.PopFrame();
  EXPECT_EQ(backend.TopNative(), nullptr);
}

}  // namespace
