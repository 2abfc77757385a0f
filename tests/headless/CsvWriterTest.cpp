// The per-tick CSV: its header and line layout, from the table of tick statistics.
#include "headless/CsvWriter.h"

#include "model/TickStatistics.h"

#include <gtest/gtest.h>


namespace headless {
namespace {

using model::StatisticsRow;

// The row's value of the statistic `name`.
void put(StatisticsRow& row, std::string_view name, int64_t value) {
  const size_t i = model::findTickStatistic(name);
  ASSERT_LT(i, model::kTickStatisticCount) << name;
  row.values[i] = value;
}

TEST(CsvLines, HeaderAndRowLayout) {
  EXPECT_EQ(csvHeader(), "tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers\n");
  StatisticsRow r;
  r.tick = 41;
  put(r, "females", 50);
  put(r, "field_sum", 6000000000);  // beyond 32 bits
  put(r, "field_max", 2000);
  const int64_t bins[] = {1, 0, 13, 20, 16};
  for (int i = 0; i < 5; ++i) put(r, "bin" + std::to_string(i), bins[i]);
  put(r, "outliers", 3);
  EXPECT_EQ(csvRow(r), "41,50,6000000000,2000,1,0,13,20,16,3\n");
  EXPECT_EQ(statisticsFields(r), "50,6000000000,2000,1,0,13,20,16,3");
  // A run without statistics has as many fields, all empty.
  EXPECT_EQ(emptyStatisticsFields(), ",,,,,,,,");
}

}  // namespace
}  // namespace headless
