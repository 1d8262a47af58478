#include "framework/backends/qt/qt_message_box.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_dialog_units.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/message_box_buttons.h"
#include "framework/user32.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace {

struct BoxAnswer {
  int answer;
  QMessageBox::StandardButton button;
};
constexpr BoxAnswer kAnswers[] = {
    {IDOK, QMessageBox::Ok},
    {IDCANCEL, QMessageBox::Cancel},
    {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
};

struct BoxIcon {
  uint32_t flag;
  QMessageBox::Icon icon;
};
constexpr BoxIcon kIcons[] = {
    {MB_ICONERROR, QMessageBox::Critical},
    {MB_ICONQUESTION, QMessageBox::Question},
    {MB_ICONWARNING, QMessageBox::Warning},
    {MB_ICONINFORMATION, QMessageBox::Information},
};

}  // namespace

QMessageBox::StandardButton StandardButtonOf(int answer) {
  for (const BoxAnswer& known : kAnswers)
    if (known.answer == answer) return known.button;
  return QMessageBox::NoButton;
}

QMessageBox::Icon IconOfBox(uint32_t flags) {
  for (const BoxIcon& known : kIcons)
    if (known.flag == (flags & MB_ICONMASK)) return known.icon;
  return QMessageBox::NoIcon;
}

uint32_t IconFlagOf(QMessageBox::Icon icon) {
  for (const BoxIcon& known : kIcons)
    if (known.icon == icon) return known.flag;
  return 0;
}

namespace qt_views {

namespace {

// Esc and the close box answer what the core's box answers for them, and
// nothing on a Yes/No box; Qt would take its No button.
class CoreMessageBox : public QMessageBox {
 public:
  CoreMessageBox(QtBackend& backend, Window& box, QWidget* owner)
      : QMessageBox(owner), backend_(backend), box_(box) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel))
      Escape();
    else
      QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Escape();
  }

 private:
  void Escape() {
    if (EscapeAnswer(box_.BoxFlags) == 0) return;
    CancelWindow(box_);
    backend_.AfterInput();
  }

  QtBackend& backend_;
  Window& box_;
};

}  // namespace

void RunMessageBox(QtBackend& backend, Window& box) {
  auto* native = new CoreMessageBox(backend, box, backend.TopNative());
  // In the font of a template that names none, as the dialogs are.
  native->setFont(DialogFont(nullptr, 0));
  native->setWindowTitle(ToQt(box.Text));
  native->setTextFormat(Qt::PlainText);
  native->setText(ToQt(box.Message));
  native->setIcon(IconOfBox(box.BoxFlags));
  for (const BoxButton& button : ButtonsOfBox(box.BoxFlags)) {
    QPushButton* push = native->addButton(StandardButtonOf(button.answer));
    // Text alone, as Windows shows a box's buttons, whatever the desktop's
    // theme asks of standard buttons.
    push->setIcon(QIcon());
    // The first button is the default one, as on Windows.
    if (native->defaultButton() == nullptr) native->setDefaultButton(push);
    const int id = button.answer;
    QObject::connect(push, &QPushButton::clicked, [&backend, &box, id] {
      AnswerBox(box, id);
      backend.AfterInput();
    });
  }
  backend.RunNativeLoop(box, native);
}

}  // namespace qt_views
