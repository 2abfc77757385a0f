// Sample summaries, Student's t and quantiles; the integer rule of ranges.
#include "sampling/Summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "sampling/ParameterRange.h"

namespace sampling {
namespace {

// Compares the numerical helpers with tabulated or hand-worked values: Student's t quantiles, the
// moments and mean interval of a sample, interpolated quantiles, and the mapping of a unit
// coordinate onto a parameter range. The tests share no state. The interval of the mean rests on
// the same t quantile that the first test checks by itself.
TEST(StudentQuantile, MatchesTheTables) {
  const struct {
    double p, freedom, t;
  } cases[] = {
      {0.975, 1, 12.706204736}, {0.975, 2, 4.302652730}, {0.975, 4, 2.776445105}, {0.975, 10, 2.228138852},
      {0.975, 30, 2.042272456}, {0.95, 5, 2.015048373},  {0.995, 3, 5.840909310}, {0.5, 7, 0},
      {0.025, 10, -2.228138852}, {0.975, 1e6, 1.959966},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "p " << c.p << ", " << c.freedom << " degrees");
    EXPECT_NEAR(studentQuantile(c.p, c.freedom), c.t, 1e-6);
  }
  // At p = 1 the quantile is infinite.
  EXPECT_THROW(studentQuantile(1, 3), std::invalid_argument);
  EXPECT_THROW(studentQuantile(0.9, 0), std::invalid_argument);
}

TEST(Summary, GivesMomentsExtremesAndTheIntervalOfTheMean) {
  // Unsorted, with neither extreme at the expected end, so the minimum and maximum have to be
  // searched for.
  const Summary s = summarize({4, 1, 3, 2});
  EXPECT_EQ(s.count, 4u);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  // The squared distances from 2.5 add up to 5 and are divided by count - 1 = 3.
  EXPECT_DOUBLE_EQ(s.deviation, std::sqrt(5.0 / 3));
  EXPECT_EQ(s.minimum, 1);
  EXPECT_EQ(s.maximum, 4);
  // 2.5 -/+ t(0.975, 3) sd / 2, t(0.975, 3) = 3.182446305
  EXPECT_NEAR(s.low, 2.5 - 3.182446305 * std::sqrt(5.0 / 3) / 2, 1e-8);
  // The divisor 2 is the root of the count 4; the interval runs from about 0.446 to 4.554.
  EXPECT_NEAR(s.high, 2.5 + 3.182446305 * std::sqrt(5.0 / 3) / 2, 1e-8);

  // A large common offset leaves the deviation exact.
  const Summary offset = summarize({1e9 + 1, 1e9 + 2, 1e9 + 3});
  // Squares near 1e18 exceed what a double holds exactly, so a difference of raw sums of squares
  // would fail here.
  EXPECT_DOUBLE_EQ(offset.deviation, 1);

  const Summary one = summarize({7});
  EXPECT_EQ(one.mean, 7);
  // One value has a mean but no spread to estimate; that gives NaN, whereas an empty sample
  // throws.
  EXPECT_TRUE(std::isnan(one.deviation));
  EXPECT_TRUE(std::isnan(one.low));
  EXPECT_THROW(summarize({}), std::invalid_argument);
  EXPECT_THROW(summarize({1, 2}, 1), std::invalid_argument);
}

TEST(SortedQuantile, InterpolatesBetweenOrderStatistics) {
  const std::vector<double> v = {10, 20, 30, 40, 50};
  // The position is p * (n - 1): 0.1 * 4 = 0.4 of the way from 10 to 20 is 14, and 0.975 gives
  // position 3.9, so 49.
  const struct {
    double p, q;
  } cases[] = {{0, 10}, {1, 50}, {0.5, 30}, {0.25, 20}, {0.1, 14}, {0.975, 49}};
  for (const auto& c : cases) EXPECT_NEAR(sortedQuantile(v, c.p), c.q, 1e-12) << "p " << c.p;
  EXPECT_EQ(sortedQuantile({3}, 0.3), 3);
}

TEST(ParameterRange, RealsScaleAndIntegersShareTheUnitEqually) {
  const ParameterRange real{2, 6}, counts{0, 9, true}, single{5, 5, true}, negative{-3, -1, true};
  // Ten integers get 0.1 of the unit each: 0.55 * 10 = 5.5 gives 5. At u = 1 the result must stay
  // at 9 instead of reaching 10. For -3..-1, u = 0.5 is 1.5 steps up, rounded down to 1, so -2.
  const struct {
    const ParameterRange* range;
    double u, value;
  } cases[] = {
      {&real, 0, 2},       {&real, 0.25, 3},       {&real, 1, 6},
      {&counts, 0, 0},     {&counts, 0.0999, 0},   {&counts, 0.1, 1},  {&counts, 0.55, 5},
      {&counts, 0.999, 9}, {&counts, 1, 9},        {&single, 0.7, 5},  {&single, 1, 5},
      {&negative, 0, -3},  {&negative, 0.5, -2},   {&negative, 1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueAt(c.u, *c.range), c.value) << "u " << c.u << " on " << c.range->low << ".." << c.range->high;
}

}  // namespace
}  // namespace sampling
