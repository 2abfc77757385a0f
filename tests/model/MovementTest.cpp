// The female movement rule: direction classes, thresholds, wrapping, blocked
// targets and the draw of a vector of no length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "model/ModelSwarm.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

// Target offset of each class: columns x - 1, x, x + 1; rows y + 1, y, y - 1.
struct Offset {
  int32_t dx;
  int32_t dy;
};
constexpr Offset kTargets[10] = {{0, 0},  {-1, 1}, {0, 1},   {1, 1},  {-1, 0},
                                 {0, 0},  {1, 0},  {-1, -1}, {0, -1}, {1, -1}};

// A built model without agents (its build draws nothing) on a 9 x 7 world.
struct World : testsupport::BuiltModel {
  explicit World(uint32_t seed = platform::kDefaultSeed, int32_t width = 9, int32_t height = 7)
      : BuiltModel(
            testsupport::ModelShape().seed(seed).worldXSize(width).worldYSize(height).numMenAgents(0).numFemAgents(0)),
        space(model.getFinSpace()) {}
  Femagent& female(int32_t x, int32_t y) {
    females.push_back(std::make_unique<Femagent>());
    females.back()->setModelSwarm(&model);
    space->addFemAgentAtXY(females.back().get(), x, y);
    return *females.back();
  }
  void sides(int32_t x, int32_t y, int32_t n, int32_t w, int32_t s, int32_t e) {
    space->getFinLattice()->put(x, space->ynorm(y + 1), n);
    space->getFinLattice()->put(space->xnorm(x - 1), y, w);
    space->getFinLattice()->put(x, space->ynorm(y - 1), s);
    space->getFinLattice()->put(space->xnorm(x + 1), y, e);
  }
  FinSpace* space;
  std::vector<std::unique_ptr<Femagent>> females;
};

// The first seed (from 1) whose first integer draws from [1, 9] are `draws`.
uint32_t seedDrawing(std::vector<int32_t> draws) {
  for (uint32_t seed = 1;; ++seed) {
    platform::RandomSource probe(seed);
    bool match = true;
    for (int32_t d : draws) match = match && probe.integers.draw(1, 9) == d;
    if (match) return seed;
  }
}

TEST(MovementRule, DirectionClassesOfTheSideValues) {
  struct {
    const char* name;
    int32_t n, w, s, e;
    int expected;
  } cases[] = {
      {"uniform 5: (-5, -5)", 5, 5, 5, 5, 7},
      {"east 10: (5, 0)", 0, 0, 0, 10, 6},
      {"west 10: (-15, 0)", 0, 10, 0, 0, 4},
      {"east and west 10: (-10, 0)", 0, 10, 0, 10, 4},
      {"north 4, south 1: (0, 0.5)", 4, 0, 1, 0, 2},
      {"west 10, north 40: (-15, 20)", 40, 10, 0, 0, 1},
      {"east 40, north 40: (20, 20)", 40, 0, 0, 40, 3},
      {"south 10: (0, -15)", 0, 0, 10, 0, 8},
      {"east 40, south 10: (20, -15)", 0, 0, 10, 40, 9},
      {"all zero: no length", 0, 0, 0, 0, 5},
      {"east 30, west 10: (0, 0)", 0, 10, 0, 30, 5},
      {"north 30, south 10: (0, 0)", 30, 0, 10, 0, 5},
      // (109552575, 189750626) with 189750626^2 - 3 * 109552575^2 = 1: the unit
      // vector's x lies 5e-18 below 0.5, inside the half ulp of a double there.
      // Held as a double, as the rule holds finDx, it is 0.5: class 3, not 2.
      {"unit x rounds up to 0.5", 379501252, 0, 0, 219105150, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Femagent::directionClass(c.n, c.w, c.s, c.e), c.expected);
  }
}

