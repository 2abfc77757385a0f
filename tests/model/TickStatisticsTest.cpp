// The statistics of a tick: the wealth histogram's binning and the field's
// sum and maximum that the table's rows read.
#include "model/TickStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace model {
namespace {

// Bins are 400 wide and include their lower edge; the last one also includes 2000. Plain
// truncating division would give 2000 / 400 = 5, past the last index, and would put -0.0001 into
// bin 0, so both ends have cases of their own.
TEST(WealthBins, EachValueLandsInTheHistogramsBinOrIsAnOutlier) {
  constexpr int kOutlier = -1;
  struct {
    double value;
    int bin;
  } cases[] = {
      {0.0, 0},       {-0.0, 0},      {399.999, 0},  {400.0, 1},    {799.5, 1},      {800.0, 2},
      {1199.0, 2},    {1200.0, 3},    {1599.9999, 3}, {1600.0, 4},  {1999.5, 4},     {2000.0, 4},
      {2000.0001, kOutlier}, {2001.0, kOutlier}, {-0.0001, kOutlier}, {-400.0, kOutlier},
      {std::numeric_limits<double>::infinity(), kOutlier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WealthBins bins;
    bins.add(c.value);
    int64_t total = 0;
    for (size_t i = 0; i < bins.bins.size(); ++i) {
      EXPECT_EQ(bins.bins[i], static_cast<int>(i) == c.bin ? 1 : 0) << "bin " << i;
      total += bins.bins[i];
    }
    EXPECT_EQ(bins.outliers, c.bin == kOutlier ? 1 : 0);
    // The value is counted exactly once, in a bin or as an outlier, never in both.
    EXPECT_EQ(total + bins.outliers, 1);
  }
}

TEST(WealthBins, TenMalesTwoAboveTheUpperBound) {
  WealthBins bins;
  for (double v : {100.0, 500.0, 900.0, 1300.0, 1700.0, 2000.0, 0.0, 450.0, 2500.0, 2000.5}) bins.add(v);
  EXPECT_EQ(bins.outliers, 2);
  EXPECT_EQ(bins.bins[0] + bins.bins[1] + bins.bins[2] + bins.bins[3] + bins.bins[4], 8);
  EXPECT_EQ(bins.bins, (std::array<int64_t, 5>{2, 2, 1, 1, 2}));
}

// Three times 2147483647 is 6442450941, which does not fit in 32 bits.
TEST(SummariseField, SumsInSixtyFourBitsAndFindsTheMaximum) {
  const int32_t large[] = {2147483647, 2147483647, 2147483647};
  const int32_t mixed[] = {-5, -2, -9};
  const int32_t single[] = {0};
  struct {
    const char* name;
    const int32_t* cells;
    size_t count;
    int64_t sum;
    int32_t maximum;
  } cases[] = {
      {"large", large, 3, 6442450941LL, 2147483647},
      {"negative", mixed, 3, -16, -2},
      {"single", single, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both results start at 1 so that leftovers show: a sum added to the old value would be one
    // too high, and a maximum compared with it would give 1 for the negative and the single case.
    int64_t sum = 1;
    int32_t maximum = 1;
    summariseField(c.cells, c.count, sum, maximum);
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ(maximum, c.maximum);
  }
}

}  // namespace
}  // namespace model
