/*
 * Attaches an agent to its model and registers the base class's probes.
 */
#include "model/Agent.h"

#include "model/ModelSwarm.h"

namespace model {

Agent::Agent() { platform::registerProbesOnce<Agent>(); }

Agent* Agent::setModelSwarm(ModelSwarm* model) {
  if (model == nullptr) return this;
  modelSwarm = model;
  // Read once, so the model must already have its space; one made later is not noticed.
  finSpace = model->getFinSpace();
  return this;
}

void Agent::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Agent")) return;
  platform::ClassProbeBuilder<Agent> c("Agent", "Object");
  c.field("modelSwarm", &Agent::modelSwarm).field("finSpace", &Agent::finSpace);
  c.operation("setModelSwarm:", &Agent::setModelSwarm);
  registry.add(c.build());
}

}  // namespace model
