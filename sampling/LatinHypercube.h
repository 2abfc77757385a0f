#pragma once
// A Latin hypercube of n points in k parameters: each parameter's range cut
// into n equal strata holds exactly one point in each, placed uniformly at
// random within its stratum; the strata are matched across parameters by an
// independent random order per parameter. Coordinate c of point j lies in
// [s/n, (s+1)/n), s its stratum: floor(value * n) == s in double arithmetic.
// A pure function of its arguments (the seed included).
#include <cstdint>

#include "sampling/Points.h"

namespace sampling {

// points >= 1 and parameters >= 1, else std::invalid_argument.
Points latinHypercube(uint64_t points, unsigned parameters, uint64_t seed);

}  // namespace sampling
