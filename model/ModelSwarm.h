#pragma once
// The model's container: its parameters with their defaults, the field space,
// the two agent lists (which, with the owners below, own every agent), the
// shuffler, and the per-tick schedule.
//
//   platform::RandomSource random(platform::kDefaultSeed);
//   model::ModelSwarm model(random);      // defaults; parameter map registered
//   model.numMenAgents = 10;              // edits before the build
//   model.buildObjects();                 // field space, males, one field update, females, shuffler
//   model.buildActions();                 // modelActions (5 actions), modelSchedule (interval 1)
//   platform::Activity* activity = model.activateIn(nullptr);   // or inside the observer
//   activity->advanceUntil(3);            // ticks 0, 1, 2
//
// Every random decision takes the shared draws of `random`, in a fixed order:
// per male x, y, menFin, menGam; per female x, y; then per tick the female
// shuffle, the draws of the female moves, the male shuffle. Single-threaded.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "model/Shuffler.h"
#include "platform/ActionGroup.h"
#include "platform/Activity.h"
#include "platform/Container.h"
#include "platform/Generator.h"
#include "platform/List.h"
#include "platform/ObjectStore.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"

namespace model {

class ModelSwarm : public platform::Container {
 public:
  explicit ModelSwarm(platform::RandomSource& random);
  ~ModelSwarm() override;
  ModelSwarm(const ModelSwarm&) = delete;
  ModelSwarm& operator=(const ModelSwarm&) = delete;

  std::string_view className() const override { return "ModelSwarm"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // Builds the field space, both populations and the shuffler; once per model
  // (a second call warns and does nothing).
  ModelSwarm* buildObjects();
  // One agent at a random cell, appended to its list (needs the field space).
  ModelSwarm* addNewRandomMenAgent();
  ModelSwarm* addNewRandomFemAgent();
  ModelSwarm* MenAgentBirth(Menagent* agent);
  ModelSwarm* FemAgentBirth(Femagent* agent);
  FinSpace* getFinSpace() const { return finSpace; }
  platform::List<Femagent>* getFemAgentList() const { return femagentList.get(); }
  platform::List<Menagent>* getMenAgentList() const { return menagentList.get(); }
  // Every agent the model made, in the order it made them (at, indexOf).
  const platform::ObjectStore<Femagent>& getFemAgentStore() const { return femagents_; }
  const platform::ObjectStore<Menagent>& getMenAgentStore() const { return menagents_; }
  // Builds modelActions and modelSchedule; once, after buildObjects.
  // From this many cells on, the visits of the agents prefetch ahead.
  static constexpr int64_t kLookAheadCells = 256 * 256;
  ModelSwarm* buildActions();
  // The forms a window calls: an early or repeated call is refused with a
  // warning (the objects or actions not built yet, built or active already,
  // a parent that is not active or is the model itself) and changes nothing.
  ModelSwarm* buildActionsFromWindow();
  platform::Activity* activateInFromWindow(platform::Container* parent);
  // Activates the model in `parent` (top level when null), then modelSchedule
  // inside the model; returns the model's activity.
  platform::Activity* activateIn(platform::Container* parent) override;

  Shuffler* getShuffler() const { return shuffler; }
  platform::ActionGroup* getModelActions() const { return modelActions.get(); }
  platform::Schedule* getModelSchedule() const { return modelSchedule.get(); }
  // The shared draws the model takes its random decisions from.
  platform::RandomSource& getRandomSource() const { return random_; }

  // --- parameters (read by buildObjects only) --------------------------------
  // Their names, types, defaults and descriptions are the rows of
  // kModelParameters (model/ModelParameters.h); the constructor sets the defaults.
  int32_t numFemAgents;
  int32_t numMenAgents;
  int32_t minInitialFin;
  int32_t maxInitialFin;
  double eps;
  double mingam;
  double maxgam;
  double bef;
  double bem;
  double delt;
  int32_t worldXSize;
  int32_t worldYSize;

 private:
  void refuseWhatCannotBeHeldTogether() const;
  std::unique_ptr<platform::List<Femagent>> femagentList;
  std::unique_ptr<platform::List<Menagent>> menagentList;
  Shuffler* shuffler = nullptr;
  FinSpace* finSpace = nullptr;
  std::unique_ptr<platform::ActionGroup> modelActions;
  std::unique_ptr<platform::Schedule> modelSchedule;

  platform::RandomSource& random_;
  std::unique_ptr<Shuffler> ownedShuffler_;
  std::unique_ptr<FinSpace> ownedFinSpace_;
  // The agents themselves, side by side on few pages (ObjectStore).
  platform::ObjectStore<Femagent> femagents_;
  platform::ObjectStore<Menagent> menagents_;
};

namespace detail {
// Bytes one agent of each kind takes once built (its storage, its list slot,
// a male's entry in the male grid): what a run's memory need is reckoned by.
uint64_t bytesPerMale();
uint64_t bytesPerFemale();
}  // namespace detail

}  // namespace model
