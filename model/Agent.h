#pragma once
// The base of both agent kinds: the model an agent belongs to and the model's
// field space, taken from the model when the agent is attached to it.
// Single-threaded.
#include <string_view>

#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace model {

class ModelSwarm;
class FinSpace;

class Agent : public platform::Object {
 public:
  Agent();
  std::string_view className() const override { return "Agent"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // Stores the model and takes its field space (getFinSpace). A null model is
  // ignored: the agent keeps what it had.
  Agent* setModelSwarm(ModelSwarm* model);
  // Completion of the creation phase; agents validate nothing.
  Agent* createEnd() { return this; }

  ModelSwarm* getModelSwarm() const { return modelSwarm; }
  FinSpace* getFinSpace() const { return finSpace; }

 protected:
  ModelSwarm* modelSwarm = nullptr;
  FinSpace* finSpace = nullptr;
};

}  // namespace model
