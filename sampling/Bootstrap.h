#pragma once
// Percentile bootstrap intervals for statistics of n items: `resamples`
// times, n items are drawn with replacement (a SampleRandom of `seed`) and
// `estimate` computes every statistic from the drawn items' indices; the
// interval of each statistic runs between the (1 - level)/2 and (1 + level)/2
// quantiles of its resampled values. Resampled values that are NaN are left
// out; a statistic with none left gets a NaN interval. Pure when `estimate`
// is.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sampling {

using Estimator = std::function<std::vector<double>(const std::vector<uint64_t>& items)>;

// n >= 1, resamples >= 1, 0 < level < 1, else std::invalid_argument.
std::vector<std::pair<double, double>> bootstrapIntervals(uint64_t items, uint64_t resamples, uint64_t seed,
                                                          double level, const Estimator& estimate);

}  // namespace sampling
