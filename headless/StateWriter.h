#pragma once
// The state file of finworld-batch, written from plain data or straight from
// the running model. Every line ends in a line feed and fields are separated
// by one blank:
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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "headless/ChunkWriter.h"

namespace headless {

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

// What a state file is written from, read where it lies: the lattice in
// place, the agents one by one in list order. It shows the state only while
// what it points into stands still.
struct StateSource {
  uint64_t tick = 0;
  int32_t width = 0;
  int32_t height = 0;
  const int32_t* field = nullptr;  // width * height cells, row-major
  size_t menCount = 0;
  std::function<MaleState(size_t)> male;
  size_t womenCount = 0;
  std::function<FemaleState(size_t)> female;
  uint64_t draws = 0;
};

// A source that reads `state`, which must outlive it.
StateSource sourceOf(const WorldState& state);

// The state file's text, handed to `sink` in chunks of `chunkBytes` (the
// last one shorter).
void writeState(const StateSource& source, const ChunkWriter::Sink& sink,
                size_t chunkBytes = ChunkWriter::kChunkBytes);

// The whole text at once.
std::string formatState(const WorldState& state);

}  // namespace headless
