// One whole tick of the model: field update, both shuffles, the female moves
// and the male steps, run through the model's own schedule. Items are ticks.
//
//   BM_ModelTick/<kernel>         the defaults (75 x 75, 50 males, 50 females)
//   BM_ModelTickLarge/<threads>/<kernel>
//                                 2048 x 2048 with 10^5 males and 10^5
//                                 females, the field update on that many
//                                 threads (1, 8 and the available cores); the
//                                 counter "speedup" is the 1-thread tick of the
//                                 same run and kernel over this one
//   BM_ModelTickKernels/0, /1     one tick with each kernel in turn on twin
//                                 models (bench/KernelCases.h): /0 the
//                                 defaults, /1 the large world on 8 threads
// Each with every field kernel (bench/KernelCases.h: "vs_x87").
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/KernelCases.h"
#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "platform/ThreadPool.h"

namespace {

void BM_ModelTick(benchmark::State& state) {
  const model::FieldKernel kernel = bench::kernelArgument(state.range(0));
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  model.buildObjects()->buildActions();
  model.getFinSpace()->setFieldKernel(kernel);
  platform::Activity* activity = model.activateIn(nullptr);
  platform::Tick tick = 0;
  const double began = bench::threadSeconds();
  for (auto _ : state) {
    activity->advanceUntil(++tick);
    benchmark::DoNotOptimize(model.getFinSpace()->getFinLattice()->data());
  }
  const double perTick = (bench::threadSeconds() - began) / static_cast<double>(tick);
  bench::countVersusX87(state, "tick", kernel, perTick);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ModelTick)->Apply([](benchmark::internal::Benchmark* b) {
  for (int64_t kernel : bench::kernelArguments()) b->Arg(kernel);
})->ArgName("kernel");

constexpr int32_t kLargeSize = 2048;
constexpr int32_t kLargePopulation = 100000;

// Seconds, from the run's own 1-thread case of each kernel.
double oneThreadTick[3] = {0, 0, 0};

void BM_ModelTickLarge(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  const model::FieldKernel kernel = bench::kernelArgument(state.range(1));
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  model.worldXSize = kLargeSize;
  model.worldYSize = kLargeSize;
  model.numMenAgents = kLargePopulation;
  model.numFemAgents = kLargePopulation;
  model.buildObjects()->buildActions();
  model.getFinSpace()->setThreads(threads)->setFieldKernel(kernel);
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
  double& one = oneThreadTick[static_cast<size_t>(kernel)];
  if (threads == 1) one = perTick;
  if (one > 0) state.counters["speedup"] = one / perTick;
  bench::countVersusX87(state, "large " + std::to_string(threads), kernel, perTick);
  state.SetItemsProcessed(state.iterations());
}

void BM_ModelTickKernels(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  struct Twin {
    explicit Twin(bool large) : model(random) {
      if (large) {
        model.worldXSize = kLargeSize;
        model.worldYSize = kLargeSize;
        model.numMenAgents = kLargePopulation;
        model.numFemAgents = kLargePopulation;
      }
      model.buildObjects()->buildActions();
      activity = model.activateIn(nullptr);
    }
    platform::RandomSource random{platform::kDefaultSeed};
    model::ModelSwarm model;
    platform::Activity* activity = nullptr;
    platform::Tick tick = 0;
  };
  std::map<model::FieldKernel, std::unique_ptr<Twin>> twins;
  for (int64_t kernel : bench::kernelArguments()) {
    auto& twin = twins[bench::kernelArgument(kernel)];
    twin = std::make_unique<Twin>(large);
    twin->model.getFinSpace()->setThreads(large ? 8 : 1)->setFieldKernel(bench::kernelArgument(kernel));
    twin->activity->advanceUntil(++twin->tick);  // the first touch of every page is not a tick's cost
  }
  bench::alternateKernels(state, [&](model::FieldKernel kernel) {
    Twin& twin = *twins[kernel];
    twin.activity->advanceUntil(++twin.tick);
  });
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ModelTickKernels)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void largeThreadCounts(benchmark::internal::Benchmark* b) {
  std::vector<int64_t> counts{1, 8};
  const int cores = platform::availableCores();
  if (cores != 1 && cores != 8) counts.push_back(cores);
  for (int64_t threads : counts)
    for (int64_t kernel : bench::kernelArguments()) b->Args({threads, kernel});
}

BENCHMARK(BM_ModelTickLarge)->Apply(largeThreadCounts)->ArgNames({"threads", "kernel"})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
