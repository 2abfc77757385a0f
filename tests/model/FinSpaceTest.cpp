/*
 * Checks a FinSpace as a torus world, where coordinates beyond an edge wrap to the opposite side
 * and two lattices, the field and its display values, lie beside a grid of males and a grid of
 * females. Placing a male writes his truncated menFin into the field and is refused on a taken
 * cell, while a female replaces the one already there. The display lattice stays 0 until
 * stepRFin() runs. The size is set first and judged in createEnd(); once the lattices exist it is
 * fixed.
 */
#include "model/FinSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/Femagent.h"
#include "model/Menagent.h"
#include "platform/ProbeRegistry.h"
#include "tests/model/ModelTestSupport.h"

namespace model {
namespace {

using testing::makeSpace;

// One value is wrapped on both axes of a 7 x 5 world. -8 gives 6 on x (-8 + 14) and 2 on y (-8 +
// 10); adding the size just once would leave -1 and -3.
TEST(FinSpaceWrap, CoordinatesWrapOntoTheTorus) {
  auto space = makeSpace(7, 5);
  struct {
    int32_t a;
    int32_t x;
    int32_t y;
  } cases[] = {
      {-1, 6, 4},  {7, 0, 2},   {5, 5, 0},   {-7, 0, 3},  {-5, 2, 0}, {17, 3, 2}, {13, 6, 3},
      {0, 0, 0},   {3, 3, 3},   {6, 6, 1},   {4, 4, 4},
      // Below -size: still a cell of the world.
      {-8, 6, 2},  {-15, 6, 0}, {-1000, 1, 0},
      {std::numeric_limits<int32_t>::min(), 5, 2}, {std::numeric_limits<int32_t>::max(), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(space->xnorm(c.a), c.x);
    EXPECT_EQ(space->ynorm(c.a), c.y);
  }
}

TEST(FinSpaceWrap, EveryCoordinateOfAOneByOneWorldIsTheCell) {
  auto space = makeSpace(1, 1);
  for (int32_t a : {-1, 0, 1, 2, -2, 99}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(space->xnorm(a), 0);
    EXPECT_EQ(space->ynorm(a), 0);
  }
}

TEST(FinSpaceWrap, ReadingAcrossTheEdgeReachesTheOppositeCell) {
  auto space = makeSpace(7, 5);
  space->getFinLattice()->put(6, 0, 41);
  space->getFinLattice()->put(0, 4, 17);
  // (-1, 5) wraps to (6, 0) and (7, -1) to (0, 4). The unequal sides would show x and y being
  // swapped.
  EXPECT_EQ(space->getFinAtXY(-1, 5), 41.0);
  EXPECT_EQ(space->getFinAtXY(7, -1), 17.0);
  EXPECT_EQ(space->getFinAtXY(6, 0), 41.0);
}

// Truncation goes toward zero, so -2.5 gives -2. A negative value is stored as it is: the floor of
// 0 belongs to the step, not to placement.
TEST(FinSpacePlacement, MaleSetsTheFieldToHisTruncatedValue) {
  struct {
    double menFin;
    int32_t field;
  } cases[] = {
      {7.9, 7}, {-2.5, -2}, {37.6, 37}, {1000.0, 1000}, {0.999, 0},
      // Values no int32 holds: not a number gives 0, the rest clamp to the range.
      {std::nan(""), 0}, {1e12, std::numeric_limits<int32_t>::max()}, {-1e12, std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menFin);
    // A new space for each case, since in a shared one the cell would be taken and the next male
    // refused.
    auto space = makeSpace(4, 3);
    Menagent male;
    male.setMenFin(c.menFin);
    space->addMenAgentAtXY(&male, 5, -1);  // wraps to (1, 2)
    EXPECT_EQ(male.getX(), 1);
    EXPECT_EQ(male.getY(), 2);
    EXPECT_EQ(space->getMenAgentAtXY(1, 2), &male);
    EXPECT_EQ(space->getFinLattice()->get(1, 2), c.field);
  }
}

TEST(FinSpacePlacement, SecondMaleOnACellIsRefusedButTakesItsCoordinates) {
  auto space = makeSpace(5, 5);
  Menagent first;
  first.setMenFin(100.0);
  Menagent second;
  second.setMenFin(555.0);
  space->addMenAgentAtXY(&first, 2, 3);
  // (7, -2) wraps to (2, 3), which is taken. The field keeps 100 and the grid keeps the first
  // male, so a male's own coordinates do not prove that he is in the grid.
  space->addMenAgentAtXY(&second, 7, -2);
  EXPECT_EQ(space->getMenAgentAtXY(2, 3), &first);
  EXPECT_EQ(space->getFinAtXY(2, 3), 100.0);
  EXPECT_EQ(second.getX(), 2);
  EXPECT_EQ(second.getY(), 3);
}

TEST(FinSpacePlacement, FemaleReplacesAFemaleAndTheDisplacedOneCannotEmptyTheCell) {
  auto space = makeSpace(5, 5);
  Femagent first;
  Femagent second;
  space->setFemAgentOverwriteWarnings(false);
  space->addFemAgentAtXY(&first, 1, 1);
  space->addFemAgentAtXY(&second, 6, 6);
  EXPECT_EQ(space->getFemAgentAtXY(1, 1), &second);
  EXPECT_EQ(first.getX(), 1);
  EXPECT_EQ(first.getY(), 1);
  // The displaced female still names (1, 1). Removal has to compare the cell's occupant with her,
  // because clearing the cell by coordinates alone would take the second female out.
  space->removeFemAgent(&first);
  EXPECT_EQ(space->getFemAgentAtXY(1, 1), &second);
  space->removeFemAgent(&second);
  EXPECT_EQ(space->getFemAgentAtXY(1, 1), nullptr);
}

TEST(FinSpacePlacement, MoveTakesTheFemaleOffHerCellAndWraps) {
  auto space = makeSpace(4, 3);
  Femagent female;
  Menagent male;
  space->addFemAgentAtXY(&female, 0, 0);
  space->addMenAgentAtXY(&male, 3, 2);
  space->moveFemAgentToXY(&female, -1, -1);
  EXPECT_EQ(space->getFemAgentAtXY(0, 0), nullptr);
  EXPECT_EQ(space->getFemAgentAtXY(3, 2), &female);
  EXPECT_EQ(space->getMenAgentAtXY(3, 2), &male);  // a male and a female share a cell
  EXPECT_EQ(female.getX(), 3);
  EXPECT_EQ(female.getY(), 2);
}

TEST(FinSpaceLattices, DisplayValuesAreZeroUntilTheFirstStep) {
  auto space = makeSpace(3, 2);
  Menagent male;
  male.setMenFin(30.0);
  space->addMenAgentAtXY(&male, 1, 1);
  // Placement writes to the field lattice; the display lattice is derived in stepRFin(), which has
  // not run here.
  EXPECT_EQ(space->getFinValues()->get(1, 1), 0);
  EXPECT_EQ(space->getFinLattice()->get(1, 1), 30);
  EXPECT_NE(space->getFinValues(), space->getFinLattice());
}

TEST(FinSpaceLattices, SizeAndCoefficientsAreKept) {
  // Four different values, each exact in binary, let the getters be compared for equality and
  // would show two of them mixed up.
  auto space = makeSpace(9, 4, {0.25, 0.5, 0.75, 2.5});
  EXPECT_EQ(space->getSizeX(), 9);
  EXPECT_EQ(space->getSizeY(), 4);
  EXPECT_EQ(space->getEp(), 0.25);
  EXPECT_EQ(space->getBetf(), 0.5);
  EXPECT_EQ(space->getBetm(), 0.75);
  EXPECT_EQ(space->getDelt(), 2.5);
  for (auto* lattice : {space->getFinLattice(), space->getFinValues()}) {
    EXPECT_EQ(lattice->getSizeX(), 9);
    EXPECT_EQ(lattice->getSizeY(), 4);
  }
  EXPECT_EQ(space->getMenAgentGrid()->getSizeX(), 9);
  EXPECT_EQ(space->getFemAgentGrid()->getSizeY(), 4);
}

TEST(FinSpaceLattices, SizeCannotChangeOnceTheLatticesExist) {
  auto space = makeSpace(3, 3);
  ::testing::internal::CaptureStderr();
  // The refusal is a warning, so the program goes on. xnorm(5) is 2 with width 3; it would be 5
  // had the new width been taken.
  space->setSizeXY(100, 100);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("*** event raised for warning: InvalidArgument"), std::string::npos) << err;
  EXPECT_EQ(space->getSizeX(), 3);
  EXPECT_EQ(space->xnorm(5), 2);
}

TEST(FinSpaceProbes, FieldsAndOperationsAsAWindowShowsThem) {
  auto space = makeSpace(7, 5);
  space->getFinLattice()->put(6, 0, 41);
  const platform::ClassProbe* probe = platform::probeRegistry().find("FinSpace");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->parent, "Object");
  std::vector<std::string> fields;
  for (const auto& f : probe->fields) fields.push_back(f.name);
  // Whole vectors are compared, so the order of the fields counts as well as their names; the same
  // holds for the operations below.
  EXPECT_EQ(fields, (std::vector<std::string>{"xsize", "ysize", "ep", "betf", "betm", "deltm", "fin", "finww",
                                              "menagentGrid", "femagentGrid"}));
  std::vector<std::string> operations;
  for (const auto& o : probe->operations) operations.push_back(o.name);
  EXPECT_EQ(operations,
            (std::vector<std::string>{"createEnd", "stepRFin", "getFinAtX:Y:", "getFemAgentAtX:Y:", "getMenAgentAtX:Y:",
                                      "addMenAgent:atX:Y:", "addFemAgent:atX:Y:", "removeFemAgent:",
                                      "moveFemAgent:toX:Y:", "setSizeX:Y:", "setEp:", "getEp", "setBetf:", "getBetf",
                                      "setBetm:", "getBetm", "setDelt:", "getDelt", "getSizeX", "getSizeY",
                                      "getFemAgentGrid", "getMenAgentGrid", "getFinValues", "xnorm:", "ynorm:"}));
  for (const auto& o : probe->operations) {
    if (o.name != "getFinAtX:Y:") continue;
    // Arguments are passed as text. "-1" and "5" wrap to (6, 0), where 41 was put, and the value
    // comes back with six decimals.
    const platform::OperationResult r = o.call(*space, {{"-1", nullptr}, {"5", nullptr}});
    EXPECT_EQ(r.text, "41.000000");
  }
  EXPECT_EQ(platform::probeRegistry().findField("FinSpace", "xsize")->read(*space), "7");
  // The lattices and grids are objects of their own, shown by class name.
  struct {
    const char* field;
    const char* shown;
  } owned[] = {{"fin", "IntLattice"}, {"finww", "IntLattice"}, {"menagentGrid", "ObjectGrid"},
               {"femagentGrid", "ObjectGrid"}};
  for (const auto& o : owned) {
    SCOPED_TRACE(o.field);
    const platform::FieldProbe* f = platform::probeRegistry().findField("FinSpace", o.field);
    EXPECT_EQ(f->read(*space), o.shown);
    EXPECT_EQ(f->type, platform::ProbeType::ObjectRef);
    // An assertion rather than an expectation, because the next line calls getObject.
    ASSERT_TRUE(static_cast<bool>(f->getObject));
    EXPECT_EQ(f->getObject(*space)->className(), o.shown);
  }
}

using FinSpaceDeathTest = ::testing::Test;

TEST(FinSpaceDeathTest, InvalidSizesEndTheProgram) {
  struct {
    int32_t width;
    int32_t height;
  } cases[] = {{0, 5}, {5, 0}, {-1, 3}, {3, -7}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    FinSpace space;
    // setSizeXY() takes these sizes without ending the program; createEnd() is what reports them.
    // EXPECT_DEATH runs it in a child process and matches its stderr, so the loop can go on to the
    // next case.
    space.setSizeXY(c.width, c.height);
    EXPECT_DEATH(space.createEnd(),
                 "\\*\\*\\* event raised for error: InvalidCombination\nFinSpace was created with an invalid "
                 "size\n\\*\\*\\* execution terminating due to error");
  }
}

TEST(FinSpaceDeathTest, WorldsTooLargeToHoldAreRefused) {
  // 2^20 x 2^20 is 2^40 cells, which is 0 in 32 bits, so the product needs a wider type to be seen
  // as too large. The last case is about 1.37e11 cells, some 550 GB for one lattice of int32.
  struct {
    int32_t width;
    int32_t height;
  } cases[] = {
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
      {1 << 20, 1 << 20},
      {std::numeric_limits<int32_t>::max(), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    FinSpace space;
    space.setSizeXY(c.width, c.height);
    EXPECT_DEATH(space.createEnd(),
                 "event raised for error: InvalidCombination\nFinSpace was created with a size too large to "
                 "allocate\n");
  }
}

}  // namespace
}  // namespace model
