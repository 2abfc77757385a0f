// The model's parameters, its build (order of draws, collisions, one field
// update) and its parameter window entries.
#include "model/ModelSwarm.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>

#include "platform/MemoryLimits.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/ProbeRegistry.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

// What a reference stream predicts for one male and one female.
struct ExpectedMale {
  int32_t x, y;
  double menFin;
  // Compared exactly with the built male's value, which works because both come from the same draw
  // on streams at the same position.
  double menGam;
};
struct ExpectedFemale {
  int32_t x, y;
};

// The order of these four draws is the contract with the build: x, y, menFin, menGam. Each has its
// own statement, and swapping two would shift the values of every agent after this one. Both
// integer bounds are included, so a width of 75 draws from 0 to 74.
ExpectedMale drawMale(platform::RandomSource& r, const ModelSwarm& m) {
  ExpectedMale e{};
  e.x = r.integers.draw(0, m.worldXSize - 1);
  e.y = r.integers.draw(0, m.worldYSize - 1);
  e.menFin = r.integers.draw(m.minInitialFin, m.maxInitialFin);
  e.menGam = r.reals.draw(m.mingam, m.maxgam);
  return e;
}

// A female takes only the two position draws, in the same order as a male's.
ExpectedFemale drawFemale(platform::RandomSource& r, const ModelSwarm& m) {
  ExpectedFemale e{};
  e.x = r.integers.draw(0, m.worldXSize - 1);
  e.y = r.integers.draw(0, m.worldYSize - 1);
  return e;
}

TEST(ModelSwarm, DefaultsAndParameterWindowEntries) {
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  struct {
    const char* field;
    const char* text;
  } expected[] = {{"numMenAgents", "50"}, {"numFemAgents", "50"}, {"bef", "0.7"},
                  {"bem", "0.5"},         {"worldXSize", "75"},   {"worldYSize", "75"}};
  const std::vector<const platform::FieldProbe*> fields = registry.fieldList("ModelSwarm");
  // Must hold before the loop, which indexes expected by the registry's count.
  ASSERT_EQ(fields.size(), std::size(expected));
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(expected[i].field);
    EXPECT_EQ(fields[i]->name, expected[i].field);
    EXPECT_EQ(fields[i]->read(model), expected[i].text);
    EXPECT_TRUE(fields[i]->editable);
  }
  struct {
    const char* field;
    const char* text;
  } others[] = {{"minInitialFin", "800"}, {"maxInitialFin", "2000"}, {"eps", "0.05"}, {"mingam", "0.0001"},
                {"maxgam", "0.001"},      {"delt", "1"},             {"femagentList", "nil"},
                {"shuffler", "nil"},      {"finSpace", "nil"},       {"modelSchedule", "nil"}};
  // These fields are missing from the parameter window's list but can still be found by name. The
  // object fields read as nil because nothing has been built yet.
  for (const auto& o : others) {
    SCOPED_TRACE(o.field);
    const platform::FieldProbe* f = registry.findField("ModelSwarm", o.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->read(model), o.text);
  }
  model.buildObjects();
  model.buildActions();
  struct {
    const char* field;
    const char* text;
  } built[] = {{"finSpace", "FinSpace"},     {"shuffler", "Shuffler"},           {"femagentList", "List"},
               {"menagentList", "List"},     {"modelActions", "ActionGroup"},    {"modelSchedule", "Schedule"}};
  // The same probes now give the class name of each object, since a probe reads the model at the
  // moment of the call.
  for (const auto& b : built) {
    SCOPED_TRACE(b.field);
    EXPECT_EQ(registry.findField("ModelSwarm", b.field)->read(model), b.text);
  }
}

