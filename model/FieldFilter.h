#pragma once
// What the vector filters of the field update and the x87 reference share:
// runs of agent-free cells and of cells that hold agents, the rounding they
// need, and the entry points of each kernel. The filters'
// translation units are compiled for their instruction sets, so they include
// nothing but this header and the intrinsics, and call the x87 code out of
// line: no inline function is compiled there for another instruction set.
#include <cstddef>
#include <cstdint>

namespace model::detail {

// A run of agent-free cells: cell i has the old value here[i] and the
// neighbours north[i], west[i], south[i], east[i]; its new value goes to
// out[i] (out may be none of the inputs).
struct FreeCells {
  const int32_t* north;
  const int32_t* west;
  const int32_t* south;
  const int32_t* east;
  const int32_t* here;
  int32_t* out;
  size_t count;
};

// A run of cells that hold an agent, each with its own coefficients: cell i
// as in FreeCells, with betta[i], gamma[i] and delta[i], and male[i] nonzero
// when a male is there (the x87 adds delta only then; the filters add
// delta[i] always, so it is 0 on a cell without a male).
struct AgentCells {
  const int32_t* north;
  const int32_t* west;
  const int32_t* south;
  const int32_t* east;
  const int32_t* here;
  const double* betta;
  const double* gamma;
  const double* delta;
  const uint8_t* male;
  int32_t* out;
  size_t count;
};

// The coefficients of a cell without agents, as doubles (the model's
// kBettaDefault and kGammaDefault).
inline constexpr double kFreeBetta = -0.01;
inline constexpr double kFreeGamma = 0.000001;

// Holds the SSE unit (MXCSR) at round-to-nearest with denormals kept, as the
// vector filters need, for its lifetime; with `hold` false it does nothing.
// Reading MXCSR costs more than a short run of cells: a caller that runs
// many holds it once and tells the filters so.
class NearestRounding {
 public:
  explicit NearestRounding(bool hold = true);
  ~NearestRounding();
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  unsigned saved_;
  bool changed_;
};

// The x87 reference for one such cell, and for a run of them.
int32_t x87FreeCell(int32_t north, int32_t west, int32_t south, int32_t east, int32_t here, double epsilon);
void x87FreeCells(const FreeCells& cells, double epsilon);
// The x87 reference for a cell that holds an agent, and for a run of them.
int32_t x87AgentCell(const AgentCells& cells, size_t i, double epsilon);
void x87AgentCells(const AgentCells& cells, double epsilon);

// The vector filters, each for a processor with its instructions: the new
// values of the cells, bit for bit those of x87FreeCells; returns how many
// cells were left to the x87 code. With `roundingHeld` the caller holds a
// NearestRounding.
size_t filterFreeCellsAvx2(const FreeCells& cells, double epsilon, bool roundingHeld);
size_t filterFreeCellsAvx512(const FreeCells& cells, double epsilon, bool roundingHeld);
size_t filterAgentCellsAvx2(const AgentCells& cells, double epsilon, bool roundingHeld);
size_t filterAgentCellsAvx512(const AgentCells& cells, double epsilon, bool roundingHeld);

// The display values of `count` new field values (never negative): 5w, and
// 249 from w = 50 on, into `display`; the values themselves into `field`
// too unless it is null. With `stream` the display values are written past
// the caches, and the caller fences.
void showValuesAvx2(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream);
void showValuesAvx512(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream);

}  // namespace model::detail
