// The Qt front-end's views on Qt's offscreen platform: the widgets made from
// the templates, the core's changes shown on them, and a user's input on
// them reaching the core and nothing else.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "applet/applet_resources.h"
#include "applet/panel_app.h"
#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_dialog_units.h"
#include "framework/backends/qt/qt_icons.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/backends/qt/qt_windows_look.h"
#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/message_box.h"
#include "framework/property_sheet.h"
#include "framework/user32.h"
#include "framework/window.h"
#include "platform/codepage.h"
#include "resources/resource.h"
#include "tests/applet_passwords.h"
#include "tests/combo_mirror_steps.h"
#include "tests/framework_fixture.h"
#include "tests/password_traces.h"
#include "tests/test_support.h"

namespace {

using Command = std::pair<int, int>;  // control id, notification

// The function-local static builds the QApplication on the first call, and later calls return the
// same one. QApplication keeps a reference to argc and the argv array, so both are static too and
// live as long as it does. The object is held by a bare pointer and is not destroyed here, so no
// Qt teardown runs among the static destructors.
QApplication& Application() {
  static int argc = 1;
  static char name[] = "qt_view_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    auto* made = new QApplication(argc, argv);
    InstallWindowsLook();
    return made;
  }();
  return *application;
}

// Goes from code page bytes to UTF-8 to QString, so that a template's text can be compared with
// what a widget displays, letters outside ASCII included.
QString Shown(const std::string& codePageText) {
  return QString::fromUtf8(platform::CodePageToUtf8(codePageText).c_str());
}

// Steps played at the top modal widget from whichever loop runs: each waits
// until a widget of its kind and caption is on top. A script that cannot go
// on fails the test and cancels the open windows. What a step does to the
// core directly is input too: the loops of the windows it ends return.
class Script {
 public:
  // A timer of interval 0 fires whenever a running event loop has nothing else waiting. Modal
  // windows run loops of their own, so the same timer drives the script inside them without the
  // test starting anything there.
  explicit Script(QtBackend& backend) : backend_(backend) {
    QObject::connect(&ticks_, &QTimer::timeout, [this] { Tick(); });
    ticks_.start(0);
  }
  // A step left over means a window it waited for never came to the top, which would otherwise
  // pass unnoticed because the checks inside the step never ran.
  ~Script() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps not played"; }

  // Queues a step; nothing plays until a modal loop runs, so a test queues its steps before it
  // calls DoModal. The caption pointer is kept, not the text, and must live until the step has
  // played; a null one matches any caption. QMessageBox and QFileDialog are QDialogs too, so the
  // type separates windows that share a caption, such as the file dialog and the question both
  // called "Save As".
  template <class Widget, class Action>
  void On(const char* caption, Action action) {
    steps_.push_back({[caption](QWidget& top) {
                        return qobject_cast<Widget*>(&top) != nullptr &&
                               (caption == nullptr || top.windowTitle() == QString::fromUtf8(caption));
                      },
                      [action](QWidget& top) { action(*qobject_cast<Widget*>(&top)); }});
  }

 private:
  struct Step {
    std::function<bool(QWidget&)> matches;
    std::function<void(QWidget&)> action;
  };
  // Ticks in a row without a step that could play.
  static constexpr int kStalledTicks = 20000;

  void Tick() {
    // One step at a time: between taking a step off the queue and running it, further ticks must
    // not take the next one.
    if (pending_) return;
    QWidget* top = QApplication::activeModalWidget();
    // With no steps left the ticks only watch for a core window that stays open, which would keep
    // DoModal from ever returning. After more than 20000 such ticks it is cancelled like a stalled
    // script's.
    if (stalled_ || steps_.empty()) {
      if (top != nullptr && TopWindow() != nullptr && ++idle_ > kStalledTicks) Stall();
      return;
    }
    if (top == nullptr || !steps_.front().matches(*top)) {
      if (++idle_ > kStalledTicks) Stall();
      return;
    }
    // Each step gets the full count of ticks for its own window to appear, however long the
    // earlier ones took.
    idle_ = 0;
    // The step is moved out before the pop, which destroys the front element. The posted lambda
    // below then owns it, so a Stall that clears the queue cannot take it away.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // Posted, so that a modal window the step opens runs its loop with the
    // ticks going on inside it.
    pending_ = true;
    QTimer::singleShot(0, [this, step = std::move(step)] {
      // Lowered before the action and not after it: an action that opens a modal window does not
      // return until that window closes, and the steps for that window must play in the meantime.
      pending_ = false;
      QWidget* now = QApplication::activeModalWidget();
      // If the window went away between the match and this call, the action is skipped, yet the
      // step counts as played.
      if (now != nullptr) step.action(*now);
      backend_.AfterInput();
    });
  }

  // Reports the failure once and drops the remaining steps, so the destructor does not report them
  // again. One call cancels one window; with the count back at 0, a window beneath it is cancelled
  // by a later call, after another 20000 ticks, until the test's own DoModal returns.
  void Stall() {
    if (!stalled_) ADD_FAILURE() << "the script stalled with " << steps_.size() << " steps left";
    stalled_ = true;
    steps_.clear();
    idle_ = 0;
    if (Window* top = TopWindow()) CancelWindow(*top);
    backend_.AfterInput();
  }

  // Held by reference, so the backend must outlive the script. The fixtures declare the backend
  // first for that reason, as members are destroyed in reverse order.
  QtBackend& backend_;
  QTimer ticks_;
  std::deque<Step> steps_;
  bool pending_ = false;
  bool stalled_ = false;
  int idle_ = 0;
};

// Used as a base class, because bases are constructed before members: the application then exists
// before a fixture's QtBackend and the QTimer in its Script are made.
struct StartsApplication {
  StartsApplication() { Application(); }
};

class QtViewTest : public testing::Test, private StartsApplication {
 protected:
  // The body runs once the members exist, so the pointer installed is to a finished backend. The
  // module gives the dialogs their templates: ids such as 201 and 202 in the tests are looked up
  // in it.
  QtViewTest() {
    SetResourceModule(&framework_fixture::kModule);
    InstallBackend(&backend);
  }
  ~QtViewTest() override {
    // Both globals are cleared while the members still exist, so no pointer to this fixture's
    // backend is left for the next test.
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }

  QtBackend backend;
  Script script{backend};
};

// The control widget of `id` under `top`: one of the dialog's, or of the
// sheet's active page or its buttons.
template <class Widget>
Widget* Find(QWidget& top, int id) {
  // A page's controls are children of the page and the sheet's buttons are children of the window,
  // and the search takes direct children alone, so both places are needed on a sheet. The page
  // comes first. Pages that are not active are not searched: a test must bring a page to the front
  // before it looks for that page's controls.
  std::vector<QWidget*> places = {&top};
  if (auto* tabs = top.findChild<QTabWidget*>(QStringLiteral("sheetTabs")))
    places = {tabs->currentWidget(), &top};
  for (QWidget* within : places)
    for (Widget* widget : within->findChildren<Widget*>(Qt::FindDirectChildrenOnly))
      if (widget->property("controlId").isValid() && widget->property("controlId").toInt() == id)
        return widget;
  // The failure is recorded but the test goes on with a null pointer; callers that might meet a
  // missing control check for it with an assertion.
  ADD_FAILURE() << "no control " << id;
  return nullptr;
}

// Records every command its controls send.
class RecordingDialog : public CDialog {
 public:
  explicit RecordingDialog(int templateId, std::function<void(RecordingDialog&)> init = {})
      : CDialog(templateId), init_(std::move(init)) {}
  // The base class runs first, and `init` then fills the controls before the dialog is shown to
  // the script. What a step finds on the widgets at its start is therefore the state `init` left.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (init_) init_(*this);
    return TRUE;
  }
  bool OnCommand(int id, int notification) override {
    // Recorded before the base class handles it, so a command that ends the dialog, such as
    // IDCANCEL, is still in the list when DoModal has returned.
    commands.push_back({id, notification});
    return CDialog::OnCommand(id, notification);
  }
  // The window and the control must both exist, so this is for use from `init` and from script
  // steps, while DoModal is running.
  Window& Control(int id) { return *GetSafeHwnd()->Child(id); }

  std::vector<Command> commands;

 private:
  std::function<void(RecordingDialog&)> init_;
};

