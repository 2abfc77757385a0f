// Sobol indices from a Saltelli sample: the Ishigami function's analytic
// indices, an additive function's shares, and a constant output.
#include "sampling/SobolIndices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sampling/ParameterRange.h"
#include "sampling/SaltelliDesign.h"

namespace sampling {
namespace {

// Runs a test function over a Saltelli design and hands the outputs to sobolIndices, whose
// estimates and intervals are compared with known variance shares. The design holds unit
// coordinates, which are mapped through valueAt before the function sees them. Outputs stay in
// design row order, because sobolIndices receives no design and can tell the rows of a block apart
// only by position. Further cases cover the seed, a constant output and output counts that are
// refused.
std::vector<double> outputsOf(const Points& design, const std::vector<ParameterRange>& ranges,
                              double (*f)(const double* x)) {
  std::vector<double> y(design.rows);
  // One buffer serves all rows; it is refilled completely before f reads it.
  std::vector<double> x(design.columns);
  for (size_t r = 0; r < design.rows; ++r) {
    for (size_t p = 0; p < design.columns; ++p) x[p] = valueAt(design.at(r, p), ranges[p]);
    y[r] = f(x.data());
  }
  return y;
}

// x[2] acts only through its product with sin(x[0]), so it has no first-order share and yet a
// total one.
double ishigami(const double* x) {
  return std::sin(x[0]) + 7 * std::sin(x[1]) * std::sin(x[1]) + 0.1 * std::pow(x[2], 4) * std::sin(x[0]);
}

TEST(SobolIndices, ReproduceTheIshigamiFunctionsAnalyticIndices) {
  const double pi = std::numbers::pi;
  const std::vector<ParameterRange> ranges(3, ParameterRange{-pi, pi});
  const Points design = saltelliDesign(8192, 3);
  const auto indices = sobolIndices(outputsOf(design, ranges, ishigami), 3, 300, 12345);
  // The first-order shares add up to 0.7563. The remaining 0.2437 is the interaction of the first
  // and third inputs and enters both their totals: 0.3139 + 0.2437 = 0.5576.
  const struct {
    double first, total;
  } analytic[] = {{0.3139, 0.5576}, {0.4424, 0.4424}, {0, 0.2437}};
  ASSERT_EQ(indices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "x" << i + 1);
    const SobolIndex& s = indices[i];
    EXPECT_LE(s.first.low, analytic[i].first);
    EXPECT_GE(s.first.high, analytic[i].first);
    EXPECT_LE(s.total.low, analytic[i].total);
    EXPECT_GE(s.total.high, analytic[i].total);
    // Intervals narrow enough to tell the parameters apart.
    EXPECT_LT(s.first.high - s.first.low, 0.1);
    EXPECT_LT(s.total.high - s.total.low, 0.1);
    // Checked besides the interval, which could cover the analytic value while the estimate itself
    // lies off.
    EXPECT_NEAR(s.first.value, analytic[i].first, 0.02);
    EXPECT_NEAR(s.total.value, analytic[i].total, 0.02);
  }
}

// The variances are 16/12, 4/12 and 1/12, in all 1.75, against a squared offset of 1e12 that would
// swamp them in uncentred products.
double additive(const double* x) { return 1e6 + 4 * x[0] + 2 * x[1] + x[2]; }

TEST(SobolIndices, AnAdditiveFunctionSharesItsVarianceByTheSquaresOfItsCoefficients) {
  // Uniform inputs on [0, 1]: variance shares 16/21, 4/21, 1/21, no
  // interactions; the large offset must not disturb them.
  const std::vector<ParameterRange> ranges(3);
  const auto indices = sobolIndices(outputsOf(saltelliDesign(4096, 3), ranges, additive), 3, 200, 7);
  const double shares[] = {16.0 / 21, 4.0 / 21, 1.0 / 21};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "x" << i + 1);
    EXPECT_NEAR(indices[i].first.value, shares[i], 0.01);
    // Without interactions the total share equals the first-order one.
    EXPECT_NEAR(indices[i].total.value, shares[i], 0.01);
    EXPECT_LE(indices[i].first.low, shares[i]);
    EXPECT_GE(indices[i].first.high, shares[i]);
  }
}

TEST(SobolIndices, BootstrapIsSeeded) {
  const std::vector<ParameterRange> ranges(3);
  const auto y = outputsOf(saltelliDesign(256, 3), ranges, additive);
  // a and b repeat one call; c differs in the last argument alone.
  const auto a = sobolIndices(y, 3, 100, 1), b = sobolIndices(y, 3, 100, 1), c = sobolIndices(y, 3, 100, 2);
  EXPECT_EQ(a[0].first.low, b[0].first.low);
  EXPECT_EQ(a[2].total.high, b[2].total.high);
  EXPECT_NE(a[0].first.low, c[0].first.low);
  EXPECT_EQ(a[0].first.value, c[0].first.value);  // the estimate itself takes no random draw
}

TEST(SobolIndices, AConstantOutputHasNoIndices) {
  // Four base points of 3 + 2 rows each. With no variance to divide by, the result is NaN, not an
  // exception.
  const auto indices = sobolIndices(std::vector<double>(4 * 5, 3.0), 3, 10, 1);
  for (const SobolIndex& s : indices) {
    EXPECT_TRUE(std::isnan(s.first.value));
    EXPECT_TRUE(std::isnan(s.total.low));
  }
}

TEST(SobolIndices, RefuseOutputsThatAreNotWholeBlocks) {
  // A block is 5 outputs for 3 parameters, and 11 is no multiple of 5.
  EXPECT_THROW(sobolIndices(std::vector<double>(11), 3, 10, 1), std::invalid_argument);
  EXPECT_THROW(sobolIndices(std::vector<double>(5), 3, 10, 1), std::invalid_argument);  // one base point
  // Ten outputs are two whole blocks, so only the 0 can cause this refusal.
  EXPECT_THROW(sobolIndices(std::vector<double>(10), 3, 0, 1), std::invalid_argument);
}

}  // namespace
}  // namespace sampling
