#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_dialog_units.h"
#include "framework/backends/qt/qt_icons.h"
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
  return control.Kind == WindowKind::Button &&
         (ButtonType(control) == BS_RADIOBUTTON || ButtonType(control) == BS_AUTORADIOBUTTON);
}

bool IsCheckBox(const Window& control) {
  const int type = ButtonType(control);
  return control.Kind == WindowKind::Button &&
         (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE);
}

// The controls a label's mnemonic moves the focus to.
bool TakesFocus(const Window& control) {
  return control.Kind == WindowKind::Edit || control.Kind == WindowKind::ComboBox ||
         (control.Kind == WindowKind::Button && !control.IsGroupBox());
}

// A '&' that is not doubled marks a mnemonic.
bool HasMnemonic(const std::string& text) {
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '&') continue;
    if (text[at + 1] != '&') return true;
    ++at;
  }
  return false;
}

QPixmap IconPixmap(const Window& control, const QSize& room) {
  int id = 0;
  std::from_chars(control.Text.data(), control.Text.data() + control.Text.size(), id);
  return ResourceIcon(id).pixmap(
      QSize(std::min(kIconSide, room.width()), std::min(kIconSide, room.height())));
}

QLabel* MakeStatic(Window& control, QWidget& parent, const QRect& place) {
  auto* label = new QLabel(&parent);
  if (control.IsIcon()) {
    label->setPixmap(IconPixmap(control, place.size()));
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
    // Enter presses the template's default button, whichever has the focus.
    push->setAutoDefault(false);
    push->setDefault(ButtonType(control) == BS_DEFPUSHBUTTON);
    button = push;
  }
  QObject::connect(button, &QAbstractButton::clicked, [&backend, &control] { backend.Clicked(control); });
  return button;
}

QWidget* MakeControl(QtBackend& backend, Window& control, QWidget& parent, const QRect& place) {
  switch (control.Kind) {
    case WindowKind::Button:
      if (control.IsGroupBox()) return new QGroupBox(&parent);
      return MakeButton(backend, control, parent);
    case WindowKind::Edit: {
      auto* edit = new QLineEdit(&parent);
      edit->setReadOnly(control.IsReadOnly());
      if (control.IsMasked()) edit->setEchoMode(QLineEdit::Password);
      QObject::connect(edit, &QLineEdit::textEdited, [&backend, &control, edit](const QString& text) {
        backend.Typed(control, *edit, text);
      });
      return edit;
    }
    case WindowKind::ComboBox: {
      auto* combo = new QComboBox(&parent);
      combo->setEditable(false);
      QObject::connect(combo, &QComboBox::activated,
                       [&backend, &control, combo](int index) { backend.Activated(control, *combo, index); });
      return combo;
    }
    default:
      return MakeStatic(control, parent, place);
  }
}

}  // namespace

DialogUnits MakeControls(QtBackend& backend, Window& dialog, QWidget& parent) {
  const DialogTemplate& layout = *dialog.Template;
  const QFont font = DialogFont(layout.fontName, layout.fontSize);
  parent.setFont(font);
  const DialogUnits units = UnitsOf(font);
  backend.Bind(dialog, parent);
  std::vector<QWidget*> made;
  QButtonGroup* radios = nullptr;
  const std::size_t count = std::min(dialog.Children.size(), layout.controls.size());
  for (std::size_t index = 0; index < count; ++index) {
    Window& control = *dialog.Children[index];
    const ControlTemplate& place = layout.controls[index];
    QRect rect = units.Rect(place.x, place.y, place.cx, place.cy);
    QWidget* widget = MakeControl(backend, control, parent, rect);
    // A combo's template height is its dropped-down list's.
    if (control.Kind == WindowKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    widget->setGeometry(rect);
    widget->setProperty("controlId", control.Id);
    widget->setProperty("templateStyle", static_cast<uint>(control.Style));
    if (TakesFocus(control))
      widget->setFocusPolicy((control.Style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    // Each automatic radio group runs from its first button to the next
    // control that starts a group; Qt only moves the focus within it.
    if ((control.Style & WS_GROUP) != 0) radios = nullptr;
    if (IsRadio(control)) {
      if (radios == nullptr) {
        radios = new QButtonGroup(&parent);
        radios->setExclusive(false);
      }
      radios->addButton(static_cast<QAbstractButton*>(widget));
    }
    widget->show();
    made.push_back(widget);
    backend.Bind(control, *widget);
    backend.MirrorAll(control);
  }
  // A label's mnemonic moves to the next control that takes the focus, and
  // the tab order is the template's.
  QWidget* previous = nullptr;
  for (std::size_t index = 0; index < made.size(); ++index) {
    const Window& control = *dialog.Children[index];
    if (auto* label = qobject_cast<QLabel*>(made[index]); label != nullptr && HasMnemonic(control.Text)) {
      for (std::size_t next = index + 1; next < made.size(); ++next) {
        if (!TakesFocus(*dialog.Children[next])) continue;
        label->setBuddy(made[next]);
        break;
      }
    }
    if (!TakesFocus(control)) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, made[index]);
    previous = made[index];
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
  backend.RunNativeLoop(dialog, native);
}

}  // namespace qt_views
