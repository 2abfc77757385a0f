/*
 * Estimates how much statistics vary by recomputing them on redrawn item indices. One generator
 * feeds the resamples in turn, each estimate is filed under its statistic, and the sorted values
 * then yield the interval ends.
 */
#include "sampling/Bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "sampling/SampleRandom.h"
#include "sampling/Summary.h"

namespace sampling {

std::vector<std::pair<double, double>> bootstrapIntervals(uint64_t items, uint64_t resamples, uint64_t seed,
                                                          double level, const Estimator& estimate) {
  if (items == 0 || resamples == 0) throw std::invalid_argument("a bootstrap needs items and resamples");
  // Written as a negation so that a NaN level is refused too.
  if (!(level > 0 && level < 1)) throw std::invalid_argument("a confidence level lies between 0 and 1");
  SampleRandom random(seed);
  std::vector<uint64_t> drawn(items);
  std::vector<std::vector<double>> values;
  for (uint64_t r = 0; r < resamples; ++r) {
    for (uint64_t& item : drawn) item = random.below(items);
    const std::vector<double> statistics = estimate(drawn);
    // The first result fixes the number of statistics, so later calls of the estimator must not
    // return more.
    if (values.empty()) values.resize(statistics.size());
    for (size_t s = 0; s < statistics.size(); ++s)
      if (!std::isnan(statistics[s])) values[s].push_back(statistics[s]);
  }
  std::vector<std::pair<double, double>> intervals;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (std::vector<double>& v : values) {
    if (v.empty()) {
      intervals.emplace_back(kNaN, kNaN);
      continue;
    }
    // sortedQuantile needs ascending order; the NaNs were dropped earlier because they would break
    // the ordering std::sort relies on. A level of 0.95 asks for the quantiles 0.025 and 0.975.
    std::sort(v.begin(), v.end());
    intervals.emplace_back(sortedQuantile(v, (1 - level) / 2), sortedQuantile(v, (1 + level) / 2));
  }
  return intervals;
}

}  // namespace sampling
