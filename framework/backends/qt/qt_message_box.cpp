#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/message_box_buttons.h"
#include "framework/user.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace qt_views {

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

QMessageBox::Icon IconOf(uint32_t flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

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
  native->setWindowTitle(ToQt(box.Text));
  native->setTextFormat(Qt::PlainText);
  native->setText(ToQt(box.Message));
  native->setIcon(IconOf(box.BoxFlags));
  for (const BoxButton& button : ButtonsOfBox(box.BoxFlags)) {
    for (const BoxAnswer& answer : kAnswers) {
      if (answer.answer != button.answer) continue;
      QPushButton* push = native->addButton(answer.button);
      // The first button is the default one, as on Windows.
      if (native->defaultButton() == nullptr) native->setDefaultButton(push);
      const int id = answer.answer;
      QObject::connect(push, &QPushButton::clicked, [&backend, &box, id] {
        AnswerBox(box, id);
        backend.AfterInput();
      });
    }
  }
  backend.RunNativeLoop(box, native);
}

}  // namespace qt_views
