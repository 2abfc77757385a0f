/*
 * Builds a run of the model from a seed and settings, drives it tick by tick, and copies its state
 * out to or back in from a checkpoint. Construction fixes the order everything else relies on:
 * settings, objects, actions, activation, then the recorder that calls the tick hook. The state
 * readers go through source structs that point into the live model, and the copying versions are
 * filled from those. A resume constructs the same run again and then overwrites what ticks change,
 * so the rebuilt agents serve as the reference for the checkpoint's ids. The container's clock
 * starts at 0 in each process, so startTick_ turns its times into ticks of the whole run.
 */
#include "headless/Simulation.h"

#include <mutex>


#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <system_error>

#include "platform/Action.h"
#include "platform/BuildId.h"
#include "platform/Errors.h"

namespace headless {



void applySetting(model::ModelSwarm& model, const Setting& setting) {
  const model::ModelParameter* parameter = model::findModelParameter(setting.name);
  // An unknown name and a refusal by setParameter both fall through to the raised error below,
  // which names the kind by the type the variant holds.
  if (parameter != nullptr && model::setParameter(model, *parameter, setting.value)) return;
  // parseSetting hands out only names and types of the model's table.
  platform::raiseError(platform::kInvalidArgument,
                       platform::format("No %s parameter named %s\n",
                                        std::holds_alternative<int32_t>(setting.value) ? "integer" : "real",
                                        setting.name.c_str()));
}

// Lists the whole table, not just what --set changed, so a checkpoint's parameters go straight
// back into the constructor without relying on defaults.
std::vector<Setting> parametersOf(const model::ModelSwarm& model) {
  std::vector<Setting> out;
  for (const model::ModelParameter& p : model::kModelParameters)
    out.push_back(Setting{std::string(p.name), model::getParameter(model, p)});
  return out;
}

namespace {

// A new model registers its probes in the process's one registry: runs made
// at once on several threads (a sweep's threads, Python's) take turns there.
std::unique_ptr<model::ModelSwarm> makeModel(platform::RandomSource& random) {
  // One mutex for the whole process, since the local static is shared by every caller. It is held
  // until the model is constructed, but not during buildObjects or buildActions, which run after
  // this returns.
  static std::mutex registering;
  const std::lock_guard<std::mutex> lock(registering);
  return std::make_unique<model::ModelSwarm>(random);
}

}  // namespace

// The model is constructed on *random_, so random_ must stay declared before model_ in the class:
// members are initialised in that order and destroyed in reverse, which keeps the generator alive
// longer than the model.
Simulation::Simulation(uint32_t seed, const std::vector<Setting>& settings)
    : random_(std::make_unique<platform::RandomSource>(seed)),
      model_(makeModel(*random_)) {
  // Settings go in before buildObjects, since the build creates the lattices and agents from them;
  // stored later, they would not change what was built.
  for (const Setting& setting : settings) applySetting(*model_, setting);
  model_->buildObjects();
  model_->buildActions();
  top_.activateIn(nullptr);
  model_->activateIn(&top_);
  // Activated after the model: on every tick it runs once the model's step is done.
  recordAction_ = platform::callback([this] {
    // Both hook_ and startTick_ are read when the tick runs, not when the callback is made,
    // because setTickHook and restore set them after construction. Resumed at tick 100, the first
    // call has clock time 0 and passes 100.
    if (hook_) hook_(startTick_ + top_.getActivity()->getCurrentTime());
  });
  recorder_ = platform::Schedule::repeating(1);
  recorder_->atOffset(0, *recordAction_);
  recorder_->activateIn(top_);
}

Simulation::~Simulation() = default;

// Only the model's own raised errors become a null result with a message. Others, such as
// std::bad_alloc, pass through to the caller, who can hand them to resourceFailureMessage.
std::unique_ptr<Simulation> Simulation::build(uint32_t seed, const std::vector<Setting>& settings, int threads,
                                              std::string& error) {
  const platform::ScopedErrorPolicy policy(platform::ErrorPolicy::Throw);
  try {
    auto simulation = std::make_unique<Simulation>(seed, settings);
    simulation->setThreads(threads);
    error.clear();
    return simulation;
  } catch (const platform::RaisedError& raised) {
    error = raised.message();
    return nullptr;
  }
}

void Simulation::stop() { top_.getActivity()->halt(); }

void Simulation::runTicks(uint64_t ticks) {
  // The count is a total since the start of the run, not an increment, so asking for a tick
  // already reached does nothing. This also keeps the unsigned subtraction below from wrapping, as
  // ticksRun_ is at least startTick_.
  if (ticks <= ticksRun_) return;
  // The clock counts from this process's start: for a run resumed at 100, runTicks(150) advances
  // it until 50.
  top_.getActivity()->advanceUntil(ticks - startTick_);
  ticksRun_ = ticks;
}

// The index comes from the store, not the agent list: restore reorders the list, while ids must
// keep meaning the order of creation.
uint32_t Simulation::idOf(const model::Menagent* m) const {
  return static_cast<uint32_t>(model_->getMenAgentStore().indexOf(m));
}

uint32_t Simulation::idOf(const model::Femagent* f) const {
  return static_cast<uint32_t>(model_->getFemAgentStore().indexOf(f));
}

CheckpointHead Simulation::checkpointHead() const {
  CheckpointHead c;
  c.program = checkpointProgram();
  c.build = platform::buildId();
  c.seed = random_->generator.getSeed();
  c.parameters = parametersOf(*model_);
  c.tick = ticksRun_;
  // State, position and draw count go together into generator.restore on resume, so that the next
  // draw follows the last one made before the checkpoint.
  c.generatorState = random_->generator.getState();
  c.generatorPosition = random_->generator.getPosition();
  c.drawsConsumed = random_->generator.getDrawsConsumed();
  const model::FinSpace* space = model_->getFinSpace();
  c.width = space->getSizeX();
  c.height = space->getSizeY();
  return c;
}

Checkpoint Simulation::checkpoint() const {
  const CheckpointSource source = checkpointSource();
  Checkpoint c;
  static_cast<CheckpointHead&>(c) = source.head;
  // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
  const size_t cells = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  c.field.assign(source.field, source.field + cells);
  c.display.assign(source.display, source.display + cells);
  for (size_t i = 0; i < source.menCount; ++i) c.men.push_back(source.male(i));
  for (size_t i = 0; i < source.womenCount; ++i) c.women.push_back(source.female(i));
  return c;
}

CheckpointSource Simulation::checkpointSource() const {
  CheckpointSource c;
  c.head = checkpointHead();
  const model::FinSpace* space = model_->getFinSpace();
  c.field = space->getFinLattice()->data();
  c.display = space->getFinValues()->data();
  const platform::List<model::Menagent>* men = model_->getMenAgentList();
  const platform::List<model::Femagent>* women = model_->getFemAgentList();
  c.menCount = men->getCount();
  // Records come in list order, which restore puts back, each with the agent's creation id. The
  // function captures this simulation and its lists, so it must not be called after the simulation
  // is gone.
  c.male = [this, space, men](size_t i) {
    const model::Menagent* m = men->atOffset(i);
    // False when the grid shows someone else, or nobody, on the cell his own coordinates name.
    const bool placed = space->getMenAgentAtXY(m->getX(), m->getY()) == m;
    return CheckpointMale{idOf(m), m->getX(), m->getY(), m->getMenFin(), m->getMenGam(), placed};
  };
  c.womenCount = women->getCount();
  c.female = [this, space, women](size_t i) {
    const model::Femagent* f = women->atOffset(i);
    const bool placed = space->getFemAgentAtXY(f->getX(), f->getY()) == f;
    return CheckpointFemale{idOf(f), f->getX(), f->getY(), placed};
  };
  return c;
}

std::unique_ptr<Simulation> Simulation::resume(const Checkpoint& checkpoint, std::string& error) {
  // An empty loader tells restore to take the lattices from the checkpoint itself.
  return resume(checkpoint, LatticeLoader(), error);
}

std::unique_ptr<Simulation> Simulation::resume(const Checkpoint& checkpoint, const LatticeLoader& load,
                                                         std::string& error) {
  // Unlike build, this sets no error policy: parameters the model refuses raise here under the
  // policy the caller's thread has.
  auto simulation = std::make_unique<Simulation>(checkpoint.seed, checkpoint.parameters);
  // Restore can fail with females already moved or lattices partly written; the simulation is then
  // dropped, so no half-restored run gets out.
  if (!simulation->restore(checkpoint, load, error)) return nullptr;
  return simulation;
}

// Called on a model just built from the checkpoint's seed and parameters,
// before its first tick. The build made the same agents as the run did, in
// the same order of creation; the males never move, so the build also put
// each of them where the checkpoint has him.
bool Simulation::restore(const Checkpoint& c, const LatticeLoader& load, std::string& error) {
  error.clear();
  const std::string mismatch = "it does not match the model that its seed and parameters build: ";
  model::FinSpace* space = model_->getFinSpace();
  platform::List<model::Menagent>* men = model_->getMenAgentList();
  platform::List<model::Femagent>* women = model_->getFemAgentList();
  // Sizes and counts come first because the copies and list offsets below rely on them. Lattice
  // sizes are checked only without a loader, since otherwise the checkpoint carries none.
  if (space->getSizeX() != c.width || space->getSizeY() != c.height || men->getCount() != c.men.size() ||
      women->getCount() != c.women.size() ||
      (!load && (c.field.size() != space->getFinLattice()->cellCount() || c.display.size() != c.field.size()))) {
    error = mismatch + "another size or other numbers of agents";
    return false;
  }
  // Each agent that the build made, once.
  std::vector<bool> seen(c.men.size(), false);
  // The counts are equal, so distinct ids below the count name each agent exactly once. With three
  // males, ids 2, 0, 1 pass, while 0, 2, 2 fail at the third record.
  for (const CheckpointMale& r : c.men) {
    if (r.id < seen.size() && !seen[r.id]) seen[r.id] = true;
    else error = platform::format("it names male %u twice or beyond the build", r.id);
  }
  seen.assign(c.women.size(), false);
  for (const CheckpointFemale& r : c.women) {
    if (r.id < seen.size() && !seen[r.id]) seen[r.id] = true;
    else error = platform::format("it names female %u twice or beyond the build", r.id);
  }
  // A non-empty error is the only sign of a bad id, which is why it was cleared at the start;
  // after several bad ids it names the last. From here on an id can index the stores.
  if (!error.empty()) return false;
  for (const CheckpointMale& r : c.men) {
    const model::Menagent* m = model_->getMenAgentStore().at(r.id);
    const bool placed = space->getMenAgentAtXY(r.x, r.y) == m;
    // The reals are compared exactly, since the same seed and parameters must build the same
    // values. menFin is left out because it is state to restore, and is set further down.
    if (m->getX() != r.x || m->getY() != r.y || m->getMenGam() != r.menGam || placed != r.placed) {
      error = mismatch + platform::format("male %u is built at (%d, %d) with menGam %.17g%s", r.id, m->getX(),
                                          m->getY(), m->getMenGam(), placed ? "" : ", not in the grid");
      return false;
    }
  }
  // The line of female record i, where the checkpoint was text.
  const auto femaleLine = [&c](size_t i) {
    return c.womenLine == 0 ? std::string() : platform::format("line %" PRIu64 ": ", c.womenLine + 1 + i);
  };
  // A female is out of the grid only when the build put a later female on
  // her cell; she stays out, on that cell, until her first move, which puts
  // her in the grid for good (a female moves only to a cell the grid shows
  // empty). Her cell may since have emptied: that state is reached.
  for (size_t i = 0; i < c.women.size(); ++i) {
    const CheckpointFemale& r = c.women[i];
    if (r.placed) continue;
    const model::Femagent* f = model_->getFemAgentStore().at(r.id);
    // Taken from the fresh build, so it must be read before the females are removed from the grid
    // below.
    const bool builtOut = space->getFemAgentAtXY(f->getX(), f->getY()) != f;
    if (builtOut && f->getX() == r.x && f->getY() == r.y) continue;
    error = femaleLine(i) +
            platform::format("female %u is out of the grid at (%d, %d), which no run reaches: ", r.id, r.x, r.y) +
            (builtOut ? platform::format("the build leaves her out at (%d, %d), and she leaves that cell only "
                                         "into the grid",
                                         f->getX(), f->getY())
                      : std::string("the build puts her in the grid, which a female never leaves"));
    return false;
  }
  // The females leave the grid; then those the grid does not hold take their
  // cells and leave them again, and those it holds take theirs.
  women->forEach([space](model::Femagent* f) { space->removeFemAgent(f); });
  // Adding her gives her the cell's coordinates, and removing her leaves the cell empty. This must
  // precede the placed females: done later, it could disturb one standing on the same cell.
  for (const CheckpointFemale& r : c.women) {
    if (r.placed) continue;
    model::Femagent* f = model_->getFemAgentStore().at(r.id);
    space->addFemAgentAtXY(f, r.x, r.y);
    space->removeFemAgent(f);
  }
  for (size_t i = 0; i < c.women.size(); ++i) {
    const CheckpointFemale& r = c.women[i];
    if (!r.placed) continue;
    // The grid started empty of females, so anyone found here came from an earlier record of this
    // loop.
    if (space->getFemAgentAtXY(r.x, r.y) != nullptr) {
      error = femaleLine(i) + platform::format("it holds two females on the cell (%d, %d)", r.x, r.y);
      return false;
    }
    space->addFemAgentAtXY(model_->getFemAgentStore().at(r.id), r.x, r.y);
  }
  for (size_t i = 0; i < c.men.size(); ++i) {
    model::Menagent* m = model_->getMenAgentStore().at(c.men[i].id);
    m->setMenFin(c.men[i].menFin);
    // Record i decides who stands at list offset i: ids 2, 0, 1 put the third male created first.
    // Since the ids name each agent once, overwriting every slot neither loses nor doubles one.
    men->atOffsetPut(i, m);
  }
  for (size_t i = 0; i < c.women.size(); ++i) women->atOffsetPut(i, model_->getFemAgentStore().at(c.women[i].id));
  int32_t* field = space->getFinLattice()->data();
  int32_t* display = space->getFinValues()->data();
  CheckpointSource expected = sourceOf(c);
  if (load) {
    if (!load(field, display, error)) return false;
    // The checkpoint has no cells of its own here, so the comparison below is given the model's;
    // judging the lattices is left to the loader.
    expected.field = field;
    expected.display = display;
  } else {
    std::copy(c.field.begin(), c.field.end(), field);
    std::copy(c.display.begin(), c.display.end(), display);
  }
  // Replaces whatever the build drew, so it has to come after construction.
  random_->generator.restore(c.generatorState, c.generatorPosition, c.drawsConsumed);
  // Both take the checkpoint's tick, as this process has run none yet while its clock stands at 0.
  startTick_ = c.tick;
  ticksRun_ = c.tick;
  // What the restored run would write now is the checkpoint itself.
  if (!sameCheckpointText(checkpointSource(), expected)) {
    error = mismatch + "its state cannot be taken whole";
    return false;
  }
  return true;
}

Simulation::LatticeLoader latticesFromFile(const std::string& path, const Checkpoint& read) {
  // Path, checksum and length are copied into the function, so it stays usable after `read` is
  // gone.
  return [path, checksum = read.checksum, length = read.length](int32_t* field, int32_t* display, std::string& why) {
    Reading<Checkpoint> again = parseCheckpointFile(path, CheckpointParts{false, field, display, false});
    if (!again) {
      why = again.error;
      return false;
    }
    // The cells are already overwritten when this is found out, so after a false result the
    // lattices must not be used.
    if (again.value->checksum != checksum || again.value->length != length) {
      why = "it changed while it was read";
      return false;
    }
    return true;
  };
}

void Simulation::setThreads(int threads) {
  model::FinSpace* space = model_->getFinSpace();
  space->setThreads(threads == 0 ? space->automaticThreads() : threads);
}

model::StatisticsRow Simulation::record(uint64_t tick) const { return model::measureTick(*model_, tick); }

StateSource Simulation::stateSource() const { return modelStateSource(*model_, *random_, ticksRun_); }

StateSource modelStateSource(const model::ModelSwarm& model, const platform::RandomSource& random, uint64_t ticks) {
  StateSource s;
  s.tick = ticks;
  const model::FinSpace* space = model.getFinSpace();
  s.width = space->getSizeX();
  s.height = space->getSizeY();
  s.field = space->getFinLattice()->data();
  const platform::List<model::Menagent>* men = model.getMenAgentList();
  const platform::List<model::Femagent>* women = model.getFemAgentList();
  s.menCount = men->getCount();
  // Each call reads the agent as he is then, so records fetched after a further tick show that
  // later state, while tick and draws keep the values copied here.
  s.male = [men](size_t i) {
    const model::Menagent* m = men->atOffset(i);
    return MaleState{m->getX(), m->getY(), m->getMenFin(), m->getMenGam()};
  };
  s.womenCount = women->getCount();
  s.female = [women](size_t i) {
    const model::Femagent* f = women->atOffset(i);
    return FemaleState{f->getX(), f->getY()};
  };
  s.draws = random.generator.getDrawsConsumed();
  return s;
}

WorldState Simulation::state() const {
  const StateSource source = stateSource();
  WorldState s;
  s.tick = source.tick;
  s.width = source.width;
  s.height = source.height;
  s.field.assign(source.field, source.field + static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (size_t i = 0; i < source.menCount; ++i) s.men.push_back(source.male(i));
  for (size_t i = 0; i < source.womenCount; ++i) s.women.push_back(source.female(i));
  s.draws = source.draws;
  return s;
}

namespace {
constexpr const char* kAllocationFailed = "out of memory: an allocation failed, the run needs more memory than the process may take";

}  // namespace

std::optional<std::string> resourceFailureMessage(const std::exception_ptr& thrown) {
  if (!thrown) return std::nullopt;
  try {
    // Rethrowing lets the catch clauses sort the stored exception by its type; nothing escapes, as
    // the last clause takes the rest.
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return std::string(kAllocationFailed);
  } catch (const std::system_error& e) {
    // A thread refused (no room for its stack, a process limit) throws this.
    const int code = e.code().value();
    // A code's number is an errno value only in these categories; the same number in another
    // category means something else.
    if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
      if (code == EAGAIN || code == ENOMEM)
        return "out of memory: a thread could not be started (" + std::string(std::strerror(code)) +
               "), the run needs more threads or memory than the process may take";
    }
  } catch (...) {
  }
  // Reached by other exceptions and by system errors with another code, such as ENOENT.
  return std::nullopt;
}

}  // namespace headless
