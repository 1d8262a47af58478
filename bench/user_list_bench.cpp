// Filling a user page's list from a key folder of 1,000 and of 10,000 key
// files, on the headless backend; the line at the end divides the larger
// figure by the smaller (target: at most 15, for ten times the files).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "applet/applet_resources.h"
#include "bench/key_folder.h"
#include "bench/median_reporter.h"
#include "framework/window.h"
#include "users/current.h"

namespace {

constexpr int kCounts[] = {1000, 10000};

std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string KeyFolder(int count) { return Folder() + "/keys-" + std::to_string(count); }

std::string FigureName(int count) { return "FillUserList, " + std::to_string(count) + " key files"; }

// The Current User page with its window made and its controls bound, as
// the sheet shows it.
class ShownPage : public CCurrent {
 public:
  ShownPage() : window_(CreateFromTemplate()) { UpdateData(FALSE); }

 private:
  std::unique_ptr<Window> window_;
};

void FillUserList(benchmark::State& state, int count) {
  WriteProductKey("hklm.reg", KeyFolder(count));
  ShownPage page;
  for (auto _ : state) page.FillUserList();
  if (page.UserCombo.GetCount() != count || page.UserCombo.GetCurSel() != 0)
    state.SkipWithError("the list is not what the folder holds");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = MakeScratchFolder();
  Folder() = folder.string();
  std::filesystem::current_path(folder);
  setenv("KESKADE_REGISTRY", (folder / "hklm.reg").c_str(), 1);
  SetResourceModule(&kAppletResources);
  for (const int count : kCounts) MakeKeyFolder(KeyFolder(count), count);

  for (const int count : kCounts)
    benchmark::RegisterBenchmark(FigureName(count).c_str(),
                                 [count](benchmark::State& state) { FillUserList(state, count); });
  MedianReporter reporter;
  if (!RunInterleaved(argc, argv, reporter)) return 1;
  double small = 0, large = 0;
  if (reporter.MedianSeconds(FigureName(kCounts[0]), small) &&
      reporter.MedianSeconds(FigureName(kCounts[1]), large))
    std::printf("%-42s %10.2f (target at most 15)\n", "FillUserList 10,000 / 1,000 files", large / small);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
