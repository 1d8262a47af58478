#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/backends/qt/qt_backend.h"
#include "framework/backends/qt/qt_dialog_units.h"
#include "framework/backends/qt/qt_views.h"
#include "framework/user32.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace qt_views {

namespace {

struct SheetButton {
  int id;
  const char* text;
};
// In the order Windows shows them, at the bottom right; Help only when the
// sheet has one.
constexpr SheetButton kButtons[] = {
    {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}, {IDHELP, "Help"}};
// A sheet's margins and its buttons' size, in dialog units.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

void Press(QtBackend& backend, Window& sheet, int button) {
  if (backend.Mirroring()) return;
  PressSheetButton(sheet, button);
  backend.AfterInput();
}

class SheetDialog : public QDialog {
 public:
  SheetDialog(QtBackend& backend, Window& sheet, QWidget* owner)
      : QDialog(owner), backend_(backend), sheet_(sheet) {}

  // Esc and the close box are the Cancel button.
  void reject() override { Press(backend_, sheet_, IDCANCEL); }

 private:
  QtBackend& backend_;
  Window& sheet_;
};

// The font of the first page that has a template: the sheet's buttons and
// tabs are drawn in it, as the pages are.
const DialogTemplate* FirstPageTemplate(const SheetModel& sheet) {
  for (const SheetTab& tab : sheet.tabs)
    if (const DialogTemplate* page = FindDialogTemplate(tab.templateId)) return page;
  return nullptr;
}

}  // namespace

void RunSheet(QtBackend& backend, Window& window) {
  const SheetModel* sheet = window.Sheet;
  if (sheet == nullptr || sheet->tabs.empty()) {
    CancelWindow(window);
    return;
  }
  auto* native = new SheetDialog(backend, window, backend.TopNative());
  const DialogTemplate* first = FirstPageTemplate(*sheet);
  const QFont font = first != nullptr ? DialogFont(first->fontName, first->fontSize) : DialogFont(nullptr, 0);
  native->setFont(font);
  const DialogUnits units = UnitsOf(font);

  auto* tabs = new QTabWidget(native);
  tabs->setObjectName(QStringLiteral("sheetTabs"));
  // Every tab in sight, as Windows shows them in rows: the sheet is as wide
  // as its tabs need.
  tabs->setUsesScrollButtons(false);
  tabs->setElideMode(Qt::ElideNone);
  for (const SheetTab& tab : sheet->tabs) {
    auto* pageWidget = new QWidget;
    if (const DialogTemplate* layout = FindDialogTemplate(tab.templateId))
      pageWidget->setFixedSize(units.X(layout->cx), units.Y(layout->cy));
    tabs->addTab(pageWidget, ToQt(tab.caption));
  }
  // A tab the user picks goes back to the core's page at once, and the core
  // decides whether the page may change (it reports PageShown).
  QObject::connect(tabs, &QTabWidget::currentChanged, [&backend, &window, sheet, tabs](int wanted) {
    if (backend.Mirroring()) return;
    {
      QtBackend::MirrorScope mirroring(backend);
      tabs->setCurrentIndex(sheet->active);
    }
    ShowPage(window, wanted);
    backend.AfterInput();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (const SheetButton& button : kButtons) {
    if (button.id == IDHELP && !sheet->hasHelp) continue;
    auto* push = new QPushButton(QString::fromLatin1(button.text), native);
    push->setProperty("controlId", button.id);
    // A focused push button takes Enter, as on Windows; else OK does.
    push->setDefault(button.id == IDOK);
    push->setFixedSize(units.X(kButtonWidth), units.Y(kButtonHeight));
    const int id = button.id;
    QObject::connect(push, &QPushButton::clicked, [&backend, &window, id] { Press(backend, window, id); });
    buttons->addWidget(push);
  }
  auto* layout = new QVBoxLayout(native);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(units.X(kMargin), units.Y(kMargin), units.X(kMargin), units.Y(kMargin));
  layout->addWidget(tabs);
  layout->addLayout(buttons);

  backend.Bind(window, native);
  {
    QtBackend::MirrorScope mirroring(backend);
    native->setWindowTitle(ToQt(window.Text));
    ShowActivePage(backend, *native, window);
    ShowApplyState(*native, window);
    TakeKeyboard(backend, window, *native);
  }
  backend.RunNativeLoop(window, native);
}

void ShowActivePage(QtBackend& backend, QWidget& native, const Window& sheet) {
  auto* tabs = native.findChild<QTabWidget*>(QStringLiteral("sheetTabs"));
  Window* page = sheet.Sheet != nullptr ? sheet.Sheet->ActivePage() : nullptr;
  if (tabs == nullptr || page == nullptr) return;
  // The core makes a page's window the first time it shows the page.
  if (page->Template != nullptr && !backend.IsBound(*page))
    MakeControls(backend, *page, *tabs->widget(sheet.Sheet->active));
  tabs->setCurrentIndex(sheet.Sheet->active);
}

void ShowApplyState(QWidget& native, const Window& sheet) {
  if (sheet.Sheet == nullptr) return;
  for (auto* button : native.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    if (button->property("controlId").toInt() == ID_APPLY_NOW) button->setEnabled(sheet.Sheet->applyEnabled);
}

}  // namespace qt_views
