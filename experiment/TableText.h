#pragma once
// Pieces of the sweep's derived tables (summary.csv, sensitivity.csv,
// points.csv): the statistics' column names and reals as fields.
#include <string>
#include <vector>

namespace experiment {

// The statistics of ticks.csv after run,tick, in column order.
std::vector<std::string> statisticNames();

// A real in the shortest form that reads back to the same double; NaN as an
// empty field.
std::string realField(double value);

}  // namespace experiment
