// What a checkpoint of a run at the defaults (75 x 75, 50 males, 50 females)
// costs, to set against BM_ModelTick when choosing --checkpoint-every:
// writing its text straight from the model, and reading the text back and
// resuming from it (the model's build included). Items are checkpoints; the
// file system is left out.
#include <benchmark/benchmark.h>

#include "headless/Simulation.h"
#include "headless/Checkpoint.h"

namespace {

void BM_CheckpointWrite(benchmark::State& state) {
  headless::Simulation simulation(platform::kDefaultSeed, {});
  simulation.runTicks(120);
  // Streamed from the model in chunks, as finworld-batch writes it.
  for (auto _ : state) {
    headless::writeCheckpoint(simulation.checkpointSource(),
                           [](std::string_view chunk) { benchmark::DoNotOptimize(chunk.data()); });
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CheckpointResume(benchmark::State& state) {
  headless::Simulation simulation(platform::kDefaultSeed, {});
  simulation.runTicks(120);
  const std::string text = headless::formatCheckpoint(simulation.checkpoint());
  for (auto _ : state) {
    const headless::Reading<headless::Checkpoint> read = headless::parseCheckpoint(text);
    std::string error;
    std::unique_ptr<headless::Simulation> resumed = headless::Simulation::resume(*read.value, error);
    benchmark::DoNotOptimize(resumed.get());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CheckpointWrite);
BENCHMARK(BM_CheckpointResume);

}  // namespace
