// The keyboard and the focus of the Qt front-end's sheets and dialogs: the
// keys the core's dialog manager handles go to it (framework/user_input.h),
// a mouse press tells it where the focus went, and the core's focus is
// shown on the widgets. Qt's own tab chain, radio groups, default buttons
// and mnemonics never act: the keys they would take do not reach them.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <optional>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/key_press.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/codepage.h"

namespace qt_views {

namespace {

using Name = KeyPress::Name;

QTabWidget* SheetTabs(QWidget& native) { return native.findChild<QTabWidget*>(QStringLiteral("sheetTabs")); }

bool IsTabBar(QWidget& widget) { return qobject_cast<QTabBar*>(&widget) != nullptr; }

// Arrows, Space and characters stay with an edit, which moves its caret and
// types as Qt's own; at a button, a combo or the tab strip they are the core's.
bool TakesDialogKeys(QWidget& widget) {
  return qobject_cast<QAbstractButton*>(&widget) != nullptr || qobject_cast<QComboBox*>(&widget) != nullptr ||
         IsTabBar(widget);
}

std::optional<KeyPress> Named(Name name) { return KeyPress{name}; }

// The key as the core names it, when the core takes it at `focus`.
std::optional<KeyPress> CoreKey(QWidget& focus, const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool control = modifiers.testFlag(Qt::ControlModifier);
  const int key = event.key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    const bool back = key == Qt::Key_Backtab || modifiers.testFlag(Qt::ShiftModifier);
    if (control) return Named(back ? Name::CtrlShiftTab : Name::CtrlTab);
    return Named(back ? Name::ShiftTab : Name::Tab);
  }
  if (control && key == Qt::Key_PageDown) return Named(Name::CtrlPageDown);
  if (control && key == Qt::Key_PageUp) return Named(Name::CtrlPageUp);
  if (modifiers == Qt::AltModifier &&
      ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
    return KeyPress{Name::Alt, static_cast<char>(key)};
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return std::nullopt;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Named(Name::Enter);
    case Qt::Key_Escape:
      return Named(Name::Escape);
    default:
      break;
  }
  if (!TakesDialogKeys(focus)) return std::nullopt;
  switch (key) {
    case Qt::Key_Space:
      return Named(Name::Space);
    case Qt::Key_Up:
      return Named(Name::Up);
    case Qt::Key_Down:
      return Named(Name::Down);
    case Qt::Key_Left:
      return Named(Name::Left);
    case Qt::Key_Right:
      return Named(Name::Right);
    case Qt::Key_Home:
      return Named(Name::Home);
    case Qt::Key_End:
      return Named(Name::End);
    default:
      break;
  }
  const QString text = event.text();
  if (text.size() != 1) return std::nullopt;
  const std::optional<std::string> typed =
      platform::Utf16ToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), 1));
  if (!typed || typed->size() != 1) return std::nullopt;
  std::optional<KeyPress> character = ParseKeyPress(*typed);
  if (!character || character->name != Name::Character) return std::nullopt;
  return character;
}

// Where a mouse press on `widget` puts the core's focus: the control it is
// (or is inside), a sheet button, or the tab strip.
std::optional<WindowFocus> FocusAt(QtBackend& backend, QWidget& native, QWidget* widget) {
  QTabWidget* tabs = SheetTabs(native);
  for (; widget != nullptr && widget != &native; widget = widget->parentWidget()) {
    if (tabs != nullptr && widget == tabs->tabBar()) return WindowFocus{WindowFocus::Where::Tabs, nullptr, 0};
    if (!widget->property("controlId").isValid()) continue;
    if (Window* control = backend.BoundWindow(*widget))
      return WindowFocus{WindowFocus::Where::Control, control, 0};
    if (widget->parentWidget() == &native && qobject_cast<QPushButton*>(widget) != nullptr)
      return WindowFocus{WindowFocus::Where::SheetButton, nullptr, widget->property("controlId").toInt()};
  }
  return std::nullopt;
}

// Installed on the application for one modal window's widget, whose child
// it is, so that it sees the keys and presses of every control made later too.
class KeyboardFilter : public QObject {
 public:
  KeyboardFilter(QtBackend& backend, Window& modal, QWidget& native)
      : QObject(&native), backend_(backend), modal_(modal), native_(native) {
    QApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || widget->window() != &native_ || backend_.TopNative() != &native_) return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Taken from Qt's shortcuts (a button's own mnemonic among them).
        if (!CoreKey(*widget, static_cast<QKeyEvent&>(*event))) return false;
        event->accept();
        return true;
      case QEvent::KeyPress: {
        const std::optional<KeyPress> key = CoreKey(*widget, static_cast<QKeyEvent&>(*event));
        if (!key) return false;
        if (!backend_.Mirroring()) {
          PressKey(modal_, *key);
          backend_.AfterInput();
        }
        return true;
      }
      case QEvent::KeyRelease:
        return CoreKey(*widget, static_cast<QKeyEvent&>(*event)).has_value();
      case QEvent::MouseButtonPress:
        if (const std::optional<WindowFocus> focus = FocusAt(backend_, native_, widget))
          FocusByMouse(modal_, *focus);
        return false;
      default:
        return false;
    }
  }

 private:
  QtBackend& backend_;
  Window& modal_;
  QWidget& native_;
};

QWidget* FocusWidget(QtBackend& backend, QWidget& native, const WindowFocus& focus) {
  switch (focus.where) {
    case WindowFocus::Where::Control:
      return backend.NativeOf(*focus.control);
    case WindowFocus::Where::SheetButton:
      for (auto* button : native.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (button->property("controlId").toInt() == focus.button) return button;
      return nullptr;
    case WindowFocus::Where::Tabs: {
      QTabWidget* tabs = SheetTabs(native);
      return tabs != nullptr ? tabs->tabBar() : nullptr;
    }
    case WindowFocus::Where::Nowhere:
      break;
  }
  return nullptr;
}

}  // namespace

void TakeKeyboard(QtBackend& backend, Window& modal, QWidget& native) {
  new KeyboardFilter(backend, modal, native);
  ShowFocus(backend, native, modal);
}

void ShowFocus(QtBackend& backend, QWidget& native, const Window& modal) {
  QWidget* widget = FocusWidget(backend, native, modal.Focus);
  if (widget == nullptr) return;
  widget->setFocus(Qt::OtherFocusReason);
  if (modal.Focus.where != WindowFocus::Where::Control) return;
  const TextSelection& selected = modal.Focus.control->EditSelection;
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setSelection(static_cast<int>(selected.start), static_cast<int>(selected.end - selected.start));
}

}  // namespace qt_views
