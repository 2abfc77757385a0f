// Morris trajectories and their screening measures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "sampling/MorrisDesign.h"
#include "sampling/MorrisIndices.h"
#include "sampling/ParameterRange.h"

namespace sampling {
namespace {

// Draws Morris trajectories with morrisDesign and checks their geometry, then passes designs
// together with the outputs of known functions to morrisIndices and compares mu, muStar and sigma
// with values worked out by hand. Outputs pair with design rows by position, so each output vector
// is computed from the very design it is handed in with. linearOutputs does this for linear
// functions, going through valueAt so that parameter ranges take part.
TEST(MorrisDesign, EveryStepMovesOneNewParameterByDeltaOnTheGrid) {
  const struct {
    uint64_t trajectories;
    unsigned parameters, levels;
  } cases[] = {{2, 1, 2}, {10, 4, 4}, {7, 12, 6}, {3, 5, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trajectories << " x " << c.parameters << " on " << c.levels << " levels");
    const Points design = morrisDesign(c.trajectories, c.parameters, c.levels, 5);
    // A trajectory is its start plus one point after each move, so 10 trajectories of 4 parameters
    // take 50 rows. The loops below index by this layout, hence the assertion.
    ASSERT_EQ(design.rows, c.trajectories * (c.parameters + 1));
    const double delta = morrisDelta(c.levels);
    for (uint64_t t = 0; t < c.trajectories; ++t) {
      std::set<unsigned> moved;
      for (unsigned m = 0; m <= c.parameters; ++m)
        for (unsigned p = 0; p < c.parameters; ++p) {
          const double u = design.at(t * (c.parameters + 1) + m, p);
          // Scaling by levels - 1 gives the level number: on 4 levels, 1/3 becomes 1. The
          // tolerance absorbs the rounding of such thirds.
          const double level = u * (c.levels - 1);
          EXPECT_TRUE(u >= 0 && u <= 1) << u;
          EXPECT_NEAR(level, std::round(level), 1e-9) << "off the grid";
        }
      for (unsigned m = 0; m < c.parameters; ++m) {
        // Since m stays below the parameter count, row + 1 is still in the same trajectory.
        const uint64_t row = t * (c.parameters + 1) + m;
        unsigned changes = 0;
        for (unsigned p = 0; p < c.parameters; ++p) {
          const double step = design.at(row + 1, p) - design.at(row, p);
          // The comparison is exact: a coordinate that does not move must be carried over
          // unchanged, or it counts as a second change.
          if (step == 0) continue;
          ++changes;
          moved.insert(p);
          EXPECT_NEAR(std::fabs(step), delta, 1e-12);
        }
        EXPECT_EQ(changes, 1u) << "trajectory " << t << " step " << m;
      }
      // With one change per step and as many steps as parameters, a full set means that none moved
      // twice.
      EXPECT_EQ(moved.size(), c.parameters) << "every parameter moves once";
    }
  }
}

TEST(MorrisDesign, RefusesGridsWithoutAnEvenNumberOfLevels) {
  EXPECT_THROW(morrisDesign(4, 3, 3, 1), std::invalid_argument);
  // Zero is even, so a parity check alone would let it through.
  EXPECT_THROW(morrisDesign(4, 3, 0, 1), std::invalid_argument);
  EXPECT_THROW(morrisDesign(1, 3, 4, 1), std::invalid_argument);
  EXPECT_THROW(morrisDesign(4, 0, 4, 1), std::invalid_argument);
  EXPECT_EQ(morrisDesign(6, 3, 4, 9).values, morrisDesign(6, 3, 4, 9).values);
  EXPECT_NE(morrisDesign(6, 3, 4, 9).values, morrisDesign(6, 3, 4, 10).values);
}

// y = sum c_i x_i with x_i = LO_i + u_i (HI_i - LO_i).
std::vector<double> linearOutputs(const Points& design, const std::vector<double>& coefficients,
                                  const std::vector<ParameterRange>& ranges) {
  // The elements start at zero, which the summing loop relies on.
  std::vector<double> y(design.rows);
  for (size_t r = 0; r < design.rows; ++r)
    for (size_t p = 0; p < design.columns; ++p) y[r] += coefficients[p] * valueAt(design.at(r, p), ranges[p]);
  return y;
}

TEST(MorrisIndices, ALinearFunctionGivesItsCoefficientsAsMuStar) {
  // The negative coefficient tells the measures apart: -2 must give mu = -2 but muStar = 2.
  const std::vector<double> coefficients = {3, -2, 0.5, 0};
  const std::vector<ParameterRange> unit(4);
  const Points design = morrisDesign(20, 4, 4, 321);
  const auto indices = morrisIndices(design, linearOutputs(design, coefficients, unit), 200, 1);
  ASSERT_EQ(indices.size(), 4u);
  for (size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(testing::Message() << "parameter " << p);
    EXPECT_NEAR(indices[p].muStar.value, std::fabs(coefficients[p]), 1e-12);
    EXPECT_NEAR(indices[p].mu, coefficients[p], 1e-12);
    // All effects of one parameter are equal here, so there is no spread and the interval of
    // muStar collapses onto its value.
    EXPECT_NEAR(indices[p].sigma, 0, 1e-12);
    EXPECT_NEAR(indices[p].muStar.low, std::fabs(coefficients[p]), 1e-12);
    EXPECT_NEAR(indices[p].muStar.high, std::fabs(coefficients[p]), 1e-12);
  }
  // Effects are per unit of the range: a range twice as wide doubles them.
  const std::vector<ParameterRange> wide = {{0, 2}, {-1, 1}, {5, 9}, {0, 1}};
  // The design is unchanged. The lower bounds cancel in the differences, so 0.5 on 5..9 gives an
  // effect of 0.5 * 4 = 2.
  const auto scaled = morrisIndices(design, linearOutputs(design, coefficients, wide), 200, 1);
  const double widths[] = {2, 2, 4, 1};
  for (size_t p = 0; p < 4; ++p) EXPECT_NEAR(scaled[p].muStar.value, std::fabs(coefficients[p]) * widths[p], 1e-11);
}

TEST(MorrisIndices, SeparatesInteractionFromLinearEffect) {
  // y = x0 + x1 x2: x0's effect is constant, x1's and x2's vary with the other.
  const Points design = morrisDesign(40, 3, 4, 8);
  std::vector<double> y(design.rows);
  // The effect of x1 is 4 * x2, which on four levels is 0, 4/3, 8/3 or 4, while that of x0 is 1
  // everywhere.
  for (size_t r = 0; r < design.rows; ++r) y[r] = design.at(r, 0) + 4 * design.at(r, 1) * design.at(r, 2);
  const auto indices = morrisIndices(design, y, 300, 2);
  EXPECT_NEAR(indices[0].sigma, 0, 1e-12);
  EXPECT_GT(indices[1].sigma, 0.5);
  EXPECT_GT(indices[2].sigma, 0.5);
  EXPECT_LE(indices[1].muStar.low, indices[1].muStar.value);
  EXPECT_GE(indices[1].muStar.high, indices[1].muStar.value);
  // Strictly below: effects that vary must leave the interval some width, unlike in the linear
  // case.
  EXPECT_LT(indices[1].muStar.low, indices[1].muStar.high);
}

TEST(MorrisIndices, RefusesOutputsThatDoNotFitTheDesign) {
  const Points design = morrisDesign(3, 2, 4, 1);
  EXPECT_THROW(morrisIndices(design, std::vector<double>(design.rows - 1), 10, 1), std::invalid_argument);
  Points broken = design;
  broken.at(1, 0) = broken.at(0, 0);  // step 0 moves nothing
  // Copying both coordinates makes rows 0 and 1 equal whichever of them the step had moved.
  broken.at(1, 1) = broken.at(0, 1);
  // The output vector has the right length, so the refusal can only come from the design.
  EXPECT_THROW(morrisIndices(broken, std::vector<double>(design.rows), 10, 1), std::invalid_argument);
}

}  // namespace
}  // namespace sampling
