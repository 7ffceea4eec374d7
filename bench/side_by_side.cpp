/*
 * Runs the benchmarks through a console reporter that also stores one time per case name, then
 * looks up both names of each pair and prints their ratio. The stored times are complete only once
 * the run has ended, so the ratios come last.
 */
#include "side_by_side.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace side_by_side {
namespace {

// The console's report, and each case's time kept for the ratios.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Once a case has its median, a single run no longer replaces it; until then the latest run
      // stands.
      if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0)
        times_[name] = Nanoseconds(run);
      if (median) {
        medians_[name] = true;
        times_[name] = Nanoseconds(run);
      }
    }
  }

  const std::map<std::string, double>& times() const { return times_; }

 private:
  static double Nanoseconds(const Run& run) {
    // The multiplier is units per second: 2.5 us gives 2.5 * 1e9 / 1e6 = 2500 ns.
    return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }

  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int Run(int argc, char** argv, const std::vector<Ratio>& ratios) {
  // Initialize takes the flags it knows out of argv, so what remains is unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::printf("\n");
  for (const Ratio& r : ratios) {
    auto n = collector.times().find(r.numerator), d = collector.times().find(r.denominator);
    if (n == collector.times().end() || d == collector.times().end()) continue;  // filtered out
    // With scale 4, 10 ns against 20000 ns prints 0.0020.
    std::printf("%-58s %9.4f  (%.1f ns / %.1f ns)\n", r.label.c_str(), n->second * r.scale / d->second,
                n->second * r.scale, d->second);
  }
  return 0;
}

}  // namespace side_by_side
