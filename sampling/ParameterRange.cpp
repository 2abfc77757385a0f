/*
 * Scales unit coordinates to parameter values.
 */
#include "sampling/ParameterRange.h"

#include <cmath>

namespace sampling {

double valueAt(double unit, const ParameterRange& range) {
  if (!range.integer) return range.low + unit * (range.high - range.low);
  const double value = range.low + std::floor(unit * (range.high - range.low + 1));
  // For 1 to 3, unit 1 gives 1 + floor(3) = 4, cut to 3.
  return value > range.high ? range.high : value;
}

}  // namespace sampling
