#include "model/ModelSwarm.h"

#include <new>
#include <stdexcept>
#include <string>

#include "platform/Errors.h"

// Sections: creation; build; agents; schedule; probes.

namespace model {

// --- creation --------------------------------------------------------------------

ModelSwarm::ModelSwarm(platform::RandomSource& random) : random_(random) {
  platform::ProbeRegistry& registry = platform::probeRegistry();
  registerProbes(registry);
  registry.setParameterMap("ModelSwarm",
                           {"numMenAgents", "numFemAgents", "bef", "bem", "worldXSize", "worldYSize"});
}

ModelSwarm::~ModelSwarm() = default;

// --- build ---------------------------------------------------------------------------

namespace {

// Refuses a population whose agents cannot be held: more bytes than the
// machine has, or an owner table that cannot be allocated.
template <class T>
void reserveAgents(std::vector<std::unique_ptr<T>>& owners, int32_t count, const char* countName) {
  if (count <= 0) return;
  // Each agent also takes a slot in its list and in the model's owner table.
  const uint64_t perAgent = sizeof(T) + 2 * sizeof(void*);
  const uint64_t physical = detail::physicalMemoryBytes();
  const std::string message =
      platform::format("ModelSwarm cannot allocate %d agents (%s): too many to hold\n", count, countName);
  if (physical != 0 && static_cast<uint64_t>(count) * perAgent > physical) {
    platform::raiseError(platform::kInvalidCombination, message);
  }
  try {
    owners.reserve(owners.size() + static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    platform::raiseError(platform::kInvalidCombination, message);
  } catch (const std::length_error&) {
    platform::raiseError(platform::kInvalidCombination, message);
  }
}

}  // namespace

ModelSwarm* ModelSwarm::buildObjects() {
  if (finSpace != nullptr) {
    platform::raiseWarning(platform::kInvalidArgument, "ModelSwarm: the model's objects are built only once\n");
    return this;
  }
  ownedFinSpace_ = std::make_unique<FinSpace>();
  ownedFinSpace_->setSizeXY(worldXSize, worldYSize)->setEp(eps)->setBetf(bef)->setBetm(bem)->setDelt(delt);
  ownedFinSpace_->createEnd();
  finSpace = ownedFinSpace_.get();

  // Both counts are checked before anything is drawn.
  reserveAgents(menagents_, numMenAgents, "numMenAgents");
  reserveAgents(femagents_, numFemAgents, "numFemAgents");

  menagentList = std::make_unique<platform::List<Menagent>>();
  for (int32_t i = 0; i < numMenAgents; ++i) addNewRandomMenAgent();
  finSpace->stepRFin();

  femagentList = std::make_unique<platform::List<Femagent>>();
  for (int32_t i = 0; i < numFemAgents; ++i) addNewRandomFemAgent();

  ownedShuffler_ = std::make_unique<Shuffler>();
  ownedShuffler_->setUniformRandom(&random_.integers)->createEnd();
  shuffler = ownedShuffler_.get();
  return this;
}

// --- agents --------------------------------------------------------------------------

namespace {
bool refuseBeforeBuild(const FinSpace* space, const char* what) {
  if (space != nullptr) return false;
  platform::raiseWarning(platform::kInvalidArgument,
                         platform::format("ModelSwarm: %s needs the model's objects; build them first\n", what));
  return true;
}
}  // namespace

ModelSwarm* ModelSwarm::addNewRandomMenAgent() {
  if (refuseBeforeBuild(finSpace, "addNewRandomMenAgent")) return this;
  finSpace->setMenAgentOverwriteWarnings(false);
  menagents_.push_back(std::make_unique<Menagent>());
  Menagent* agent = menagents_.back().get();
  agent->setModelSwarm(this);
  agent->createEnd();
  const int32_t x = random_.integers.draw(0, finSpace->getSizeX() - 1);
  const int32_t y = random_.integers.draw(0, finSpace->getSizeY() - 1);
  agent->setMenFin(static_cast<double>(random_.integers.draw(minInitialFin, maxInitialFin)));
  agent->setMenGam(random_.reals.draw(mingam, maxgam));
  finSpace->addMenAgentAtXY(agent, x, y);
  MenAgentBirth(agent);
  finSpace->setMenAgentOverwriteWarnings(true);
  return this;
}

ModelSwarm* ModelSwarm::addNewRandomFemAgent() {
  if (refuseBeforeBuild(finSpace, "addNewRandomFemAgent")) return this;
  finSpace->setFemAgentOverwriteWarnings(false);
  femagents_.push_back(std::make_unique<Femagent>());
  Femagent* agent = femagents_.back().get();
  agent->setModelSwarm(this);
  agent->createEnd();
  const int32_t x = random_.integers.draw(0, finSpace->getSizeX() - 1);
  const int32_t y = random_.integers.draw(0, finSpace->getSizeY() - 1);
  finSpace->addFemAgentAtXY(agent, x, y);
  FemAgentBirth(agent);
  finSpace->setFemAgentOverwriteWarnings(true);
  return this;
}

ModelSwarm* ModelSwarm::MenAgentBirth(Menagent* agent) {
  if (agent == nullptr) return this;
  if (!menagentList) menagentList = std::make_unique<platform::List<Menagent>>();
  menagentList->addLast(agent);
  return this;
}

ModelSwarm* ModelSwarm::FemAgentBirth(Femagent* agent) {
  if (agent == nullptr) return this;
  if (!femagentList) femagentList = std::make_unique<platform::List<Femagent>>();
  femagentList->addLast(agent);
  return this;
}

// --- schedule --------------------------------------------------------------------------

ModelSwarm* ModelSwarm::buildActions() {
  if (modelActions) {
    platform::raiseWarning(platform::kInvalidArgument, "ModelSwarm: the model's actions are built only once\n");
    return this;
  }
  if (finSpace == nullptr) {
    platform::raiseError(platform::kInvalidCombination, "ModelSwarm: buildActions needs the model's objects\n");
  }
  modelActions = std::make_unique<platform::ActionGroup>();
  modelActions->add(platform::sendTo(finSpace, &FinSpace::stepRFin));
  modelActions->add(platform::sendTo(shuffler, &Shuffler::shuffleList<Femagent>, femagentList.get()));
  modelActions->add(platform::sendToEach(femagentList.get(), &Femagent::stepfem));
  modelActions->add(platform::sendTo(shuffler, &Shuffler::shuffleList<Menagent>, menagentList.get()));
  modelActions->add(platform::sendToEach(menagentList.get(), &Menagent::stepmen));
  modelSchedule = platform::Schedule::repeating(1);
  modelSchedule->atOffset(0, *modelActions);
  return this;
}

platform::Activity* ModelSwarm::activateIn(platform::Container* parent) {
  if (!modelSchedule) {
    platform::raiseError(platform::kInvalidCombination, "ModelSwarm was activated before its actions were built\n");
  }
  platform::Container::activateIn(parent);
  modelSchedule->activateIn(*this);
  return getActivity();
}

namespace {
void warnRefused(const char* operation, const char* why) {
  platform::raiseWarning(platform::kWarningMessage, platform::format("ModelSwarm: %s refused: %s\n", operation, why));
}
}  // namespace

ModelSwarm* ModelSwarm::buildActionsFromWindow() {
  if (finSpace == nullptr)
    warnRefused("buildActions", "the model's objects are not built yet");
  else if (modelActions)
    warnRefused("buildActions", "the actions are built already");
  else
    buildActions();
  return this;
}

platform::Activity* ModelSwarm::activateInFromWindow(platform::Container* parent) {
  if (getActivity() != nullptr) {
    warnRefused("activateIn:", "the model is active already");
    return getActivity();
  }
  if (!modelSchedule) {
    warnRefused("activateIn:", "the actions are not built yet");
    return nullptr;
  }
  if (parent == this) {
    warnRefused("activateIn:", "the model cannot be activated inside itself");
    return nullptr;
  }
  if (parent != nullptr && parent->getActivity() == nullptr) {
    warnRefused("activateIn:", "the parent container is not active");
    return nullptr;
  }
  return activateIn(parent);
}

// --- probes ------------------------------------------------------------------------------

void ModelSwarm::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("ModelSwarm")) return;
  platform::ClassProbeBuilder<ModelSwarm> c("ModelSwarm", "Container");
  c.field("numFemAgents", &ModelSwarm::numFemAgents)
      .field("numMenAgents", &ModelSwarm::numMenAgents)
      .field("minInitialFin", &ModelSwarm::minInitialFin)
      .field("maxInitialFin", &ModelSwarm::maxInitialFin)
      .field("eps", &ModelSwarm::eps)
      .field("mingam", &ModelSwarm::mingam)
      .field("maxgam", &ModelSwarm::maxgam)
      .field("bef", &ModelSwarm::bef)
      .field("bem", &ModelSwarm::bem)
      .field("delt", &ModelSwarm::delt)
      .field("worldXSize", &ModelSwarm::worldXSize)
      .field("worldYSize", &ModelSwarm::worldYSize)
      .field("femagentList", &ModelSwarm::femagentList)
      .field("menagentList", &ModelSwarm::menagentList)
      .field("shuffler", &ModelSwarm::shuffler)
      .field("finSpace", &ModelSwarm::finSpace)
      .field("modelActions", &ModelSwarm::modelActions)
      .field("modelSchedule", &ModelSwarm::modelSchedule);
  c.operation("buildObjects", &ModelSwarm::buildObjects)
      .operation("addNewRandomMenAgent", &ModelSwarm::addNewRandomMenAgent)
      .operation("addNewRandomFemAgent", &ModelSwarm::addNewRandomFemAgent)
      .operation("MenAgentBirth:", &ModelSwarm::MenAgentBirth)
      .operation("FemAgentBirth:", &ModelSwarm::FemAgentBirth)
      .operation("getFinSpace", &ModelSwarm::getFinSpace)
      .operation("getFemAgentList", &ModelSwarm::getFemAgentList)
      .operation("getMenAgentList", &ModelSwarm::getMenAgentList)
      .operation("buildActions", &ModelSwarm::buildActionsFromWindow)
      .operation("activateIn:", &ModelSwarm::activateInFromWindow);
  registry.add(c.build());
}

}  // namespace model
