// What a checkpoint of a run at the defaults (75 x 75, 50 males, 50 females)
// costs, to set against BM_ModelTick when choosing --checkpoint-every:
// writing its text straight from the model, and reading the text back and
// resuming from it (the model's build included). Items are checkpoints; the
// file system is left out.
#include <benchmark/benchmark.h>

#include "batch/BatchRun.h"
#include "batch/Checkpoint.h"

namespace {

void BM_CheckpointWrite(benchmark::State& state) {
  batch::BatchSimulation simulation(platform::kDefaultSeed, {});
  simulation.runTicks(120);
  // Streamed from the model in chunks, as finworld-batch writes it.
  for (auto _ : state) {
    batch::writeCheckpoint(simulation.checkpointSource(),
                           [](std::string_view chunk) { benchmark::DoNotOptimize(chunk.data()); });
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CheckpointResume(benchmark::State& state) {
  batch::BatchSimulation simulation(platform::kDefaultSeed, {});
  simulation.runTicks(120);
  const std::string text = batch::formatCheckpoint(simulation.checkpoint());
  for (auto _ : state) {
    const batch::Reading<batch::Checkpoint> read = batch::parseCheckpoint(text);
    std::string error;
    std::unique_ptr<batch::BatchSimulation> resumed = batch::BatchSimulation::resume(*read.value, error);
    benchmark::DoNotOptimize(resumed.get());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CheckpointWrite);
BENCHMARK(BM_CheckpointResume);

}  // namespace
