/*
 * Sets up and schedules a world of male and female agents. buildObjects checks memory, makes the
 * field space, fills it with agents and makes the shuffler; buildActions then turns those objects
 * into one action group repeated each tick; activateIn starts the schedule. Calls must come in
 * that order, and a null finSpace, modelActions or modelSchedule is how the methods tell that a
 * stage has not run. Placement and shuffling share random_, so the order of draws decides the run.
 * Large worlds get actions that overlap work but keep that order.
 */
#include "model/ModelSwarm.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>
#include <stdexcept>
#include <string>

#include "model/FemaleVisit.h"
#include "model/MaleVisit.h"
#include "model/ModelParameters.h"
#include "platform/Errors.h"
#include "platform/MemoryLimits.h"

// Sections: creation; build; agents; schedule; probes.

namespace model {

// --- creation --------------------------------------------------------------------

ModelSwarm::ModelSwarm(platform::RandomSource& random) : random_(random) {
  // The parameter fields have no initialisers in the class, so they hold indeterminate values
  // until this call.
  setDefaults(*this);
  platform::registerProbesOnce<ModelSwarm>();
}

// Members are destroyed in reverse order of declaration, so modelSchedule goes before
// modelActions, which it was given by reference. Keep that order when moving the fields.
ModelSwarm::~ModelSwarm() = default;

// --- build ---------------------------------------------------------------------------

namespace {

// Each agent lives in its kind's object storage and takes a slot in its list;
// a male also an entry in the field space's male grid.
template <class T>
constexpr uint64_t kBytesPerAgent =
    platform::ObjectStore<T>::kStride + sizeof(void*) + (std::is_same_v<T, Menagent> ? detail::kBytesPerPlacedMale : 0);

// Refuses a population whose agents cannot be held: more bytes than the
// process may take, or an owner table that cannot be allocated.
template <class T>
void reserveAgents(platform::ObjectStore<T>& owners, int32_t count, const char* countName) {
  // A count of zero or less makes no agents, since the loops in buildObjects then run no turns, so
  // there is nothing to check.
  if (count <= 0) return;
  const uint64_t usable = platform::usableMemoryBytes();
  const std::string message =
      platform::format("ModelSwarm cannot allocate %d agents (%s): too many to hold\n", count, countName);
  // A usable figure of 0 switches this check off. The count is positive and below 2^31 here, so
  // widening it to 64 bits before multiplying keeps the product from wrapping. A population that
  // needs exactly the usable bytes is accepted.
  if (usable != 0 && static_cast<uint64_t>(count) * kBytesPerAgent<T> > usable) {
    platform::raiseError(platform::kInvalidCombination, message);
  }
  if (!owners.reserve(static_cast<size_t>(count))) platform::raiseError(platform::kInvalidCombination, message);
}

// Room for a list's members from the start (a hint: a list that cannot have
// it grows as it goes, as before).
template <class T>
void reserveMembers(platform::List<T>& list, int32_t count) {
  // A negative count cast to size_t would ask for an enormous list, so it stops here.
  if (count <= 0) return;
  try {
    list.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace

// The world and both populations may each fit while all three together do
// not: that is refused before anything is allocated. A part too large alone
// is left to its own check, which names it.
void ModelSwarm::refuseWhatCannotBeHeldTogether() const {
  // Two negative sizes would multiply to a positive area, -3 x -4 giving 12 cells, so sizes are
  // tested before the product is formed.
  if (worldXSize <= 0 || worldYSize <= 0) return;
  const uint64_t usable = platform::usableMemoryBytes();
  if (usable == 0) return;
  // The cast on the first factor makes the whole product floating point. Two sizes near 2^31
  // already give about 4.6e18 cells, and multiplying that by the bytes per cell could pass 64
  // bits.
  const long double world = static_cast<long double>(worldXSize) * worldYSize * detail::kBytesPerCell;
  const long double males = static_cast<long double>(std::max(numMenAgents, 0)) * kBytesPerAgent<Menagent>;
  const long double females = static_cast<long double>(std::max(numFemAgents, 0)) * kBytesPerAgent<Femagent>;
  const auto room = static_cast<long double>(usable);
  // With room for 100, parts of 50, 40 and 30 each fit but add up to 120, so the error below is
  // raised. A world of 150 returns here instead, as does a total of exactly 100.
  if (world > room || males > room || females > room || world + males + females <= room) return;
  platform::raiseError(
      platform::kInvalidCombination,
      platform::format("ModelSwarm cannot hold a world of %d x %d cells with %d + %d agents: it needs about %s, "
                       "%s can be taken\n",
                       worldXSize, worldYSize, std::max(numMenAgents, 0), std::max(numFemAgents, 0),
                       platform::describeBytes(static_cast<uint64_t>(world + males + females)).c_str(),
                       platform::describeBytes(usable).c_str()));
}

namespace detail {
// The per-agent constant is local to this source file; these two functions give other code the
// same figures the checks above use.
uint64_t bytesPerMale() { return kBytesPerAgent<Menagent>; }
uint64_t bytesPerFemale() { return kBytesPerAgent<Femagent>; }
}  // namespace detail

ModelSwarm* ModelSwarm::buildObjects() {
  // finSpace doubles as the mark that the build has run. A second build would replace the lists
  // and shuffler whose plain pointers the scheduled actions hold.
  if (finSpace != nullptr) {
    platform::raiseWarning(platform::kInvalidArgument, "ModelSwarm: the model's objects are built only once\n");
    return this;
  }
  refuseWhatCannotBeHeldTogether();
  ownedFinSpace_ = std::make_unique<FinSpace>();
  ownedFinSpace_->setSizeXY(worldXSize, worldYSize)->setEp(eps)->setBetf(bef)->setBetm(bem)->setDelt(delt);
  ownedFinSpace_->createEnd();
  finSpace = ownedFinSpace_.get();

  // Both counts are checked before anything is drawn.
  reserveAgents(menagents_, numMenAgents, "numMenAgents");
  reserveAgents(femagents_, numFemAgents, "numFemAgents");
  finSpace->reserveAgents(numMenAgents, numFemAgents);

  menagentList = std::make_unique<platform::List<Menagent>>();
  reserveMembers(*menagentList, numMenAgents);
  for (int32_t i = 0; i < numMenAgents; ++i) addNewRandomMenAgent();
  // Runs with every male placed and no female made yet. The first tick's own stepRFin is therefore
  // the second update of the field.
  finSpace->stepRFin();

  femagentList = std::make_unique<platform::List<Femagent>>();
  reserveMembers(*femagentList, numFemAgents);
  for (int32_t i = 0; i < numFemAgents; ++i) addNewRandomFemAgent();

  ownedShuffler_ = std::make_unique<Shuffler>();
  // The shuffler draws from the same integer source as the placements, so its sequence carries on
  // where the last female's y left it. Each shuffle of n members takes n - 1 draws, 9 for 10
  // males.
  ownedShuffler_->setUniformRandom(&random_.integers)->createEnd();
  shuffler = ownedShuffler_.get();
  return this;
}

// --- agents --------------------------------------------------------------------------

namespace {
// Returns true when the caller must stop. The add methods are also offered as probe operations, so
// they can be called before there is a field space to place an agent in.
bool refuseBeforeBuild(const FinSpace* space, const char* what) {
  if (space != nullptr) return false;
  platform::raiseWarning(platform::kInvalidArgument,
                         platform::format("ModelSwarm: %s needs the model's objects; build them first\n", what));
  return true;
}
}  // namespace

ModelSwarm* ModelSwarm::addNewRandomMenAgent() {
  if (refuseBeforeBuild(finSpace, "addNewRandomMenAgent")) return this;
  // Random cells may repeat, so landing on an occupied one is expected here and the warning is
  // held back until the agent is placed.
  finSpace->setMenAgentOverwriteWarnings(false);
  Menagent* agent = menagents_.create();
  agent->setModelSwarm(this);
  agent->createEnd();
  // Each draw has its own statement because C++ does not fix the order in which function arguments
  // are evaluated. Folding the draws into the calls that use them could swap x and y and change
  // every later draw.
  const int32_t x = random_.integers.draw(0, finSpace->getSizeX() - 1);
  const int32_t y = random_.integers.draw(0, finSpace->getSizeY() - 1);
  // The starting menFin is drawn as an integer and then widened, so it is a whole number between
  // the two bounds; menGam below is drawn as a real.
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
  Femagent* agent = femagents_.create();
  agent->setModelSwarm(this);
  agent->createEnd();
  // A female takes just these two draws. Adding one during a run shifts the shared sequence, so
  // the shuffles after it come out differently.
  const int32_t x = random_.integers.draw(0, finSpace->getSizeX() - 1);
  const int32_t y = random_.integers.draw(0, finSpace->getSizeY() - 1);
  finSpace->addFemAgentAtXY(agent, x, y);
  FemAgentBirth(agent);
  finSpace->setFemAgentOverwriteWarnings(true);
  return this;
}

// Only appends to the list. Creating the agent, giving it values and placing it in the field space
// are done by addNewRandomMenAgent before it calls this.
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
  // In a world larger than the caches the agents' steps wait on memory: the
  // visits then ask for each agent's cells a few agents ahead. In a small
  // world that would only cost time.
  const bool lookAhead = static_cast<int64_t>(finSpace->getSizeX()) * finSpace->getSizeY() >= kLookAheadCells;
  // A 256 x 256 world has 65536 cells and looks ahead; a 300 x 200 one has 60000 and does not. The
  // size is multiplied in 64 bits, since 65536 x 65536 would overflow 32. Either way five actions
  // are added in total, and the random draws keep the same order.
  if (lookAhead) {
    // The females' shuffle draws first in a tick and touches only the female
    // list: the tick's field update, when split over threads, does it beside
    // its parts (a field update called on its own does not).
    FinSpace* space = finSpace;
    // The callbacks keep copies of these plain pointers, so the objects must stay in place while
    // the actions can run. The model owns them and does not replace them once built.
    Shuffler* femaleShuffler = shuffler;
    platform::List<Femagent>* females = femagentList.get();
    modelActions->add(platform::callback([space, femaleShuffler, females] {
      space->setBesideStep([femaleShuffler, females] { femaleShuffler->shuffleList(females); });
      space->stepRFin();
      space->setBesideStep(nullptr);
    }));
    modelActions->add(platform::callback([space, femaleShuffler, females] {
      // Shuffles only if the field update did not, so the females are shuffled exactly once a
      // tick. A second shuffle would use up extra draws and change everything after it.
      if (!space->besideStepDone()) femaleShuffler->shuffleList(females);
    }));
  } else {
    modelActions->add(platform::sendTo(finSpace, &FinSpace::stepRFin));
    modelActions->add(platform::sendTo(shuffler, &Shuffler::shuffleList<Femagent>, femagentList.get()));
  }
  if (lookAhead) {
    // The males' shuffle draws right after the females' class-5 draws, and
    // touches only the male list: a visit in bands does it beside the moves.
    auto visit = std::make_unique<FemaleVisit>(femagentList.get());
    // Taken before the move below, which hands the visit to the action group and leaves the local
    // pointer null; the next callback still needs to question the visit.
    FemaleVisit* femaleVisit = visit.get();
    Shuffler* maleShuffler = shuffler;
    platform::List<Menagent>* males = menagentList.get();
    visit->setBesideMoves([maleShuffler, males] { maleShuffler->shuffleList(males); });
    modelActions->add(std::move(visit));
    // The same once-only rule as for the females. The shuffle given to the visit stays set from
    // tick to tick, whereas the field update's is set and cleared around each call.
    modelActions->add(platform::callback([femaleVisit, maleShuffler, males] {
      if (!femaleVisit->besideMovesDone()) maleShuffler->shuffleList(males);
    }));
  } else {
    modelActions->add(platform::sendToEach(femagentList.get(), &Femagent::stepfem));
    modelActions->add(platform::sendTo(shuffler, &Shuffler::shuffleList<Menagent>, menagentList.get()));
  }
  if (lookAhead)
    modelActions->add(std::make_unique<MaleVisit>(menagentList.get()));
  else
    modelActions->add(platform::sendToEach(menagentList.get(), &Menagent::stepmen));
  // The group sits at offset 0 of a schedule that repeats every 1, so all five actions run in each
  // tick, in the order they were added.
  modelSchedule = platform::Schedule::repeating(1);
  modelSchedule->atOffset(0, *modelActions);
  return this;
}

platform::Activity* ModelSwarm::activateIn(platform::Container* parent) {
  if (!modelSchedule) {
    platform::raiseError(platform::kInvalidCombination, "ModelSwarm was activated before its actions were built\n");
  }
  // The container goes first because the schedule is then activated inside this model.
  platform::Container::activateIn(parent);
  modelSchedule->activateIn(*this);
  return getActivity();
}

namespace {
void warnRefused(const char* operation, const char* why) {
  platform::raiseWarning(platform::kWarningMessage, platform::format("ModelSwarm: %s refused: %s\n", operation, why));
}
}  // namespace

// buildActions raises an error when the objects are missing; this form tests the same conditions
// beforehand, so a window call ends in a warning instead.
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
  // An active model hands back its existing activity, while the refusals below return null.
  if (getActivity() != nullptr) {
    warnRefused("activateIn:", "the model is active already");
    return getActivity();
  }
  if (!modelSchedule) {
    warnRefused("activateIn:", "the actions are not built yet");
    return nullptr;
  }
  // Tested before the parent's activity: the model is known to be inactive by now, so naming
  // itself as parent would otherwise be reported as an inactive parent. A null parent passes both
  // tests and means top level.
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
  registry.setParameterMap("ModelSwarm", parameterWindowFields());
  platform::ClassProbeBuilder<ModelSwarm> c("ModelSwarm", "Container");
  // Each table row carries a member pointer for its own type, integer for Int32 rows and real for
  // the others, so a parameter added to the table gets its probe without a change here.
  for (const ModelParameter& p : kModelParameters) {
    if (p.type == ParameterType::Int32)
      c.field(std::string(p.name), p.integer);
    else
      c.field(std::string(p.name), p.real);
  }
  c.field("femagentList", &ModelSwarm::femagentList)
      .field("menagentList", &ModelSwarm::menagentList)
      .field("shuffler", &ModelSwarm::shuffler)
      .field("finSpace", &ModelSwarm::finSpace)
      .field("modelActions", &ModelSwarm::modelActions)
      .field("modelSchedule", &ModelSwarm::modelSchedule);
  // A trailing colon marks an operation that takes an argument. buildActions and activateIn: are
  // bound to the window forms, while buildObjects and the add methods are bound directly because
  // they warn about a wrong order themselves.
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
