// The agents' own operations, and how they describe themselves to the probe
// facility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "model/ModelSwarm.h"
#include "platform/ProbeRegistry.h"
#include "tests/model/ModelTestSupport.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

using testing::makeSpace;
using testing::RecordingRaster;

// Copies the names in the order the registry lists them, so comparing the result with a literal
// vector checks the order as well as the content. The pointers must not be null.
std::vector<std::string> names(const std::vector<const platform::FieldProbe*>& fields) {
  std::vector<std::string> out;
  for (const auto* f : fields) out.push_back(f->name);
  return out;
}

// His own double and the integer cell differ at first. Placing him puts 37 in the cell for his
// 37.6 while he keeps 37.6; after the field step and his own step he holds what the cell holds.
TEST(Menagent, RecordsHisInitialValueUntilHisFirstStep) {
  testsupport::BuiltModel world(testsupport::ModelShape()
                                      .worldXSize(5)
                                      .worldYSize(5)
                                      .numMenAgents(0)
                                      .numFemAgents(0));
  model::ModelSwarm& model = world.model;
  FinSpace* space = model.getFinSpace();
  Menagent male;
  male.setModelSwarm(&model);
  male.setMenFin(37.6)->setMenGam(0.0005);
  space->addMenAgentAtXY(&male, 2, 2);
  EXPECT_EQ(space->getFinAtXY(2, 2), 37);
  EXPECT_EQ(male.getMenFin(), 37.6);
  space->stepRFin();
  male.stepmen();
  EXPECT_EQ(male.getMenFin(), space->getFinAtXY(2, 2));
  // The round trip through int changes a number with a fraction, so equality shows that he now
  // holds a whole number: 37.6 would come back as 37.
  EXPECT_EQ(male.getMenFin(), static_cast<double>(static_cast<int>(male.getMenFin())));
}

// The grid wraps, so on three by three cells (4, -2) is (1, 1): 4 - 3 is 1 and -2 + 3 is 1. The
// first male already holds that cell, so the second is refused, yet his step still reads the field
// there.
TEST(Menagent, RefusedMaleRecordsTheFieldOfHisCell) {
  testsupport::BuiltModel world(testsupport::ModelShape()
                                      .worldXSize(3)
                                      .worldYSize(3)
                                      .numMenAgents(0)
                                      .numFemAgents(0));
  model::ModelSwarm& model = world.model;
  FinSpace* space = model.getFinSpace();
  Menagent first;
  Menagent refused;
  first.setModelSwarm(&model);
  refused.setModelSwarm(&model);
  first.setMenFin(40.0);
  refused.setMenFin(900.0);
  space->addMenAgentAtXY(&first, 1, 1);
  space->addMenAgentAtXY(&refused, 4, -2);
  // 321 differs from both 40 and 900, so the value recorded below can only have come from the
  // cell.
  space->getFinLattice()->put(1, 1, 321);
  refused.stepmen();
  EXPECT_EQ(refused.getMenFin(), 321.0);
  EXPECT_EQ(space->getMenAgentAtXY(1, 1), &first);
}

TEST(Agents, DrawThemselvesInTheirColours) {
  auto space = makeSpace(9, 9);
  Menagent male;
  Femagent female;
  space->addMenAgentAtXY(&male, 4, 7);
  space->addFemAgentAtXY(&female, 0, 0);
  RecordingRaster raster;
  male.drawSelfOn(&raster);
  female.drawSelfOn(&raster);
  // A null raster must be accepted and draw nothing: the expected list still has just two points.
  male.drawSelfOn(nullptr);
  const std::vector<testing::DrawnPoint> expected = {{4, 7, 252}, {0, 0, 251}};
  EXPECT_EQ(raster.points, expected);
}

