#include "batch/BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "batch/TickSelection.h"
#include "platform/Action.h"
#include "platform/BuildId.h"
#include "platform/Errors.h"
#include "platform/AtomicFile.h"
#include "picture/ModelPicture.h"
#include "picture/PngWriter.h"
#include "batch/Progress.h"
#include "batch/RunBudget.h"
#include "platform/MemoryLimits.h"

namespace batch {

using platform::AtomicFile;

using picture::encodePng;
using picture::pictureFits;

void applySetting(model::ModelSwarm& model, const Setting& setting) {
  const model::ModelParameter* parameter = model::findModelParameter(setting.name);
  if (parameter != nullptr && model::setParameter(model, *parameter, setting.value)) return;
  // parseSetting hands out only names and types of the model's table.
  platform::raiseError(platform::kInvalidArgument,
                       platform::format("No %s parameter named %s\n",
                                        std::holds_alternative<int32_t>(setting.value) ? "integer" : "real",
                                        setting.name.c_str()));
}

std::vector<Setting> parametersOf(const model::ModelSwarm& model) {
  std::vector<Setting> out;
  for (const model::ModelParameter& p : model::kModelParameters)
    out.push_back(Setting{std::string(p.name), model::getParameter(model, p)});
  return out;
}

BatchSimulation::BatchSimulation(uint32_t seed, const std::vector<Setting>& settings)
    : random_(std::make_unique<platform::RandomSource>(seed)),
      model_(std::make_unique<model::ModelSwarm>(*random_)) {
  for (const Setting& setting : settings) applySetting(*model_, setting);
  model_->buildObjects();
  model_->buildActions();
  top_.activateIn(nullptr);
  model_->activateIn(&top_);
  // Activated after the model: on every tick it runs once the model's step is done.
  recordAction_ = platform::callback([this] {
    if (hook_) hook_(startTick_ + top_.getActivity()->getCurrentTime());
  });
  recorder_ = platform::Schedule::repeating(1);
  recorder_->atOffset(0, *recordAction_);
  recorder_->activateIn(top_);
}

BatchSimulation::~BatchSimulation() = default;

void BatchSimulation::stop() { top_.getActivity()->halt(); }

void BatchSimulation::runTicks(uint64_t ticks) {
  if (ticks <= ticksRun_) return;
  top_.getActivity()->advanceUntil(ticks - startTick_);
  ticksRun_ = ticks;
}

uint32_t BatchSimulation::idOf(const model::Menagent* m) const {
  return static_cast<uint32_t>(model_->getMenAgentStore().indexOf(m));
}

uint32_t BatchSimulation::idOf(const model::Femagent* f) const {
  return static_cast<uint32_t>(model_->getFemAgentStore().indexOf(f));
}

CheckpointHead BatchSimulation::checkpointHead() const {
  CheckpointHead c;
  c.program = checkpointProgram();
  c.build = platform::buildId();
  c.seed = random_->generator.getSeed();
  c.parameters = parametersOf(*model_);
  c.tick = ticksRun_;
  c.generatorState = random_->generator.getState();
  c.generatorPosition = random_->generator.getPosition();
  c.drawsConsumed = random_->generator.getDrawsConsumed();
  const model::FinSpace* space = model_->getFinSpace();
  c.width = space->getSizeX();
  c.height = space->getSizeY();
  return c;
}

Checkpoint BatchSimulation::checkpoint() const {
  const CheckpointSource source = checkpointSource();
  Checkpoint c;
  static_cast<CheckpointHead&>(c) = source.head;
  const size_t cells = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  c.field.assign(source.field, source.field + cells);
  c.display.assign(source.display, source.display + cells);
  for (size_t i = 0; i < source.menCount; ++i) c.men.push_back(source.male(i));
  for (size_t i = 0; i < source.womenCount; ++i) c.women.push_back(source.female(i));
  return c;
}

CheckpointSource BatchSimulation::checkpointSource() const {
  CheckpointSource c;
  c.head = checkpointHead();
  const model::FinSpace* space = model_->getFinSpace();
  c.field = space->getFinLattice()->data();
  c.display = space->getFinValues()->data();
  const platform::List<model::Menagent>* men = model_->getMenAgentList();
  const platform::List<model::Femagent>* women = model_->getFemAgentList();
  c.menCount = men->getCount();
  c.male = [this, space, men](size_t i) {
    const model::Menagent* m = men->atOffset(i);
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

std::unique_ptr<BatchSimulation> BatchSimulation::resume(const Checkpoint& checkpoint, std::string& error) {
  return resume(checkpoint, LatticeLoader(), error);
}

std::unique_ptr<BatchSimulation> BatchSimulation::resume(const Checkpoint& checkpoint, const LatticeLoader& load,
                                                         std::string& error) {
  auto simulation = std::make_unique<BatchSimulation>(checkpoint.seed, checkpoint.parameters);
  if (!simulation->restore(checkpoint, load, error)) return nullptr;
  return simulation;
}

// Called on a model just built from the checkpoint's seed and parameters,
// before its first tick. The build made the same agents as the run did, in
// the same order of creation; the males never move, so the build also put
// each of them where the checkpoint has him.
bool BatchSimulation::restore(const Checkpoint& c, const LatticeLoader& load, std::string& error) {
  error.clear();
  const std::string mismatch = "it does not match the model that its seed and parameters build: ";
  model::FinSpace* space = model_->getFinSpace();
  platform::List<model::Menagent>* men = model_->getMenAgentList();
  platform::List<model::Femagent>* women = model_->getFemAgentList();
  if (space->getSizeX() != c.width || space->getSizeY() != c.height || men->getCount() != c.men.size() ||
      women->getCount() != c.women.size() ||
      (!load && (c.field.size() != space->getFinLattice()->cellCount() || c.display.size() != c.field.size()))) {
    error = mismatch + "another size or other numbers of agents";
    return false;
  }
  // Each agent that the build made, once.
  std::vector<bool> seen(c.men.size(), false);
  for (const CheckpointMale& r : c.men) {
    if (r.id < seen.size() && !seen[r.id]) seen[r.id] = true;
    else error = platform::format("it names male %u twice or beyond the build", r.id);
  }
  seen.assign(c.women.size(), false);
  for (const CheckpointFemale& r : c.women) {
    if (r.id < seen.size() && !seen[r.id]) seen[r.id] = true;
    else error = platform::format("it names female %u twice or beyond the build", r.id);
  }
  if (!error.empty()) return false;
  for (const CheckpointMale& r : c.men) {
    const model::Menagent* m = model_->getMenAgentStore().at(r.id);
    const bool placed = space->getMenAgentAtXY(r.x, r.y) == m;
    if (m->getX() != r.x || m->getY() != r.y || m->getMenGam() != r.menGam || placed != r.placed) {
      error = mismatch + platform::format("male %u is built at (%d, %d) with menGam %.17g%s", r.id, m->getX(),
                                          m->getY(), m->getMenGam(), placed ? "" : ", not in the grid");
      return false;
    }
  }
  // The females leave the grid; then those the grid does not hold take their
  // cells and leave them again, and those it holds take theirs.
  women->forEach([space](model::Femagent* f) { space->removeFemAgent(f); });
  for (const CheckpointFemale& r : c.women) {
    if (r.placed) continue;
    model::Femagent* f = model_->getFemAgentStore().at(r.id);
    space->addFemAgentAtXY(f, r.x, r.y);
    space->removeFemAgent(f);
  }
  for (const CheckpointFemale& r : c.women) {
    if (!r.placed) continue;
    if (space->getFemAgentAtXY(r.x, r.y) != nullptr) {
      error = platform::format("it holds two females on the cell (%d, %d)", r.x, r.y);
      return false;
    }
    space->addFemAgentAtXY(model_->getFemAgentStore().at(r.id), r.x, r.y);
  }
  for (size_t i = 0; i < c.men.size(); ++i) {
    model::Menagent* m = model_->getMenAgentStore().at(c.men[i].id);
    m->setMenFin(c.men[i].menFin);
    men->atOffsetPut(i, m);
  }
  for (size_t i = 0; i < c.women.size(); ++i) women->atOffsetPut(i, model_->getFemAgentStore().at(c.women[i].id));
  int32_t* field = space->getFinLattice()->data();
  int32_t* display = space->getFinValues()->data();
  CheckpointSource expected = sourceOf(c);
  if (load) {
    if (!load(field, display, error)) return false;
    expected.field = field;
    expected.display = display;
  } else {
    std::copy(c.field.begin(), c.field.end(), field);
    std::copy(c.display.begin(), c.display.end(), display);
  }
  random_->generator.restore(c.generatorState, c.generatorPosition, c.drawsConsumed);
  startTick_ = c.tick;
  ticksRun_ = c.tick;
  // What the restored run would write now is the checkpoint itself.
  if (!sameCheckpointText(checkpointSource(), expected)) {
    error = mismatch + "its state cannot be taken whole";
    return false;
  }
  return true;
}

BatchSimulation::LatticeLoader latticesFromFile(const std::string& path, const Checkpoint& read) {
  return [path, checksum = read.checksum, length = read.length](int32_t* field, int32_t* display, std::string& why) {
    Reading<Checkpoint> again = parseCheckpointFile(path, CheckpointParts{false, field, display, false});
    if (!again) {
      why = again.error;
      return false;
    }
    if (again.value->checksum != checksum || again.value->length != length) {
      why = "it changed while it was read";
      return false;
    }
    return true;
  };
}

void BatchSimulation::setThreads(int threads) {
  model::FinSpace* space = model_->getFinSpace();
  space->setThreads(threads == 0 ? space->automaticThreads() : threads);
}

model::StatisticsRow BatchSimulation::record(uint64_t tick) const { return model::measureTick(*model_, tick); }

StateSource BatchSimulation::stateSource() const { return modelStateSource(*model_, *random_, ticksRun_); }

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

WorldState BatchSimulation::state() const {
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

QImage BatchSimulation::picture(int32_t zoom, std::string& error) const {
  return picture::renderModel(*model_, zoom, error);
}

namespace {

void report(const std::string& programWord, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", programWord.c_str(), message.c_str());
}

// A closed standard descriptor is given /dev/null, so that no output file
// opened later takes its number (and CSV rows meant for standard output go
// into it). True when standard output was open.
bool holdStandardDescriptors() {
  bool outputOpen = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputOpen = false;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return outputOpen;
}

std::string standardOutputFailure(int errorNumber) {
  return std::string("cannot write standard output: ") + std::strerror(errorNumber);
}

// A whole file written at once and atomically replaced.
bool writeWhole(const std::string& path, const std::string& bytes, std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::open(path, error);
  if (!file) return false;
  file->write(bytes);
  return file->commit(error);
}

ChunkWriter::Sink into(AtomicFile& file) {
  return [&file](std::string_view chunk) { file.write(chunk); };
}

// The run's checkpoint streamed into `path`, atomically replaced.
bool writeCheckpointFile(const std::string& path, const BatchSimulation& simulation, std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::open(path, error);
  if (!file) return false;
  writeCheckpoint(simulation.checkpointSource(), into(*file));
  return file->commit(error);
}

// The PNG bytes of the world as it stands; empty with `error` set when it
// cannot be made.
std::string pictureBytes(const BatchSimulation& simulation, int32_t zoom, std::string& error) {
  const QImage image = simulation.picture(zoom, error);
  if (image.isNull()) return std::string();
  std::string bytes = encodePng(image);
  if (bytes.empty()) error = "the image cannot be encoded as PNG";
  return bytes;
}

// The frame directory, made when missing (its parent must exist).
bool prepareFrameDirectory(const std::string& directory, std::string& error) {
  if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make the frame directory `" + directory + "': " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  const bool found = stat(directory.c_str(), &info) == 0;
  if (!found || !S_ISDIR(info.st_mode)) {
    error = "cannot write frames into `" + directory + "': " + std::strerror(found ? ENOTDIR : errno);
    return false;
  }
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write frames into `" + directory + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string framePath(const std::string& directory, uint64_t ticks) {
  return directory + "/" + platform::format("frame-%06" PRIu64 ".png", ticks);
}

// The first tick count after `done` that is a multiple of `every`, or
// `limit` when that comes first.
uint64_t nextMultiple(uint64_t done, uint64_t every, uint64_t limit) {
  const uint64_t step = every - done % every;
  return step < limit - done ? done + step : limit;
}

}  // namespace

int runBatch(const BatchOptions& options, const std::string& programWord) {
  AtomicFile::installCleanupHandlers();
  const bool csvToStandardOutput = options.csvPath && *options.csvPath == "-";
  if (!holdStandardDescriptors() && csvToStandardOutput) {
    report(programWord, standardOutputFailure(EBADF));
    return 1;
  }
  std::string error;
  std::optional<Checkpoint> checkpointRead;
  if (options.resumePath) {
    // The lattices are checked here and read again, straight into the
    // model, once it is built.
    Reading<Checkpoint> checkpoint = readCheckpointFile(*options.resumePath, CheckpointParts{false, nullptr, nullptr, true});
    if (!checkpoint) {
      report(programWord, checkpoint.error);
      return 1;
    }
    if (checkpoint.value->tick > options.ticks) {
      report(programWord, platform::format("cannot resume from `%s': it holds %" PRIu64
                                           " ticks, more than --ticks=%" PRIu64 " asks for",
                                           options.resumePath->c_str(), checkpoint.value->tick, options.ticks));
      return 1;
    }
    checkpointRead = std::move(*checkpoint.value);
  }

