/*
 * Recovers from the design which parameter each step moved, and stores the resulting effects
 * grouped by parameter. The bootstrap then redraws whole trajectories, with the same draw serving
 * every parameter, and moments summarises the effects as they stand.
 */
#include "sampling/MorrisIndices.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "sampling/Bootstrap.h"
#include "sampling/Summary.h"

namespace sampling {

std::vector<MorrisIndex> morrisIndices(const Points& design, const std::vector<double>& outputs, uint64_t resamples,
                                       uint64_t seed, double level) {
  const size_t k = design.columns;
  const size_t rows = k + 1;
  // An empty design passes the remainder test but is refused for having fewer than two
  // trajectories.
  if (k == 0 || design.rows % rows != 0 || design.rows / rows < 2 || outputs.size() != design.rows)
    throw std::invalid_argument("Morris measures take at least two trajectories of k + 1 rows, one output per row");
  const size_t trajectories = design.rows / rows;
  // effects[c * trajectories + t]: the effect of parameter c in trajectory t.
  std::vector<double> effects(k * trajectories);
  std::vector<bool> seen(k);
  for (size_t t = 0; t < trajectories; ++t) {
    // A trajectory has k steps and no parameter may repeat, so each moves exactly once and every
    // entry of effects gets filled.
    seen.assign(k, false);
    for (size_t m = 0; m < k; ++m) {
      const size_t from = t * rows + m;
      // k stands for no coordinate moved yet and k + 1 for several; both are refused below, before
      // seen is indexed.
      size_t moved = k;
      for (size_t c = 0; c < k; ++c) {
        // Exact comparison suits morrisDesign, which computes an unmoved coordinate by the same
        // division in both rows.
        if (design.at(from, c) == design.at(from + 1, c)) continue;
        if (moved != k) moved = k + 1;  // more than one moved
        else moved = c;
      }
      if (moved >= k || seen[moved])
        throw std::invalid_argument("step " + std::to_string(m) + " of trajectory " + std::to_string(t) +
                                    " does not move one new parameter");
      seen[moved] = true;
      // The divisor is signed and not zero, since the coordinates differ: an output rising from 1
      // to 3 while the coordinate falls from 1 to 0.5 gives -4.
      effects[moved * trajectories + t] =
          (outputs[from + 1] - outputs[from]) / (design.at(from + 1, moved) - design.at(from, moved));
    }
  }
  auto meanAbsolute = [&](size_t c, const std::vector<uint64_t>& items) {
    double sum = 0;
    for (uint64_t t : items) sum += std::fabs(effects[c * trajectories + t]);
    return sum / static_cast<double>(items.size());
  };
  const auto intervals = bootstrapIntervals(trajectories, resamples, seed, level, [&](const std::vector<uint64_t>& items) {
    std::vector<double> out(k);
    for (size_t c = 0; c < k; ++c) out[c] = meanAbsolute(c, items);
    return out;
  });
  // Listing every trajectory once lets meanAbsolute compute the point estimate just as it does the
  // resampled ones.
  std::vector<uint64_t> all(trajectories);
  for (size_t t = 0; t < trajectories; ++t) all[t] = t;
  std::vector<MorrisIndex> indices(k);
  for (size_t c = 0; c < k; ++c) {
    // Effects of one parameter are contiguous, so a pointer to the first is enough.
    const Moments m = moments(&effects[c * trajectories], trajectories);
    indices[c].mu = m.mean;
    indices[c].muStar = {meanAbsolute(c, all), intervals[c].first, intervals[c].second};
    indices[c].sigma = std::sqrt(m.variance);
  }
  return indices;
}

}  // namespace sampling
