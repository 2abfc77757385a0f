// Latin hypercubes: one point per stratum per parameter, a pure function of
// the seed.
#include "sampling/LatinHypercube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace sampling {
namespace {

TEST(LatinHypercube, HoldsOnePointInEveryStratumOfEveryParameter) {
  const struct {
    uint64_t points;
    unsigned parameters;
    // From the smallest design, a single point, up to 4096 points, with counts such as 97 whose
    // strata have no exact binary width.
    uint64_t seed;
  } cases[] = {{1, 1, 1}, {2, 5, 7}, {10, 3, 321654789}, {97, 12, 4}, {4096, 2, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points, " << c.parameters << " parameters");
    const Points design = latinHypercube(c.points, c.parameters, c.seed);
    ASSERT_EQ(design.rows, c.points);
    ASSERT_EQ(design.columns, c.parameters);
    const double n = static_cast<double>(c.points);
    for (unsigned p = 0; p < c.parameters; ++p) {
      // With n points the range from 0 to 1 is cut into n equal strata, and a value u falls in
      // number floor(u * n): with 10 points, 0.37 counts for stratum 3.
      std::vector<int> hits(c.points, 0);
      for (uint64_t j = 0; j < c.points; ++j) {
        const double u = design.at(j, p);
        // This must stop the test before the count below, since a value of 1 would index one past
        // the end.
        ASSERT_TRUE(u >= 0 && u < 1) << u;
        ++hits[static_cast<size_t>(std::floor(u * n))];
      }
      for (uint64_t s = 0; s < c.points; ++s) EXPECT_EQ(hits[s], 1) << "parameter " << p << " stratum " << s;
    }
  }
}

TEST(LatinHypercube, IsAFunctionOfItsSeed) {
  // Equal seeds must give exactly equal values, with no tolerance.
  EXPECT_EQ(latinHypercube(50, 4, 11).values, latinHypercube(50, 4, 11).values);
  EXPECT_NE(latinHypercube(50, 4, 11).values, latinHypercube(50, 4, 12).values);
  // Parameters are matched at random, not in the same order.
  const Points design = latinHypercube(50, 2, 11);
  // Stratum numbers are compared, not raw values, which could differ by their place within a
  // stratum even if both columns ran in the same order.
  std::vector<double> first, second;
  for (uint64_t j = 0; j < 50; ++j) {
    first.push_back(std::floor(design.at(j, 0) * 50));
    second.push_back(std::floor(design.at(j, 1) * 50));
  }
  EXPECT_NE(first, second);
}

TEST(LatinHypercube, RefusesAnEmptyDesign) {
  // Either count being zero is enough for the refusal.
  EXPECT_THROW(latinHypercube(0, 3, 1), std::invalid_argument);
  EXPECT_THROW(latinHypercube(3, 0, 1), std::invalid_argument);
}

}  // namespace
}  // namespace sampling