  // Whether the whole run fits, and every output, are checked before the
  // world is built: a run that cannot end well is refused at once, not after
  // a long build and run.
  const RunNeeds needs =
      checkpointRead ? estimateNeeds(options, checkpointRead->width, checkpointRead->height,
                                     static_cast<int32_t>(checkpointRead->men.size()),
                                     static_cast<int32_t>(checkpointRead->women.size()))
                     : estimateNeeds(options);
  for (const std::optional<std::string>* picture : {&options.pngPath, &options.framesDirectory}) {
    if (*picture && needs.worldXSize > 0 && needs.worldYSize > 0 &&
        !pictureFits(needs.worldXSize, needs.worldYSize, options.zoom, error)) {
      report(programWord, "cannot write `" + **picture + "': " + error);
      return 1;
    }
  }
  if (const std::string refusal = refuseIfTooLarge(needs, platform::MemoryLimits::ofThisProcess());
      !refusal.empty()) {
    report(programWord, refusal);
    return kOutOfMemoryStatus;
  }
  if (options.framesDirectory && !prepareFrameDirectory(*options.framesDirectory, error)) {
    report(programWord, error);
    return 1;
  }
  std::unique_ptr<AtomicFile> csv;
  std::unique_ptr<AtomicFile> state;
  std::unique_ptr<AtomicFile> png;
  std::unique_ptr<AtomicFile> checkpoint;
  struct Wanted {
    const std::optional<std::string>* path;
    std::unique_ptr<AtomicFile>* file;
  };
  const Wanted wanted[] = {{csvToStandardOutput ? nullptr : &options.csvPath, &csv},
                           {&options.statePath, &state},
                           {&options.pngPath, &png},
                           {&options.checkpointPath, &checkpoint}};
  for (const Wanted& w : wanted) {
    if (w.path == nullptr || !*w.path) continue;
    *w.file = AtomicFile::open(**w.path, error);
    if (!*w.file) {
      report(programWord, error);
      return 1;
    }
  }

