// Speed of the Qt sheet on Qt's offscreen platform: the time from the
// applet's double-click (keskade.cpl loaded and told as keskade-control does,
// on a demo registry and key folder) to the first paint of the sheet's
// window, against a bare QDialog with a tab widget holding as many widgets of
// the same kinds, built by hand. Each is then closed. Both run interleaved;
// the line at the end divides the sheet's median by the bare dialog's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "applet/applet.h"
#include "bench/median_reporter.h"
#include "bench/qt_applet_host.h"
#include "framework/resources.h"
#include "framework/window_kind.h"
#include "platform/codepage.h"
#include "resources/resource.h"
#include "tools/control_panel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSheet[] = "double-click to the sheet's first paint";
constexpr char kBare[] = "bare QDialog and QTabWidget to its first paint";
// The sheet makes a page's controls when it first shows the page, so at its
// first paint it holds the first page's alone; this dialog holds those.
constexpr char kBareFirstPage[] = "bare dialog, first page's widgets only";
constexpr int kPages[] = {IDD_CURRENT_USER, IDD_USER_PROFILES, IDD_FILE_OVERWRITE, IDD_DEFAULT_ALGORITHM,
                          IDD_ABOUT};

// Sees the first paint of the next window that holds a tab widget, notes
// when it came, and closes that window as its close box would.
class FirstPaint : public QObject {
 public:
  void Arm() { armed_ = true; }
  Clock::time_point When() const { return painted_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->findChild<QTabWidget*>() != nullptr) {
        painted_ = Clock::now();
        armed_ = false;
        QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  bool armed_ = false;
  Clock::time_point painted_;
};

FirstPaint* firstPaint = nullptr;
AppletEntry* applet = nullptr;
intptr_t appletData = 0;

// A code-page text as Qt shows it.
QString Shown(const char* text) { return QString::fromStdString(platform::CodePageToUtf8(text)); }

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void Sheet(benchmark::State& state) {
  for (auto _ : state) {
    firstPaint->Arm();
    const Clock::time_point start = Clock::now();
    (*applet)(CPL_DBLCLK, 0, appletData);
    state.SetIterationTime(Seconds(firstPaint->When() - start));
  }
}

// A widget of the class the Qt sheet gives the control, at its place in
// dialog units of 6 x 13 base units.
void AddControl(const ControlTemplate& control, QWidget* page) {
  const WindowKind kind = std::string_view(control.windowClass) == "Button"     ? WindowKind::Button
                          : std::string_view(control.windowClass) == "Edit"     ? WindowKind::Edit
                          : std::string_view(control.windowClass) == "ComboBox" ? WindowKind::ComboBox
                                                                                : WindowKind::Static;
  const QString text = Shown(control.text);
  QWidget* widget = nullptr;
  if (IsGroupBox(kind, control.style))
    widget = new QGroupBox(text, page);
  else if (IsAutoRadio(kind, control.style))
    widget = new QRadioButton(text, page);
  else if (IsCheckable(kind, control.style))
    widget = new QCheckBox(text, page);
  else if (kind == WindowKind::Button)
    widget = new QPushButton(text, page);
  else if (kind == WindowKind::Edit)
    widget = new QLineEdit(page);
  else if (kind == WindowKind::ComboBox)
    widget = new QComboBox(page);
  else
    widget = new QLabel(IsIcon(kind, control.style) ? QString() : text, page);
  widget->setGeometry(control.x * 6 / 4, control.y * 13 / 8, control.cx * 6 / 4, control.cy * 13 / 8);
}

void BareDialog(benchmark::State& state, bool everyPage) {
  for (auto _ : state) {
    firstPaint->Arm();
    const Clock::time_point start = Clock::now();
    {
      QDialog dialog;
      dialog.setWindowTitle("Vorlane Keskade Configuration");
      auto* tabs = new QTabWidget(&dialog);
      tabs->setGeometry(7, 7, 344, 290);
      for (const int id : kPages) {
        const DialogTemplate* page = FindDialogTemplate(id);
        auto* widget = new QWidget;
        if (everyPage || id == kPages[0])
          for (const ControlTemplate& control : page->controls) AddControl(control, widget);
        tabs->addTab(widget, Shown(page->caption));
      }
      int x = 120;
      for (const char* button : {"OK", "Cancel", "&Apply"}) {
        (new QPushButton(button, &dialog))->setGeometry(x, 304, 75, 23);
        x += 81;
      }
      dialog.resize(358, 334);
      dialog.setWindowModality(Qt::ApplicationModal);
      dialog.exec();
    }
    state.SetIterationTime(Seconds(firstPaint->When() - start));
  }
}

void PrintSummary(const MedianReporter& reporter) {
  double sheet = 0, bare = 0, bareFirstPage = 0;
  if (!reporter.MedianSeconds(kSheet, sheet, MedianReporter::Clock::Real) ||
      !reporter.MedianSeconds(kBare, bare, MedianReporter::Clock::Real) ||
      !reporter.MedianSeconds(kBareFirstPage, bareFirstPage, MedianReporter::Clock::Real))
    return;  // filtered out or failed
  std::printf("%-50s %10.3fms\n", kSheet, sheet * 1e3);
  std::printf("%-50s %10.3fms\n", kBare, bare * 1e3);
  std::printf("%-50s %10.3fms\n", kBareFirstPage, bareFirstPage * 1e3);
  std::printf("%-50s %10.3f (target at most 1.3)\n", "sheet / bare dialog", sheet / bare);
  std::printf("%-50s %10.3f\n", "sheet / bare dialog, first page's widgets", sheet / bareFirstPage);
}

// The demo registry's product key, naming an empty key folder.
void MakeDemoRegistry(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "keys");
  std::ofstream(folder / "hklm.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\r\n"
      << "\"KeyDir\"=\"" << (folder / "keys").string() << "\"\r\n"
      << "\"Name\"=\"Demo User\"\r\n\"Company\"=\"Demo Company\"\r\n";
  setenv("KESKADE_REGISTRY", (folder / "hklm.reg").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::filesystem::path folder = MakeScratchFolder();
  MakeDemoRegistry(folder);

  QtAppletHost host;
  if (!host.Start(argv[0], KESKADE_APPLET_LIBRARY)) return 1;
  FirstPaint paints;
  firstPaint = &paints;
  qApp->installEventFilter(&paints);
  applet = &host.entry;

  benchmark::RegisterBenchmark(kSheet, Sheet)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kBare, BareDialog, true)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kBareFirstPage, BareDialog, false)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  MedianReporter reporter;
  const bool ran = host.Run([&](intptr_t data) {
    appletData = data;
    return RunInterleaved(argc, argv, reporter);
  });
  if (ran) PrintSummary(reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return ran ? 0 : 1;
}
