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

// Reads the number at the start of [at, end) as std::from_chars reads a
// double, bit for bit; returns where it ends, or nullptr when there is none.
// Whole numbers of up to 15 digits (the tables' counts) take a short path.
const char* readReal(const char* at, const char* end, double& value);

}  // namespace experiment
