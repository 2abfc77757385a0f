#pragma once
// The unscrambled Sobol sequence in base 2 with the Joe-Kuo direction numbers
// (their set of 21201 dimensions, of which the first kMaxDimensions are
// carried here), in Gray-code order: point 0 is the origin, and point i is
// the XOR of the direction numbers of the bits set in i ^ (i >> 1). Each
// coordinate is an integer of kBits bits times 2^-kBits, exact in a double.
// The first dimension is the van der Corput sequence.
//
//   SobolSequence sobol(3);
//   Points p = sobol.points(1, 4);   // points 1 to 4: (0.5, 0.5, 0.5), (0.75, 0.25, 0.25), ...
//
// Pure; the object holds only the direction numbers.
#include <array>
#include <cstdint>
#include <vector>

#include "sampling/Points.h"

namespace sampling {

class SobolSequence {
 public:
  static constexpr unsigned kMaxDimensions = 64;
  static constexpr unsigned kBits = 30;
  // Points 0 to kMaxPoints - 1 are distinct; later ones would repeat.
  static constexpr uint64_t kMaxPoints = uint64_t{1} << kBits;

  // 1 <= dimensions <= kMaxDimensions, else std::invalid_argument.
  explicit SobolSequence(unsigned dimensions);

  unsigned dimensions() const { return dimensions_; }

  // Points first to first + count - 1, one row each; first + count <=
  // kMaxPoints, else std::invalid_argument.
  Points points(uint64_t first, uint64_t count) const;

 private:
  unsigned dimensions_;
  // directions_[d][j]: the direction number of dimension d for bit j, as an
  // integer of kBits bits.
  std::vector<std::array<uint32_t, kBits>> directions_;
};

}  // namespace sampling
