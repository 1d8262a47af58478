#include "framework/backends/qt/qt_automation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_masked_edit.h"
#include "framework/backends/qt/qt_message_box.h"
#include "framework/front_end.h"
#include "framework/message_box_buttons.h"
#include "framework/user32.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"
#include "platform/wipe.h"

namespace {

// What the windows' thread keeps between reads: the file dialog last read,
// and the name it suggested.
struct FileDialogMemory {
  QPointer<QFileDialog> dialog;
  FirstSuggestion suggestion;
};

// ---- Texts ------------------------------------------------------------------

std::u16string_view Utf16Of(const QString& text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
}

// A shown text in the code page; the widgets show only the core's texts,
// which the code page spells.
std::string CodePage(const QString& text) {
  return platform::Utf16ToCodePage(Utf16Of(text)).value_or(std::string());
}

// A text that may be a password's, without a copy left behind.
void AppendCodePage(const QString& text, SecretText& to) {
  std::optional<std::string> converted = platform::Utf16ToCodePage(Utf16Of(text));
  if (!converted) return;
  to.Append(*converted);
  platform::Wipe(*converted);
}

// The widget's own copy is the widget's; this one is wiped once used.
class WipedQString {
 public:
  explicit WipedQString(std::string_view codePage) {
    std::u16string utf16 = platform::CodePageToUtf16(codePage);
    text_ = QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
    platform::Wipe(utf16.data(), utf16.size() * sizeof(char16_t));
  }
  // A buffer still shared is a widget's text now, which the widget keeps.
  ~WipedQString() { WipeText(text_); }
  WipedQString(const WipedQString&) = delete;
  WipedQString& operator=(const WipedQString&) = delete;
  const QString& Text() const { return text_; }

 private:
  QString text_;
};

// ---- Finding the widgets ------------------------------------------------------

QTabWidget* SheetTabs(QWidget* top) {
  return top != nullptr ? top->findChild<QTabWidget*>(QStringLiteral("sheetTabs")) : nullptr;
}

bool HasControlId(const QWidget& widget) { return widget.property("controlId").isValid(); }
int ControlId(const QWidget& widget) { return widget.property("controlId").toInt(); }

// The top dialog, or the sheet's active page; null for none.
QWidget* ControlsWindow(QWidget* top) {
  if (QTabWidget* tabs = SheetTabs(top)) return tabs->currentWidget();
  if (qobject_cast<QMessageBox*>(top) != nullptr || qobject_cast<QFileDialog*>(top) != nullptr)
    return nullptr;
  return top;
}

// The controls made from the template, in its order, which is the order the
// view makes them in and their tab order.
std::vector<QWidget*> Controls(QWidget* window) {
  std::vector<QWidget*> controls;
  if (window == nullptr) return controls;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (HasControlId(*child)) controls.push_back(child);
  return controls;
}

template <typename Widget = QWidget>
Widget* Control(int id) {
  for (QWidget* control : Controls(ControlsWindow(QApplication::activeModalWidget())))
    if (ControlId(*control) == id) return qobject_cast<Widget*>(control);
  return nullptr;
}

// One of the sheet's own buttons, not a page's.
QPushButton* SheetButton(QWidget* top, int id) {
  QTabWidget* tabs = SheetTabs(top);
  if (tabs == nullptr) return nullptr;
  for (QPushButton* button : top->findChildren<QPushButton*>())
    if (HasControlId(*button) && ControlId(*button) == id && !tabs->isAncestorOf(button)) return button;
  return nullptr;
}

// ---- Reading ----------------------------------------------------------------

uint32_t ButtonStyle(QAbstractButton& button) {
  if (qobject_cast<QCheckBox*>(&button) != nullptr) return BS_AUTOCHECKBOX;
  if (qobject_cast<QRadioButton*>(&button) != nullptr) return BS_AUTORADIOBUTTON;
  const QPushButton* push = qobject_cast<QPushButton*>(&button);
  return push != nullptr && push->isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

std::optional<ShownControl> ReadControl(QWidget& widget) {
  ShownControl control;
  control.id = ControlId(widget);
  control.enabled = widget.isEnabled();
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    control.kind = WindowKind::Button;
    control.style = ButtonStyle(*button);
    control.checked = button->isChecked();
    AppendCodePage(button->text(), control.text);
  } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
    control.kind = WindowKind::Button;
    control.style = BS_GROUPBOX;
    AppendCodePage(group->title(), control.text);
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    control.kind = WindowKind::Static;
    control.style = label->pixmap().isNull() ? SS_LEFT : SS_ICON;
    AppendCodePage(label->text(), control.text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
    control.kind = WindowKind::Edit;
    control.style =
        (edit->echoMode() == QLineEdit::Password ? ES_PASSWORD : 0) | (edit->isReadOnly() ? ES_READONLY : 0);
    // A password edit shows masks; its own text is behind them.
    if (auto* masked = dynamic_cast<MaskedLineEdit*>(edit))
      control.text.Append(masked->CoreText());
    else
      AppendCodePage(edit->text(), control.text);
  } else if (auto* lines = qobject_cast<QPlainTextEdit*>(&widget)) {
    control.kind = WindowKind::Edit;
    control.style = ES_MULTILINE | (lines->isReadOnly() ? ES_READONLY : 0);
    AppendCodePage(lines->toPlainText(), control.text);
  } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
    control.kind = WindowKind::ComboBox;
    control.style = combo->isEditable() ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    for (int i = 0; i < combo->count(); ++i) control.entries.push_back(CodePage(combo->itemText(i)));
    control.selection = combo->currentIndex();
  } else {
    return std::nullopt;
  }
  return control;
}

