#pragma once
// The headless run, the run library's centre: what finworld-batch, every
// sweep run and a Python module run. No Qt here (a picture of the model is
// picture::renderModel(simulation.getModel(), ...)).
//
// The model with its defaults and the --set values, built
// and activated in a top-level container of its own, so that it runs on the
// platform scheduler with the schedule and the draws of the interactive
// program. A per-tick recording schedule is activated after the model in the
// same container, so on every tick it runs after the model's whole step and
// sees the state the displays would show for that tick.
//
//   Simulation simulation(seed, settings);   // built, activated, at tick 0
//   simulation.setTickHook([&](uint64_t t) { rows += csvRow(simulation.record(t)); });
//   simulation.runTicks(100);                      // ticks 0, 1, ..., 99
//   writeState(simulation.stateSource(), sink);            // streamed from the model
//   writeCheckpoint(simulation.checkpointSource(), sink);
//   std::string text = formatState(simulation.state());     // or copied out first
//
// A run resumed from a checkpoint (resume) is built from the checkpoint's
// seed and parameters exactly as the run was, then takes the checkpoint's
// state: the agents' places, values and list order, the lattices, the
// generator and the ticks run. It then goes on as the run would have.
//
// The field update may use several threads (setThreads); everything else
// runs on the caller's thread. A refused parameter set raises the model's
// error: under platform::ErrorPolicy::Throw (or through build()) the caller
// gets it as a platform::RaisedError instead of the end of the process.

#include <cstdint>
#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Container.h"
#include "platform/Generator.h"
#include "platform/Schedule.h"
#include "headless/Checkpoint.h"
#include "headless/CsvWriter.h"
#include "headless/Settings.h"
#include "headless/StateWriter.h"

namespace headless {

// Stores one --set value into the model's field of that name.
void applySetting(model::ModelSwarm& model, const Setting& setting);
// The model's parameters as they stand, in the order of model::kModelParameters.
std::vector<Setting> parametersOf(const model::ModelSwarm& model);

// The state of a built model after `ticks` ticks, read where it lies (the
// state file's source): a batch run's, or any other run of the same model,
// such as an interactive one, whose generator is `random`.
StateSource modelStateSource(const model::ModelSwarm& model, const platform::RandomSource& random, uint64_t ticks);

class Simulation {
 public:
  // Errors raised by the model's build (an invalid size) end the process,
  // as every raised error does, unless the thread's error policy throws.
  Simulation(uint32_t seed, const std::vector<Setting>& settings);
  // The same for a caller that goes on whatever the parameters are: the run
  // on `threads` threads (0: automatic), or null with `error` set to the
  // model's message when it refuses them.
  static std::unique_ptr<Simulation> build(uint32_t seed, const std::vector<Setting>& settings, int threads,
                                           std::string& error);
  ~Simulation();
  // The run that `checkpoint` holds, at its tick; null with `error` set when
  // the checkpoint does not fit the model its seed and parameters build.
  static std::unique_ptr<Simulation> resume(const Checkpoint& checkpoint, std::string& error);
  // Puts the checkpoint's lattices into the W x H cells at `field` and
  // `display`; false with `error` set when it cannot.
  using LatticeLoader = std::function<bool(int32_t* field, int32_t* display, std::string& error)>;
  // The same for a checkpoint read without its lattices: `load` puts them
  // straight into the model's, so that they are never held twice.
  static std::unique_ptr<Simulation> resume(const Checkpoint& checkpoint, const LatticeLoader& load,
                                                 std::string& error);
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Called once per tick, with the tick (counted from the start of the
  // run, also when resumed), after the model's step of that tick.
  void setTickHook(std::function<void(uint64_t)> hook) { hook_ = std::move(hook); }
  // Runs the ticks up to `ticks` - 1; the ticks run so far become `ticks`.
  void runTicks(uint64_t ticks);
  uint64_t getTicksRun() const { return ticksRun_; }
  // From the tick hook: runTicks returns once the tick now running is done.
  void stop();
  // Threads of the field update: 0 picks the model's automatic count.
  void setThreads(int threads);

  // The statistics of tick `tick`, from the state as it stands.
  model::StatisticsRow record(uint64_t tick) const;
  WorldState state() const;
  // Everything needed to go on from the ticks run so far.
  Checkpoint checkpoint() const;
  // The same, read from the model where it lies, until the next tick.
  StateSource stateSource() const;
  CheckpointSource checkpointSource() const;

  model::ModelSwarm& getModel() { return *model_; }
  const model::ModelSwarm& getModel() const { return *model_; }
  const platform::RandomSource& getRandomSource() const { return *random_; }

 private:
  std::unique_ptr<platform::RandomSource> random_;
  std::unique_ptr<model::ModelSwarm> model_;
  platform::Container top_;
  std::unique_ptr<platform::Schedule> recorder_;
  std::unique_ptr<platform::Action> recordAction_;
  std::function<void(uint64_t)> hook_;
  uint64_t ticksRun_ = 0;
  // The tick at which the clock of this process started (the checkpoint's).
  uint64_t startTick_ = 0;

  CheckpointHead checkpointHead() const;
  // An agent's place in the order the build created them (its store's
  // order): the id a checkpoint names it by.
  uint32_t idOf(const model::Menagent* m) const;
  uint32_t idOf(const model::Femagent* f) const;
  bool restore(const Checkpoint& checkpoint, const LatticeLoader& load, std::string& error);
};

// The loader of the lattices of the checkpoint file at `path`, from which
// `read` was read without them: it reads the file again, and refuses it when
// it is no longer the file `read` came from (its checksum line differs).
Simulation::LatticeLoader latticesFromFile(const std::string& path, const Checkpoint& read);

// The status of a run refused or ended because it does not fit in memory.
inline constexpr int kOutOfMemoryStatus = 3;

// The tool's message for an exception that tells of too little memory or a
// thread that could not be started (std::bad_alloc, std::system_error of
// EAGAIN or ENOMEM); nothing for any other.
std::optional<std::string> resourceFailureMessage(const std::exception_ptr& thrown);

}  // namespace headless
