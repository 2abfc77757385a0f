// The agents' part of a large tick alone, phase by phase: 2048 x 2048 with
// 10^5 males and 10^5 females, as BM_ModelTickLarge. Each iteration first
// runs the field update outside the timing (so the field changes and the
// caches hold what a real tick leaves in them), then times the phases.
// Items are ticks.
//
//   BM_AgentPhasesLarge/0   both shuffles and both visits
//   BM_AgentPhasesLarge/1   the female shuffle on its own (an extra one,
//                           after the tick's own, which runs beside the
//                           field update: it draws first)
//   BM_AgentPhasesLarge/2   the visit of the females (their moves, with the
//                           male shuffle beside them: it draws next)
//   BM_AgentPhasesLarge/3   the male shuffle on its own (an extra one, after
//                           the tick's own; the tick runs it within /2)
//   BM_AgentPhasesLarge/4   the visit of the males
#include <benchmark/benchmark.h>

#include <cstddef>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"

namespace {

void BM_AgentPhasesLarge(benchmark::State& state) {
  const auto phase = static_cast<size_t>(state.range(0));
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  model.worldXSize = 2048;
  model.worldYSize = 2048;
  model.numMenAgents = 100000;
  model.numFemAgents = 100000;
  model.buildObjects()->buildActions();
  model.getFinSpace()->setThreads(8);
  platform::ActionGroup& actions = *model.getModelActions();
  actions.perform();  // the first touch of every page is not a tick's cost
  for (auto _ : state) {
    state.PauseTiming();
    actions.atOffset(0).perform();  // the field update
    // The phases before the timed one, untimed, so that it sees its usual input.
    for (size_t i = 1; i < phase; ++i) actions.atOffset(i).perform();
    state.ResumeTiming();
    if (phase == 0) {
      for (size_t i = 1; i < actions.getCount(); ++i) actions.atOffset(i).perform();
    } else if (phase == 1 || phase == 3) {
      if (phase == 1)
        model.getShuffler()->shuffleList(model.getFemAgentList());
      else
        model.getShuffler()->shuffleList(model.getMenAgentList());
      state.PauseTiming();
      for (size_t i = phase; i < actions.getCount(); ++i) actions.atOffset(i).perform();
      state.ResumeTiming();
    } else {
      actions.atOffset(phase).perform();
      state.PauseTiming();
      for (size_t i = phase + 1; i < actions.getCount(); ++i) actions.atOffset(i).perform();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AgentPhasesLarge)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
