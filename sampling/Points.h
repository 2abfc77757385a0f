#pragma once
// A table of points: `rows` points of `columns` coordinates each, stored row
// after row. The designs give their points in the unit cube [0, 1)^columns
// (Morris levels reach 1); ranges map them onto parameters.
#include <cstddef>
#include <vector>

namespace sampling {

struct Points {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<double> values;  // rows * columns, row-major

  Points() = default;
  Points(size_t rowCount, size_t columnCount) : rows(rowCount), columns(columnCount), values(rowCount * columnCount) {}

  double& at(size_t row, size_t column) { return values[row * columns + column]; }
  double at(size_t row, size_t column) const { return values[row * columns + column]; }
};

}  // namespace sampling