void ReadControls(QWidget* window, ShownWindow& shown) {
  for (QWidget* widget : Controls(window))
    if (std::optional<ShownControl> control = ReadControl(*widget))
      shown.controls.push_back(std::move(*control));
}

void ReadSheet(QWidget* sheet, QTabWidget& tabs, ShownWindow& shown) {
  shown.kind = WindowKind::Sheet;
  for (int i = 0; i < tabs.count(); ++i) shown.tabs.push_back(CodePage(tabs.tabText(i)));
  shown.activeTab = tabs.currentIndex();
  const QPushButton* apply = SheetButton(sheet, ID_APPLY_NOW);
  shown.applyEnabled = apply != nullptr && apply->isEnabled();
  const QPushButton* help = SheetButton(sheet, IDHELP);
  shown.hasHelp = help != nullptr && help->isVisible();
  if (shown.activeTab < 0) return;
  shown.pageCaption = shown.tabs[static_cast<size_t>(shown.activeTab)];
  ReadControls(tabs.currentWidget(), shown);
}

// The MB_ type whose buttons the box shows, by the answers they give.
uint32_t ShownBoxFlags(QMessageBox& box, uint32_t& flagsShown) {
  const uint32_t icon = IconFlagOf(box.icon());
  const auto shows = [&box](int answer) {
    const QAbstractButton* button = box.button(StandardButtonOf(answer));
    return button != nullptr && button->isVisible();
  };
  std::vector<int> answers;
  for (const int answer : {IDOK, IDCANCEL, IDYES, IDNO})
    if (shows(answer)) answers.push_back(answer);
  if (const std::optional<uint32_t> type = BoxTypeShowing(answers)) {
    flagsShown = MB_TYPEMASK | MB_ICONMASK;
    return icon | *type;
  }
  // Buttons of no MB_ type show none.
  flagsShown = MB_ICONMASK;
  return icon;
}

void ReadFileDialog(QFileDialog& dialog, FileDialogMemory& memory, ShownWindow& shown) {
  shown.kind = WindowKind::FileDialog;
  shown.openDialog = dialog.acceptMode() == QFileDialog::AcceptOpen;
  if (memory.dialog.isNull()) memory.suggestion.Forget();
  memory.dialog = &dialog;
  shown.suggestedName = memory.suggestion.Of(&dialog, [&dialog] {
    const QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name != nullptr ? CodePage(name->text()) : std::string();
  });
  for (const QString& nameFilter : dialog.nameFilters()) {
    const std::string fileType = CodePage(nameFilter);
    shown.filter += fileType + '|' + ShownPatterns(fileType) + '|';
  }
  shown.filter += '|';
  shown.defaultExtension = PatternExtension(ShownPatterns(CodePage(dialog.selectedNameFilter())));
}

// The focus as the application has it: a control of the dialog or the
// active page, a sheet button, or the sheet's tab bar.
ShownFocus ReadFocus(QWidget* top) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || !top->isAncestorOf(focus)) return {};
  if (QTabWidget* tabs = SheetTabs(top); tabs != nullptr && focus == tabs->tabBar())
    return {ShownFocus::Where::Tabs, 0};
  // A combo's own line or list is the combo's focus.
  for (QWidget* widget = focus; widget != nullptr && widget != top; widget = widget->parentWidget())
    if (HasControlId(*widget)) return {ShownFocus::Where::Control, ControlId(*widget)};
  return {};
}