class RecordingPage : public CPropertyPage {
 public:
  explicit RecordingPage(int templateId) : CPropertyPage(templateId) {}
  // With mayLeave false the page refuses to be left, which lets a test see that a clicked tab does
  // not change the page by itself.
  BOOL OnKillActive() override { return mayLeave ? CPropertyPage::OnKillActive() : FALSE; }
  bool OnCommand(int id, int notification) override {
    commands.push_back({id, notification});
    return CPropertyPage::OnCommand(id, notification);
  }
  Window& Control(int id) { return *GetSafeHwnd()->Child(id); }

  bool mayLeave = true;
  std::vector<Command> commands;
};

// The fixture's sheet: the radio page, then two empty ones.
struct TestSheet {
  // The sheet is given pointers to the pages. They are declared before it, so they are destroyed
  // after it. Clearing PSH_HASHELP takes away the sheet's own wish for a Help button.
  TestSheet() : sheet(1) {
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    for (RecordingPage* page : {&radios, &second, &third}) sheet.AddPage(page);
  }
  RecordingPage radios{201};
  RecordingPage second{203};
  RecordingPage third{204};
  CPropertySheet sheet;
};

// For a property sheet's window only: the result is dereferenced unchecked, and a plain dialog has
// no child of this name. The name is what ties the tests to the view that makes the tabs.
QTabWidget& Tabs(QDialog& top) { return *top.findChild<QTabWidget*>(QStringLiteral("sheetTabs")); }

// Clicks the middle of the tab in the bar's own coordinates, as a user would, instead of setting
// the index on the widget, which would pass by the way input takes to the core.
void ClickTab(QDialog& top, int index) {
  QTabBar* bar = Tabs(top).tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Characters as a keyboard gives them, whatever their code.
void TypeInto(QWidget* widget, const QString& text) {
  // ASSERT returns from this helper alone; the calling step goes on and the test is marked as
  // failed.
  ASSERT_NE(widget, nullptr);
  for (const QChar character : text) {
    // The key code is 0 and the text carries the character, so a letter with no key of its own,
    // such as an accented one, is typed like any other. The events are sent straight to the widget
    // and arrive whether or not it has the focus.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &release);
  }
}

// On the indicator, which a check box or radio button takes a click on
// whatever its width.
void ClickButton(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  // Four pixels from the left edge, at half height. A click in the middle could miss, since a
  // control may be much wider than its indicator and text.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// --- The core's changes on the widgets -----------------------------------

TEST_F(QtViewTest, TheCoresChangesShowOnTheWidgetsAndNoneComesBackAsInput) {
  // The entries reach the core before the step sees the widgets, so the first checks are about how
  // widgets are filled, and those after the comment in the step about changes to widgets already
  // shown. List 404 is sorted: Zeta, Alpha and the euro entry come out as Alpha, Zeta, then the
  // euro entry.
  RecordingDialog dialog(202, [](RecordingDialog& self) {
    self.Control(401).SetText("Initial \xE9");  // é in the code page
    self.Control(404).AddEntry("Zeta");
    self.Control(404).AddEntry("Alpha");
    self.Control(404).AddEntry("\x80uro");  // € in the code page, after the letters
    self.Control(405).AddEntry("One");
    self.Control(405).AddEntry("Two");
    self.Control(405).SetSelection(1);
  });
  script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
    EXPECT_EQ(Find<QLineEdit>(top, 401)->text(), QString::fromUtf8("Initial \u00E9"));
    QComboBox* sorted = Find<QComboBox>(top, 404);
    ASSERT_EQ(sorted->count(), 3);
    EXPECT_EQ(sorted->itemText(0), "Alpha");
    EXPECT_EQ(sorted->itemText(2), QString::fromUtf8("\u20ACuro"));
    // Adding entries selects nothing, although a QComboBox left to itself makes the first item
    // added to an empty list current.
    EXPECT_EQ(sorted->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(top, 405)->currentIndex(), 1);
    // Changes while the dialog runs.
    dialog.Control(401).SetText("Changed");
    dialog.Control(402).SetEnabled(false);
    // The list becomes Alpha, Beta, Zeta and the euro entry, so selecting index 1 below must show
    // Beta, which holds only if the new entry went to its sorted place on the widget too.
    dialog.Control(404).AddEntry("Beta");
    dialog.Control(404).SetSelection(1);
    // The selection was 1, "Two". With "One" erased it stays on the same entry, which now has
    // index 0, as checked below.
    dialog.Control(405).EraseEntry(0);
    dialog.SetWindowText("Renamed");
    EXPECT_EQ(Find<QLineEdit>(top, 401)->text(), "Changed");
    EXPECT_FALSE(Find<QLineEdit>(top, 402)->isEnabled());
    EXPECT_EQ(sorted->itemText(1), "Beta");
    EXPECT_EQ(sorted->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>(top, 405)->count(), 1);
    EXPECT_EQ(Find<QComboBox>(top, 405)->currentIndex(), 0);
    EXPECT_EQ(top.windowTitle(), "Renamed");
    // Checked before CancelWindow, which itself sends IDCANCEL. That one command is what the test
    // expects to find at the end.
    EXPECT_TRUE(dialog.commands.empty()) << "a change came back as input";
    CancelWindow(*dialog.GetSafeHwnd());
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
}

// What a list's model does, in the words of tests/combo_mirror_steps.h (a
// removal that empties the list is its clear). The model is the widget's
// own, so every change the front-end makes to the list shows here.
class ModelChanges : public QObject {
 public:
  // `this` is the context of each connection, so they end with this object and a list that lives
  // on does not call into it.
  explicit ModelChanges(QComboBox& list) {
    QAbstractItemModel* model = list.model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
      calls.push_back("insert " + Rows(first, last));
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this, model](const QModelIndex&, int first, int last) {
              // rowsRemoved comes after the rows are gone, so a row count of 0 tells a removal
              // that emptied the list from a partial one. Removing the last remaining row also
              // reads as "clear", not "erase 0".
              calls.push_back(model->rowCount() == 0 ? "clear" : "erase " + Rows(first, last));
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { calls.push_back("clear"); });
  }

  std::vector<std::string> calls;

 private:
  static std::string Rows(int first, int last) {
    // A single row gives its index and a range gives both ends: rows 2 to 2 are "2", and rows 0 to
    // 2 are "0-2".
    std::string rows = std::to_string(first);
    if (first != last) {
      rows += '-';
      rows += std::to_string(last);
    }
    return rows;
  }
};

// Gives UTF-8, whereas Entries below gives the core's code page bytes as they are. The two lists
// can be compared directly as long as the entries are ASCII.
std::vector<std::string> Items(const QComboBox& list) {
  std::vector<std::string> items;
  for (int index = 0; index < list.count(); ++index) items.push_back(list.itemText(index).toStdString());
  return items;
}

std::vector<std::string> Entries(const Window& combo) {
  std::vector<std::string> entries;
  for (int index = 0; index < combo.Entries.Count(); ++index) entries.push_back(*combo.Entries.At(index));
  return entries;
}

TEST_F(QtViewTest, AListMakesEachChangeOfTheCoresEntriesInOneCallAndHoldsThemInOrder) {
  RecordingDialog dialog(202);
  script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
    QComboBox* list = Find<QComboBox>(top, 404);
    ASSERT_NE(list, nullptr);
    Window& combo = dialog.Control(404);
    ModelChanges changes(*list);
    // The steps act on one combo in turn, each starting from the entries the previous one left, so
    // their order matters. Clearing the recorded calls before each lets a surplus call be laid to
    // the step that made it.
    for (const combo_mirror_steps::Step& step : combo_mirror_steps::Steps()) {
      SCOPED_TRACE(step.name);
      changes.calls.clear();
      step.act(combo);
      // Comparing the contents alone would not notice a list that is cleared and refilled on each
      // change; the recorded calls do.
      EXPECT_EQ(changes.calls, step.nativeCalls);
      EXPECT_EQ(Items(*list), Entries(combo));
      EXPECT_EQ(list->currentIndex(), combo.Selection);
    }
    EXPECT_TRUE(dialog.commands.empty()) << "a change came back as input";
    CancelWindow(*dialog.GetSafeHwnd());
  });
  dialog.DoModal();
}

