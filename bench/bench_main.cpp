// The benchmark runner: Google Benchmark's console output, then the table of
// per-sample times and speed targets of the run.
//
//   orvanta_bench [--report=FILE] [Google Benchmark flags]
//
// --report=FILE also writes the two tables to FILE. The exit status is 0
// when every target that was measured is met, 3 when one is missed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "targets.h"

namespace {

// The console reporter, also keeping the median time per sample of every
// benchmark (or its only run, without repetitions) and the heap peaks that
// benchmarks report.
class ReportingConsole : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const auto items = run.counters.find("items_per_second");
      if (items == run.counters.end() || items->second.value <= 0.0) continue;
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      times_[key] = 1e9 / items->second.value;
      const auto peak = run.counters.find("peak_bytes");
      if (peak != run.counters.end()) peakBytes_[key] = peak->second.value;
      repetitions_ = static_cast<int>(run.repetitions);
    }
  }

  const orvanta_bench::SampleTimes& times() const { return times_; }
  const orvanta_bench::PeakBytes& peakBytes() const { return peakBytes_; }
  int repetitions() const { return repetitions_; }

 private:
  orvanta_bench::SampleTimes times_;
  orvanta_bench::PeakBytes peakBytes_;
  int repetitions_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  std::string reportPath;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--report=", 9) == 0) {
      reportPath = argv[i] + 9;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  ReportingConsole console;
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();

  const int missed = orvanta_bench::WriteReport(console.times(), console.peakBytes(), console.repetitions(), std::cout);
  if (!reportPath.empty()) {
    std::ofstream file(reportPath);
    orvanta_bench::WriteReport(console.times(), console.peakBytes(), console.repetitions(), file);
  }
  return missed == 0 ? 0 : 3;
}