std::optional<ShownWindow> ReadTop(FileDialogMemory& memory) {
  QWidget* top = QApplication::activeModalWidget();
  if (top == nullptr) return std::nullopt;
  std::optional<ShownWindow> shown(std::in_place);
  shown->caption = CodePage(top->windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(top)) {
    shown->kind = WindowKind::Box;
    shown->message = CodePage(box->text());
    shown->boxFlags = ShownBoxFlags(*box, shown->boxFlagsShown);
  } else if (auto* dialog = qobject_cast<QFileDialog*>(top)) {
    ReadFileDialog(*dialog, memory, *shown);
  } else if (QTabWidget* tabs = SheetTabs(top)) {
    ReadSheet(top, *tabs, *shown);
    shown->focus = ReadFocus(top);
  } else {
    shown->kind = WindowKind::Dialog;
    shown->pageCaption = shown->caption;
    ReadControls(top, *shown);
    shown->focus = ReadFocus(top);
  }
  return shown;
}

// ---- Input --------------------------------------------------------------------

void PostMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QCoreApplication::postEvent(&widget, new QMouseEvent(type, QPointF(at), QPointF(widget.mapToGlobal(at)),
                                                       Qt::LeftButton, held, Qt::NoModifier));
}

void PostClick(QWidget& widget, QPoint at) {
  PostMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
  PostMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void PostKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) {
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// What a keyboard gives Qt for the key: its code, modifiers and text.
struct QtKeyPress {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

QtKeyPress QtKeyOf(const KeyPress& key) {
  using Name = KeyPress::Name;
  switch (key.name) {
    case Name::Enter:
      return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    case Name::Escape:
      return {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")};
    case Name::Tab:
      return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
    case Name::ShiftTab:
      return {Qt::Key_Backtab, Qt::ShiftModifier, QString()};
    case Name::Space:
      return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
    case Name::Up:
      return {Qt::Key_Up, Qt::NoModifier, QString()};
    case Name::Down:
      return {Qt::Key_Down, Qt::NoModifier, QString()};
    case Name::Left:
      return {Qt::Key_Left, Qt::NoModifier, QString()};
    case Name::Right:
      return {Qt::Key_Right, Qt::NoModifier, QString()};
    case Name::Home:
      return {Qt::Key_Home, Qt::NoModifier, QString()};
    case Name::End:
      return {Qt::Key_End, Qt::NoModifier, QString()};
    case Name::CtrlTab:
      return {Qt::Key_Tab, Qt::ControlModifier, QString()};
    case Name::CtrlShiftTab:
      return {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, QString()};
    case Name::CtrlPageDown:
      return {Qt::Key_PageDown, Qt::ControlModifier, QString()};
    case Name::CtrlPageUp:
      return {Qt::Key_PageUp, Qt::ControlModifier, QString()};
    case Name::Alt:
      return {key.character, Qt::AltModifier, QString()};
    case Name::Character:
      break;
  }
  const WipedQString text(std::string_view(&key.character, 1));
  const QChar character = text.Text().at(0);
  return {character.isLetter() ? character.toUpper().unicode() : character.unicode(), Qt::NoModifier,
          text.Text()};
}

// A check box or radio button takes a click on its indicator and text only,
// which a control wider than its text does not have at its centre.
QPoint ClickPoint(QAbstractButton& button) {
  const bool checkBox = qobject_cast<QCheckBox*>(&button) != nullptr;
  if (!checkBox && qobject_cast<QRadioButton*>(&button) == nullptr) return button.rect().center();
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QStyle::SubElement element =
      checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
  return button.style()->subElementRect(element, &option, &button).center();
}

void ClickButton(QAbstractButton* button) {
  if (button != nullptr) PostClick(*button, ClickPoint(*button));
}

}  // namespace

class QtAutomation final : public Automation {
 public:
  QtAutomation(FrontEndSession& frontEnd, unsigned patienceMs,
               std::function<void(const std::string&)> stalled)
      : frontEnd_(frontEnd), patience_(patienceMs), stalled_(std::move(stalled)) {}

  std::optional<ShownWindow> Top() override {
    auto shown = std::make_shared<std::optional<ShownWindow>>();
    OnWindows([shown, memory = memory_] { *shown = ReadTop(*memory); });
    return std::move(*shown);
  }

  void Click(int id) override {
    OnWindows([id] { ClickButton(Control<QAbstractButton>(id)); });
  }

  // Selecting all and typing over it. A plain edit inserts the text and
  // tells the view as typing would (textEdited); a password edit hands it
  // to the core as its key presses do, and the widget gets masks alone.
  void Type(int id, const SecretText& text) override {
    auto typed = std::make_shared<SecretText>(text.View());
    OnWindows([id, typed] {
      QLineEdit* edit = Control<QLineEdit>(id);
      if (edit == nullptr || !edit->isEnabled() || edit->isReadOnly()) return;
      edit->selectAll();
      if (auto* masked = dynamic_cast<MaskedLineEdit*>(edit)) {
        masked->TypeOverSelection(typed->View());
        return;
      }
      const WipedQString shown(typed->View());
      edit->insert(shown.Text());
    });
  }

  // The entry picked from the open list with the keyboard: the list reports
  // the pick (activated) also when it was selected already.
  void Select(int id, int index) override {
    OnWindows([id, index] {
      QComboBox* combo = Control<QComboBox>(id);
      if (combo == nullptr || !combo->isEnabled() || index < 0 || index >= combo->count()) return;
      combo->showPopup();
      QWidget& list = *combo->view();
      PostKey(list, Qt::Key_Home);
      for (int i = 0; i < index; ++i) PostKey(list, Qt::Key_Down);
      PostKey(list, Qt::Key_Return);
    });
  }

  // A click on the tab, so that the page may refuse to let go as it would
  // for the user.
  void ShowTab(int index) override {
    OnWindows([index] {
      QTabWidget* tabs = SheetTabs(QApplication::activeModalWidget());
      QTabBar* bar = tabs != nullptr ? tabs->findChild<QTabBar*>() : nullptr;
      if (bar == nullptr || index < 0 || index >= bar->count()) return;
      PostClick(*bar, bar->tabRect(index).center());
    });
  }

  void PressSheetButton(int button) override {
    OnWindows([button] { ClickButton(SheetButton(QApplication::activeModalWidget(), button)); });
  }

  void AnswerBox(int answer) override {
    OnWindows([answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      if (StandardButtonOf(answer) != QMessageBox::NoButton)
        ClickButton(box->button(StandardButtonOf(answer)));
    });
  }

  // The path goes into the name field, then the dialog's Save or Open
  // button takes it; Cancel for none.
  void AnswerFileDialog(const SecretText* path) override {
    std::shared_ptr<WipedQString> typed =
        path != nullptr ? std::make_shared<WipedQString>(path->View()) : nullptr;
    OnWindows([typed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* buttons = dialog != nullptr ? dialog->findChild<QDialogButtonBox*>() : nullptr;
      auto* name =
          dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (buttons == nullptr || name == nullptr) return;
      if (typed != nullptr) name->setText(typed->Text());
      const QDialogButtonBox::ButtonRole role =
          typed != nullptr ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole;
      for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == role) return ClickButton(button);
    });
  }

  void PressEscape() override {
    OnWindows([] {
      if (QWidget* top = QApplication::activeModalWidget()) PostKey(*top, Qt::Key_Escape);
    });
  }

  // The key goes to the focused widget, as the keyboard's do, so that the
  // view's own path from a key event to the core is what is tested.
  void PressKey(const KeyPress& key) override {
    OnWindows([key] {
      QWidget* top = QApplication::activeModalWidget();
      if (top == nullptr) return;
      QWidget* focus = QApplication::focusWidget();
      QWidget& target = focus != nullptr && top->isAncestorOf(focus) ? *focus : *top;
      const QtKeyPress pressed = QtKeyOf(key);
      PostKey(target, pressed.key, pressed.modifiers, pressed.text);
    });
  }

 private:
  // Runs `task` on the windows' thread and returns once the task, and what
  // it posted in turn, have been handled. The task holds what it uses, since
  // it may run after a stall has been reported.
  void OnWindows(std::function<void()> task) {
    frontEnd_.Post(std::move(task));
    if (!frontEnd_.Settle(patience_)) stalled_("the Qt windows handled no input in time");
  }

  FrontEndSession& frontEnd_;
  unsigned patience_;
  std::function<void(const std::string&)> stalled_;
  // Used on the windows' thread only.
  std::shared_ptr<FileDialogMemory> memory_ = std::make_shared<FileDialogMemory>();
};

std::unique_ptr<Automation> MakeQtAutomation(FrontEndSession& frontEnd, unsigned patienceMs,
                                             std::function<void(const std::string&)> stalled) {
  return std::make_unique<QtAutomation>(frontEnd, patienceMs, std::move(stalled));
}
