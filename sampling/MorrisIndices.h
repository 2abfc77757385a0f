#pragma once
// Morris screening measures from the outputs of a morrisDesign, in its row
// order. Each step of a trajectory moves one parameter; its elementary
// effect is the change of the output over the change of that parameter, in
// the unit of the parameter's range (so a parameter's effects compare across
// parameters of different units). Per parameter over the R trajectories:
//
//   mu     the mean of its effects
//   muStar the mean of their absolute values, with a percentile bootstrap
//          interval (trajectories drawn with replacement, SampleRandom(seed))
//   sigma  their standard deviation (with R - 1)
//
// Pure.
#include <cstdint>
#include <vector>

#include "sampling/Points.h"
#include "sampling/SobolIndices.h"

namespace sampling {

struct MorrisIndex {
  double mu = 0;
  IndexEstimate muStar;
  double sigma = 0;
};

// design as morrisDesign gives it (at least 2 trajectories, every step
// moving exactly one parameter), outputs one per row, resamples >= 1,
// 0 < level < 1, else std::invalid_argument.
std::vector<MorrisIndex> morrisIndices(const Points& design, const std::vector<double>& outputs, uint64_t resamples,
                                       uint64_t seed, double level = 0.95);

}  // namespace sampling
