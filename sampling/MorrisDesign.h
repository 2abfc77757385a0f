#pragma once
// Morris trajectories: R trajectories of k + 1 points each on the grid
// {0, 1/(L-1), ..., 1} of L levels (L even). A trajectory starts at a random
// grid point from which every coordinate can move by delta = L / (2 (L-1))
// (half the levels) within [0, 1], then moves one parameter at a time, in a
// random order, by +delta or -delta (each coordinate starts low or high at
// random), so point m + 1 differs from point m in exactly one coordinate.
// Trajectory t is rows t(k+1) to t(k+1) + k. A pure function of its
// arguments (the seed included).
#include <cstdint>

#include "sampling/Points.h"

namespace sampling {

// The step of a grid of `levels` levels, in the unit of the range.
double morrisDelta(unsigned levels);

// trajectories >= 2, parameters >= 1, levels even and >= 2, else
// std::invalid_argument.
Points morrisDesign(uint64_t trajectories, unsigned parameters, unsigned levels, uint64_t seed);

}  // namespace sampling