TEST_F(QtViewTest, TheSheetShowsTheCoresPageChecksAndApply) {
  TestSheet sheet;
  script.On<QDialog>("Test Sheet", [&](QDialog& top) {
    QPushButton* apply = Find<QPushButton>(top, ID_APPLY_NOW);
    EXPECT_FALSE(apply->isEnabled());
    sheet.radios.Control(303).SetChecked(true);
    EXPECT_TRUE(Find<QRadioButton>(top, 303)->isChecked());
    sheet.radios.SetModified(TRUE);
    EXPECT_TRUE(apply->isEnabled());
    // The index counts pages from 0, so this is the third page. The change comes from the core,
    // without a click on a tab, and the tab widget has to follow it.
    EXPECT_TRUE(sheet.sheet.SetActivePage(2));
    EXPECT_EQ(Tabs(top).currentIndex(), 2);
    // SetChecked above changed the button and sent no BN_CLICKED: a command stands for a user's
    // click, not for a change of state.
    EXPECT_TRUE(sheet.radios.commands.empty()) << "a change came back as input";
    CancelWindow(*sheet.sheet.GetSafeHwnd());
  });
  EXPECT_EQ(sheet.sheet.DoModal(), IDCANCEL);
}

TEST_F(QtViewTest, TheSheetHasHelpOnlyWhenTheCoreSaysAndEveryTabInSight) {
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help);
    // More pages than fit across one page's width.
    std::vector<std::unique_ptr<RecordingPage>> pages;
    CPropertySheet sheet(1);
    // Any page's wish for help gives the sheet its button.
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    for (int index = 0; index < 8; ++index) {
      pages.push_back(std::make_unique<RecordingPage>(index % 2 == 0 ? 203 : 204));
      // In the round with help only page 5 keeps PSP_HASHELP, and in the round without it no page
      // does. The button that appears is thus owed to a single page that is not even the active
      // one.
      if (!help || index != 5) pages.back()->m_psp.dwFlags &= ~PSP_HASHELP;
      sheet.AddPage(pages.back().get());
    }
    script.On<QDialog>("Test Sheet", [&](QDialog& top) {
      int helpButtons = 0;
      // Hidden buttons are left out of the count, so the view may keep a Help button it does not
      // show.
      for (QPushButton* button : top.findChildren<QPushButton*>())
        if (button->property("controlId").toInt() == IDHELP && button->isVisible()) ++helpButtons;
      EXPECT_EQ(helpButtons, help ? 1 : 0);
      const QTabBar* bar = Tabs(top).tabBar();
      for (int index = 0; index < bar->count(); ++index) {
        const QRect tab = bar->tabRect(index);
        // The tab's rectangle is in the bar's coordinates and is mapped to the window's first. The
        // whole of it must lie inside the window, so a tab cut off at the edge or scrolled out of
        // sight fails.
        EXPECT_TRUE(top.rect().contains(QRect(bar->mapTo(&top, tab.topLeft()), tab.size())))
            << "tab " << index;
      }
      CancelWindow(*sheet.GetSafeHwnd());
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  }
}

// --- A user's input --------------------------------------------------------

TEST_F(QtViewTest, ClicksReachTheCoreWhichAloneChecksTheButtons) {
  TestSheet sheet;
  script.On<QDialog>("Test Sheet", [&](QDialog& top) {
    ClickButton(Find<QRadioButton>(top, 301));
    // The group runs on past the static text between its buttons.
    ClickButton(Find<QRadioButton>(top, 303));
    EXPECT_FALSE(Find<QRadioButton>(top, 301)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(top, 303)->isChecked());
    // Another group leaves this one alone, and a click on a checked radio
    // button keeps it checked.
    ClickButton(Find<QRadioButton>(top, 304));
    ClickButton(Find<QRadioButton>(top, 304));
    EXPECT_TRUE(Find<QRadioButton>(top, 303)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(top, 304)->isChecked());
    ClickButton(Find<QCheckBox>(top, 305));
    EXPECT_TRUE(Find<QCheckBox>(top, 305)->isChecked());
    QTest::mouseClick(Find<QPushButton>(top, 306), Qt::LeftButton);  // disabled
    QTest::mouseClick(Find<QPushButton>(top, 307), Qt::LeftButton);
    // The expected value is worked out from the id: 301 lost its check to 303 in the same group,
    // and the others were clicked last in their groups or on their own.
    for (int id : {301, 303, 304, 305}) EXPECT_EQ(sheet.radios.Control(id).Checked, id != 301) << id;
    QTest::mouseClick(Find<QPushButton>(top, IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(sheet.sheet.DoModal(), IDCANCEL);
  // Button 304 stands twice because a click on a checked radio button changes nothing but is still
  // a command. The disabled 306 sends none, and Cancel belongs to the sheet, so neither appears in
  // the page's list.
  EXPECT_EQ(sheet.radios.commands, (std::vector<Command>{{301, BN_CLICKED},
                                                         {303, BN_CLICKED},
                                                         {304, BN_CLICKED},
                                                         {304, BN_CLICKED},
                                                         {305, BN_CLICKED},
                                                         {307, BN_CLICKED}}));
}

// Windows' keys in a radio group: the arrows move round the group's buttons
// and click each, Tab comes into a group at its checked button.
// Keys at the focused widget go to the core's dialog manager, and the focus
// it moves shows on the widgets: arrows round a radio group, Tab into the
// group at its checked button, a mnemonic.
TEST_F(QtViewTest, KeysAtTheFocusGoToTheCoreWhoseFocusTheWidgetsShow) {
  TestSheet sheet;
  script.On<QDialog>("Test Sheet", [&](QDialog& top) {
    // Asked again for each key, since the core may have moved the focus. A stored widget would
    // send later keys to the wrong place.
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(focused(), static_cast<Qt::Key>(key), modifiers);
    };
    // QApplication::focusWidget gives null unless a window of the application is active, so this
    // must come before the first key.
    top.activateWindow();
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 301));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 303));
    EXPECT_TRUE(sheet.radios.Control(303).Checked);
    // The group has two buttons, 301 and 303, so one step on from 303 comes back to 301.
    press(Qt::Key_Right);  // round the end
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 301));
    press(Qt::Key_Up);
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 303));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), Find<QCheckBox>(top, 305));
    // Going backwards also enters the group at 303, its checked button, and not at its first
    // button, 301.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 303));
    press(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(focused(), Find<QRadioButton>(top, 301));
    EXPECT_TRUE(sheet.radios.Control(301).Checked);
    QTest::mouseClick(Find<QPushButton>(top, IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(sheet.sheet.DoModal(), IDCANCEL);
  // Down, Right, Up and Alt+O each click the button they reach, giving 303, 301, 303, 301. Tab and
  // Shift+Tab move the focus without a click and add nothing.
  EXPECT_EQ(
      sheet.radios.commands,
      (std::vector<Command>{{303, BN_CLICKED}, {301, BN_CLICKED}, {303, BN_CLICKED}, {301, BN_CLICKED}}));
}

TEST_F(QtViewTest, TypedTextReachesTheCoreAndTextOutsideTheCodePageIsRefused) {
  RecordingDialog dialog(202);
  script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
    QLineEdit* name = Find<QLineEdit>(top, 401);
    name->setFocus();
    TypeInto(name, QString::fromUtf8("ab\u00E9"));
    EXPECT_EQ(dialog.Control(401).Text, "ab\xE9");
    // The refusal has to hold on both sides: if the widget alone took the letter, it would show
    // text the core does not have.
    TypeInto(name, QString::fromUtf8("\u03A9"));  // Omega: not in the code page
    EXPECT_EQ(name->text(), QString::fromUtf8("ab\u00E9"));
    EXPECT_EQ(dialog.Control(401).Text, "ab\xE9");
    TypeInto(name, QStringLiteral("c"));
    // The literal is in two pieces because a hex escape takes in all the hex digits after it, and
    // "c" is one: "\xE9c" would be a single escape.
    EXPECT_EQ(dialog.Control(401).Text,
              "ab\xE9"
              "c");
    TypeInto(Find<QLineEdit>(top, 402), QStringLiteral("pw"));
    EXPECT_EQ(dialog.Control(402).Text, "pw");
    CancelWindow(*dialog.GetSafeHwnd());
  });
  dialog.DoModal();
  // One change for each of a, b, é and c. The refused letter sends none.
  EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), Command{401, EN_CHANGE}), 4);
}

