// The Sobol sequence and the Saltelli sample against SciPy's unscrambled
// Sobol generator (Debian's python3-scipy, run by /usr/bin/python3): the same
// points, bit for bit.
#include "sampling/SobolSequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "sampling/SaltelliDesign.h"
#include "support/TempDirectory.h"
#include "support/ToolProcess.h"

namespace sampling {
namespace {

// SciPy's points first .. first + count - 1 of a `dimensions`-dimensional
// sequence, every coordinate read back from its exact hexadecimal form.
Points scipyPoints(unsigned dimensions, uint64_t first, uint64_t count) {
  // The three numbers arrive as arguments, so the script text is fixed. Warnings are silenced, and
  // the generator is moved forward only when the first point is not point 0.
  const std::string script =
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "from scipy.stats import qmc\n"
      "d, first, count = (int(a) for a in sys.argv[1:4])\n"
      "s = qmc.Sobol(d, scramble=False)\n"
      "if first:\n"
      "    s.fast_forward(first)\n"
      "for row in s.random(count):\n"
      "    print(' '.join(float(v).hex() for v in row))\n";
  testsupport::TempDirectory scratch;
  const std::string outFile = scratch.file("python.out"), errFile = scratch.file("python.err");
  // The arguments reach execvp without a shell, so the script needs no quoting. Both streams are
  // read back into outcome before the files are needed no more.
  const auto outcome = testsupport::finishProcess(
      testsupport::startProcess(
          "/usr/bin/python3",
          {"python3", "-c", script, std::to_string(dimensions), std::to_string(first), std::to_string(count)}, outFile, errFile),
      outFile, errFile);
  // A fatal assertion cannot be used in a function that returns a value. After a failed run the
  // missing numbers are reported below as well.
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.err;
  Points out(count, dimensions);
  const char* at = outcome.out.c_str();
  for (double& v : out.values) {
    char* end = nullptr;
    // strtod reads hexadecimal floats and skips blanks and line feeds alike, so the values are
    // taken as one stream, row after row.
    v = std::strtod(at, &end);
    // When no number is left, strtod leaves end at the start of its input.
    EXPECT_NE(end, at) << "SciPy gave fewer values than asked for";
    at = end;
  }
  return out;
}

TEST(SobolSequence, EqualsScipyBitForBit) {
  const struct {
    unsigned dimensions;
    uint64_t first, count;
  } cases[] = {
      {1, 0, 64},                              // van der Corput
      {SobolSequence::kMaxDimensions, 0, 1024},  // every carried dimension
      {24, 1000, 300},                          // starting inside the sequence, across 1024
      {7, (uint64_t{1} << 20) - 3, 6},          // across 2^20: bits beyond the first ten
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dimensions << " dimensions from point " << c.first);
    const Points ours = SobolSequence(c.dimensions).points(c.first, c.count);
    const Points theirs = scipyPoints(c.dimensions, c.first, c.count);
    // The loop below indexes both vectors by one counter, so a difference in size must stop the
    // test.
    ASSERT_EQ(ours.values.size(), theirs.values.size());
    size_t differing = 0;
    // The increment stands behind the &&, so it counts mismatches only, and just the first five
    // are printed. In the case starting at 1000 with 24 dimensions, value 50 is point 1002,
    // dimension 2.
    for (size_t i = 0; i < ours.values.size(); ++i)
      if (ours.values[i] != theirs.values[i] && differing++ < 5)
        ADD_FAILURE() << "point " << c.first + i / c.dimensions << " dimension " << i % c.dimensions << ": "
                      << ours.values[i] << " against " << theirs.values[i];
    EXPECT_EQ(differing, 0u);
  }
}

TEST(SaltelliDesign, TakesAAndBFromOneSequenceWithoutTheOrigin) {
  const unsigned k = 3;
  const uint64_t n = 16;
  const Points design = saltelliDesign(n, k);
  // Six dimensions for three parameters: columns 0 to 2 are A, 3 to 5 are B. Point 0, the origin,
  // is left out.
  const Points sobol = scipyPoints(2 * k, 1, n);  // points 1 to N
  ASSERT_EQ(design.rows, n * (k + 2));
  ASSERT_EQ(design.columns, k);
  for (uint64_t j = 0; j < n; ++j) {
    SCOPED_TRACE(testing::Message() << "base point " << j);
    for (unsigned c = 0; c < k; ++c) {
      // Each base point fills k + 2 rows: A, then one mixed row per parameter, then B. Base point
      // 2 thus has A in row 10, the mixed rows in 11 to 13 and B in 14.
      EXPECT_EQ(design.at(j * (k + 2), c), sobol.at(j, c)) << "A";
      EXPECT_EQ(design.at(j * (k + 2) + k + 1, c), sobol.at(j, k + c)) << "B";
      // Mixed row i is A with column i alone taken from B.
      for (unsigned i = 0; i < k; ++i)
        EXPECT_EQ(design.at(j * (k + 2) + 1 + i, c), i == c ? sobol.at(j, k + c) : sobol.at(j, c)) << "AB_" << i;
    }
  }
}

TEST(SobolSequence, RefusesWhatItCannotGive) {
  EXPECT_THROW(SobolSequence(0), std::invalid_argument);
  EXPECT_THROW(SobolSequence(SobolSequence::kMaxDimensions + 1), std::invalid_argument);
  // The last valid index is kMaxPoints - 1: two points from there run past the end, while one
  // still fits.
  EXPECT_THROW(SobolSequence(2).points(SobolSequence::kMaxPoints - 1, 2), std::invalid_argument);
  EXPECT_NO_THROW(SobolSequence(2).points(SobolSequence::kMaxPoints - 1, 1));
  EXPECT_THROW(saltelliDesign(0, 2), std::invalid_argument);
  EXPECT_THROW(saltelliDesign(4, 0), std::invalid_argument);
  // A and B together need 2k dimensions, so one parameter more than half the maximum is too many.
  EXPECT_THROW(saltelliDesign(4, SobolSequence::kMaxDimensions / 2 + 1), std::invalid_argument);
}

}  // namespace
}  // namespace sampling
