#include "framework/backends/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "framework/backends/qt/qt_entry_list.h"
#include "framework/backends/qt/qt_icons.h"
#include "framework/backends/qt/qt_masked_edit.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/codepage.h"
#include "platform/wipe.h"

namespace {

// What a modal loop answers when its window has ended; any other answer is
// the application quitting.
constexpr int kWindowEnded = 1;

bool IsTopLevel(const Window& window) {
  return window.Kind == WindowKind::Sheet || window.Kind == WindowKind::Dialog ||
         window.Kind == WindowKind::Box || window.Kind == WindowKind::FileDialog;
}

// The list and rows of a list made for a combo (qt_dialog.cpp), or null.
QComboBox* ListOf(QWidget* native) { return qobject_cast<QComboBox*>(native); }
EntryListModel* RowsOf(QWidget* native) {
  QComboBox* list = ListOf(native);
  return list != nullptr ? dynamic_cast<EntryListModel*>(list->model()) : nullptr;
}

// Qt selects an entry of its own when the first one comes or the selected
// one goes: the list shows the core's selection again.
void KeepSelection(QWidget* native, const Window& combo) {
  if (QComboBox* list = ListOf(native); list != nullptr && list->currentIndex() != combo.Selection)
    list->setCurrentIndex(combo.Selection);
}

}  // namespace

QString ToQt(std::string_view text) {
  std::u16string wide = platform::CodePageToUtf16(text);
  QString shown(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
  platform::Wipe(wide.data(), wide.size() * sizeof(char16_t));  // it may be a password
  return shown;
}

void WipeText(QString& text) {
  if (text.isDetached()) platform::Wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

void QtBackend::RunSheet(Window& sheet) { qt_views::RunSheet(*this, sheet); }
void QtBackend::RunDialog(Window& dialog) { qt_views::RunDialog(*this, dialog); }
void QtBackend::RunMessageBox(Window& box) { qt_views::RunMessageBox(*this, box); }
void QtBackend::RunFileDialog(Window& dialog) { qt_views::RunFileDialog(*this, dialog); }

void QtBackend::ShowActivePage(QWidget* sheetNative, const Window& sheet) {
  qt_views::ShowActivePage(*this, *sheetNative, sheet);
}

void QtBackend::ShowApplyState(QWidget* sheetNative, const Window& sheet) {
  qt_views::ShowApplyState(*sheetNative, sheet);
}

void QtBackend::SetText(QWidget* native, const Window& window) {
  if (auto* masked = dynamic_cast<MaskedLineEdit*>(native)) {
    masked->setText(MaskedLineEdit::Masks(window.Text.size()));
    return;
  }
  const QString text = ToQt(window.Text);
  if (IsTopLevel(window))
    native->setWindowTitle(text);
  else if (auto* group = qobject_cast<QGroupBox*>(native))
    group->setTitle(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(native))
    button->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(native))
    label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(native))
    edit->setText(text);
  else if (auto* lines = qobject_cast<QPlainTextEdit*>(native))
    lines->setPlainText(text);
}

void QtBackend::SetCheck(QWidget* native, const Window& window) {
  if (auto* button = qobject_cast<QAbstractButton*>(native)) button->setChecked(window.Checked);
}

void QtBackend::SetEnabled(QWidget* native, const Window& window) { native->setEnabled(window.Enabled); }

void QtBackend::SetSelection(QWidget* native, const Window& window) {
  if (QComboBox* list = ListOf(native)) list->setCurrentIndex(window.Selection);
}

void QtBackend::InsertEntry(QWidget* native, const Window& combo, int index) {
  if (EntryListModel* rows = RowsOf(native)) rows->Insert(index, *combo.Entries.At(index));
  KeepSelection(native, combo);
}

void QtBackend::EraseEntry(QWidget* native, const Window& combo, int index) {
  if (EntryListModel* rows = RowsOf(native)) rows->Erase(index);
  KeepSelection(native, combo);
}

void QtBackend::ClearEntries(QWidget* native, const Window& combo) {
  if (EntryListModel* rows = RowsOf(native)) rows->Clear();
  KeepSelection(native, combo);
}

void QtBackend::ShowFocus(QWidget* modalNative, const Window& modal) {
  qt_views::ShowFocus(*this, *modalNative, modal);
}

void QtBackend::LeaveLoop(const Frame& frame) { frame.loop->exit(kWindowEnded); }

void QtBackend::RunNativeLoop(Window& window, QWidget* native) {
  QEventLoop loop;
  PushFrame(window, native, &loop);
  // The module's icon, once the applet has registered its resources.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ModuleIcon());
  native->setWindowModality(Qt::ApplicationModal);
  native->show();
  // Without a window manager a window is not activated by being shown.
  native->activateWindow();
  while (!window.Ended) {
    if (loop.exec() != kWindowEnded) {
      // The application quits: the window closes as cancelled, and the loops
      // below return at once too.
      CancelWindow(window);
      break;
    }
  }
  PopFrame();
  delete native;
  // The window below takes the keyboard again, with its focus, as it would
  // under a window manager.
  if (QWidget* below = TopNative()) below->activateWindow();
}

void QtBackend::Clicked(Window& control) {
  if (Mirroring()) return;
  ClickControl(control);
  AfterInput();
}

void QtBackend::Typed(Window& edit, QWidget& native, const QString& text) {
  if (Mirroring()) return;
  std::optional<std::string> typed = platform::Utf16ToCodePage(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
  bool taken = false;
  if (typed) {
    taken = HandTypedText(edit, *typed);
    platform::Wipe(*typed);  // it may be a password
  }
  if (!taken) {
    // A character the code page cannot spell: the edit shows the core's text
    // again, the caret where it was less what was refused.
    MirrorScope mirroring(*this);
    if (auto* line = qobject_cast<QLineEdit*>(&native)) {
      const int caret = static_cast<int>(line->cursorPosition());
      line->setText(ToQt(edit.Text));
      line->setCursorPosition(std::clamp(caret - static_cast<int>(text.size() - line->text().size()), 0,
                                         static_cast<int>(line->text().size())));
    } else {
      SetText(&native, edit);
    }
  }
  AfterInput();
}

void QtBackend::Activated(Window& combo, QComboBox& native, int index) {
  if (Mirroring()) return;
  SelectEntry(combo, index);
  // The list has moved its selection itself: it shows the core's.
  if (IsBound(combo)) {
    MirrorScope mirroring(*this);
    native.setCurrentIndex(combo.Selection);
  }
  AfterInput();
}