TEST_F(QtViewTest, AnActivatedComboEntryReachesTheCore) {
  RecordingDialog dialog(202, [](RecordingDialog& self) {
    for (const char* entry : {"One", "Two", "Three"}) self.Control(405).AddEntry(entry);
  });
  script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
    QComboBox* combo = Find<QComboBox>(top, 405);
    // The popup opens wherever the selection stands, so Home first goes to entry 0 and Down is
    // then pressed `pick` times. The list starts without a selection, so both picks are changes
    // and the test expects two CBN_SELCHANGE.
    for (int pick : {0, 1}) {
      combo->showPopup();
      QTest::keyClick(static_cast<QWidget*>(combo->view()), Qt::Key_Home);
      for (int i = 0; i < pick; ++i) QTest::keyClick(static_cast<QWidget*>(combo->view()), Qt::Key_Down);
      QTest::keyClick(static_cast<QWidget*>(combo->view()), Qt::Key_Return);
      EXPECT_EQ(dialog.Control(405).Selection, pick);
    }
    EXPECT_EQ(combo->currentIndex(), 1);
    CancelWindow(*dialog.GetSafeHwnd());
  });
  dialog.DoModal();
  EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), Command{405, CBN_SELCHANGE}), 2);
}

TEST_F(QtViewTest, ATabChangesThePageOnlyWhenTheCoreLetsIt) {
  TestSheet sheet;
  sheet.radios.mayLeave = false;
  script.On<QDialog>("Test Sheet", [&](QDialog& top) {
    // The page refuses to be left, so the click must leave the tab widget at page 0 as well as the
    // core. A bar that moved on its own would show one page while the core works with another.
    ClickTab(top, 1);
    EXPECT_EQ(Tabs(top).currentIndex(), 0);
    EXPECT_EQ(sheet.sheet.GetActiveIndex(), 0);
    sheet.radios.mayLeave = true;
    ClickTab(top, 2);
    EXPECT_EQ(sheet.sheet.GetActiveIndex(), 2);
    EXPECT_EQ(Tabs(top).currentIndex(), 2);
    ClickTab(top, 0);
    // The page's controls were made once and are still bound.
    EXPECT_EQ(Tabs(top).currentIndex(), 0);
    sheet.radios.Control(305).SetChecked(true);
    EXPECT_TRUE(Find<QCheckBox>(top, 305)->isChecked());
    CancelWindow(*sheet.sheet.GetSafeHwnd());
  });
  sheet.sheet.DoModal();
}

// Closing keys and the close box, as a user gives them to each window.
struct CloseCase {
  const char* name;
  // Takes a QDialog because the same input is given to the plain dialog and to the property sheet,
  // whose widgets are both of that type.
  std::function<void(QDialog&)> input;
  int dialogResult;
  int sheetResult;
};

TEST_F(QtViewTest, EscTheCloseBoxAndEnterEndTheWindowsAsTheCoreSays) {
  const CloseCase cases[] = {
      {"Esc", [](QDialog& top) { QTest::keyClick(&top, Qt::Key_Escape); }, IDCANCEL, IDCANCEL},
      {"close box", [](QDialog& top) { top.close(); }, IDCANCEL, IDCANCEL},
      // The dialog's default button, the sheet's OK.
      {"Enter", [](QDialog& top) { QTest::keyClick(&top, Qt::Key_Return); }, IDOK, IDOK},
      // A push button with the focus takes Enter itself; Tab goes there.
      {"Enter on Cancel",
       [](QDialog& top) {
         top.activateWindow();
         QPushButton* cancel = Find<QPushButton>(top, IDCANCEL);
         // The bound of 10 ends the loop even if Tab never reaches the button; the Enter below is
         // then sent to Cancel without the focus, so the case no longer tells what it is for.
         for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != cancel; ++tabs)
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(cancel, Qt::Key_Return);
       },
       IDCANCEL, IDCANCEL},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialog dialog(202);
    script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
      EXPECT_TRUE(Find<QPushButton>(top, IDOK)->isDefault());
      c.input(top);
    });
    EXPECT_EQ(dialog.DoModal(), c.dialogResult);
    TestSheet sheet;
    script.On<QDialog>("Test Sheet", [&](QDialog& top) { c.input(top); });
    EXPECT_EQ(sheet.sheet.DoModal(), c.sheetResult);
    // Nothing modal may be left from this case, or the next case's steps would be waiting behind
    // it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// --- Password edits ---------------------------------------------------------

// A key press as the keyboard gives it to the widget.
std::function<void(QLineEdit&)> Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The key goes to the edit directly, and the lambda holds its own copies of key and modifiers,
  // so a table of cases can be built before the dialog exists.
  return [key, modifiers](QLineEdit& edit) { QTest::keyClick(&edit, key, modifiers); };
}

// Keeps the pointer and not the text, which suits the string literals in the table. Each character
// is a key press of its own, so "XY" makes two changes.
std::function<void(QLineEdit&)> Typed(const char* utf8) {
  return [utf8](QLineEdit& edit) { TypeInto(&edit, QString::fromUtf8(utf8)); };
}

// What the user does to the password edit of dialog 202 while it holds
// "abcdef", with the caret at `caret`, or `selected` characters selected
// from there.
struct PasswordEditCase {
  const char* what;
  int caret;
  // With a selection the caret stands at its end, at caret + selected. That is why cases that
  // change nothing, such as the cut of 2 characters from 1, expect a caret of 3 afterwards.
  int selected;
  std::function<void(QLineEdit&)> keys;
  const char* text;  // the core's text afterwards
  int caretAfter;
  // Counts operations, not characters: typing "XY" gives 2, while pasting "pq" gives 1, and a key
  // that alters nothing gives 0.
  int changes;  // EN_CHANGE
};

