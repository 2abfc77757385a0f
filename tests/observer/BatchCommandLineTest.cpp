// The interactive run's settings as a finworld-batch command line: the seed,
// the parameters that differ from their defaults in the table's order, the
// ticks; reals that read back to the same double.
#include "observer/BatchCommandLine.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"

namespace observer {
namespace {

// A parameter is listed when its value differs from the default, not when it was edited. The edits
// below therefore run on a new model for each case.
TEST(BatchCommandLine, HoldsTheSeedTheChangedParametersAndTheTicks) {
  struct {
    const char* name;
    std::function<void(model::ModelSwarm&)> edit;
    uint32_t seed;
    uint64_t ticks;
    const char* line;
  } cases[] = {
      {"defaults", [](model::ModelSwarm&) {}, 321654789u, 0, "finworld-batch --seed=321654789 --ticks=0"},
      {"a value set back to its default is left out",
       [](model::ModelSwarm& m) {
         m.numMenAgents = 7;
         m.numMenAgents = 50;
       },
       1u, 12, "finworld-batch --seed=1 --ticks=12"},
      {"in the table's order, whatever the order of the edits",
       [](model::ModelSwarm& m) {
         // These edits run in nearly the reverse of the order expected in the line.
         m.worldYSize = 15;
         m.bem = 0.25;
         m.numMenAgents = 30;
         m.worldXSize = 20;
       },
       4294967295u, 420,
       "finworld-batch --seed=4294967295 --set=numMenAgents=30 --set=bem=0.25 --set=worldXSize=20 "
       "--set=worldYSize=15 --ticks=420"},
      {"reals in their shortest exact form",
       [](model::ModelSwarm& m) {
         // The sum is a double slightly above the one nearest to 0.3, so a shorter text such as
         // 0.3 would read back as a different value.
         m.eps = 0.1 + 0.2;
         m.mingam = 1e-05;
         m.delt = -2.0;
       },
       5u, 3, "finworld-batch --seed=5 --set=eps=0.30000000000000004 --set=mingam=1e-05 --set=delt=-2 --ticks=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource random(c.seed);
    model::ModelSwarm model(random);
    c.edit(model);
    EXPECT_EQ(batchCommandLine(model, c.seed, c.ticks), c.line);
  }
}

TEST(BatchCommandLine, EveryRealReadsBackToTheSameDouble) {
  platform::RandomSource random(9u);
  model::ModelSwarm model(random);
  // The values include the smallest positive and the largest finite double. None may equal the
  // default of bef, or the key would be left out of the line and the search below would fail.
  for (const double value : {std::nextafter(0.7, 1.0), 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 123456789.125}) {
    SCOPED_TRACE(value);
    model.bef = value;
    const std::string line = batchCommandLine(model, 9u, 1);
    const std::string key = "--set=bef=";
    const size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    const char* text = line.c_str() + at + key.size();
    double read = 0;
    // Parsing stops at the space before the next word of the line.
    const auto parsed = std::from_chars(text, text + std::strcspn(text, " "), read);
    ASSERT_EQ(parsed.ec, std::errc());
    // The comparison is exact on purpose: a rounding difference in the last bit would start a
    // different run.
    EXPECT_EQ(read, value);
  }
}

}  // namespace
}  // namespace observer
