/*
 * Builds each trajectory by drawing a start level and a direction per parameter, then a random
 * order of moves, and writing a row after every move. The levels carry over from row to row, so
 * unmoved coordinates repeat exactly.
 */
#include "sampling/MorrisDesign.h"

#include <stdexcept>
#include <vector>

#include "sampling/SampleRandom.h"

namespace sampling {

// The halving is a whole-number division: 4 levels give 2 / 3. The arguments are not checked here.
double morrisDelta(unsigned levels) { return static_cast<double>(levels / 2) / static_cast<double>(levels - 1); }

Points morrisDesign(uint64_t trajectories, unsigned parameters, unsigned levels, uint64_t seed) {
  if (trajectories < 2) throw std::invalid_argument("a Morris design needs at least 2 trajectories");
  if (parameters == 0) throw std::invalid_argument("a Morris design needs parameters");
  if (levels < 2 || levels % 2 != 0) throw std::invalid_argument("a Morris grid has an even number of levels");
  SampleRandom random(seed);
  const uint64_t rows = uint64_t{parameters} + 1;
  const unsigned step = levels / 2;  // delta in grid steps
  const double top = static_cast<double>(levels - 1);
  Points out(trajectories * rows, parameters);
  std::vector<unsigned> level(parameters);
  std::vector<bool> up(parameters);
  for (uint64_t t = 0; t < trajectories; ++t) {
    // Levels as whole grid steps, so each value is one division from its level.
    for (unsigned c = 0; c < parameters; ++c) {
      // The base lies in the lower half of the grid, so base + step stays on it. With 4 levels the
      // step is 2 and the base 0 or 1: going up ends at 2 or 3, going down starts there and ends
      // at the base.
      const unsigned base = static_cast<unsigned>(random.below(levels - step));
      up[c] = random.below(2) == 0;
      level[c] = up[c] ? base : base + step;
    }
    const std::vector<uint64_t> order = random.permutation(parameters);
    const uint64_t first = t * rows;
    for (unsigned c = 0; c < parameters; ++c) out.at(first, c) = level[c] / top;
    for (unsigned m = 0; m < parameters; ++m) {
      const auto moved = static_cast<unsigned>(order[m]);
      // Each parameter occurs once in the order; a second move the same way would leave the grid.
      level[moved] = up[moved] ? level[moved] + step : level[moved] - step;
      for (unsigned c = 0; c < parameters; ++c) out.at(first + m + 1, c) = level[c] / top;
    }
  }
  return out;
}

}  // namespace sampling
