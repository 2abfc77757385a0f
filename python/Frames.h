#pragma once
// Tables handed to Python as pandas DataFrames: named columns in order,
// each a NumPy array of its own dtype.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "model/TickStatistics.h"

namespace finpython {

using Columns = std::vector<std::pair<std::string, pybind11::object>>;

// pandas.DataFrame of the columns, in their order.
pybind11::object dataFrame(const Columns& columns);

// The per-tick statistics of `rows` as finworld-batch --csv has them: the
// tick, then a column per row of the model's statistics table, int64 for
// an integer statistic and float64 for a real one (as pandas reads the file).
pybind11::object statisticsFrame(const std::vector<model::StatisticsRow>& rows);

}  // namespace finpython
