// One whole tick of the model: field update, both shuffles, the female moves
// and the male steps, run through the model's own schedule. Items are ticks.
//
//   BM_ModelTick                  the defaults (75 x 75, 50 males, 50 females)
//   BM_ModelTickLarge/<threads>   2048 x 2048 with 10^5 males and 10^5
//                                 females, the field update on that many
//                                 threads (1, 8 and the available cores); the
//                                 counter "speedup" is the 1-thread tick of the
//                                 same run over this one
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "platform/ThreadPool.h"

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

constexpr int32_t kLargeSize = 2048;
constexpr int32_t kLargePopulation = 100000;

double oneThreadTick = 0;  // seconds, from the run's own 1-thread case

void BM_ModelTickLarge(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  model.worldXSize = kLargeSize;
  model.worldYSize = kLargeSize;
  model.numMenAgents = kLargePopulation;
  model.numFemAgents = kLargePopulation;
  model.buildObjects()->buildActions();
  model.getFinSpace()->setThreads(threads);
  platform::Activity* activity = model.activateIn(nullptr);
  platform::Tick tick = 0;
  activity->advanceUntil(++tick);  // the first touch of every page is not a tick's cost
  const auto began = std::chrono::steady_clock::now();
  int64_t ticks = 0;
  for (auto _ : state) {
    activity->advanceUntil(++tick);
    ++ticks;
    benchmark::DoNotOptimize(model.getFinSpace()->getFinLattice()->data());
  }
  const double perTick =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / static_cast<double>(ticks);
  if (threads == 1) oneThreadTick = perTick;
  if (oneThreadTick > 0) state.counters["speedup"] = oneThreadTick / perTick;
  state.SetItemsProcessed(state.iterations());
}

void largeThreadCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8);
  const int cores = platform::availableCores();
  if (cores != 1 && cores != 8) b->Arg(cores);
}

BENCHMARK(BM_ModelTickLarge)->Apply(largeThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
