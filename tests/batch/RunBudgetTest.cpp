// What a run needs, known from its options, against what the process may take.
#include "batch/RunBudget.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using namespace headless;

BatchOptions withSettings(std::vector<Setting> settings) {
  BatchOptions options;
  options.settings = std::move(settings);
  return options;
}

TEST(RunBudget, EachPartGrowsWithWhatTheOptionsAskFor) {
  // A cell takes 13 bytes: the field and display lattices, the female grid's 4-byte slot, the occupancy byte.
  const RunNeeds defaults = estimateNeeds(BatchOptions{});
  EXPECT_EQ(defaults.worldXSize, 75);
  EXPECT_EQ(defaults.worldYSize, 75);
  EXPECT_EQ(defaults.numMenAgents, 50);
  EXPECT_EQ(defaults.numFemAgents, 50);
  EXPECT_GT(defaults.world, 75.0L * 75 * 13 - 1);
  EXPECT_EQ(defaults.picture, 0);
  EXPECT_EQ(defaults.state, 0);

  // The picture scales with the square of the zoom; 75 x 75 cells at 1000: 5.6e9 pixels.
  BatchOptions picture;
  picture.pngPath = "w.png";
  picture.zoom = 1000;
  EXPECT_GE(estimateNeeds(picture).picture, 75.0L * 75 * 1000 * 1000 * 4);
  picture.zoom = 1;
  EXPECT_LT(estimateNeeds(picture).picture, 75.0L * 75 * 10);
  // Frames are pictures too, one at a time.
  BatchOptions frames;
  frames.framesDirectory = "frames";
  frames.zoom = 1000;
  EXPECT_EQ(estimateNeeds(frames).picture, [&] {
    BatchOptions p = frames;
    p.framesDirectory.reset();
    p.pngPath = "w.png";
    return estimateNeeds(p).picture;
  }());
  // The state and the checkpoint are streamed out: they hold no copy of the world.
  BatchOptions outputs;
  outputs.statePath = "s.txt";
  outputs.checkpointPath = "run.ckpt";
  EXPECT_EQ(estimateNeeds(outputs, 30000, 30000, 1000000, 1000000).state, 0);
  // A resumed run is measured by the checkpoint's world, not by the defaults;
  // its reading holds the agents' records and a row of text, not the lattices.
  BatchOptions checkpoint;
  checkpoint.resumePath = "run.ckpt";
  const RunNeeds resumed = estimateNeeds(checkpoint, 3000, 2000, 10, 20);
  EXPECT_EQ(resumed.worldXSize, 3000);
  EXPECT_EQ(resumed.numFemAgents, 20);
  EXPECT_GT(resumed.world, 6e6L * 13 - 1);
  EXPECT_GT(resumed.state, 3000.0L * 12);
  EXPECT_LT(resumed.state, 3000.0L * 2000 / 8);
  EXPECT_GT(estimateNeeds(checkpoint, 3000, 2000, 1000010, 20).state, resumed.state + 1e6L * 32);

  const RunNeeds big = estimateNeeds(withSettings(
      {{"worldXSize", int32_t{30000}}, {"worldYSize", int32_t{30000}}, {"numMenAgents", int32_t{100000000}}}));
  EXPECT_GE(big.world, 9e8L * 13);
  EXPECT_GE(big.agents, 1e8L * 40);
  EXPECT_EQ(big.total(), big.world + big.agents);

  // Sizes the model refuses itself need nothing here.
  const RunNeeds invalid = estimateNeeds(withSettings({{"worldXSize", int32_t{-4}}}));
  EXPECT_EQ(invalid.world, 0);
}

TEST(RunBudget, TheTightestLimitDecidesAndIsNamed) {
  RunNeeds needs;
  needs.worldXSize = needs.worldYSize = 1000;
  needs.world = 600.0L * 1024 * 1024;
  needs.agents = 500.0L * 1024 * 1024;
  platform::MemoryLimits roomy;
  roomy.machineAvailable = uint64_t{8} << 30;
  EXPECT_EQ(refuseIfTooLarge(needs, roomy), "");
  EXPECT_EQ(refuseIfTooLarge(needs, platform::MemoryLimits{}), "") << "no limit known, nothing refused";

  platform::MemoryLimits tight = roomy;
  tight.controlGroupLeft = uint64_t{1} << 30;  // 1 GiB, less than the 1.07 GiB needed
  tight.addressSpaceLeft = uint64_t{3} << 30;
  const std::string message = refuseIfTooLarge(needs, tight);
  EXPECT_EQ(message,
            "the run needs about 1.1 GiB of memory (world 1000 x 1000: 600.0 MiB, 0 + 0 agents: 500.0 MiB), more "
            "than the room left under the control group's memory limit, 1.0 GiB");
  // Together they exceed it, though each part alone fits.
  EXPECT_LT(needs.world, static_cast<long double>(*tight.controlGroupLeft));
  EXPECT_LT(needs.agents, static_cast<long double>(*tight.controlGroupLeft));
}

}  // namespace
}  // namespace batch
