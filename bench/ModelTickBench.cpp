// One whole tick of the model with its defaults (75 x 75, 50 males, 50
// females): field update, both shuffles, the female moves and the male steps,
// run through the model's own schedule. Items are ticks.
#include <benchmark/benchmark.h>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"

namespace {

void BM_ModelTick(benchmark::State& state) {
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  model.buildObjects()->buildActions();
  platform::Activity* activity = model.activateIn(nullptr);
  platform::Tick tick = 0;
  for (auto _ : state) {
    activity->advanceUntil(++tick);
    benchmark::DoNotOptimize(model.getFinSpace()->getFinLattice()->data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ModelTick);

}  // namespace
