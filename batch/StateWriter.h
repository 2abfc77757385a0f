#pragma once
// The state file of finworld-batch, on plain data. Every line ends in a line
// feed and fields are separated by one blank:
//
//   tick 100            the ticks run
//   size W H
//   field
//   ... H lines, line y the W values at (0,y), (1,y), ..., (W-1,y)
//   men M
//   ... M lines "x y menFin menGam", list order, reals as "%.17g"
//   women F
//   ... F lines "x y", list order
//   draws D             generator outputs consumed since seeding
#include <cstdint>
#include <string>
#include <vector>

namespace batch {

struct MaleState {
  int32_t x = 0;
  int32_t y = 0;
  double menFin = 0;
  double menGam = 0;
};

struct FemaleState {
  int32_t x = 0;
  int32_t y = 0;
};

struct WorldState {
  uint64_t tick = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> field;  // row-major, (x, y) at y * width + x
  std::vector<MaleState> men;
  std::vector<FemaleState> women;
  uint64_t draws = 0;
};

std::string formatState(const WorldState& state);

// The H lines of a W x H lattice of integers held row-major as `field` is:
// line y the W values at (0,y), ..., (W-1,y), one blank between, each line
// ended by a line feed.
void appendLatticeRows(std::string& out, int32_t width, int32_t height, const std::vector<int32_t>& cells);

}  // namespace batch