TEST_F(QtViewTest, APasswordEditsKeysChangeTheCoresTextWhileItsWidgetHoldsMasksAlone) {
  // Two lines, so that a paste shows where it stops: "pq" goes in and "rs" does not.
  const QString clipboard = QStringLiteral("pq\nrs");
  const PasswordEditCase cases[] = {
      {"typed at the caret", 2, 0, Typed("XY"), "abXYcdef", 4, 2},
      {"typed over the selection", 1, 3, Typed("Z"), "aZef", 2, 1},
      {"a letter of the code page outside ASCII", 2, 0, Typed("\u00E9"),
       "ab\xE9"
       "cdef",
       3, 1},
      {"a letter outside the code page", 2, 0, Typed("\u03A9"), "abcdef", 2, 0},
      {"committed by an input method", 2, 1,
       [](QLineEdit& edit) {
         // The text being composed is not yet input and must not reach the core. The commit then
         // replaces the selected "c" by one letter, which makes a single change and leaves the
         // caret at 3.
         QInputMethodEvent composed(QStringLiteral("u"), {});
         QApplication::sendEvent(&edit, &composed);
         QInputMethodEvent committed;
         committed.setCommitString(QString::fromUtf8("\u00FC"));
         QApplication::sendEvent(&edit, &committed);
       },
       "ab\xFC"
       "def",
       3, 1},
      {"Backspace", 3, 0, Key(Qt::Key_Backspace), "abdef", 2, 1},
      {"Backspace at the start", 0, 0, Key(Qt::Key_Backspace), "abcdef", 0, 0},
      {"Backspace on the selection", 2, 2, Key(Qt::Key_Backspace), "abef", 2, 1},
      {"Delete", 1, 0, Key(Qt::Key_Delete), "acdef", 1, 1},
      {"Delete at the end", 6, 0, Key(Qt::Key_Delete), "abcdef", 6, 0},
      {"Delete on the selection", 0, 5, Key(Qt::Key_Delete), "f", 0, 1},
      {"the widget's own caret keys", 4, 0,
       [](QLineEdit& edit) {
         // From caret 4, two Shift+Left select "cd", and Z replaces it to give "abZef". Home goes
         // to 0 and Y is put there, giving "YabZef" with the caret at 1. The caret and selection
         // are the widget's own, so its masks must match the core's text in length for the
         // positions to agree.
         QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
         QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
         TypeInto(&edit, QStringLiteral("Z"));
         QTest::keyClick(&edit, Qt::Key_Home);
         TypeInto(&edit, QStringLiteral("Y"));
       },
       "YabZef", 1, 2},
      // A single-line edit takes the clipboard's first line.
      {"pasted at the caret", 2, 0, Key(Qt::Key_V, Qt::ControlModifier), "abpqcdef", 4, 1},
      {"pasted over the selection", 1, 4, Key(Qt::Key_Insert, Qt::ShiftModifier), "apqf", 3, 1},
      // The text stays inside the edit, and the clipboard as it was.
      {"cut", 1, 2, Key(Qt::Key_X, Qt::ControlModifier), "abcdef", 3, 0},
      {"cut with Shift+Delete", 1, 2, Key(Qt::Key_Delete, Qt::ShiftModifier), "abcdef", 3, 0},
      {"copied", 0, 6, Key(Qt::Key_C, Qt::ControlModifier), "abcdef", 6, 0},
      // An editing command of the widget's own would change the masks alone.
      {"a word deleted", 6, 0, Key(Qt::Key_Backspace, Qt::ControlModifier), "abcdef", 6, 0},
  };
  for (const PasswordEditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Set afresh for each case, because a cut or copy that did get through would otherwise spoil
    // the cases after it.
    QApplication::clipboard()->setText(clipboard);
    // The text is put in by the core, which sends no EN_CHANGE, so the count at the end is of the
    // user's changes alone.
    RecordingDialog dialog(202, [](RecordingDialog& self) { self.Control(402).SetText("abcdef"); });
    script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
      QLineEdit* edit = Find<QLineEdit>(top, 402);
      edit->setFocus();
      if (c.selected > 0)
        edit->setSelection(c.caret, c.selected);
      else
        edit->setCursorPosition(c.caret);
      c.keys(*edit);
      EXPECT_EQ(dialog.Control(402).Text, c.text);
      // One mask for each byte of the core's text, since a letter such as é is a single byte in
      // the code page. The widget's text must be nothing but masks: echo mode hides characters on
      // the screen but would still leave them in text().
      EXPECT_EQ(edit->text(), QString(static_cast<qsizetype>(std::strlen(c.text)), u'*'));
      EXPECT_EQ(edit->cursorPosition(), c.caretAfter);
      EXPECT_EQ(QApplication::clipboard()->text(), clipboard);
      CancelWindow(*dialog.GetSafeHwnd());
    });
    dialog.DoModal();
    EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), Command{402, EN_CHANGE}), c.changes);
  }
}

// The menu of a password edit offers no cut or copy; its paste and delete
// change the core's text.
TEST_F(QtViewTest, APasswordEditsMenuPastesAndDeletesThroughTheCoreAndNeitherCutsNorCopies) {
  QApplication::clipboard()->setText(QStringLiteral("pq"));
  RecordingDialog dialog(202, [](RecordingDialog& self) { self.Control(402).SetText("abcdef"); });
  std::vector<std::pair<std::string, bool>> offered;  // each entry's text, and whether it is enabled
  script.On<QDialog>("Edit Dialog", [&](QDialog& top) {
    QLineEdit* edit = Find<QLineEdit>(top, 402);
    edit->setFocus();
    // Picks the entry of `mnemonic` from the edit's menu, once it shows.
    const auto choose = [&](char mnemonic) {
      // Posted before the menu is asked for, because the menu runs its own loop inside sendEvent
      // and control does not come back here while it shows. The lambda then runs within that loop,
      // and its key closes the menu.
      QTimer::singleShot(0, [&offered, mnemonic] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        offered.clear();
        for (QAction* action : menu->actions())
          if (!action->isSeparator()) offered.push_back({action->text().toStdString(), action->isEnabled()});
        QTest::keyClick(menu, mnemonic);
      });
      QContextMenuEvent event(QContextMenuEvent::Keyboard, edit->rect().center(),
                              edit->mapToGlobal(edit->rect().center()));
      QApplication::sendEvent(edit, &event);
    };
    using Entries = std::vector<std::pair<std::string, bool>>;
    // Selects "bc" of "abcdef", so deleting leaves "adef". With the caret at its end, 4, the paste
    // gives "adefpq" with the caret at 6: two changes in all.
    edit->setSelection(1, 2);
    choose('d');
    EXPECT_EQ(
        offered,
        (Entries{
            {"Cu&t", false}, {"&Copy", false}, {"&Paste", true}, {"&Delete", true}, {"Select &All", true}}));
    EXPECT_EQ(dialog.Control(402).Text, "adef");
    edit->setCursorPosition(4);
    choose('p');
    EXPECT_EQ(dialog.Control(402).Text, "adefpq");
    EXPECT_EQ(edit->text(), QStringLiteral("******"));
    EXPECT_EQ(edit->cursorPosition(), 6);
    // Without a selection there is nothing to delete.
    EXPECT_EQ(
        offered,
        (Entries{
            {"Cu&t", false}, {"&Copy", false}, {"&Paste", true}, {"&Delete", false}, {"Select &All", true}}));
    CancelWindow(*dialog.GetSafeHwnd());
  });
  dialog.DoModal();
  EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), Command{402, EN_CHANGE}), 2);
}

// The applet's sheet on the Qt front-end, against a registry file and a key
// folder of the test's own, with passwords of the length given.
class QtAppletTest : public testing::TestWithParam<std::size_t>, private StartsApplication {
 protected:
  // The applet's own templates and strings are used here, not the fixture module's, so ids,
  // captions and texts are those of the real dialogs.
  QtAppletTest() {
    SetResourceModule(&kAppletResources);
    InstallBackend(&backend);
  }
  ~QtAppletTest() override {
    InstallBackend(nullptr);
    SetResourceModule(nullptr);
  }

  applet_passwords::AppletFolder folder;
  QtBackend backend;
  Script script{backend};
};

constexpr char kSheetCaption[] = "Vorlane Keskade Configuration";

// Types the password whose masked form is `masked` as key presses, each
// character unmasked alone, so that the test makes no copy of it.
void TypePasswordKeys(QWidget* edit, const std::string& masked) {
  // The assertion leaves only this helper.
  ASSERT_NE(edit, nullptr);
  for (const char character : masked) {
    // The mask is taken off by XOR, and the cast to unsigned char keeps a letter above 0x7F from
    // becoming a negative number and so the wrong character.
    const QChar letter(static_cast<unsigned char>(character ^ test_support::kSecretMask));
    // Qt names letter keys by their upper case code, so "a" and "A" have the same key. The text
    // argument carries the letter as it is to be typed.
    QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(letter.toUpper().unicode()), QString(letter),
                        Qt::NoModifier);
  }
}

