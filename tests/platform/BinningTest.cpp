/*
 * Checks the histogram's sorting of values into equal bins over a closed range, with everything
 * outside it, NaN included, kept apart as outliers. binOf() only tells the bin, while add() also
 * counts the value, and the counts grow until reset(). getCount() covers the binned values alone,
 * so the outlier fraction is taken over these and the outliers together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/Binning.h"

namespace platform {
namespace {

TEST(HistogramBinning, ValuesFallInHalfOpenBinsWithTheLastClosed) {
  // Each bin is 400 wide. 400.0 opens bin 1, but 2000.0 / 400 gives 5, one past the last bin, and
  // has to be put in bin 4.
  const Binning bins(5, 0.0, 2000.0);
  struct {
    double value;
    int bin;  // -1: outlier
  } cases[] = {
      {0.0, 0},       {399.999, 0},  {400.0, 1},    {799.5, 1},     {800.0, 2},
      {1200.0, 3},    {1599.99, 3},  {1600.0, 4},   {1999.999, 4},  {2000.0, 4},
      {2000.001, -1}, {1e9, -1},     {-0.001, -1},  {-400.0, -1},
      {std::numeric_limits<double>::quiet_NaN(), -1},
      {std::numeric_limits<double>::infinity(), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(bins.binOf(c.value), c.bin);
  }
}

TEST(HistogramBinning, LimitsAndCentresOfTheFiveBins) {
  const Binning bins(5, 0.0, 2000.0);
  EXPECT_EQ(bins.getBinWidth(), 400.0);
  const double limits[] = {0, 400, 800, 1200, 1600};
  const double centres[] = {200, 600, 1000, 1400, 1800};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bins.limit(i), limits[i]);
    EXPECT_EQ(bins.centre(i), centres[i]);
  }
}

TEST(HistogramBinning, OutlierTextCountsAndFractions) {
  // In the first case 2500 and 3000 are outside, 2 of 10 values, hence 0.2. An empty list divides
  // 0 by 0 and prints nan.
  struct {
    const char* name;
    std::vector<double> values;
    const char* text;
    std::vector<int64_t> counts;
  } cases[] = {
      {"ten values, two above 2000",
       {10, 500, 900, 1300, 1700, 2000, 2500, 3000, 0, 399},
       "outliers: 2 (0.2)",
       {3, 1, 1, 1, 2}},
      {"empty list", {}, "outliers: 0 (nan)", {0, 0, 0, 0, 0}},
      {"no outliers", {1, 2, 3}, "outliers: 0 (0)", {3, 0, 0, 0, 0}},
      {"only outliers", {-1, 2001}, "outliers: 2 (1)", {0, 0, 0, 0, 0}},
      {"a third", {-5, 100, 100}, "outliers: 1 (0.333333)", {2, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Binning bins(5, 0.0, 2000.0);
    for (double v : c.values) bins.add(v);
    EXPECT_EQ(bins.outlierText(), c.text);
    int64_t sum = 0;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(bins.binCount(i), c.counts[static_cast<size_t>(i)]) << "bin " << i;
      sum += bins.binCount(i);
    }
    EXPECT_EQ(bins.getCount(), sum);
  }
}

TEST(HistogramBinning, ResetStartsEachRefreshFromZero) {
  Binning bins(5, 0.0, 2000.0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Without this the second round would find 2 in each of the two bins and 2 outliers.
    bins.reset();
    for (double v : {100.0, 700.0, 2100.0}) bins.add(v);
    EXPECT_EQ(bins.binCount(0), 1);
    EXPECT_EQ(bins.binCount(1), 1);
    EXPECT_EQ(bins.getCount(), 2);
    EXPECT_EQ(bins.getOutliers(), 1);
  }
}

}  // namespace
}  // namespace platform