// Whole lists are compared, so an added, missing or moved entry fails. A new probe on the class
// must be entered here at its place.
TEST(ModelSwarm, ProbeDescribesAllFieldsAndOperationsInOrder) {
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  const platform::ClassProbe* probe = platform::probeRegistry().find("ModelSwarm");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->parent, "Container");
  std::vector<std::string> fields;
  for (const auto& f : probe->fields) fields.push_back(f.name);
  EXPECT_EQ(fields, (std::vector<std::string>{"numFemAgents", "numMenAgents", "minInitialFin", "maxInitialFin", "eps",
                                              "mingam", "maxgam", "bef", "bem", "delt", "worldXSize", "worldYSize",
                                              "femagentList", "menagentList", "shuffler", "finSpace", "modelActions",
                                              "modelSchedule"}));
  std::vector<std::string> operations;
  for (const auto& o : probe->operations) operations.push_back(o.name);
  EXPECT_EQ(operations, (std::vector<std::string>{"buildObjects", "addNewRandomMenAgent", "addNewRandomFemAgent",
                                                  "MenAgentBirth:", "FemAgentBirth:", "getFinSpace",
                                                  "getFemAgentList", "getMenAgentList", "buildActions",
                                                  "activateIn:"}));
  std::vector<std::string> chain;
  // The chain starts at the class itself and goes up through its parents to the root.
  for (const auto* c : platform::probeRegistry().chain("ModelSwarm")) chain.push_back(c->name);
  EXPECT_EQ(chain, (std::vector<std::string>{"ModelSwarm", "Container", "Object"}));
}

// The build hands bef to the field, which keeps its own value. A later edit reaches the model's
// member but not the field that is already built.
TEST(ModelSwarm, EditedParametersAreReadByTheBuildOnly) {
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  const platform::FieldProbe* bef = platform::probeRegistry().findField("ModelSwarm", "bef");
  ASSERT_TRUE(bef->write(model, "0.25"));
  model.buildObjects();
  EXPECT_EQ(model.getFinSpace()->getBetf(), 0.25);
  ASSERT_TRUE(bef->write(model, "0.9"));
  EXPECT_EQ(model.bef, 0.9);
  EXPECT_EQ(model.getFinSpace()->getBetf(), 0.25);
}

