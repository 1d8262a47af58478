#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <string>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/user32.h"
#include "framework/user_input.h"
#include "framework/window.h"
#include "platform/codepage.h"

namespace qt_views {

namespace {

// The folder of the last file chosen, as Windows reopens its dialogs in it.
QString lastFolder;

// "Name|pattern;pattern|...||" as Qt's name filters: each name as the core
// gives it, its patterns after it in brackets, which the dialog uses and does
// not show. "*.*" would hide the files without a dot: on Linux it is "*".
QStringList NameFilters(const std::string& filter) {
  QStringList filters;
  std::size_t at = 0;
  while (at < filter.size()) {
    const std::size_t nameEnd = filter.find('|', at);
    if (nameEnd == std::string::npos || nameEnd == at) break;
    std::size_t patternsEnd = filter.find('|', nameEnd + 1);
    if (patternsEnd == std::string::npos) patternsEnd = filter.size();
    QStringList patterns = ToQt(std::string_view(filter).substr(nameEnd + 1, patternsEnd - nameEnd - 1))
                               .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << ToQt(std::string_view(filter).substr(at, nameEnd - at)) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    at = patternsEnd + 1;
  }
  return filters;
}

class CoreFileDialog : public QFileDialog {
 public:
  CoreFileDialog(QtBackend& backend, Window& dialog, QWidget* owner, const QString& caption)
      : QFileDialog(owner, caption), backend_(backend), dialog_(dialog) {}

  // The Save or Open button, or Enter in the name field: a folder is opened
  // as Qt does it; a file goes to the core, which adds the default extension,
  // asks before a replacement and may keep the dialog open.
  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    if (QFileInfo(files.first()).isDir()) {
      QFileDialog::accept();
      return;
    }
    std::optional<std::string> path = platform::Utf8ToCodePage(files.first().toUtf8().toStdString());
    // A name the code page cannot spell is not taken.
    if (!path) return;
    if (ChooseFile(dialog_, *path) && dialog_.Ended && dialog_.Result == IDOK)
      lastFolder = QFileInfo(files.first()).absolutePath();
    backend_.AfterInput();
  }
  // Cancel, Esc and the close box.
  void reject() override {
    CancelFile(dialog_);
    backend_.AfterInput();
  }

 private:
  QtBackend& backend_;
  Window& dialog_;
};

}  // namespace

void RunFileDialog(QtBackend& backend, Window& window) {
  const FileRequest* request = window.File;
  if (request == nullptr) {
    CancelWindow(window);
    return;
  }
  auto* native = new CoreFileDialog(backend, window, backend.TopNative(), ToQt(window.Text));
  // Qt's own dialog, which a test can drive; the core asks before a file is
  // replaced and adds the default extension, so neither is set here.
  native->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                     QFileDialog::HideNameFilterDetails);
  native->setAcceptMode(request->open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Whether the file is there is the core's to say.
  native->setFileMode(QFileDialog::AnyFile);
  if (const QStringList filters = NameFilters(request->filter); !filters.isEmpty())
    native->setNameFilters(filters);
  // The suggested name goes in the name field.
  if (!lastFolder.isEmpty()) native->setDirectory(lastFolder);
  if (!request->suggestedName.empty()) native->selectFile(ToQt(request->suggestedName));
  backend.RunNativeLoop(window, native);
}

}  // namespace qt_views
