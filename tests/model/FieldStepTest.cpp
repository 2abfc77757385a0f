// The field update: worked values, agent influence, non-finite coefficients,
// and the row-wise step against a plain per-cell reference on random fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "tests/model/ModelTestSupport.h"

namespace model {
namespace {

using testing::Coefficients;
using testing::fillField;
using testing::makeSpace;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// --- a plain reading of the update rule, cell by cell -----------------------------

int32_t referenceTruncate(long double value) {
  // A NaN compares false with both limits below, so without this line it would reach the cast,
  // where converting it is undefined.
  if (std::isnan(value)) return 0;
  // Both limits are tested before the cast because converting a floating value outside int32 has
  // no defined result.
  if (value >= 2147483647.0L) return kInt32Max;
  if (value <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(value));
}

struct Lattices {
  std::vector<int32_t> fin;
  std::vector<int32_t> finww;
};

// x outer, y inner; neighbours through getFinAtXY; arithmetic in long double
// with betta and finHere*finHere rounded to double where the rule says so.
Lattices referenceStep(const FinSpace& space) {
  const int32_t w = space.getSizeX();
  const int32_t h = space.getSizeY();
  // New values go to a buffer of their own: the neighbours must be read as they were before the
  // step, whatever the visiting order.
  std::vector<int32_t> finww(static_cast<size_t>(w) * h);
  const double epsilon = space.getEp();
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      double betta = -0.01;
      double gamma = 0.000001;
      double delta = 0;
      // A male replaces gamma with his own and adds betm to the base rate, so betm 0.5 makes betta
      // 0.49. Without a male delta stays 0.
      if (const Menagent* male = space.getMenAgentAtXY(x, y)) {
        gamma = male->getMenGam();
        betta = static_cast<double>(static_cast<long double>(space.getBetm()) + betta);
        delta = space.getDelt();
      }
      // betf comes off the betta the male branch left, already rounded to double. With betm 0.5
      // and betf 0.7 a shared cell gets about -0.21.
      if (space.getFemAgentAtXY(x, y) != nullptr) {
        betta = static_cast<double>(static_cast<long double>(betta) - space.getBetf());
      }
      const double finHere = space.getFinLattice()->get(x, y);
      const double finN = space.getFinAtXY(x, y + 1);
      const double finW = space.getFinAtXY(x - 1, y);
      const double finS = space.getFinAtXY(x, y - 1);
      const double finE = space.getFinAtXY(x + 1, y);
      const long double s = ((static_cast<long double>(finN) + finW) + finS) + finE;
      const long double laplacian = s - 4.0L * finHere;
      const double square = static_cast<double>(static_cast<long double>(finHere) * finHere);
      // The terms are added left to right in long double. Regrouping them can change the last
      // bits, and so the stored integer when a result lies close to a whole number.
      long double finNew = ((finHere + epsilon * laplacian) + betta * static_cast<long double>(finHere)) -
                           gamma * static_cast<long double>(square) + delta;
      // A NaN is not less than 0 and passes this line; referenceTruncate() then makes it 0.
      if (finNew < 0) finNew = 0;
      finww[static_cast<size_t>(y) * w + x] = referenceTruncate(finNew);
    }
  }
  Lattices out{std::vector<int32_t>(finww.size()), std::vector<int32_t>(finww.size())};
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h; ++y) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const int32_t value = finww[i];
      out.fin[i] = value;
      // Five times the value, capped at 249: 49 gives 245, while 50 would give 250 and becomes
      // 249. Long double keeps value * 250 from overflowing int32.
      long double d = (static_cast<long double>(value) * 250) / 50;
      if (d > 249) d = 249;
      out.finww[i] = referenceTruncate(d);
    }
  }
  return out;
}

std::vector<int32_t> contents(const platform::IntLattice& lattice) {
  return std::vector<int32_t>(lattice.data(), lattice.data() + lattice.cellCount());
}

// --- worked values ------------------------------------------------------------------

