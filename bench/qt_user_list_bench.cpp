// Speed of the Qt sheet's user list on Qt's offscreen platform, with 1,000
// and 10,000 key files: the applet is double-clicked (keskade.cpl loaded and
// told as keskade-control does) and, once the sheet is painted, the User
// Profiles tab is picked as a user would; the figure is the time from that
// pick to the first paint of the page's filled list. Against it, a bare
// QComboBox is made on a dialog, filled with as many texts and shown, to its
// first paint. All run interleaved; the lines at the end divide the sheet's
// figure by the bare one's at 10,000 (target at most 3) and the sheet's at
// 10,000 by its own at 1,000 (target at most 15).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QStringList>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "applet/applet.h"
#include "bench/key_folder.h"
#include "bench/median_reporter.h"
#include "bench/qt_applet_host.h"
#include "tools/control_panel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCounts[] = {1000, 10000};
constexpr int kUserProfilesTab = 1;

// Calls `then` once, at the first paint of a widget that `wanted` takes,
// after the paint has been handled.
class PaintWatch : public QObject {
 public:
  using Wanted = std::function<bool(QWidget&)>;
  using Then = std::function<void(QWidget&)>;

  void Arm(Wanted wanted, Then then) {
    wanted_ = std::move(wanted);
    then_ = std::move(then);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (wanted_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (wanted_(*widget)) {
        wanted_ = nullptr;
        QMetaObject::invokeMethod(
            widget, [widget, then = std::move(then_)] { then(*widget); }, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  Wanted wanted_;
  Then then_;
};

PaintWatch* paints = nullptr;
AppletEntry* applet = nullptr;
intptr_t appletData = 0;

std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string Registry(int count) { return Folder() + "/hklm-" + std::to_string(count) + ".reg"; }

std::string SheetFigure(int count) {
  return "sheet, User Profiles tab to its list painted, " + std::to_string(count) + " key files";
}

std::string BareFigure(int count) {
  return "bare QComboBox filled to its paint, " + std::to_string(count) + " texts";
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

bool IsSheet(QWidget& widget) {
  return widget.isWindow() && widget.findChild<QTabWidget*>(QStringLiteral("sheetTabs")) != nullptr;
}

void SheetOnUserProfiles(benchmark::State& state, int count) {
  setenv("KESKADE_REGISTRY", Registry(count).c_str(), 1);
  int listed = -1;
  for (auto _ : state) {
    Clock::time_point picked, painted;
    paints->Arm(IsSheet, [&](QWidget& sheet) {
      QWidget* page = sheet.findChild<QTabWidget*>(QStringLiteral("sheetTabs"))->widget(kUserProfilesTab);
      paints->Arm(
          [page](QWidget& widget) {
            return qobject_cast<QComboBox*>(&widget) && page->isAncestorOf(&widget);
          },
          [&, window = &sheet](QWidget& list) {
            painted = Clock::now();
            listed = static_cast<QComboBox&>(list).count();
            window->close();  // Cancel
          });
      picked = Clock::now();
      sheet.findChild<QTabWidget*>(QStringLiteral("sheetTabs"))->setCurrentIndex(kUserProfilesTab);
    });
    (*applet)(CPL_DBLCLK, 0, appletData);
    state.SetIterationTime(Seconds(painted - picked));
  }
  if (listed != count) state.SkipWithError("the list is not what the key folder holds");
}

void BareComboBox(benchmark::State& state, const QStringList& texts) {
  for (auto _ : state) {
    Clock::time_point painted;
    QEventLoop loop;
    const Clock::time_point start = Clock::now();
    {
      QDialog dialog;
      auto* combo = new QComboBox(&dialog);
      combo->setGeometry(112, 52, 174, 22);
      for (const QString& text : texts) combo->addItem(text);
      dialog.resize(358, 334);
      paints->Arm([&](QWidget& widget) { return &widget == combo; },
                  [&](QWidget&) {
                    painted = Clock::now();
                    loop.quit();
                  });
      dialog.show();
      loop.exec();
    }
    state.SetIterationTime(Seconds(painted - start));
  }
}

void PrintSummary(const MedianReporter& reporter) {
  const int small = kCounts[0], large = kCounts[1];
  double sheetSmall = 0, sheetLarge = 0, bareSmall = 0, bareLarge = 0;
  if (!reporter.MedianSeconds(SheetFigure(small), sheetSmall, MedianReporter::Clock::Real) ||
      !reporter.MedianSeconds(SheetFigure(large), sheetLarge, MedianReporter::Clock::Real) ||
      !reporter.MedianSeconds(BareFigure(small), bareSmall, MedianReporter::Clock::Real) ||
      !reporter.MedianSeconds(BareFigure(large), bareLarge, MedianReporter::Clock::Real))
    return;  // filtered out or failed
  for (const auto& [name, seconds] : {std::pair{SheetFigure(small), sheetSmall},
                                      {SheetFigure(large), sheetLarge},
                                      {BareFigure(small), bareSmall},
                                      {BareFigure(large), bareLarge}})
    std::printf("%-66s %10.3fms\n", name.c_str(), seconds * 1e3);
  std::printf("%-66s %10.3f (target at most 3)\n", "sheet / bare QComboBox, 10,000", sheetLarge / bareLarge);
  std::printf("%-66s %10.3f (target at most 15)\n", "sheet 10,000 / 1,000 key files",
              sheetLarge / sheetSmall);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::filesystem::path folder = MakeScratchFolder();
  Folder() = folder.string();
  for (const int count : kCounts) {
    const std::string keys = Folder() + "/keys-" + std::to_string(count);
    MakeKeyFolder(keys, count);
    WriteProductKey(Registry(count), keys);
  }

  QtAppletHost host;
  if (!host.Start(argv[0], KESKADE_APPLET_LIBRARY)) return 1;
  PaintWatch watch;
  paints = &watch;
  qApp->installEventFilter(&watch);
  applet = &host.entry;

  for (const int count : kCounts) {
    QStringList texts;
    for (int index = 0; index < count; ++index) texts.append(QString::fromStdString(BenchUserName(index)));
    benchmark::RegisterBenchmark(SheetFigure(count).c_str(), SheetOnUserProfiles, count)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(BareFigure(count).c_str(), BareComboBox, texts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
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
