#pragma once
// The arithmetic of one cell of the field update, shared by the field step and
// by the bare-arithmetic limit of its benchmark.
//
// Precision. The step runs on the x87 unit at its 64-bit significand with
// rounding to nearest. Held as doubles: epsilon, gamma, delta, the old cell
// value and its neighbours (lattice integers convert exactly), betta (rounded
// to double after each adjustment) and the square finHere*finHere (rounded to
// double before gamma multiplies it). Every other sum and product is rounded
// to extended precision, and the result is truncated from extended precision.
//
// Two shortcuts give the same bits as that reading:
//  - The neighbour sum and the Laplacian are exact in extended precision (four
//    32-bit integers need at most 34 bits), so they are formed in 64-bit
//    integers and converted once.
//  - finHere*finHere is exact in extended precision (at most 62 bits), so its
//    rounding to double is the correctly rounded product, which is what a
//    double multiplication gives.
//
// Truncation. A result below 0 is clamped to 0 first; a result that is not a
// number is stored as 0 and one at or above 2^31 as INT32_MAX. The same rule
// (NaN -> 0, clamping to the int32 range) holds wherever the model truncates,
// so no cast ever sees a value outside the int32 range.
#include <cstdint>
#include <limits>

namespace model::detail {

// Per-cell coefficients of the step.
inline constexpr double kBettaDefault = -0.01;
inline constexpr double kGammaDefault = 0.000001;

// Truncation toward zero into int32 without undefined behaviour: not a number
// gives 0, values beyond the range give the nearest end of the range.
inline int32_t truncateToInt32(long double value) {
  if (value != value) return 0;
  if (value >= 2147483648.0L) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Store rule of the update: clamp at 0, then truncate toward zero into int32.
inline int32_t storeFieldValue(long double value) {
  if (value < 0.0L) return 0;
  if (value < 2147483648.0L) return static_cast<int32_t>(value);
  if (value != value) return 0;
  return std::numeric_limits<int32_t>::max();
}

// The cell's new value. laplacian = ((N + W) + S) + E - 4 * finHere, exact.
inline long double fieldNewValue(int32_t finHere, int64_t laplacian, long double epsilon, long double betta,
                                 long double gamma) {
  const long double here = static_cast<long double>(finHere);
  const double square = static_cast<double>(finHere) * static_cast<double>(finHere);
  long double value = here + epsilon * static_cast<long double>(laplacian);
  value = value + betta * here;
  value = value - gamma * static_cast<long double>(square);
  return value;
}

// Display value of a stored field value w >= 0: (w * 250) / 50 = 5 * w, at most 249.
inline int32_t displayValue(int32_t stored) { return stored >= 50 ? 249 : stored * 5; }

}  // namespace model::detail
