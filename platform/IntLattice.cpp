/*
 * Creates zero-filled lattices, with one size check that turns impossible dimensions into a plain
 * failure before any memory is requested.
 */
#include "platform/IntLattice.h"

#include <limits>
#include <cstdlib>

namespace platform {

bool latticeSizeFits(int32_t width, int32_t height, size_t cellBytes) {
  if (width <= 0 || height <= 0 || cellBytes == 0) return false;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Dividing the maximum keeps the test itself from overflowing. Halving it keeps the byte count
  // within the range of a signed pointer difference.
  return cells <= std::numeric_limits<size_t>::max() / 2 / cellBytes;
}

std::unique_ptr<IntLattice> IntLattice::tryCreate(int32_t width, int32_t height) {
  if (!latticeSizeFits(width, height, sizeof(int32_t))) return nullptr;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Zeroed pages come lazily: a large world costs nothing until used.
  ZeroedBlock block = ZeroedBlock::allocate(cells * sizeof(int32_t));
  if (!block) return nullptr;
  return std::unique_ptr<IntLattice>(new IntLattice(width, height, std::move(block)));
}

}  // namespace platform