// The integer shortcut against the extended-precision rule: every small
// neighbourhood, random ones up to the bound, and ones on the edge of a
// class's cone (3a^2 - b^2 = +-1, 2, ...), where a wrong shortcut would differ.
TEST(MovementRule, IntegerClassesAreTheExtendedRulesBelowTheBound) {
  auto same = [](int64_t n, int64_t w, int64_t s, int64_t e) {
    const auto d = [](int64_t v) { return static_cast<double>(v); };
    const int fast = Femagent::directionClass(d(n), d(w), d(s), d(e));
    const int extended = Femagent::directionClassExtended(d(n), d(w), d(s), d(e));
    if (fast == extended) return true;
    ADD_FAILURE() << "N " << n << " W " << w << " S " << s << " E " << e << ": " << fast << " where the extended rule gives "
                  << extended;
    return false;
  };
  for (int64_t n = -3; n <= 12; ++n)
    for (int64_t w = -3; w <= 12; ++w)
      for (int64_t s = -3; s <= 12; ++s)
        for (int64_t e = -3; e <= 12; ++e) ASSERT_TRUE(same(n, w, s, e));
  const int64_t top = static_cast<int64_t>(Femagent::kIntegerClassBound) - 1;
  std::mt19937_64 rng(22);
  std::uniform_int_distribution<int64_t> any(-top, top);
  std::uniform_int_distribution<int64_t> small(0, 1000);
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(same(any(rng), any(rng), any(rng), any(rng)));
  // On the cones' edges: the pairs with b^2 - 3a^2 = 1 or -2 (from (2, 1) and
  // (1, 1), each next one (2b + 3a, b + 2a)), whose unit vectors come closest
  // to the thresholds, in every orientation and sign, W and S small.
  for (auto [b, a] : {std::pair<int64_t, int64_t>{2, 1}, std::pair<int64_t, int64_t>{1, 1}}) {
    for (; b < top; std::tie(b, a) = std::pair{2 * b + 3 * a, b + 2 * a}) {
      for (const auto& [da, db] : {std::pair{a, b}, std::pair{b, a}})
        for (int64_t sign : {1, -1})
          for (int64_t w : {int64_t{0}, small(rng)})
            for (int64_t s : {int64_t{0}, small(rng)}) {
              const int64_t e = sign * da + 3 * w;
              const int64_t n = db + 3 * s;
              if (std::abs(e) > top || std::abs(n) > top) continue;
              ASSERT_TRUE(same(n, w, s, e));
              ASSERT_TRUE(same(-n + 6 * s, w, s, e));
            }
    }
  }
}

TEST(MovementRule, ThresholdsOfTheUnitVector) {
  const double below = std::nextafter(0.5, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double dx;
    double dy;
    int expected;
  } cases[] = {
      {-0.6, 0.5, 1},     {-0.5, 0.5, 2},     {below, 0.5, 2},       {0.5, 0.5, 3},
      {-0.6, below, 4},    {-0.6, -0.5, 4},    {0.5, -0.5, 6},       {1.0, 0.0, 6},
      {-0.6, -0.6, 7},    {-0.5, -0.6, 8},    {0.5, -0.6, 9},
      {-std::nextafter(0.5, 1.0), 0.0, 4},     {0.0, -std::nextafter(0.5, 1.0), 8},
      {-0.5, -0.5, 5},    {below, below, 5},    {nan, nan, 5},          {nan, 0.7, 2},
      {0.7, nan, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.dx) << ", " << static_cast<double>(c.dy));
    EXPECT_EQ(Femagent::directionClassOfUnit(c.dx, c.dy), c.expected);
  }
}

