// summary.csv's rows: every statistic over a point's replicates, per tick.
#include "experiment/SweepSummary.h"

#include <gtest/gtest.h>

#include "support/ToolProcess.h"

namespace experiment {
namespace {

TEST(SweepSummary, GivesEachStatisticsMomentsAndExtremesPerTick) {
  EXPECT_EQ(summaryHeader().substr(0, 64), "point,tick,runs,females_mean,females_sd,females_min,females_max,");
  // Runs 6 and 7 of point 3: two ticks each; run 8 failed and gives no rows.
  const std::string a = "6,0,50,1000,30,1,2,3,4,5,0\n6,4,48,900,20,1,1,1,1,1,1\n";
  const std::string b = "7,0,50,1004,34,1,2,3,4,5,2\n7,4,46,800,21,0,0,0,0,0,0\n";
  const auto lines = testsupport::linesOf(summaryRows(3, {a, b}));
  ASSERT_EQ(lines.size(), 2u);
  const auto first = testsupport::fieldsOf(lines[0]);
  const auto second = testsupport::fieldsOf(lines[1]);
  ASSERT_EQ(first.size(), 3u + 9 * 4);
  const struct {
    size_t field;
    const char* tick0;
    const char* tick4;
  } cases[] = {
      {0, "3", "3"},       {1, "0", "4"},  {2, "2", "2"},          // point, tick, runs
      {3, "50", "47"},     {4, "0", "1.4142135623730951"},          // females mean, sd
      {5, "50", "46"},     {6, "50", "48"},                         // females min, max
      {7, "1002", "850"},  {8, "2.8284271247461903", "70.71067811865476"}, {9, "1000", "800"}, {10, "1004", "900"},
      {35, "1", "0.5"},    {37, "0", "0"}, {38, "2", "1"},          // outliers mean, min, max
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << c.field);
    EXPECT_EQ(first[c.field], c.tick0);
    EXPECT_EQ(second[c.field], c.tick4);
  }
  // One run: no spread to measure.
  const auto single = testsupport::fieldsOf(testsupport::linesOf(summaryRows(0, {a}))[0]);
  EXPECT_EQ(single[2], "1");
  EXPECT_EQ(single[4], "");
  EXPECT_EQ(single[7], "1000");
  EXPECT_EQ(summaryRows(5, {}), "");
}

}  // namespace
}  // namespace experiment
