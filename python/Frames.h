#pragma once
// Tables handed to Python as pandas DataFrames: named columns in order,
// each a NumPy array of its own dtype.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/CsvWriter.h"

namespace finpython {

using Columns = std::vector<std::pair<std::string, pybind11::object>>;

// pandas.DataFrame of the columns, in their order.
pybind11::object dataFrame(const Columns& columns);

// The per-tick statistics of `records` as finworld-batch --csv writes them:
// its header's columns, each an int64 column, as pandas reads that file.
pybind11::object statisticsFrame(const std::vector<batch::TickRecord>& records);

}  // namespace finpython
