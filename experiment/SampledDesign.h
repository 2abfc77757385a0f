#pragma once
// Sampled designs: Latin hypercube, Sobol (Saltelli's sample) and Morris
// points over the --range of some parameters, the others at their defaults
// (or their --set values). The unit points come from sampling/; a range maps
// them as sampling::valueAt does, integer parameters by its integer rule.
// The design is a pure function of the sample, the ranges (their order
// included), the sample seed, the replicates and the run seed.
//
//   auto sample = parseSample("sobol:64");   // 64 base points
//   auto range = parseRange("eps=0.01:0.05");
//   auto design = designFromSample(*sample.value, {*range.value}, 1, 321654789, 321654789);
//   design.value->runs.size() == 64 * (1 + 2)
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/Design.h"
#include "sampling/Points.h"

namespace experiment {

enum class SampleKind { LatinHypercube, Sobol, Morris };

struct SampleChoice {
  SampleKind kind = SampleKind::LatinHypercube;
  uint64_t size = 0;    // points (lhs), base points (sobol) or trajectories (morris)
  unsigned levels = 4;  // morris only
  std::string word;     // as given
};

// lhs:N, sobol:N or morris:R[:LEVELS] (LEVELS even, default 4).
Reading<SampleChoice> parseSample(std::string_view word);

// NAME=LO:HI for a parameter of --set, LO < HI, read as --set reads values.
struct RangeChoice {
  std::string name;
  headless::Setting low;
  headless::Setting high;
  std::string word;  // as given
};
Reading<RangeChoice> parseRange(std::string_view word);

// How many points the sample has over `parameters` ranges (before
// replicates): N, N (k + 2) or R (k + 1).
uint64_t samplePoints(const SampleChoice& sample, unsigned parameters);

// The sample's unit points, one column per range in order.
sampling::Points unitDesign(const SampleChoice& sample, unsigned parameters, uint64_t sampleSeed);

// Every point of the sample `replicates` times, seeds derived from `seed`;
// `base` gives the parameters not ranged (every one, in table order).
Reading<Design> designFromSample(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                                 const std::vector<headless::Setting>& base, uint64_t replicates, uint32_t seed,
                                 uint64_t sampleSeed);

// The runs of designFromSample with `fixed` set in every one (as withFixed
// does), handed to `each` in order without a list of them; the design given
// back holds no runs. The sample's unit points are still made whole (a few
// doubles a run), not the runs' parameters.
Reading<Design> eachSampleRun(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                              const std::vector<headless::Setting>& base, uint64_t replicates, uint32_t seed,
                              uint64_t sampleSeed, const std::vector<headless::Setting>& fixed,
                              const std::function<void(const RunPlan&)>& each);

}  // namespace experiment
