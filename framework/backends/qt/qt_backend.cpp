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

void MirrorText(QWidget& native, const Window& window) {
  // An icon's text names its resource and a list combo shows its selection.
  if (window.IsIcon() || window.Kind == WindowKind::ComboBox) return;
  if (auto* masked = dynamic_cast<MaskedLineEdit*>(&native)) {
    masked->setText(MaskedLineEdit::Masks(window.Text.size()));
    return;
  }
  const QString text = ToQt(window.Text);
  if (IsTopLevel(window))
    native.setWindowTitle(text);
  else if (auto* group = qobject_cast<QGroupBox*>(&native))
    group->setTitle(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(&native))
    button->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(&native))
    label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(&native))
    edit->setText(text);
  else if (auto* lines = qobject_cast<QPlainTextEdit*>(&native))
    lines->setPlainText(text);
}

// Sets one widget to what the core holds for it.
void Mirror(QWidget& native, const Window& window, WindowChange change) {
  switch (change) {
    case WindowChange::Text:
      MirrorText(native, window);
      break;
    case WindowChange::Check:
      if (auto* button = qobject_cast<QAbstractButton*>(&native)) button->setChecked(window.Checked);
      break;
    case WindowChange::Enable:
      native.setEnabled(window.Enabled);
      break;
    case WindowChange::Selection:
      if (auto* combo = qobject_cast<QComboBox*>(&native)) combo->setCurrentIndex(window.Selection);
      break;
    default:
      break;
  }
}

// The rows of a list made for a combo (qt_dialog.cpp), or null.
EntryListModel* RowsOf(QComboBox& list) { return dynamic_cast<EntryListModel*>(list.model()); }

// A list made for a combo shows all its entries.
void MirrorEntries(QWidget& native, const Window& window) {
  auto* combo = qobject_cast<QComboBox*>(&native);
  EntryListModel* rows = combo != nullptr ? RowsOf(*combo) : nullptr;
  if (rows == nullptr) return;
  rows->Clear();
  for (int index = 0; index < window.Entries.Count(); ++index) rows->Insert(index, *window.Entries.At(index));
  combo->setCurrentIndex(window.Selection);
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

void QtBackend::RunModalLoop(Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      qt_views::RunSheet(*this, window);
      break;
    case WindowKind::Dialog:
      qt_views::RunDialog(*this, window);
      break;
    case WindowKind::Box:
      qt_views::RunMessageBox(*this, window);
      break;
    case WindowKind::FileDialog:
      qt_views::RunFileDialog(*this, window);
      break;
    default:
      CancelWindow(window);
      break;
  }
}

void QtBackend::Changed(Window& window, WindowChange change) {
  const auto found = natives_.find(&window);
  if (found == natives_.end()) return;
  if (IsTypedText(window, change)) return;
  MirrorScope mirroring(*this);
  switch (change) {
    case WindowChange::PageShown:
      qt_views::ShowActivePage(*this, *found->second, window);
      break;
    case WindowChange::ApplyState:
      qt_views::ShowApplyState(*found->second, window);
      break;
    case WindowChange::Focus:
      qt_views::ShowFocus(*this, *found->second, window);
      break;
    default:
      Mirror(*found->second, window, change);
      break;
  }
}

void QtBackend::EntriesChanged(Window& combo, EntryChange change, int index) {
  const auto found = natives_.find(&combo);
  auto* list = found != natives_.end() ? qobject_cast<QComboBox*>(found->second) : nullptr;
  EntryListModel* rows = list != nullptr ? RowsOf(*list) : nullptr;
  if (rows == nullptr) return;
  MirrorScope mirroring(*this);
  switch (change) {
    case EntryChange::Inserted:
      rows->Insert(index, *combo.Entries.At(index));
      break;
    case EntryChange::Erased:
      rows->Erase(index);
      break;
    case EntryChange::Cleared:
      rows->Clear();
      break;
  }
  // Qt selects an entry of its own when the first one comes or the selected
  // one goes.
  if (list->currentIndex() != combo.Selection) list->setCurrentIndex(combo.Selection);
}

QWidget* QtBackend::TopNative() const { return frames_.empty() ? nullptr : frames_.back().native; }

void QtBackend::RunNativeLoop(Window& window, QWidget* native) {
  QEventLoop loop;
  frames_.push_back({&window, native, &loop});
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
  frames_.pop_back();
  Unbind(window);
  delete native;
  // The window below takes the keyboard again, with its focus, as it would
  // under a window manager.
  if (QWidget* below = TopNative()) below->activateWindow();
}

void QtBackend::Bind(Window& window, QWidget& native) { natives_[&window] = &native; }

QWidget* QtBackend::NativeOf(const Window& window) const {
  const auto found = natives_.find(&window);
  return found != natives_.end() ? found->second : nullptr;
}

Window* QtBackend::BoundWindow(const QWidget& native) const {
  for (const auto& [window, widget] : natives_)
    if (widget == &native) return const_cast<Window*>(window);
  return nullptr;
}

void QtBackend::Unbind(const Window& window) {
  for (const auto& child : window.Children) Unbind(*child);
  natives_.erase(&window);
}

void QtBackend::MirrorAll(const Window& window) {
  const auto found = natives_.find(&window);
  if (found == natives_.end()) return;
  MirrorScope mirroring(*this);
  for (WindowChange change : {WindowChange::Text, WindowChange::Check, WindowChange::Enable})
    Mirror(*found->second, window, change);
  MirrorEntries(*found->second, window);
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
      MirrorText(native, edit);
    }
  }
  AfterInput();
}

void QtBackend::Activated(Window& combo, QComboBox& native, int index) {
  if (Mirroring()) return;
  SelectEntry(combo, index);
  // The list has moved its selection itself: it shows the core's.
  if (natives_.count(&combo) != 0) {
    MirrorScope mirroring(*this);
    native.setCurrentIndex(combo.Selection);
  }
  AfterInput();
}

void QtBackend::AfterInput() {
  for (const Frame& frame : frames_)
    if (frame.window->Ended) frame.loop->exit(kWindowEnded);
}
