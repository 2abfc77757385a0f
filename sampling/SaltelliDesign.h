#pragma once
// The sample behind Sobol indices: N base points of k parameters, each in
// k + 2 rows. A and B are points 1 to N of one 2k-dimensional Sobol sequence
// (A its first k coordinates, B its last k; point 0, the origin, is left
// out); AB_i is A with its coordinate i taken from B. Point j gives the rows
//
//   j(k+2)          A_j
//   j(k+2) + 1 + i  AB_i,j   (i = 0 .. k-1)
//   j(k+2) + k + 1  B_j
//
// so the rows of one base point lie together and N (k + 2) rows make the
// whole design. Pure.
#include <cstdint>

#include "sampling/Points.h"

namespace sampling {

// Rows per base point for k parameters.
inline constexpr uint64_t saltelliRowsPerPoint(unsigned parameters) { return uint64_t{parameters} + 2; }

// 1 <= parameters <= 32 and 1 <= basePoints < 2^30, else std::invalid_argument.
Points saltelliDesign(uint64_t basePoints, unsigned parameters);

}  // namespace sampling
