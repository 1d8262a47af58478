#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_dialog_units.h"
#include "framework/backends/qt/qt_entry_list.h"
#include "framework/backends/qt/qt_icons.h"
#include "framework/backends/qt/qt_masked_edit.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/window.h"
#include "framework/window_styles.h"

namespace qt_views {

namespace {

// The size Windows shows an icon control's icon at.
constexpr int kIconSide = 32;

// A radio button or check box whose check state only the core changes: a
// click notifies it, and it reports the state back.
template <class Button>
class CoreCheckedButton : public Button {
 public:
  using Button::Button;

 protected:
  void nextCheckState() override {}
};

class TemplateDialog : public QDialog {
 public:
  TemplateDialog(QtBackend& backend, Window& window, QWidget* owner)
      : QDialog(owner), backend_(backend), window_(window) {}

  // Esc and the close box cancel as the core does it; the core ends the
  // window, not Qt.
  void reject() override {
    CancelWindow(window_);
    backend_.AfterInput();
  }

 private:
  QtBackend& backend_;
  Window& window_;
};

int ButtonType(const Window& control) { return static_cast<int>(control.Style & BS_TYPEMASK); }

bool IsRadio(const Window& control) {
  return IsCheckable(control.Kind, control.Style) &&
         (ButtonType(control) == BS_RADIOBUTTON || ButtonType(control) == BS_AUTORADIOBUTTON);
}

bool IsCheckBox(const Window& control) {
  return IsCheckable(control.Kind, control.Style) && !IsRadio(control);
}

// The controls a click gives the focus to (framework/user_input.h).
bool TakesFocus(const Window& control) {
  return control.Kind == WindowKind::Edit || control.Kind == WindowKind::ComboBox ||
         (control.Kind == WindowKind::Button && !control.IsGroupBox());
}

QPixmap IconPixmap(const Window& control) {
  int id = 0;
  std::from_chars(control.Text.data(), control.Text.data() + control.Text.size(), id);
  return ResourceIcon(id).pixmap(QSize(kIconSide, kIconSide));
}

QLabel* MakeStatic(Window& control, QWidget& parent) {
  auto* label = new QLabel(&parent);
  if (control.IsIcon()) {
    label->setPixmap(IconPixmap(control));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
  }
  label->setTextFormat(Qt::PlainText);
  const uint32_t type = control.Style & SS_TYPEMASK;
  label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  const Qt::Alignment across = type == SS_CENTER  ? Qt::AlignHCenter
                               : type == SS_RIGHT ? Qt::AlignRight
                                                  : Qt::AlignLeft;
  label->setAlignment(across | Qt::AlignTop);
  return label;
}

QAbstractButton* MakeButton(QtBackend& backend, Window& control, QWidget& parent) {
  QAbstractButton* button = nullptr;
  if (IsRadio(control)) {
    auto* radio = new CoreCheckedButton<QRadioButton>(&parent);
    // Sibling radio buttons would all be one exclusive group.
    radio->setAutoExclusive(false);
    button = radio;
  } else if (IsCheckBox(control)) {
    button = new CoreCheckedButton<QCheckBox>(&parent);
  } else {
    auto* push = new QPushButton(&parent);
    // A focused push button takes Enter, as on Windows; else the template's
    // default button does.
    push->setDefault(ButtonType(control) == BS_DEFPUSHBUTTON);
    button = push;
  }
  QObject::connect(button, &QAbstractButton::clicked, [&backend, &control] { backend.Clicked(control); });
  return button;
}

QWidget* MakeControl(QtBackend& backend, Window& control, QWidget& parent) {
  switch (control.Kind) {
    case WindowKind::Button:
      if (control.IsGroupBox()) {
        return new QGroupBox(&parent);
      }
      return MakeButton(backend, control, parent);
    case WindowKind::Edit: {
      // A multi-line edit wraps its text, as Windows shows one without a
      // horizontal scroll bar: the error dialog's texts are read so.
      if (control.Style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(&parent);
        edit->setReadOnly(control.IsReadOnly());
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QObject::connect(edit, &QPlainTextEdit::textChanged,
                         [&backend, &control, edit] { backend.Typed(control, *edit, edit->toPlainText()); });
        return edit;
      }
      if (control.IsMasked()) {
        auto* masked = new MaskedLineEdit(backend, control, &parent);
        masked->setReadOnly(control.IsReadOnly());
        return masked;
      }
      auto* edit = new QLineEdit(&parent);
      edit->setReadOnly(control.IsReadOnly());
      QObject::connect(edit, &QLineEdit::textEdited, [&backend, &control, edit](const QString& text) {
        backend.Typed(control, *edit, text);
      });
      return edit;
    }
    case WindowKind::ComboBox: {
      auto* combo = new QComboBox(&parent);
      combo->setEditable(false);
      combo->setModel(new EntryListModel(combo));
      QObject::connect(combo, &QComboBox::activated,
                       [&backend, &control, combo](int index) { backend.Activated(control, *combo, index); });
      return combo;
    }
    default:
      return MakeStatic(control, parent);
  }
}

}  // namespace

DialogUnits MakeControls(QtBackend& backend, Window& dialog, QWidget& parent) {
  const DialogTemplate& layout = *dialog.Template;
  const QFont font = DialogFont(layout.fontName, layout.fontSize);
  parent.setFont(font);
  const DialogUnits units = UnitsOf(font);
  backend.Bind(dialog, &parent);
  const std::size_t count = std::min(dialog.Children.size(), layout.controls.size());
  for (std::size_t index = 0; index < count; ++index) {
    Window& control = *dialog.Children[index];
    const ControlTemplate& place = layout.controls[index];
    QRect rect = units.Rect(place.x, place.y, place.cx, place.cy);
    QWidget* widget = MakeControl(backend, control, parent);
    // A combo's template height is its dropped-down list's; an icon control
    // takes its icon's size.
    if (control.Kind == WindowKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    if (control.IsIcon()) rect.setSize(QSize(kIconSide, kIconSide));
    widget->setGeometry(rect);
    widget->setProperty("controlId", control.Id);
    // The core's dialog manager moves the focus by the keyboard; a click
    // gives it to the controls that take it.
    widget->setFocusPolicy(TakesFocus(control) ? Qt::ClickFocus : Qt::NoFocus);
    widget->show();
    backend.Bind(control, widget);
    backend.MirrorAll(control);
  }
  backend.MirrorAll(dialog);
  return units;
}

void RunDialog(QtBackend& backend, Window& dialog) {
  if (dialog.Template == nullptr) {
    CancelWindow(dialog);
    return;
  }
  auto* native = new TemplateDialog(backend, dialog, backend.TopNative());
  const DialogUnits units = MakeControls(backend, dialog, *native);
  native->setFixedSize(units.X(dialog.Template->cx), units.Y(dialog.Template->cy));
  TakeKeyboard(backend, dialog, *native);
  backend.RunNativeLoop(dialog, native);
}

}  // namespace qt_views