TEST(FieldStep, UniformFieldsWithoutAgents) {
  // With equal neighbours the Laplacian is 0. On paper 1000 gives 1000 - 10 - 1 = 989, but the
  // rounded coefficients leave it just short, and truncation stores 988.
  struct {
    int32_t value;
    int32_t expected;
  } cases[] = {
      {1000, 988},  // plain double arithmetic would give 989
      {10, 9},      // 10 - 0.1 - 0.0001 = 9.8999
      {1, 0},
      {0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto space = makeSpace(5, 4);
    fillField(*space, c.value);
    space->stepRFin();
    for (int32_t v : contents(*space->getFinLattice())) ASSERT_EQ(v, c.expected);
  }
}

// Truncation turns even a small fractional loss into a whole unit: 100 falls to 98.99 and is
// stored as 98.
TEST(FieldStep, UniformFieldFallsByAtLeastOnePerStep) {
  for (int32_t value : {1, 2, 7, 50, 99, 100, 101, 1999, 123456}) {
    SCOPED_TRACE(value);
    auto space = makeSpace(3, 3);
    fillField(*space, value);
    space->stepRFin();
    EXPECT_LE(space->getFinAtXY(1, 1), value - 1);
  }
}

// The member here is the male's menFin, which placing him writes into his cell; neighbours is the
// value of the rest of the field.
struct MaleCellCase {
  const char* name;
  int32_t here;
  int32_t neighbours;
  Coefficients coefficients;
  double menGam;
  int32_t expected;
};

TEST(FieldStep, MaleCells) {
  const MaleCellCase cases[] = {
      // betta is the double nearest 0.49; 1000 + 490 - 500 + 1 comes out just below 991.
      {"male on 1000", 1000, 1000, {0.05, 0.7, 0.5, 1.0}, 0.0005, 990},
      // 2000 - 400 + 980 - 4000 + 1 = -1419, clamped.
      {"male on 2000 among zeros", 2000, 0, {0.05, 0.7, 0.5, 1.0}, 0.001, 0},
      {"male on an empty field", 0, 0, {0.05, 0.7, 0.5, 2.7}, 0.0005, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto space = makeSpace(5, 5, c.coefficients);
    // The field is filled before the male is placed, because placing him writes his menFin into
    // the cell and a later fill would overwrite it.
    fillField(*space, c.neighbours);
    Menagent male;
    male.setMenFin(c.here)->setMenGam(c.menGam);
    space->addMenAgentAtXY(&male, 2, 2);
    space->stepRFin();
    EXPECT_EQ(space->getFinAtXY(2, 2), c.expected);
  }
}

// 2^26 * 1.49 is 99992207.36, so the delta carries the sum to the very edge of 99992208. In the
// second case the gamma term is 2^24 + 0.25, and 134217729 - 16777216 = 117440513.
TEST(FieldStep, RoundingsToDoubleThatDecideTheResult) {
  // ep 0 leaves the local terms alone. Worked in exact arithmetic:
  //  - betm 0.5 on 2^26 with gamma 0 and delta 0.6400000001: with betta the
  //    double nearest 0.49 the result lies 5e-10 below 99992208; with betta
  //    left in extended precision it would lie 9e-11 above.
  //  - (2^27 + 1)^2 = 2^54 + 2^28 + 1 rounds to the double 2^54 + 2^28; with
  //    gamma 2^-30, betta 0 (betm 0.01) and delta 0.25 the result is exactly
  //    117440513, where the unrounded square gives 2^-30 less.
  struct {
    const char* name;
    int32_t here;
    double betm;
    double menGam;
    double deltm;
    int32_t expected;
  } cases[] = {
      {"betta rounded after the male's adjustment", 1 << 26, 0.5, 0.0, 0.6400000001, 99992207},
      {"square rounded before gamma", (1 << 27) + 1, 0.01, 0x1p-30, 0.25, 117440513},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto space = makeSpace(3, 3, {0.0, 0.7, c.betm, c.deltm});
    Menagent male;
    male.setMenFin(c.here)->setMenGam(c.menGam);
    space->addMenAgentAtXY(&male, 1, 1);
    space->stepRFin();
    EXPECT_EQ(space->getFinAtXY(1, 1), c.expected);
  }
}

TEST(FieldStep, DisplayValuesFollowTheStoredValues) {
  // ep 0, betta 0 (betm 0.01), gamma 0 and delta 0 on the male cells keep their values.
  struct {
    int32_t value;
    int32_t display;
  } cases[] = {{0, 0}, {1, 5}, {49, 245}, {50, 249}, {1000, 249}};
  auto space = makeSpace(5, 1, {0.0, 0.7, 0.01, 0.0});
  // The grid keeps pointers to the males. A deque leaves its elements in place when one is added
  // at the end, where a vector could move them.
  std::deque<Menagent> males;
  for (int32_t x = 0; x < 5; ++x) {
    males.emplace_back().setMenFin(cases[x].value)->setMenGam(0.0);
    space->addMenAgentAtXY(&males.back(), x, 0);
  }
  space->stepRFin();
  for (int32_t x = 0; x < 5; ++x) {
    SCOPED_TRACE(cases[x].value);
    EXPECT_EQ(space->getFinAtXY(x, 0), cases[x].value);
    EXPECT_EQ(space->getFinValues()->get(x, 0), cases[x].display);
  }
}

TEST(FieldStep, OneCellWorldSeesOnlyItself) {
  // L = 0 whatever the coefficient of diffusion.
  auto space = makeSpace(1, 1, {1e9, 0.7, 0.5, 1.0});
  // All four neighbours wrap onto the cell itself: 4 * 1000 - 4 * 1000 = 0, so even ep 1e9 adds
  // nothing and 1000 falls to 988.
  fillField(*space, 1000);
  space->stepRFin();
  EXPECT_EQ(space->getFinAtXY(0, 0), 988);
}

TEST(FieldStep, OnlyGridOccupantsCount) {
  auto space = makeSpace(3, 3);
  fillField(*space, 1000);
  Menagent first;
  first.setMenFin(1000)->setMenGam(0.0005);
  Menagent refused;
  refused.setMenFin(1000)->setMenGam(0.5);  // would drive the cell to 0
  space->addMenAgentAtXY(&first, 1, 1);
  space->addMenAgentAtXY(&refused, 1, 1);
  space->stepRFin();
  EXPECT_EQ(space->getFinAtXY(1, 1), 990);
}

TEST(FieldStep, FemaleCellCountsOnceHoweverManyFemalesNameIt) {
  auto once = makeSpace(3, 3);
  auto twice = makeSpace(3, 3);
  fillField(*once, 1000);
  fillField(*twice, 1000);
  Femagent a, b, c;
  once->addFemAgentAtXY(&a, 1, 1);
  // After c replaces b in the grid, b still carries the coordinates (1, 1). A step that went by
  // the females' own coordinates would subtract betf twice.
  twice->setFemAgentOverwriteWarnings(false);
  twice->addFemAgentAtXY(&b, 1, 1);
  twice->addFemAgentAtXY(&c, 1, 1);
  once->stepRFin();
  twice->stepRFin();
  EXPECT_EQ(contents(*once->getFinLattice()), contents(*twice->getFinLattice()));
  EXPECT_LT(once->getFinAtXY(1, 1), 988);  // betf lowered the rate
}

TEST(FieldStep, CoefficientChangesTakeEffectAtTheNextStep) {
  auto space = makeSpace(3, 1, {0.0, 0.7, 0.5, 1.0});
  space->getFinLattice()->put(1, 0, 1000);
  space->stepRFin();
  EXPECT_EQ(space->getFinAtXY(0, 0), 0);  // no diffusion
  // The first step left 988 at (1, 0). With ep 0.05 cell (0, 0) now gains 0.05 * 988 = 49.4 from
  // it.
  space->setEp(0.05);
  space->stepRFin();
  EXPECT_GT(space->getFinAtXY(0, 0), 0);
}

TEST(FieldStep, NonFiniteAndHugeResultsStayInRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite ep gives minus infinity at the centre, clamped to 0, and plus infinity at the
  // side, clamped to the largest int32. In the last case the side gains 0.05 * 2147483647 =
  // 107374182.35, while the square term at the centre, about 4.6e12, drives it below 0.
  struct {
    const char* name;
    Coefficients coefficients;
    int32_t centre;          // the rest of a 3 x 3 field is 0
    int32_t expectedCentre;  // L < 0 there
    int32_t expectedSide;    // L > 0 at (1, 0)
    int32_t expectedCorner;  // L = 0 at (0, 0): an infinite epsilon makes it not a number
  } cases[] = {
      {"ep not a number", {std::nan(""), 0.7, 0.5, 1.0}, 100, 0, 0, 0},
      {"ep infinite", {inf, 0.7, 0.5, 1.0}, 100, 0, kInt32Max, 0},
      {"largest value among zeros", {0.05, 0.7, 0.5, 1.0}, kInt32Max, 0, 107374182, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto space = makeSpace(3, 3, c.coefficients);
    space->getFinLattice()->put(1, 1, c.centre);
    space->stepRFin();
    EXPECT_EQ(space->getFinAtXY(1, 1), c.expectedCentre);
    EXPECT_EQ(space->getFinAtXY(1, 0), c.expectedSide);
    EXPECT_EQ(space->getFinAtXY(0, 0), c.expectedCorner);
    for (int32_t v : contents(*space->getFinValues())) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 249);
    }
  }
}

TEST(FieldStep, ResultsBeyondTheInt32RangeAreClamped) {
  auto space = makeSpace(2, 2, {0.05, 0.7, 1e10, 1.0});
  fillField(*space, 0);
  Menagent male;
  male.setMenFin(1000)->setMenGam(0.0);
  // The rate term is about 1e13, and gamma 0 takes nothing off it, so the clamp decides. The
  // display value must still come out as 249.
  space->addMenAgentAtXY(&male, 0, 0);
  space->stepRFin();
  EXPECT_EQ(space->getFinAtXY(0, 0), kInt32Max);
  EXPECT_EQ(space->getFinValues()->get(0, 0), 249);
}

// --- the step against the reference ---------------------------------------------------

int32_t randomFieldValue(std::mt19937& rng) {
  // Six draws in ten are small, up to 60 (around 50, where the display cap begins) or up to 3000.
  // The others bring in negatives and large values, whose square term empties the cell while its
  // neighbours gain a lot.
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
    case 1:
    case 2:
      return std::uniform_int_distribution<int32_t>(0, 60)(rng);
    case 3:
    case 4:
    case 5:
      return std::uniform_int_distribution<int32_t>(0, 3000)(rng);
    case 6:
      return std::uniform_int_distribution<int32_t>(-5, 5)(rng);
    case 7:
      // Squares beyond 2^53: their rounding to double matters.
      return std::uniform_int_distribution<int32_t>(90000000, 100000000)(rng);
    case 8:
      return std::uniform_int_distribution<int32_t>(1 << 27, kInt32Max)(rng);
    default:
      return std::uniform_int_distribution<int32_t>(std::numeric_limits<int32_t>::min(), kInt32Max)(rng);
  }
}

