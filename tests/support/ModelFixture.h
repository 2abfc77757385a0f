#pragma once
// A model on a random source of its own, with the parameters a test names
// (the others keep their defaults) and its objects built: the set-up most
// tests of the model and its windows start from.
//
//   // an empty 5 x 5 world, the other parameters at their defaults
//   testsupport::BuiltModel world(
//       testsupport::ModelShape().worldXSize(5).worldYSize(5).numMenAgents(0).numFemAgents(0));
//   model::FinSpace* space = world.model.getFinSpace();
#include <cstdint>
#include <optional>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"

namespace testsupport {

// The parameters to set, named as the model names them.
struct ModelShape {
  ModelShape& worldXSize(int32_t value) { return set(worldXSize_, value); }
  ModelShape& worldYSize(int32_t value) { return set(worldYSize_, value); }
  ModelShape& numMenAgents(int32_t value) { return set(numMenAgents_, value); }
  ModelShape& numFemAgents(int32_t value) { return set(numFemAgents_, value); }
  ModelShape& seed(uint32_t value) {
    seed_ = value;
    return *this;
  }

  // Sets the named parameters on a model not yet built (the seed is its
  // random source's).
  void applyTo(model::ModelSwarm& model) const {
    if (worldXSize_) model.worldXSize = *worldXSize_;
    if (worldYSize_) model.worldYSize = *worldYSize_;
    if (numMenAgents_) model.numMenAgents = *numMenAgents_;
    if (numFemAgents_) model.numFemAgents = *numFemAgents_;
  }

  std::optional<int32_t> worldXSize_;
  std::optional<int32_t> worldYSize_;
  std::optional<int32_t> numMenAgents_;
  std::optional<int32_t> numFemAgents_;
  uint32_t seed_ = platform::kDefaultSeed;

 private:
  ModelShape& set(std::optional<int32_t>& field, int32_t value) {
    field = value;
    return *this;
  }
};

class BuiltModel {
 public:
  explicit BuiltModel(const ModelShape& shape = {}) : random(shape.seed_), model(random) {
    shape.applyTo(model);
    model.buildObjects();
  }
  BuiltModel(const BuiltModel&) = delete;
  BuiltModel& operator=(const BuiltModel&) = delete;

  platform::RandomSource random;
  model::ModelSwarm model;
};

}  // namespace testsupport
