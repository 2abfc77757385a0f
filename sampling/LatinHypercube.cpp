/*
 * Fills the table one parameter at a time: a permutation gives each point its stratum, then one
 * draw per point places it inside. All draws share one generator, so changing their order changes
 * the design for a given seed.
 */
#include "sampling/LatinHypercube.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "sampling/SampleRandom.h"

namespace sampling {

Points latinHypercube(uint64_t points, unsigned parameters, uint64_t seed) {
  if (points == 0 || parameters == 0) throw std::invalid_argument("a Latin hypercube needs points and parameters");
  SampleRandom random(seed);
  Points out(points, parameters);
  const double n = static_cast<double>(points);
  for (unsigned c = 0; c < parameters; ++c) {
    const std::vector<uint64_t> strata = random.permutation(points);
    for (uint64_t j = 0; j < points; ++j) {
      const double s = static_cast<double>(strata[j]);
      // With 4 points, stratum 2 and a draw of 0.5, this is 2.5 / 4 = 0.625.
      double value = (s + random.unit()) / n;
      // Rounding may carry a value across its stratum's edge: step it back.
      while (std::floor(value * n) > s) value = std::nextafter(value, 0.0);
      while (std::floor(value * n) < s) value = std::nextafter(value, 1.0);
      out.at(j, c) = value;
    }
  }
  return out;
}

}  // namespace sampling