struct WorldCase {
  int32_t width;
  int32_t height;
};

class FieldStepReference : public ::testing::TestWithParam<WorldCase> {};

bool sanitized() {
  const char* value = std::getenv("FINWORLD_SANITIZED");
  // A variable that is set but empty counts as unset; other text, "0" included, counts as set.
  return value != nullptr && *value != '\0';
}

// Every thread count and kernel: the rows split over the threads give the
// same bits.
TEST_P(FieldStepReference, RowWiseStepGivesTheSameBitsAsThePlainReading) {
  const WorldCase world = GetParam();
  if (world.width * world.height > 20000 && sanitized()) GTEST_SKIP() << "large world, sanitized build";
  const Coefficients coefficientSets[] = {
      {0.05, 0.7, 0.5, 1.0}, {0.2, 0.3, 0.9, 2.7}, {0.01, 0.013, 0.037, 0.1}, {0.24, 1.1, 0.7, 13.3}};
  struct Run {
    FieldKernel kernel;
    int threads;
    Coefficients coefficients;
  };
  std::vector<Run> runs;
  // Two threads are run for the x87 kernel and left out for the others, which makes 16 runs for
  // x87 and 12 for each other kernel.
  for (FieldKernel kernel : testing::supportedFieldKernels())
    for (int threads : {1, 2, 3, 8})
      if (kernel == FieldKernel::x87 || threads != 2)
        for (const Coefficients& coefficients : coefficientSets) runs.push_back({kernel, threads, coefficients});
  for (const auto& [kernel, threads, coefficients] : runs) {
    // The seed depends on the world's size alone, so runs that differ in kernel, threads or
    // coefficients start from the same field. 7 x 5 gives 55438.
    std::mt19937 rng(static_cast<uint32_t>(world.width * 7919 + world.height));
    auto space = makeSpace(world.width, world.height, coefficients);
    space->setThreads(threads)->setFieldKernel(kernel);
    ASSERT_EQ(space->getThreads(), threads);
    const size_t cells = static_cast<size_t>(world.width) * world.height;
    for (int32_t y = 0; y < world.height; ++y)
      for (int32_t x = 0; x < world.width; ++x) space->getFinLattice()->put(x, y, randomFieldValue(rng));
    // About a fifth of the cells hold a male, a fifth a female, some both;
    // placed in random order, some on cells already taken.
    std::deque<Menagent> males;
    std::deque<Femagent> females;
    std::uniform_int_distribution<int32_t> column(0, world.width - 1);
    std::uniform_int_distribution<int32_t> row(0, world.height - 1);
    std::uniform_real_distribution<double> gam(0.0001, 0.001);
    space->setFemAgentOverwriteWarnings(false);
    auto placeMale = [&] {
      // His menFin is the value already in the cell, so placing him on a free cell leaves the
      // field unchanged. On a taken cell he is refused, yet he stays in males.
      const int32_t x = column(rng), y = row(rng);
      males.emplace_back().setMenFin(space->getFinAtXY(x, y))->setMenGam(gam(rng));
      space->addMenAgentAtXY(&males.back(), x, y);
    };
    // The + 1 gives even the 1 x 1 world a male and a female; males.front() below relies on it.
    for (size_t i = 0; i < cells / 5 + 1; ++i) {
      placeMale();
      space->addFemAgentAtXY(&females.emplace_back(), column(rng), row(rng));
    }
    for (int step = 0; step < 4; ++step) {
      if (step == 2) {
        // Newcomers between two steps, and females moving off their cells.
        for (size_t i = 0; i < cells / 10 + 1; ++i) placeMale();
        for (size_t i = 0; i < females.size(); i += 3) space->moveFemAgentToXY(&females[i], column(rng), row(rng));
      }
      // The first male was placed on an empty grid, so he holds a cell and his tripled menGam
      // reaches the update. A later male may have been refused.
      if (step == 3) {
        // A male's menGam set between two steps counts at the next one.
        males.front().setMenGam(males.front().getMenGam() * 3);
      }
      SCOPED_TRACE(::testing::Message() << world.width << "x" << world.height << " ep " << coefficients.ep
                                        << " step " << step << " threads " << threads << " kernel "
                                        << fieldKernelName(kernel));
      // The reference has to read the field before stepRFin() replaces it. It starts from the
      // space's current field at each step, so a mismatch belongs to that step.
      const Lattices expected = referenceStep(*space);
      space->stepRFin();
      ASSERT_EQ(contents(*space->getFinLattice()), expected.fin);
      ASSERT_EQ(contents(*space->getFinValues()), expected.finww);
      ASSERT_EQ(expected.fin.size(), cells);
    }
  }
}

