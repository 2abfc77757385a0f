#pragma once
// What the vector filters of the field update and the x87 reference share:
// a run of agent-free cells and the entry points of each kernel. The filters'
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

// The coefficients of a cell without agents, as doubles (the model's
// kBettaDefault and kGammaDefault).
inline constexpr double kFreeBetta = -0.01;
inline constexpr double kFreeGamma = 0.000001;

// The x87 reference for one such cell, and for a run of them.
int32_t x87FreeCell(int32_t north, int32_t west, int32_t south, int32_t east, int32_t here, double epsilon);
void x87FreeCells(const FreeCells& cells, double epsilon);

// The vector filters, each for a processor with its instructions: the new
// values of the cells, bit for bit those of x87FreeCells; returns how many
// cells were left to the x87 code.
size_t filterFreeCellsAvx2(const FreeCells& cells, double epsilon);
size_t filterFreeCellsAvx512(const FreeCells& cells, double epsilon);

}  // namespace model::detail