// Passwords, short or long, typed as key presses into every password edit
// of the applet's dialogs: while a dialog is open the core's texts of its
// edits are found and the widgets hold none of their characters, and once it
// has closed nothing of them is left anywhere in the process, neither a copy
// nor a run of their characters, while the sheet stays open.
TEST_P(QtAppletTest, NoPasswordTypedIntoADialogOutlivesIt) {
  using applet_passwords::PasswordDialog;
  using password_traces::Traces;
  // The passwords are held in masked form, so that a search of the process does not find the
  // test's own copies. Each is one longer than the one before: with a parameter of 12 they have
  // 12, 13 and more characters, which also keeps them apart.
  std::string passwords[applet_passwords::kPasswords];
  for (int password = 0; password < applet_passwords::kPasswords; ++password)
    passwords[password] = password_traces::UnseenPassword(GetParam() + password);
  const std::string backupFile = folder.BackupFile();
  std::vector<std::pair<std::string, Traces>> left;  // what each closed dialog left of each password it took
  // Looks for each password the given dialog took and notes what is found under the dialog's and
  // the password's names. The first sheet step has no dialog behind it and passes null.
  const auto leftBy = [&](const PasswordDialog* dialog) {
    if (dialog == nullptr) return;
    for (const auto& [password, edits] : applet_passwords::PasswordsOf(*dialog))
      left.push_back({std::string(dialog->what) + ", " + applet_passwords::kPasswordNames[password],
                      password_traces::TracesOf(passwords[password])});
  };
  const auto answerFileDialog = [&](const char* caption) {
    script.On<QFileDialog>(caption, [&backupFile](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      // The path is set as text in one go, being no secret. The reference to backupFile in the
      // step stays valid because the steps play during DblClk, before this function returns.
      name->setText(QString::fromStdString(backupFile));
      QTest::keyClick(name, Qt::Key_Return);
    });
  };
  const PasswordDialog* closed = nullptr;
  // All steps are queued before the applet starts, in the order its windows will appear: the
  // sheet, perhaps a file to open, the dialog, perhaps a file to save, and the message box. A
  // window out of this order stalls the script.
  for (const PasswordDialog& each : applet_passwords::kDialogs) {
    const PasswordDialog* dialog = &each;
    // `closed` is captured by value, as it stands now: this step examines the dialog of the
    // previous round. By then that dialog and its message box are gone and the sheet is on top
    // again, which is the moment the test is about.
    script.On<QDialog>(kSheetCaption, [&leftBy, closed, dialog](QDialog& top) {
      leftBy(closed);
      ClickTab(top, dialog->tab);
      QTest::mouseClick(Find<QPushButton>(top, dialog->button), Qt::LeftButton);
    });
    if (dialog->openFileFirst) answerFileDialog("Open");
    script.On<QDialog>(dialog->caption, [&passwords, dialog](QDialog& top) {
      for (const auto& [id, text] : dialog->texts)
        TypeInto(Find<QLineEdit>(top, id), QString::fromUtf8(text));
      for (const auto& [id, password] : dialog->passwords)
        TypePasswordKeys(Find<QLineEdit>(top, id), passwords[password]);
      // Between the typing and OK, while the dialog still holds the passwords. This also shows
      // that the search can find them, without which finding nothing later would prove little.
      for (const auto& [password, edits] : applet_passwords::PasswordsOf(*dialog))
        password_traces::ExpectHeldWhileOpen(passwords[password], edits);
      QTest::mouseClick(Find<QPushButton>(top, IDOK), Qt::LeftButton);
    });
    if (dialog->saveFileAfter) answerFileDialog("Save As");
    script.On<QMessageBox>(dialog->boxCaption, [dialog](QMessageBox& box) {
      EXPECT_EQ(box.text(), QString::fromUtf8(dialog->boxText));
      QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    closed = dialog;
  }
  // The last dialog has no round after it, so this extra sheet step examines it before the sheet
  // is cancelled.
  script.On<QDialog>(kSheetCaption, [&leftBy, closed](QDialog& top) {
    leftBy(closed);
    QTest::mouseClick(Find<QPushButton>(top, IDCANCEL), Qt::LeftButton);
  });
  // Runs the whole sheet: the call returns only when the last step has cancelled it, and `left` is
  // complete by then.
  PanelApp().Applet.DblClk(nullptr, 0, 0);
  // Without this count the loop below would pass on an empty list, as when the script stalls
  // before a dialog closes.
  ASSERT_EQ(left.size(), 6u) << "the dialogs did not all close";
  for (const auto& [what, traces] : left) EXPECT_EQ(traces, Traces{}) << what;
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, QtAppletTest, testing::Values(std::size_t{12}, std::size_t{41}));

// --- Message boxes and file dialogs ---------------------------------------

struct BoxCase {
  uint32_t flags;
  std::vector<QMessageBox::StandardButton> buttons;
  QMessageBox::Icon icon;
  // False for a box with Yes and No alone: it has no Cancel to stand for Esc or the close box, so
  // both must leave it open.
  bool escapeCloses;
  int answer;  // what Esc and the close box answer, else the first button's
};

// An application style whose standard dialog buttons show icons, as the
// desktops' themes ask, while it lives; then the Windows look again.
class StyleWithButtonIcons : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};
// Works by its lifetime. QApplication takes ownership of the style given to it, and the destructor
// puts the Windows look back even when an assertion ends the test early, so later tests are not
// drawn in this style.
struct ButtonIconsAsked {
  ButtonIconsAsked() { QApplication::setStyle(new StyleWithButtonIcons); }
  ~ButtonIconsAsked() { InstallWindowsLook(); }
};

TEST_F(QtViewTest, MessageBoxesShowTheCoresButtonsAndIconAndAnswerIt) {
  // In force before the boxes are made and until the test ends. Without a style that asks for
  // icons, the check that the buttons have none would pass whatever the front-end did.
  const ButtonIconsAsked buttonIcons;
  const BoxCase cases[] = {
      {MB_OK | MB_ICONINFORMATION, {QMessageBox::Ok}, QMessageBox::Information, true, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING,
       {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Warning,
       true,
       IDCANCEL},
      {MB_YESNOCANCEL | MB_ICONERROR,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::Critical,
       true,
       IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Question, false, IDYES},
  };
  const std::pair<const char*, std::function<void(QMessageBox&)>> closings[] = {
      {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"close box", [](QMessageBox& box) { box.close(); }},
  };
  for (const auto& [closing, close] : closings)
    for (const BoxCase& c : cases) {
      SCOPED_TRACE(std::string(closing) + " " + std::to_string(c.flags));
      RecordingDialog dialog(202);
      int answer = 0;
      script.On<QDialog>("Edit Dialog", [&](QDialog&) {
        // The call blocks inside the step until the box is answered, so the box's step, queued
        // after this one, plays within it. Only then is the dialog cancelled. The text has markup
        // in it to show that it is displayed as written.
        answer = RunMessageBox(dialog.GetSafeHwnd(), "Line one\nLine <b>two</b>", "Box Caption", c.flags);
        CancelWindow(*dialog.GetSafeHwnd());
      });
      script.On<QMessageBox>("Box Caption", [&](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Line one\nLine <b>two</b>");
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.icon(), c.icon);
        // In the dialogs' font, with buttons that show their text alone.
        const QFont dialogFont = DialogFont(nullptr, 0);
        EXPECT_EQ(box.font().toString().toStdString(), dialogFont.toString().toStdString());
        std::vector<QMessageBox::StandardButton> shown;
        for (QAbstractButton* button : box.buttons()) {
          shown.push_back(box.standardButton(button));
          EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
          EXPECT_EQ(button->font().toString().toStdString(), dialogFont.toString().toStdString())
              << button->text().toStdString();
        }
        // Both lists are sorted because the order of a box's buttons follows the layout of the
        // platform; the test is about which buttons there are.
        std::sort(shown.begin(), shown.end());
        std::vector<QMessageBox::StandardButton> wanted = c.buttons;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted);
        // Owned by the dialog that asks.
        ASSERT_NE(box.parentWidget(), nullptr);
        EXPECT_EQ(box.parentWidget()->windowTitle(), "Edit Dialog");
        // A Yes/No box ignores this and stays open, so its first button is clicked afterwards and
        // the answer is IDYES. The other boxes answer here: IDOK where OK is the sole button,
        // otherwise IDCANCEL.
        close(box);
        if (!c.escapeCloses) QTest::mouseClick(box.button(c.buttons.front()), Qt::LeftButton);
      });
      dialog.DoModal();
      EXPECT_EQ(answer, c.answer);
    }
}