TEST(Agents, SetModelSwarmTakesTheModelsFieldSpace) {
  testsupport::BuiltModel world(testsupport::ModelShape().numMenAgents(1).numFemAgents(1));
  model::ModelSwarm& model = world.model;
  for (Agent* agent : {static_cast<Agent*>(model.getMenAgentList()->atOffset(0)),
                       static_cast<Agent*>(model.getFemAgentList()->atOffset(0))}) {
    EXPECT_EQ(agent->getModelSwarm(), &model);
    EXPECT_EQ(agent->getFinSpace(), model.getFinSpace());
  }
  Femagent loose;
  // A null model must be accepted too, and leaves the agent with no model.
  loose.setModelSwarm(nullptr);
  EXPECT_EQ(loose.getModelSwarm(), nullptr);
}

// The inherited modelSwarm and finSpace, which belong to Agent's probe, must stay out of both
// lists.
TEST(AgentProbes, DefaultListsAreTheClassesOwnFields) {
  Menagent male;
  Femagent female;
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  EXPECT_EQ(names(registry.fieldList("Menagent")), (std::vector<std::string>{"menFin", "menGam", "x", "y"}));
  EXPECT_EQ(names(registry.fieldList("Femagent")), (std::vector<std::string>{"x", "y"}));
}

TEST(AgentProbes, ClassChainsAndOperationsInImplementationOrder) {
  Menagent male;
  Femagent female;
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  // Each chain runs from the class up to Object. Operations are listed per class, so the inherited
  // setModelSwarm: appears only under Agent. Vectors are compared whole, so order counts.
  struct {
    const char* className;
    std::vector<std::string> chain;
    std::vector<std::string> operations;
  } cases[] = {
      {"Menagent",
       {"Menagent", "Agent", "Object"},
       {"stepmen", "getMenFin", "setMenFin:", "getMenGam", "setMenGam:", "drawSelfOn:"}},
      {"Femagent", {"Femagent", "Agent", "Object"}, {"stepfem", "moveToBestSpot", "drawSelfOn:"}},
      {"Agent", {"Agent", "Object"}, {"setModelSwarm:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    std::vector<std::string> chain;
    for (const auto* probe : registry.chain(c.className)) chain.push_back(probe->name);
    EXPECT_EQ(chain, c.chain);
    std::vector<std::string> operations;
    for (const auto& op : registry.find(c.className)->operations) operations.push_back(op.name);
    EXPECT_EQ(operations, c.operations);
  }
  std::vector<std::string> agentFields;
  for (const auto& f : registry.find("Agent")->fields) agentFields.push_back(f.name);
  EXPECT_EQ(agentFields, (std::vector<std::string>{"modelSwarm", "finSpace"}));
}

TEST(AgentProbes, FieldsAndOperationsWorkThroughTheProbe) {
  auto space = makeSpace(9, 9);
  Menagent male;
  male.setMenFin(1234.0)->setMenGam(0.0005);
  space->addMenAgentAtXY(&male, 4, 7);
  const platform::ClassProbe* probe = platform::probeRegistry().find("Menagent");
  ASSERT_NE(probe, nullptr);
  // Finds an operation by its exact name, colon included. A missing name throws, which fails the
  // test.
  auto op = [&](const char* name) -> const platform::OperationProbe& {
    for (const auto& o : probe->operations)
      if (o.name == name) return o;
    throw std::runtime_error(name);
  };
  // The argument arrives as text and is parsed to the double 0.00075. The setter's result is
  // described by the male's class name.
  const platform::OperationResult set = op("setMenGam:").call(male, {platform::ProbeArgument{"0.00075", nullptr}});
  EXPECT_EQ(male.getMenGam(), 0.00075);
  EXPECT_EQ(set.text, "Menagent");
  EXPECT_EQ(op("getMenFin").call(male, {}).text, "1234.000000");
  const platform::FieldProbe* x = platform::probeRegistry().findField("Menagent", "x");
  const platform::FieldProbe* gam = platform::probeRegistry().findField("Menagent", "menGam");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(gam, nullptr);
  EXPECT_EQ(x->read(male), "4");
  // A field reads as short text, 0.00075, where the operation above gives six decimals,
  // 1234.000000.
  EXPECT_EQ(gam->read(male), "0.00075");
  EXPECT_TRUE(gam->write(male, "0.5"));
  EXPECT_EQ(male.getMenGam(), 0.5);
}

}  // namespace
}  // namespace model
