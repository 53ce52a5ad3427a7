// The UDP benchmark program: runs every registered benchmark, then prints
// each figure beside its floor and their ratio.
#include "bench/LoopbackBench.h"

#include <QApplication>
#include <cstdlib>

namespace bench {

std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> comparisons;
  return comparisons;
}

FigureTimer::~FigureTimer() {
  if (state_.error_occurred() || state_.iterations() == 0) return;
  const Clock::duration elapsed = measured_ != Clock::duration{} ? measured_ : Clock::now() - start_;
  const double nanoseconds = std::chrono::duration<double, std::nano>(elapsed).count();
  figure_.nanosecondsPerUnit = nanoseconds / (static_cast<double>(state_.iterations()) * units_);
  if (floor_ != nullptr && floor_->nanosecondsPerUnit > 0) {
    state_.counters["x_floor"] = figure_.nanosecondsPerUnit / floor_->nanosecondsPerUnit;
  }
}

}  // namespace bench

int main(int argc, char** argv) {
  // No window is ever shown; the event loop is all that is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  for (const bench::Comparison& pair : bench::Comparisons()) {
    if (pair.floor->nanosecondsPerUnit <= 0 || pair.measured->nanosecondsPerUnit <= 0) continue;
    std::printf("%s: %.2f us; %s: %.2f us; ratio %.2fx\n", pair.measured->label,
                pair.measured->nanosecondsPerUnit / 1000, pair.floor->label, pair.floor->nanosecondsPerUnit / 1000,
                pair.measured->nanosecondsPerUnit / pair.floor->nanosecondsPerUnit);
  }
  benchmark::Shutdown();
  return 0;
}