class QtFileDialogTest : public QtViewTest {
 protected:
  QtFileDialogTest() {
    folder = std::filesystem::current_path() / "files";
    std::filesystem::create_directory(folder);
    // An existing file for the save dialog to ask about. It lies in a folder under the current
    // one, and creating that folder again when it exists is not an error.
    test_support::WriteFileText((folder / "backup.kkb").string(), "old");
  }
  std::filesystem::path folder;
};

TEST_F(QtFileDialogTest, TheSaveDialogShowsTheCoresChoicesAndStaysOpenOnNoToReplacing) {
  CFileDialog save(FALSE, "kkb", "suggested", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   "Key Backup (*.kkb)|*.kkb|All Files (*.*)|*.*||");
  const std::string typed = (folder / "backup").string();  // the core adds .kkb
  script.On<QFileDialog>("Save As", [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // Qt's own dialog is needed for the steps to work: a native one would have no fileNameEdit
    // child to type into.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    // The question about replacing is the core's to ask, and so is the extension to add. Were Qt
    // to do these as well, the user would be asked twice, and the path could differ from the
    // core's.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
    EXPECT_EQ(dialog.nameFilters(), (QStringList{QStringLiteral("Key Backup (*.kkb) (*.kkb)"),
                                                 QStringLiteral("All Files (*.*) (*)")}));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "suggested");
    name->setText(QString::fromStdString(typed));
    QTest::keyClick(name, Qt::Key_Return);
  });
  // The name typed has no extension, so this question can appear only once the core has added .kkb
  // and found backup.kkb there.
  script.On<QMessageBox>("Save As", [&](QMessageBox& box) {
    EXPECT_NE(qobject_cast<QFileDialog*>(box.parentWidget()), nullptr) << "owned by the file dialog";
    QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
  });
  // The answer was No, so the file dialog is on top again with the typed name still in it, and
  // Enter alone asks the same question a second time.
  script.On<QFileDialog>("Save As", [&](QFileDialog& dialog) {
    QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
  });
  script.On<QMessageBox>(
      "Save As", [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
  EXPECT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), typed + ".kkb");
}

// The next dialog, open or save, opens in the folder of the last file
// chosen, with its own suggested name; a cancelled one leaves the folder.
TEST_F(QtFileDialogTest, ADialogReopensInTheFolderOfTheLastChoice) {
  const std::filesystem::path other = folder / "other";
  std::filesystem::create_directory(other);
  const std::string otherShown = other.string();
  CFileDialog first(FALSE, "kkb", "first", OFN_HIDEREADONLY, "Key Backup (*.kkb)|*.kkb||");
  script.On<QFileDialog>("Save As", [&](QFileDialog& dialog) {
    // Guards the test itself: if the first dialog already started in this folder, the later checks
    // would pass without anything being remembered.
    EXPECT_NE(dialog.directory().absolutePath().toStdString(), otherShown)
        << "the test needs another folder to start in";
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString((other / "chosen").string()));
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_EQ(first.DoModal(), IDOK);

  CFileDialog cancelled(TRUE, "kkb", nullptr, OFN_HIDEREADONLY, "Key Backup (*.kkb)|*.kkb||");
  script.On<QFileDialog>("Open", [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), otherShown);
    // Moves to another folder before Esc, so that a front-end that remembered the folder last
    // looked at, and not that of the last file chosen, would fail in the next dialog.
    dialog.setDirectory(QString::fromStdString(folder.string()));
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);

  CFileDialog next(FALSE, "kkb", "suggested", OFN_HIDEREADONLY, "Key Backup (*.kkb)|*.kkb||");
  script.On<QFileDialog>("Save As", [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), otherShown);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "suggested");
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_EQ(next.DoModal(), IDOK);
  // The suggested name was accepted as it stood, so the path shows the remembered folder and the
  // added extension together.
  EXPECT_EQ(next.GetPathName(), (other / "suggested.kkb").string());
}

TEST_F(QtFileDialogTest, TheOpenDialogIsCancelledByEsc) {
  CFileDialog open(TRUE, "kkb", nullptr, OFN_HIDEREADONLY, "Key Backup (*.kkb)|*.kkb||");
  script.On<QFileDialog>("Open", [](QFileDialog& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(open.DoModal(), IDCANCEL);
}

// --- The applet's templates -----------------------------------------------

class QtTemplateTest : public testing::Test, private StartsApplication {
 protected:
  // No backend is installed globally and there is no script: these tests run no modal windows and
  // pass the backend to MakeControls themselves.
  QtTemplateTest() { SetResourceModule(&kAppletResources); }
  ~QtTemplateTest() override { SetResourceModule(nullptr); }
  QtBackend backend;
};

const char* ExpectedClass(const ControlTemplate& control) {
  const std::string windowClass = control.windowClass;
  // The kind of a button is a number within the style and not a set of separate flags, so it is
  // masked out and compared as a whole. Testing single bits would confuse kinds that share them.
  const uint32_t type = control.style & BS_TYPEMASK;
  if (windowClass == "Button") {
    if (type == BS_GROUPBOX) return "QGroupBox";
    if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) return "QRadioButton";
    if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) return "QCheckBox";
    return "QPushButton";
  }
  if (windowClass == "Edit") return control.style & ES_MULTILINE ? "QPlainTextEdit" : "QLineEdit";
  if (windowClass == "ComboBox") return "QComboBox";
  // Whatever is left is taken for a label, icon controls among them.
  return "QLabel";
}

// QAbstractButton covers push buttons, check boxes and radio buttons in one line. A widget of no
// kind listed gives an empty string.
QString TextOf(QWidget& widget) {
  if (auto* group = qobject_cast<QGroupBox*>(&widget)) return group->title();
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(&widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(&widget)) return edit->text();
  if (auto* lines = qobject_cast<QPlainTextEdit*>(&widget)) return lines->toPlainText();
  return {};
}

// Pixels back to dialog units, to the nearest.
int Units(int pixels, int base, int unitsPerBase) {
  // With a base of 6, a place of 75 units is 112.5 pixels, made 113; back again, 113 * 4 / 6 is
  // 75.33, which rounds to 75. The division is done in double, as whole numbers would cut the
  // fraction off and could come out a unit short.
  return static_cast<int>(std::lround(static_cast<double>(pixels) * unitsPerBase / base));
}

