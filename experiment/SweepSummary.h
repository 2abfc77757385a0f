#pragma once
// DIR/summary.csv: per point of the design and recorded tick, every
// statistic of ticks.csv over the point's replicates that succeeded:
//
//   point,tick,runs,females_mean,females_sd,females_min,females_max,field_sum_mean,...
//
// sd with n - 1, empty for a single run; reals in their shortest exact form.
// Pure: the rows come from the runs' ticks rows as ticks.csv holds them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace experiment {

// The header line, line feed included.
std::string summaryHeader();

// The rows of point `point` from the ticks rows ("run,tick,...", one text per
// replicate that succeeded; the replicates record the same ticks). Rows that
// are not numbers are left out.
std::string summaryRows(uint64_t point, const std::vector<std::string_view>& replicateRows);

}  // namespace experiment