TEST(MovementRule, FemaleStepsToTheCellOfHerClassWithoutDrawing) {
  struct {
    const char* name;
    int32_t x, y;
    int32_t n, w, s, e;
    int32_t targetX, targetY;
  } cases[] = {
      {"uniform 5", 4, 3, 5, 5, 5, 5, 3, 2},
      {"east 10", 4, 3, 0, 0, 0, 10, 5, 3},
      {"north 4 south 1", 4, 3, 4, 0, 1, 0, 4, 4},
      {"west 10 north 40", 4, 3, 40, 10, 0, 0, 3, 4},
      {"east 40 south 10", 4, 3, 0, 0, 10, 40, 5, 2},
      {"class 4 at x = 0 wraps", 0, 3, 0, 10, 0, 0, 8, 3},
      {"class 2 at the top row wraps", 2, 6, 4, 0, 1, 0, 2, 0},
      {"class 7 at the corner wraps", 0, 0, 5, 5, 5, 5, 8, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.sides(c.x, c.y, c.n, c.w, c.s, c.e);
    Femagent& female = world.female(c.x, c.y);
    const uint64_t before = world.random.generator.getDrawsConsumed();
    EXPECT_EQ(female.stepfem(), &female);
    EXPECT_EQ(female.getX(), c.targetX);
    EXPECT_EQ(female.getY(), c.targetY);
    EXPECT_EQ(world.space->getFemAgentAtXY(c.targetX, c.targetY), &female);
    if (c.targetX != c.x || c.targetY != c.y) {
      EXPECT_EQ(world.space->getFemAgentAtXY(c.x, c.y), nullptr);
    }
    EXPECT_EQ(world.random.generator.getDrawsConsumed(), before);
  }
}

TEST(MovementRule, VectorOfNoLengthTakesOneDraw) {
  for (int32_t drawn = 1; drawn <= 9; ++drawn) {
    SCOPED_TRACE(drawn);
    const uint32_t seed = seedDrawing({drawn});
    World world(seed);
    Femagent& female = world.female(4, 3);
    female.moveToBestSpot();
    EXPECT_EQ(female.getX(), 4 + kTargets[drawn].dx);
    EXPECT_EQ(female.getY(), 3 + kTargets[drawn].dy);
    EXPECT_EQ(world.space->getFemAgentAtXY(female.getX(), female.getY()), &female);
    platform::RandomSource reference(seed);
    reference.integers.draw(1, 9);
    EXPECT_EQ(world.random.generator.getDrawsConsumed(), reference.generator.getDrawsConsumed());
  }
}

TEST(MovementRule, AnotherFemaleBlocksTheTargetAndAMaleDoesNot) {
  World world;
  world.sides(4, 3, 0, 0, 0, 10);  // class 6: target (5, 3)
  Femagent& blocker = world.female(5, 3);
  Femagent& mover = world.female(4, 3);
  const uint64_t before = world.random.generator.getDrawsConsumed();
  mover.stepfem();
  EXPECT_EQ(mover.getX(), 4);
  EXPECT_EQ(world.space->getFemAgentAtXY(4, 3), &mover);
  EXPECT_EQ(world.space->getFemAgentAtXY(5, 3), &blocker);
  EXPECT_EQ(world.random.generator.getDrawsConsumed(), before);

  World other;
  other.sides(4, 3, 0, 0, 0, 10);
  Menagent male;
  male.setMenFin(other.space->getFinAtXY(5, 3));
  other.space->addMenAgentAtXY(&male, 5, 3);
  Femagent& walker = other.female(4, 3);
  walker.stepfem();
  EXPECT_EQ(walker.getX(), 5);
  EXPECT_EQ(other.space->getFemAgentAtXY(5, 3), &walker);
}

TEST(MovementRule, DisplacedFemaleReentersTheGridWhereSheMoves) {
  // Two draws of 5: she first stays (the cell is held by another female),
  // then, once the cell is free, takes it again.
  World world(seedDrawing({5, 5}));
  world.space->setFemAgentOverwriteWarnings(false);
  Femagent& displaced = world.female(4, 3);
  Femagent& holder = world.female(4, 3);
  displaced.stepfem();
  EXPECT_EQ(displaced.getX(), 4);
  EXPECT_EQ(world.space->getFemAgentAtXY(4, 3), &holder);
  world.space->moveFemAgentToXY(&holder, 0, 0);
  displaced.stepfem();
  EXPECT_EQ(world.space->getFemAgentAtXY(4, 3), &displaced);

  World moving;
  moving.space->setFemAgentOverwriteWarnings(false);
  Femagent& first = moving.female(4, 3);
  Femagent& second = moving.female(4, 3);
  moving.sides(4, 3, 0, 0, 0, 10);
  first.stepfem();
  EXPECT_EQ(moving.space->getFemAgentAtXY(5, 3), &first);
  EXPECT_EQ(moving.space->getFemAgentAtXY(4, 3), &second);
}

}  // namespace
}  // namespace model