TEST_F(QtTemplateTest, EveryControlOfEveryTemplateIsMadeAtItsPlaceWithItsKindTextAndStyle) {
  for (const DialogTemplate& layout : kAppletResources.dialogs) {
    SCOPED_TRACE(layout.caption);
    std::unique_ptr<Window> dialog = Window::FromTemplate(layout);
    QWidget parent;
    // The widgets are made from the core's window without running a dialog. `parent` owns them and
    // is declared after `dialog`, so they are destroyed before the core window they are bound to.
    const DialogUnits units = qt_views::MakeControls(backend, *dialog, parent);
    std::vector<QWidget*> controls;
    for (QObject* child : parent.children())
      if (auto* widget = qobject_cast<QWidget*>(child);
          widget != nullptr && widget->property("controlId").isValid())
        controls.push_back(widget);
    // children() lists the widgets in the order they were made, so widget n can be held against
    // template control n, but only if the numbers agree. Widgets Qt makes for itself have no
    // controlId and are passed over above.
    ASSERT_EQ(controls.size(), layout.controls.size());
    for (std::size_t index = 0; index < controls.size(); ++index) {
      const ControlTemplate& control = layout.controls[index];
      QWidget& widget = *controls[index];
      SCOPED_TRACE(index);
      EXPECT_EQ(widget.property("controlId").toInt(), control.id);
      // The names must match exactly. A subclass passes only if it declares no Q_OBJECT, for it
      // then reports the name of its Qt base class.
      EXPECT_STREQ(widget.metaObject()->className(), ExpectedClass(control));
      const bool icon =
          std::string(control.windowClass) == "Static" && (control.style & SS_TYPEMASK) == SS_ICON;
      if (icon) {
        EXPECT_FALSE(qobject_cast<QLabel*>(&widget)->pixmap().isNull());
      } else if (std::string(control.windowClass) != "ComboBox") {
        EXPECT_EQ(TextOf(widget), Shown(control.text));
      }
      const QRect place = widget.geometry();
      EXPECT_EQ(Units(place.x(), units.baseX, 4), control.x);
      EXPECT_EQ(Units(place.y(), units.baseY, 8), control.y);
      if (icon) {
        EXPECT_EQ(place.size(), QSize(32, 32)) << "an icon control takes its icon's size";
        // The rest compares sizes with the template's and looks at kinds an icon is not.
        continue;
      }
      EXPECT_EQ(Units(place.width(), units.baseX, 4), control.cx);
      if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        EXPECT_FALSE(combo->isEditable());
        // In Windows the height a template gives a drop-down list includes the list when dropped,
        // so it says nothing about the closed field.
        EXPECT_EQ(place.height(), combo->sizeHint().height()) << "a combo's own height";
      } else {
        EXPECT_EQ(Units(place.height(), units.baseY, 8), control.cy);
      }
      if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        EXPECT_EQ(edit->isReadOnly(), (control.style & ES_READONLY) != 0);
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, (control.style & ES_PASSWORD) != 0);
      }
      if (auto* lines = qobject_cast<QPlainTextEdit*>(&widget)) {
        EXPECT_EQ(lines->isReadOnly(), (control.style & ES_READONLY) != 0);
        EXPECT_EQ(lines->lineWrapMode(), QPlainTextEdit::WidgetWidth);
      }
      if (auto* push = qobject_cast<QPushButton*>(&widget)) {
        EXPECT_EQ(push->isDefault(), (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      }
    }
  }
}

TEST_F(QtTemplateTest, TheTemplatesFontGivesWindowsBaseUnits) {
  if (!std::filesystem::exists("/usr/share/wine/fonts/ms_sans_serif.ttf"))
    GTEST_SKIP() << "Wine's MS Sans Serif is not installed";
  const QFont font = DialogFont("MS Sans Serif", 8);
  EXPECT_EQ(font.family(), "MS Sans Serif");
  const DialogUnits units = UnitsOf(font);
  EXPECT_EQ(units.baseX, 6);
  EXPECT_EQ(units.baseY, 13);
  // Across, units are multiplied by 6/4 and down by 13/8, then rounded: 75 gives 112.5, so 113; 35
  // gives 56.9, so 57; 116 gives 174; and 63 gives 102.4, so 102.
  EXPECT_EQ(units.Rect(75, 35, 116, 63), QRect(113, 57, 174, 102));
}

// Windows takes a module's icon to be its icon resource of the lowest
// number, wherever it stands in the module: the applet's key.
TEST_F(QtTemplateTest, TheModulesIconIsItsIconOfTheLowestNumber) {
  // Reversed, so that the lowest number no longer comes from standing first: a ModuleIcon that
  // took the first entry would now fail.
  std::vector<IconResource> icons(kAppletResources.icons.begin(), kAppletResources.icons.end());
  std::reverse(icons.begin(), icons.end());
  const ResourceModule reordered{kAppletResources.dialogs, kAppletResources.strings, icons};
  SetResourceModule(&reordered);
  const QImage shown = ModuleIcon().pixmap(32).toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown, ResourceIcon(IDI_APPLET).pixmap(32).toImage());
  // Shows that the two icons differ as drawn, without which the comparison before it could not
  // tell the right one from the wrong one.
  EXPECT_NE(shown, ResourceIcon(IDI_PRODUCT).pixmap(32).toImage());
  const ResourceModule none{kAppletResources.dialogs, kAppletResources.strings, {}};
  SetResourceModule(&none);
  EXPECT_TRUE(ModuleIcon().isNull());
}

TEST_F(QtTemplateTest, AFontThatIsNotThereFallsBackToDejaVuSans) {
  EXPECT_EQ(DialogFont("No Such Font Family", 8).family(), "DejaVu Sans");
}

}  // namespace

// --- Where Qt can look like Windows ---------------------------------------

// A group box holding a drop-down list, in a window on the screen with room
// below it.
constexpr ControlTemplate kLookControls[] = {
    {10, "Button", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, "&Group", 7, 7, 120, 60},
    {11, "ComboBox", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 0, "", 14, 20, 100, 60},
};
const DialogTemplate kLookDialog = {310, "Look", WS_POPUP, 0,  "MS Sans Serif", 8,
                                    0,   0,      140,      80, kLookControls};

class QtLookTest : public QtTemplateTest {
 protected:
  // The entries and the selection are given to the core before MakeControls, so the widgets start
  // out with them. The window must be shown, since the tests look at what is drawn and at where a
  // popup lands on the screen.
  QtLookTest() : dialog(Window::FromTemplate(kLookDialog)) {
    Window& list = *dialog->Child(11);
    for (const char* entry : {"One", "Two", "Three"}) list.AddEntry(entry);
    list.SetSelection(1);
    qt_views::MakeControls(backend, *dialog, window);
    window.setGeometry(100, 100, 300, 200);
    window.show();
  }

  template <class Widget>
  Widget& Control(int id) {
    Widget* found = Find<Widget>(window, id);
    EXPECT_NE(found, nullptr);
    return *found;
  }

  std::unique_ptr<Window> dialog;
  QWidget window;
};

// Windows draws a group's title in the gap of the frame's top line; Qt's
// own style puts the frame below the title.
TEST_F(QtLookTest, AGroupsTitleSitsOnTheFramesTopLine) {
  auto& group = Control<QGroupBox>(10);
  QStyleOptionGroupBox option;
  // initFrom fills in only what is common to all widgets. The title and the parts to lay out must
  // be added by hand, or the style would work out the label's place for a group without a title.
  option.initFrom(&group);
  option.text = group.title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect title =
      group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
  const QImage shown = group.grab().toImage();
  // The first row that differs from the top row, right of the title.
  const int column = shown.width() - 10;
  // The column searched, 10 pixels in from the right edge, must be clear of the title, or its
  // letters would be taken for the frame.
  ASSERT_GT(column, title.right());
  int line = 0;
  while (line < shown.height() && shown.pixel(column, line) == shown.pixel(column, 0)) ++line;
  // The frame's line must fall strictly within the title's height. If no row differs, the search
  // ends at the image's height and the next check fails.
  EXPECT_GT(line, title.top());
  EXPECT_LT(line, title.bottom());
  // The line stops short of the title.
  ASSERT_GE(title.left(), 4) << "the line starts left of the title";
  // The pixel just left of the title has the background's colour, and the one 4 to the left has
  // the line's, so the gap is there and is narrow.
  EXPECT_EQ(shown.pixel(title.left() - 1, line), shown.pixel(column, 0));
  EXPECT_NE(shown.pixel(title.left() - 4, line), shown.pixel(column, 0));
}

// Windows drops a list below its field; Qt's own style lays it over the
// field, the selected entry on the field's place.
TEST_F(QtLookTest, AComboDropsItsListBelowItsField) {
  auto& combo = Control<QComboBox>(11);
  combo.showPopup();
  // The list view sits in a popup window of its own, and it is that window's place on the screen
  // that counts, not the view's place within it.
  QWidget* popup = combo.view()->window();
  ASSERT_TRUE(popup->isVisible());
  const QRect field(combo.mapToGlobal(QPoint(0, 0)), combo.size());
  // QRect::bottom is the last row inside the rectangle, so a popup may begin on the field's last
  // row or lower, but not further up over the field.
  EXPECT_GE(popup->geometry().top(), field.bottom());
  EXPECT_LE(popup->geometry().left(), field.left());
  combo.hidePopup();
}
