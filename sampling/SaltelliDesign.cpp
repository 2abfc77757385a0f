/*
 * Lays each point of one Sobol sequence, drawn with two coordinates per parameter, out as a block
 * of consecutive rows, each block starting with A and ending with B.
 */
#include "sampling/SaltelliDesign.h"

#include <stdexcept>
#include <string>

#include "sampling/SobolSequence.h"

namespace sampling {

Points saltelliDesign(uint64_t basePoints, unsigned parameters) {
  if (parameters == 0 || 2 * parameters > SobolSequence::kMaxDimensions)
    throw std::invalid_argument("a Sobol design takes 1 to " + std::to_string(SobolSequence::kMaxDimensions / 2) +
                                " parameters");
  // The bound is exclusive because the draw below starts at point 1: of the 2^30 distinct points,
  // 2^30 - 1 remain.
  if (basePoints == 0 || basePoints >= SobolSequence::kMaxPoints)
    throw std::invalid_argument("a Sobol design takes 1 to " + std::to_string(SobolSequence::kMaxPoints - 1) +
                                " base points");
  const Points sobol = SobolSequence(2 * parameters).points(1, basePoints);
  const uint64_t block = saltelliRowsPerPoint(parameters);
  Points out(basePoints * block, parameters);
  for (uint64_t j = 0; j < basePoints; ++j) {
    const uint64_t a = j * block;
    const uint64_t b = a + block - 1;
    for (unsigned c = 0; c < parameters; ++c) {
      out.at(a, c) = sobol.at(j, c);
      out.at(b, c) = sobol.at(j, parameters + c);
      // With 2 parameters and a base point (a0, a1, b0, b1), the block becomes (a0, a1), (b0, a1),
      // (a0, b1), (b0, b1).
      for (unsigned i = 0; i < parameters; ++i) out.at(a + 1 + i, c) = i == c ? sobol.at(j, parameters + c) : sobol.at(j, c);
    }
  }
  return out;
}

}  // namespace sampling