// Small sizes make neighbours coincide: one cell wide, west and east are the cell itself; two
// wide, they are the same other cell. Several worlds have fewer rows than the eight threads.
INSTANTIATE_TEST_SUITE_P(OddWorlds, FieldStepReference,
                         ::testing::Values(WorldCase{7, 5}, WorldCase{1, 9}, WorldCase{9, 1}, WorldCase{1, 1},
                                           WorldCase{2, 2}, WorldCase{3, 1}, WorldCase{1, 2}, WorldCase{2, 3},
                                           WorldCase{3, 2}, WorldCase{16, 16}, WorldCase{33, 17},
                                           WorldCase{75, 75}, WorldCase{8, 3}, WorldCase{513, 257},
                                           WorldCase{64, 1031}),
                         [](const ::testing::TestParamInfo<WorldCase>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores, so
                           // a world reads 7x5.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace model

namespace model {
namespace {

// The threshold is 512 * 256 = 131072 cells; 511 * 256 = 130816 stays on one thread. The cap is 8,
// and a single row gives 1 whatever its length.
TEST(FieldStepThreads, AutomaticCountIsOneForSmallWorldsElseTheCoresUpToTheCap) {
  struct {
    int32_t width, height, cores, expected;
  } cases[] = {
      {75, 75, 15, 1},        // the default world
      {511, 256, 15, 1},      // just below the threshold
      {512, 256, 15, 8},      // at it: the cap
      {512, 256, 3, 3},       // fewer cores than the cap
      {2048, 2048, 1, 1},     // one core
      {131072, 1, 8, 1},      // one row cannot be split
      {2048, 2048, 64, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " on " << c.cores);
    EXPECT_EQ(FinSpace::automaticThreadsFor(c.width, c.height, c.cores), c.expected);
  }
  auto space = testing::makeSpace(4, 4);
  EXPECT_EQ(space->getThreads(), 1);
  // Counts below 1 are taken as 1. An explicit 3 is kept even in this world of 16 cells, where
  // automaticThreads() gives 1.
  EXPECT_EQ(space->setThreads(0)->getThreads(), 1);
  EXPECT_EQ(space->setThreads(-5)->getThreads(), 1);
  EXPECT_EQ(space->setThreads(3)->getThreads(), 3);
  EXPECT_EQ(space->automaticThreads(), 1);
}

}  // namespace
}  // namespace model