// Replays the build on a second stream with the same seed and expects each agent to match. Forty
// males on six cells force collisions, and a male who finds his cell taken must still use all his
// draws and keep his position. A count of -3 females builds none.
TEST(ModelSwarm, BuildTakesItsDrawsInOrder) {
  struct {
    const char* name;
    int32_t males, females, width, height;
  } cases[] = {{"defaults", 50, 50, 75, 75}, {"crowded small world", 40, 30, 3, 2}, {"no males", 0, 12, 8, 5},
               {"no females", 9, -3, 6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource reference(platform::kDefaultSeed);
    testsupport::BuiltModel world(
        testsupport::ModelShape().numMenAgents(c.males).numFemAgents(c.females).worldXSize(c.width).worldYSize(c.height));
    const ModelSwarm& model = world.model;
    const auto* men = model.getMenAgentList();
    const auto* women = model.getFemAgentList();
    ASSERT_EQ(men->getCount(), static_cast<size_t>(std::max(0, c.males)));
    ASSERT_EQ(women->getCount(), static_cast<size_t>(std::max(0, c.females)));
    // The males must be replayed before the females, because the build places all males first and
    // both loops advance the one reference stream. No tick has shuffled the lists, so offset i is
    // still the agent built i-th.
    for (size_t i = 0; i < men->getCount(); ++i) {
      const ExpectedMale e = drawMale(reference, model);
      const Menagent* m = men->atOffset(i);
      EXPECT_EQ(m->getX(), e.x);
      EXPECT_EQ(m->getY(), e.y);
      EXPECT_EQ(m->getMenFin(), e.menFin);
      EXPECT_EQ(m->getMenGam(), e.menGam);
      // menFin is held as a double but comes from an integer draw, so it has no fraction.
      EXPECT_EQ(m->getMenFin(), std::floor(m->getMenFin()));
      EXPECT_GE(m->getMenFin(), 800);
      // The integer range includes its upper end, so 2000 is allowed, while the real range below
      // stops short of 0.001.
      EXPECT_LE(m->getMenFin(), 2000);
      EXPECT_GE(m->getMenGam(), 0.0001);
      EXPECT_LT(m->getMenGam(), 0.001);
    }
    for (size_t i = 0; i < women->getCount(); ++i) {
      const ExpectedFemale e = drawFemale(reference, model);
      EXPECT_EQ(women->atOffset(i)->getX(), e.x);
      EXPECT_EQ(women->atOffset(i)->getY(), e.y);
    }
    // The field update and the shuffler draw nothing.
    EXPECT_EQ(world.random.generator.getDrawsConsumed(), reference.generator.getDrawsConsumed());
  }
}

TEST(ModelSwarm, BuildRunsOneFieldUpdateBetweenMalesAndFemales) {
  // One cell: the male's cell of 1000 with bem 0.5, menGam 0.0005 and delt 1
  // becomes 990; a female placed before the update would have lowered it.
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  model.worldXSize = 1;
  model.worldYSize = 1;
  model.numMenAgents = 3;
  model.numFemAgents = 4;
  // Equal bounds leave the draw a single possible value, so the expected result does not depend on
  // the seed.
  model.minInitialFin = model.maxInitialFin = 1000;
  model.mingam = model.maxgam = 0.0005;
  model.buildObjects();
  FinSpace* space = model.getFinSpace();
  EXPECT_EQ(space->getFinAtXY(0, 0), 990);
  EXPECT_EQ(space->getFinValues()->get(0, 0), 249);
  // Every agent at (0, 0); the male grid holds the first male, the female grid the last female.
  EXPECT_EQ(space->getMenAgentAtXY(0, 0), model.getMenAgentList()->atOffset(0));
  // Of the four females on the cell, offset 3 is the last placed, and she replaces the others in
  // the grid. The male grid works the other way and keeps the first.
  EXPECT_EQ(space->getFemAgentAtXY(0, 0), model.getFemAgentList()->atOffset(3));
  // Coordinates are drawn from 0 upwards, so a sum of 0 means both are 0.
  for (const Menagent* m : *model.getMenAgentList()) EXPECT_EQ(m->getX() + m->getY(), 0);
  for (const Femagent* f : *model.getFemAgentList()) EXPECT_EQ(f->getX() + f->getY(), 0);
}

// The model is built with no agents and so takes no draws, which lets a fresh reference stream
// start level with it. One cell makes every second placement a collision.
TEST(ModelSwarm, AgentsAddedAfterTheBuildUseTheSameProcedure) {
  testsupport::BuiltModel world(testsupport::ModelShape()
                                      .worldXSize(1)
                                      .worldYSize(1)
                                      .numMenAgents(0)
                                      .numFemAgents(0));
  model::ModelSwarm& model = world.model;
  platform::RandomSource& random = world.random;
  platform::RandomSource reference(platform::kDefaultSeed);
  model.addNewRandomMenAgent();
  const ExpectedMale first = drawMale(reference, model);
  FinSpace* space = model.getFinSpace();
  // No field update has run since he was placed, so the cell still holds exactly his initial
  // menFin.
  EXPECT_EQ(space->getFinAtXY(0, 0), first.menFin);
  model.addNewRandomMenAgent();
  // The result is not needed, but the draws are: a male refused by the grid uses his four all the
  // same, and skipping them here would leave the reference behind.
  drawMale(reference, model);
  // The cell is taken: the newcomer is listed with its position, the field stays.
  ASSERT_EQ(model.getMenAgentList()->getCount(), 2u);
  EXPECT_EQ(space->getMenAgentAtXY(0, 0), model.getMenAgentList()->atOffset(0));
  EXPECT_EQ(space->getFinAtXY(0, 0), first.menFin);
  model.addNewRandomFemAgent();
  model.addNewRandomFemAgent();
  drawFemale(reference, model);
  drawFemale(reference, model);
  // The later female takes the cell, as during the build.
  EXPECT_EQ(space->getFemAgentAtXY(0, 0), model.getFemAgentList()->atOffset(1));
  EXPECT_EQ(random.generator.getDrawsConsumed(), reference.generator.getDrawsConsumed());
  // The grids warn again after each placement.
  EXPECT_TRUE(space->getMenAgentGrid()->getOverwriteWarnings());
  EXPECT_TRUE(space->getFemAgentGrid()->getOverwriteWarnings());
}

// Uses a seed other than the default. The values compared come late in the stream: menGam is each
// male's last draw and the females follow all males, so an earlier difference in draws would show
// in them.
TEST(ModelSwarm, SameSeedSameModel) {
  testsupport::BuiltModel first(testsupport::ModelShape().seed(12345)), second(testsupport::ModelShape().seed(12345));
  const ModelSwarm& one = first.model;
  const ModelSwarm& two = second.model;
  // 50 is the default number of both males and females, so this covers each list in full.
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(one.getMenAgentList()->atOffset(i)->getMenGam(), two.getMenAgentList()->atOffset(i)->getMenGam());
    EXPECT_EQ(one.getFemAgentList()->atOffset(i)->getX(), two.getFemAgentList()->atOffset(i)->getX());
  }
}

