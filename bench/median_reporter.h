// What the benchmark programs share: every figure runs interleaved with the
// others and repeated, and the median time of each is kept for the summary.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Prints the usual console lines (coloured on a terminal only) and keeps each
// benchmark's median CPU time and median real (or manual) time.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { Cpu, Real };

  MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        medianSeconds_[run.run_name.function_name] = {run.GetAdjustedCPUTime() / unit,
                                                      run.GetAdjustedRealTime() / unit};
      }
  }

  // False when the benchmark was filtered out or failed.
  bool MedianSeconds(const std::string& name, double& seconds, Clock clock = Clock::Cpu) const {
    auto found = medianSeconds_.find(name);
    if (found == medianSeconds_.end()) return false;
    seconds = clock == Clock::Cpu ? found->second.first : found->second.second;
    return true;
  }

 private:
  std::map<std::string, std::pair<double, double>> medianSeconds_;  // CPU, real
};

// Runs the registered benchmarks with defaults that make medians trustworthy
// (twelve interleaved repetitions, aggregates only); flags given on the
// command line override them. False on an unknown flag.
inline bool RunInterleaved(int argc, char** argv, MedianReporter& reporter) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=12";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), aggregatesOnly.data()});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

// A fresh folder under the system's temporary folder, for one run's files.
inline std::filesystem::path MakeScratchFolder() {
  std::random_device entropy;
  std::filesystem::path folder;
  do folder = std::filesystem::temp_directory_path() / ("keskade-bench-" + std::to_string(entropy()));
  while (!std::filesystem::create_directory(folder));
  return folder;
}
