/*
 * Computes both indices of every parameter with one estimator, run once over all base points for
 * the reported values and again over resampled lists of base points for the intervals. A list
 * names whole blocks, so the rows of a base point stay together and their differences keep their
 * meaning. The flat order S_0, ST_0, S_1, ... ties the estimator to the unpacking at the end.
 */
#include "sampling/SobolIndices.h"

#include <limits>
#include <numeric>
#include <stdexcept>

#include "sampling/Bootstrap.h"

namespace sampling {

namespace {

// S_i and ST_i for i = 0 .. k-1, then the same for the next index, over the
// base points `items` (with repeats): 2k values, S_0, ST_0, S_1, ST_1, ...
std::vector<double> estimate(const std::vector<double>& y, unsigned k, const std::vector<uint64_t>& items) {
  const uint64_t block = uint64_t{k} + 2;
  const double n = static_cast<double>(items.size());
  double centre = 0;
  // The first row of a block is A and the last is B; the AB rows enter neither the mean nor the
  // variance.
  for (uint64_t j : items) centre += y[j * block] + y[j * block + block - 1];
  centre /= 2 * n;
  double squares = 0;
  for (uint64_t j : items) {
    const double a = y[j * block] - centre, b = y[j * block + block - 1] - centre;
    squares += a * a + b * b;
  }
  const double variance = squares / (2 * n);
  std::vector<double> out(2 * k, std::numeric_limits<double>::quiet_NaN());
  // The negated test also catches a NaN variance. A resample can have zero variance although the
  // full set has some, so NaN can reach the bootstrap too.
  if (!(variance > 0)) return out;
  for (unsigned i = 0; i < k; ++i) {
    double first = 0, total = 0;
    for (uint64_t j : items) {
      const double a = y[j * block] - centre, b = y[j * block + block - 1] - centre, ab = y[j * block + 1 + i] - centre;
      first += b * (ab - a);
      total += (a - ab) * (a - ab);
    }
    // Neither index is clamped to [0, 1]: with k = 1 and outputs 1, 3, 3, 3, 1, 1 the centre is 2,
    // the variance 1, and both indices come out as 2.
    out[2 * i] = first / n / variance;
    out[2 * i + 1] = total / n / (2 * variance);
  }
  return out;
}

}  // namespace

std::vector<SobolIndex> sobolIndices(const std::vector<double>& outputs, unsigned parameters, uint64_t resamples,
                                     uint64_t seed, double level) {
  const uint64_t block = uint64_t{parameters} + 2;
  if (parameters == 0 || outputs.size() % block != 0 || outputs.size() / block < 2)
    throw std::invalid_argument("Sobol indices take the outputs of at least two base points of k + 2 rows each");
  const uint64_t points = outputs.size() / block;
  std::vector<uint64_t> all(points);
  std::iota(all.begin(), all.end(), uint64_t{0});
  const std::vector<double> point = estimate(outputs, parameters, all);
  const auto intervals = bootstrapIntervals(points, resamples, seed, level, [&](const std::vector<uint64_t>& items) {
    return estimate(outputs, parameters, items);
  });
  std::vector<SobolIndex> indices(parameters);
  for (unsigned i = 0; i < parameters; ++i) {
    indices[i].first = {point[2 * i], intervals[2 * i].first, intervals[2 * i].second};
    indices[i].total = {point[2 * i + 1], intervals[2 * i + 1].first, intervals[2 * i + 1].second};
  }
  return indices;
}

}  // namespace sampling
