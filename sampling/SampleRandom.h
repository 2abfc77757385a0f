#pragma once
// The seeded stream behind the random designs and the bootstrap: 64-bit
// MT19937 with draws of its own (no standard-library distribution, whose
// results may change with the library), so a seed gives the same design and
// the same intervals on every build.
#include <cstdint>
#include <random>
#include <vector>

namespace sampling {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : engine_(seed) {}

  // Uniform on [0, 1) in steps of 2^-53.
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  // Uniform on {0, ..., count - 1}; count > 0. Draws above the largest
  // multiple of count are drawn again, so no value is favoured.
  uint64_t below(uint64_t count);

  // A uniformly random order of 0, ..., count - 1 (Fisher-Yates).
  std::vector<uint64_t> permutation(uint64_t count);

 private:
  std::mt19937_64 engine_;
};

}  // namespace sampling
