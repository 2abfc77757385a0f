// summary.csv's rows: every statistic over a point's replicates, per tick.
#include "experiment/SweepSummary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "experiment/TableText.h"
#include "sampling/Summary.h"
#include "support/TempDirectory.h"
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

// A point of many replicates goes through a file, not the memory, and sums
// the same values in the same order: the rows equal those held in memory,
// point after point, whatever the replicates' rows look like.
TEST(SweepSummary, APointBeyondTheMemoryBoundGivesTheSameRows) {
  std::vector<std::string> replicates;
  for (int r = 0; r < 40; ++r) {
    std::string rows;
    for (int tick = 0; tick < 5; ++tick) {
      rows += std::to_string(r) + "," + std::to_string(tick);
      // Values whose sums round: a mean and sd of another order of summation would differ in the last bits.
      for (int s = 0; s < 9; ++s) rows += "," + realField(0.1 * (r % 7) + 1e-3 * tick + 1e5 * (s % 3) + 0.7 / (r + 1));
      rows += "\n";
    }
    if (r == 7) rows += "7,5,not,a,row\n";
    if (r == 9) rows.pop_back();  // a last row without its line feed
    replicates.push_back(rows);
  }
  const testsupport::TempDirectory folder;
  PointSummary spilling(folder.path().string(), 300);
  std::string error, rows;
  for (int point = 0; point < 2; ++point) {
    SCOPED_TRACE(point);
    const std::vector<std::string_view> views(replicates.begin() + point * 20, replicates.begin() + point * 20 + 20);
    for (std::string_view text : views) {
      ASSERT_TRUE(spilling.add(text, error)) << error;
      EXPECT_LE(spilling.heldBytes(), 300u);
    }
    ASSERT_TRUE(spilling.finish(point, rows, error)) << error;
    EXPECT_EQ(rows, summaryRows(point, views));
    const auto lines = testsupport::linesOf(rows);
    ASSERT_EQ(lines.size(), 5u);
    // Against the two-pass summary of each tick's values, statistic 4 of tick 3.
    std::vector<double> values;
    for (std::string_view text : views) {
      const auto fields = testsupport::fieldsOf(testsupport::linesOf(std::string(text))[3]);
      values.push_back(std::stod(fields[2 + 4]));
    }
    const sampling::Summary expected = sampling::summarize(values);
    const auto got = testsupport::fieldsOf(lines[3]);
    EXPECT_EQ(got[2], "20");
    EXPECT_EQ(got[3 + 4 * 4], realField(expected.mean));
    EXPECT_EQ(got[3 + 4 * 4 + 1], realField(expected.deviation));
    EXPECT_EQ(got[3 + 4 * 4 + 2], realField(expected.minimum));
    EXPECT_EQ(got[3 + 4 * 4 + 3], realField(expected.maximum));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the spill file has no name";
}

}  // namespace
}  // namespace experiment
