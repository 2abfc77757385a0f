#pragma once
// The per-tick CSV of finworld-batch, its columns those of the model's table
// of tick statistics (model/TickStatistics.h) behind the tick:
//
//   tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers
//   0,50,123456,2000,0,0,13,20,17,0
//
// One row per tick, after the model's step of that tick. Integers in
// decimal, reals as "%.17g" (they read back to the same double).
#include <string>

#include "model/TickStatistics.h"

namespace headless {

// The header line, line feed included.
std::string csvHeader();
// One row, line feed included.
std::string csvRow(const model::StatisticsRow& row);
// The statistics of a row without its tick, separated by commas, no line
// feed: what the last-tick columns of a table hold.
std::string statisticsFields(const model::StatisticsRow& row);
// Those columns of a run that has none (a failed run): every field empty.
std::string emptyStatisticsFields();

}  // namespace headless