  std::unique_ptr<BatchSimulation> resumed;
  std::optional<BatchSimulation> fresh;
  if (checkpointRead) {
    resumed = BatchSimulation::resume(*checkpointRead, latticesFromFile(*options.resumePath, *checkpointRead), error);
    if (!resumed) {
      report(programWord, "cannot resume from `" + *options.resumePath + "': " + error);
      return 1;
    }
    checkpointRead.reset();
  } else {
    // Said before the run, so that even a run that never ends can be repeated.
    if (options.varySeed) report(programWord, platform::format("seed %u", options.seed));
    fresh.emplace(options.seed, options.settings);
  }
  BatchSimulation& simulation = resumed ? *resumed : *fresh;
  simulation.setThreads(options.threads);

  // A write that fails on standard output (a closed pipe whose SIGPIPE is
  // ignored, a full disk) ends the run after the tick that made it.
  int standardOutputErrno = 0;
  auto writeCsv = [&](const std::string& text) {
    if (csvToStandardOutput) {
      if (standardOutputErrno == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        standardOutputErrno = errno ? errno : EIO;
    } else if (csv) {
      csv->write(text);
    }
  };
  if (options.csvPath) writeCsv(csvHeader());

  // A progress line and CSV rows on one terminal would overwrite each other.
  const bool sharedTerminal = csvToStandardOutput && isatty(STDOUT_FILENO) == 1;
  Progress progress =
      Progress::onStandardError(options.ticks, options.quiet || sharedTerminal, simulation.getTicksRun());
  const bool recording = options.csvPath.has_value();
  const TickSelection kept{options.recordEvery, options.recordFinal};
  simulation.setTickHook([&](uint64_t tick) {
    if (recording && kept.keeps(tick, options.ticks)) writeCsv(csvRow(simulation.record(tick)));
    if (standardOutputErrno != 0) simulation.stop();
    progress.update(tick + 1);
  });

  // The run goes in stretches that end where a frame or a periodic
  // checkpoint is due; those are written between ticks.
  for (uint64_t done = simulation.getTicksRun(); done < options.ticks; done = simulation.getTicksRun()) {
    uint64_t next = options.ticks;
    if (options.framesDirectory) next = std::min(next, nextMultiple(done, options.frameEvery, options.ticks));
    if (options.checkpointEvery != 0) next = std::min(next, nextMultiple(done, options.checkpointEvery, options.ticks));
    simulation.runTicks(next);
    if (standardOutputErrno != 0) break;
    if (options.framesDirectory && next % options.frameEvery == 0) {
      const std::string path = framePath(*options.framesDirectory, next);
      const std::string bytes = pictureBytes(simulation, options.zoom, error);
      if (bytes.empty() || !writeWhole(path, bytes, error)) {
        progress.finish();
        report(programWord, bytes.empty() ? "cannot write `" + path + "': " + error : error);
        return 1;
      }
    }
    // The last one is written below, with the other outputs.
    if (options.checkpointEvery != 0 && next % options.checkpointEvery == 0 && next != options.ticks &&
        !writeCheckpointFile(*options.checkpointPath, simulation, error)) {
      progress.finish();
      report(programWord, error);
      return 1;
    }
  }
  progress.finish();
  if (standardOutputErrno != 0) {
    report(programWord, standardOutputFailure(standardOutputErrno));
    return 1;
  }

  // Streamed from the model in chunks, never held whole.
  if (state) writeState(simulation.stateSource(), into(*state));
  if (checkpoint) writeCheckpoint(simulation.checkpointSource(), into(*checkpoint));
  if (png) {
    const std::string bytes = pictureBytes(simulation, options.zoom, error);
    if (bytes.empty()) {
      report(programWord, "cannot write `" + *options.pngPath + "': " + error);
      // An image that could not be made is memory that could not be had.
      return error.find("too large to make") != std::string::npos ? kOutOfMemoryStatus : 1;
    }
    png->write(bytes);
  }

  // The CSV rows on standard output go out before an output that names the
  // same descriptor (--state=/dev/stdout) is flushed after them.
  if (csvToStandardOutput) std::fflush(stdout);
  for (std::unique_ptr<AtomicFile>* file : {&csv, &state, &png, &checkpoint}) {
    if (*file && !(*file)->finish(error)) {
      report(programWord, error);
      return 1;
    }
  }
  for (std::unique_ptr<AtomicFile>* file : {&csv, &state, &png, &checkpoint}) {
    if (*file && !(*file)->publish(error)) {
      report(programWord, error);
      return 1;
    }
  }
  if (csvToStandardOutput && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    report(programWord, standardOutputFailure(errno));
    return 1;
  }
  return 0;
}

namespace {

// The program word for the terminate handler, which takes no argument.
std::string terminatingProgramWord;

constexpr const char* kAllocationFailed = "out of memory: an allocation failed, the run needs more memory than the process may take";

// The tool's message for an exception that says the process ran out of
// memory or threads, or nothing for any other.
std::optional<std::string> resourceFailure(const std::exception_ptr& thrown) {
  if (!thrown) return std::nullopt;
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return std::string(kAllocationFailed);
  } catch (const std::system_error& e) {
    // A thread refused (no room for its stack, a process limit) throws this.
    const int code = e.code().value();
    if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
      if (code == EAGAIN || code == ENOMEM)
        return "out of memory: a thread could not be started (" + std::string(std::strerror(code)) +
               "), the run needs more threads or memory than the process may take";
    }
  } catch (...) {
  }
  return std::nullopt;
}

// An exception that nothing can catch (one thrown through a function that
// may not throw) ends the process here: a failure of memory or threads with
// the tool's own message, anything else as before; the temporaries go first.
[[noreturn]] void onTerminate() {
  AtomicFile::removeOpenTemporaries();
  if (const std::optional<std::string> message = resourceFailure(std::current_exception())) {
    const std::string line = terminatingProgramWord + ": " + *message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
      // Nothing more can be said.
    }
    std::_Exit(kOutOfMemoryStatus);
  }
  std::abort();
}

}  // namespace

std::optional<std::string> resourceFailureMessage(const std::exception_ptr& thrown) { return resourceFailure(thrown); }

int runBatchGuarded(const std::function<int()>& run, const std::string& programWord) {
  terminatingProgramWord = programWord;
  std::set_terminate(onTerminate);
  try {
    return run();
  } catch (...) {
    // The outputs were dropped on the way here, with their temporaries.
    const std::optional<std::string> message = resourceFailure(std::current_exception());
    if (!message) throw;
    report(programWord, *message);
    return kOutOfMemoryStatus;
  }
}

}  // namespace batch
