#pragma once
// First-order and total Sobol indices from the outputs of a saltelliDesign,
// in its row order (N (k + 2) values). With f_A, f_B and f_ABi the outputs of
// a point's rows and V the variance of all f_A and f_B together,
//
//   first order S_i  = mean(f_B (f_ABi - f_A)) / V      (Saltelli 2010)
//   total       ST_i = mean((f_A - f_ABi)^2) / (2 V)    (Jansen)
//
// The outputs are centred on the mean of f_A and f_B first (this changes
// neither index's expectation, and keeps a large common offset from
// swamping the differences). Each interval is the percentile interval of
// `resamples` bootstrap estimates, the base points drawn with replacement
// from a SampleRandom of `seed`. A constant output has no variance to share:
// its indices are NaN. Pure.
#include <cstdint>
#include <vector>

namespace sampling {

struct IndexEstimate {
  double value = 0;
  double low = 0;   // confidence interval
  double high = 0;
};

struct SobolIndex {
  IndexEstimate first;
  IndexEstimate total;
};

// outputs.size() a multiple of parameters + 2 (at least two base points),
// resamples >= 1, 0 < level < 1, else std::invalid_argument.
std::vector<SobolIndex> sobolIndices(const std::vector<double>& outputs, unsigned parameters, uint64_t resamples,
                                     uint64_t seed, double level = 0.95);

}  // namespace sampling
