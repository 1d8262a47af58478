#include "framework/backends/qt/qt_masked_edit.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <optional>
#include <string>

#include "framework/backends/qt/qt_backend.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/codepage.h"
#include "platform/wipe.h"

namespace {

constexpr QChar kMask = u'*';

// A key that types its text, by the rule of Qt's own edits: Ctrl with a
// letter is a command, AltGr (Ctrl and Alt) types.
bool TypesText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return text.at(0).isPrint();
}

bool Unmodified(const QKeyEvent& event) {
  return (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

}  // namespace

MaskedLineEdit::MaskedLineEdit(QtBackend& backend, Window& control, QWidget* parent)
    : QLineEdit(parent), backend_(backend), control_(control) {
  setEchoMode(QLineEdit::Password);
  // A drop would put its text into the widget.
  setAcceptDrops(false);
}

QString MaskedLineEdit::Masks(std::size_t size) { return QString(static_cast<qsizetype>(size), kMask); }

std::string_view MaskedLineEdit::CoreText() const { return control_.Text; }

void MaskedLineEdit::TypeOverSelection(std::string_view text) { ReplaceSelection(text); }

void MaskedLineEdit::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Copy)) {
    // The password stays inside the edit.
  } else if (event->matches(QKeySequence::Paste)) {
    Paste(QClipboard::Clipboard);
  } else if (event->key() == Qt::Key_Backspace && Unmodified(*event)) {
    DeleteBefore();
  } else if (event->matches(QKeySequence::Delete)) {
    DeleteAfter();
  } else if (TypesText(*event)) {
    InsertText(event->text());
  } else {
    // Moving the caret and selecting are the widget's own; an editing
    // command of its own (undo, deleting a word) would change the masks
    // alone, and is undone.
    const int caret = cursorPosition();
    QLineEdit::keyPressEvent(event);
    if (text() != Masks(control_.Text.size())) ShowCoreText(caret);
    return;
  }
  event->accept();
}

// What an input method composes is not shown; what it commits is typed.
void MaskedLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!isReadOnly() && !event->commitString().isEmpty()) InsertText(event->commitString());
  event->accept();
}

// The middle button pastes the selection of X11, which the widget would
// insert itself.
void MaskedLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  if (!isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    deselect();
    Paste(QClipboard::Selection);
  }
  event->accept();
}

// The widget's own menu would paste into the widget and cut from it.
void MaskedLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  const bool editable = !isReadOnly();
  QMenu menu(this);
  menu.addAction(QStringLiteral("Cu&t"))->setEnabled(false);
  menu.addAction(QStringLiteral("&Copy"))->setEnabled(false);
  menu.addAction(QStringLiteral("&Paste"), [this] { Paste(QClipboard::Clipboard); })
      ->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
  menu.addAction(QStringLiteral("&Delete"), [this] { ReplaceSelection({}); })
      ->setEnabled(editable && hasSelectedText());
  menu.addSeparator();
  menu.addAction(QStringLiteral("Select &All"), this, &QLineEdit::selectAll)->setEnabled(!text().isEmpty());
  menu.exec(event->globalPos());
  event->accept();
}

void MaskedLineEdit::Replace(std::size_t at, std::size_t removed, std::string_view inserted) {
  if (EditText(control_, at, removed, inserted)) ShowCoreText(static_cast<int>(at + inserted.size()));
  backend_.AfterInput();
}

void MaskedLineEdit::ReplaceSelection(std::string_view inserted) {
  if (hasSelectedText())
    Replace(static_cast<std::size_t>(selectionStart()), static_cast<std::size_t>(selectionLength()),
            inserted);
  else
    Replace(static_cast<std::size_t>(cursorPosition()), 0, inserted);
}

void MaskedLineEdit::InsertText(const QString& text) {
  std::optional<std::string> typed = platform::Utf16ToCodePage(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
  if (!typed) return;
  ReplaceSelection(*typed);
  platform::Wipe(*typed);
}

// A single-line edit takes the first line.
void MaskedLineEdit::Paste(QClipboard::Mode mode) {
  QString pasted = QGuiApplication::clipboard()->text(mode);
  qsizetype lineEnd = 0;
  while (lineEnd < pasted.size() && pasted[lineEnd] != u'\r' && pasted[lineEnd] != u'\n') ++lineEnd;
  QString line = pasted.left(lineEnd);
  if (!line.isEmpty()) InsertText(line);
  WipeText(line);
  WipeText(pasted);
}

void MaskedLineEdit::DeleteBefore() {
  if (hasSelectedText())
    ReplaceSelection({});
  else if (cursorPosition() > 0)
    Replace(static_cast<std::size_t>(cursorPosition() - 1), 1, {});
}

void MaskedLineEdit::DeleteAfter() {
  if (hasSelectedText())
    ReplaceSelection({});
  else if (static_cast<std::size_t>(cursorPosition()) < control_.Text.size())
    Replace(static_cast<std::size_t>(cursorPosition()), 1, {});
}

void MaskedLineEdit::ShowCoreText(int caret) {
  const QString masks = Masks(control_.Text.size());
  if (text() != masks) setText(masks);
  setCursorPosition(std::clamp(caret, 0, static_cast<int>(masks.size())));
}
