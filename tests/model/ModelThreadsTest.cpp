// Two models built at the same time on two threads: the probe registry is
// written once per class, whichever thread comes first, and both models are
// the model a single thread builds (run under ThreadSanitizer by
// make test-threads).
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "model/ModelParameters.h"
#include "model/ModelSwarm.h"
#include "model/TickStatistics.h"
#include "platform/ProbeRegistry.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

// The statistics of a small model after three ticks, built once `start` opens.
StatisticsRow builtAndRun(uint32_t seed, std::latch* start) {
  if (start != nullptr) start->arrive_and_wait();
  testsupport::BuiltModel world(
      testsupport::ModelShape().seed(seed).worldXSize(20).worldYSize(15).numMenAgents(30).numFemAgents(25));
  ModelSwarm& model = world.model;
  model.buildActions();
  platform::Activity* activity = model.activateIn(nullptr);
  activity->advanceUntil(3);
  return measureTick(model, 2);
}

TEST(ModelThreads, TwoModelsBuiltAtOnceRegisterTheirProbesOnceAndRunAsAlone) {
  std::latch start(2);
  StatisticsRow first;
  StatisticsRow second;
  std::thread a([&] { first = builtAndRun(5, &start); });
  std::thread b([&] { second = builtAndRun(6, &start); });
  a.join();
  b.join();

  EXPECT_EQ(first.values, builtAndRun(5, nullptr).values);
  EXPECT_EQ(second.values, builtAndRun(6, nullptr).values);
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  for (const char* name : {"ModelSwarm", "FinSpace", "Menagent", "Femagent", "Agent", "Shuffler"})
    EXPECT_TRUE(registry.has(name)) << name;
  std::vector<std::string> window;
  for (const platform::FieldProbe* f : registry.fieldList("ModelSwarm")) window.push_back(f->name);
  EXPECT_EQ(window, parameterWindowFields());
}

}  // namespace
}  // namespace model