TEST(ModelSwarm, OperationsNeedingTheBuildAreRefusedBeforeIt) {
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  ::testing::internal::CaptureStderr();
  model.addNewRandomMenAgent();
  model.addNewRandomFemAgent();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("event raised for warning: InvalidArgument"), std::string::npos) << err;
  EXPECT_EQ(model.getMenAgentList(), nullptr);
  // The refusal comes before any draw, so a call made too early does not shift the stream for a
  // build that follows.
  EXPECT_EQ(random.generator.getDrawsConsumed(), 0u);
}

TEST(ModelSwarm, SecondBuildChangesNothing) {
  testsupport::BuiltModel world;
  model::ModelSwarm& model = world.model;
  platform::RandomSource& random = world.random;
  // The same pointer after the second call shows that the field was kept and not built afresh.
  FinSpace* space = model.getFinSpace();
  const uint64_t draws = random.generator.getDrawsConsumed();
  ::testing::internal::CaptureStderr();
  model.buildObjects();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("warning"), std::string::npos);
  EXPECT_EQ(model.getFinSpace(), space);
  // A repeated build that added agents to the lists would give 100.
  EXPECT_EQ(model.getMenAgentList()->getCount(), 50u);
  EXPECT_EQ(random.generator.getDrawsConsumed(), draws);
}

using ModelSwarmDeathTest = ::testing::Test;

TEST(ModelSwarmDeathTest, BuildRefusesWorldsAndPopulationsItCannotHold) {
  struct {
    const char* name;
    int32_t width, height, males, females;
    // Matched as a regular expression, which is why the parentheses in the population messages are
    // escaped.
    const char* message;
  } cases[] = {
      {"zero width", 0, 75, 50, 50, "InvalidCombination\nFinSpace was created with an invalid size\n"},
      {"negative height", 75, -1, 50, 50, "InvalidCombination\nFinSpace was created with an invalid size\n"},
      {"too large", 1 << 30, 1 << 30, 50, 50,
       "InvalidCombination\nFinSpace was created with a size too large to allocate\n"},
      {"too many males", 75, 75, std::numeric_limits<int32_t>::max(), 50,
       "InvalidCombination\nModelSwarm cannot allocate 2147483647 agents \\(numMenAgents\\)"},
      {"too many females", 75, 75, 50, std::numeric_limits<int32_t>::max(),
       "InvalidCombination\nModelSwarm cannot allocate 2147483647 agents \\(numFemAgents\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource random(platform::kDefaultSeed);
    ModelSwarm model(random);
    // Writing the parameters checks nothing; the values are refused only when buildObjects uses
    // them.
    model.worldXSize = c.width;
    model.worldYSize = c.height;
    model.numMenAgents = c.males;
    model.numFemAgents = c.females;
    // The build runs in a child process, so the loop goes on to the next case after each death.
    EXPECT_DEATH(model.buildObjects(), c.message);
  }
}

TEST(ModelSwarmDeathTest, AWorldAndPopulationsThatFitOnlyApartAreRefusedTogether) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
#endif
  // Under a limit that leaves about 1 GiB: a 6000 x 6000 world (some 450 MiB)
  // and 10^7 males (some 850 MiB) each fit, both do not.
  platform::RandomSource random(platform::kDefaultSeed);
  ModelSwarm model(random);
  model.worldXSize = 6000;
  model.worldYSize = 6000;
  // The females stay at their default, which gives the 50 in the expected message.
  model.numMenAgents = 10000000;
  // Runs only inside EXPECT_DEATH, so the lowered limit applies to the child process and the tests
  // after this one keep their memory.
  const auto limitAndBuild = [&model] {
    const auto inUse = platform::kibibyteField(
        [] {
          std::ifstream in("/proc/self/status");
          return std::string(std::istreambuf_iterator<char>(in), {});
        }(),
        "VmSize");
    // The limit counts address space already mapped, so the 2^30 bytes are added to the current
    // size. A fixed limit would leave a different amount of room in each test binary.
    const rlim_t room = static_cast<rlim_t>(inUse.value_or(0)) + (rlim_t{1} << 30);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    model.buildObjects();
  };
  // The stated need is matched only as a number, so the test does not depend on the exact
  // estimate. The message names both the world and the agents, since neither is too large alone.
  EXPECT_DEATH(limitAndBuild(), "InvalidCombination\nModelSwarm cannot hold a world of 6000 x 6000 cells with "
                                "10000000 \\+ 50 agents: it needs about [0-9.]+ GiB");
}

}  // namespace
}  // namespace model
