#include "batch/BatchRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/Action.h"
#include "platform/Errors.h"
#include "batch/AtomicFile.h"
#include "picture/PngWriter.h"
#include "batch/Progress.h"

namespace batch {

using picture::CellPosition;
using picture::encodePng;
using picture::pictureFits;
using picture::renderWorld;

namespace {

struct IntegerParameter {
  std::string_view name;
  int32_t model::ModelSwarm::*field;
};
struct RealParameter {
  std::string_view name;
  double model::ModelSwarm::*field;
};

constexpr IntegerParameter kIntegerFields[] = {
    {"numFemAgents", &model::ModelSwarm::numFemAgents}, {"numMenAgents", &model::ModelSwarm::numMenAgents},
    {"minInitialFin", &model::ModelSwarm::minInitialFin}, {"maxInitialFin", &model::ModelSwarm::maxInitialFin},
    {"worldXSize", &model::ModelSwarm::worldXSize},     {"worldYSize", &model::ModelSwarm::worldYSize},
};
constexpr RealParameter kRealFields[] = {
    {"eps", &model::ModelSwarm::eps}, {"mingam", &model::ModelSwarm::mingam}, {"maxgam", &model::ModelSwarm::maxgam},
    {"bef", &model::ModelSwarm::bef}, {"bem", &model::ModelSwarm::bem},       {"delt", &model::ModelSwarm::delt},
};

}  // namespace

void applySetting(model::ModelSwarm& model, const Setting& setting) {
  if (const int32_t* value = std::get_if<int32_t>(&setting.value)) {
    for (const IntegerParameter& p : kIntegerFields) {
      if (p.name == setting.name) {
        model.*p.field = *value;
        return;
      }
    }
  } else {
    for (const RealParameter& p : kRealFields) {
      if (p.name == setting.name) {
        model.*p.field = std::get<double>(setting.value);
        return;
      }
    }
  }
  // parseSetting hands out only names and kinds of the table above.
  platform::raiseError(platform::kInvalidArgument,
                       platform::format("No %s parameter named %s\n",
                                        std::holds_alternative<int32_t>(setting.value) ? "integer" : "real",
                                        setting.name.c_str()));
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
    if (hook_) hook_(top_.getActivity()->getCurrentTime());
  });
  recorder_ = platform::Schedule::repeating(1);
  recorder_->atOffset(0, *recordAction_);
  recorder_->activateIn(top_);
}

BatchSimulation::~BatchSimulation() = default;

void BatchSimulation::runTicks(uint64_t ticks) {
  if (ticks <= ticksRun_) return;
  top_.getActivity()->advanceUntil(ticks);
  ticksRun_ = ticks;
}

TickRecord BatchSimulation::record(uint64_t tick) const {
  TickRecord r;
  r.tick = tick;
  r.females = model_->getFemAgentList()->getCount();
  const platform::IntLattice* field = model_->getFinSpace()->getFinLattice();
  summariseField(field->data(), field->cellCount(), r.fieldSum, r.fieldMax);
  model_->getMenAgentList()->forEach([&r](model::Menagent* m) { r.wealth.add(m->getMenFin()); });
  return r;
}

WorldState BatchSimulation::state() const {
  WorldState s;
  s.tick = ticksRun_;
  const model::FinSpace* space = model_->getFinSpace();
  s.width = space->getSizeX();
  s.height = space->getSizeY();
  s.field.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) s.field.push_back(static_cast<int32_t>(space->getFinAtXY(x, y)));
  model_->getMenAgentList()->forEach([&s](model::Menagent* m) {
    s.men.push_back(MaleState{m->getX(), m->getY(), m->getMenFin(), m->getMenGam()});
  });
  model_->getFemAgentList()->forEach([&s](model::Femagent* f) { s.women.push_back(FemaleState{f->getX(), f->getY()}); });
  s.draws = random_->generator.getDrawsConsumed();
  return s;
}

QImage BatchSimulation::picture(int32_t zoom, std::string& error) const {
  const model::FinSpace* space = model_->getFinSpace();
  std::vector<CellPosition> men;
  std::vector<CellPosition> women;
  model_->getMenAgentList()->forEach([&men](model::Menagent* m) { men.push_back({m->getX(), m->getY()}); });
  model_->getFemAgentList()->forEach([&women](model::Femagent* f) { women.push_back({f->getX(), f->getY()}); });
  const platform::IntLattice* display = space->getFinValues();
  return renderWorld(display->getSizeX(), display->getSizeY(), display->data(), men, women, zoom, error);
}

namespace {

void report(const std::string& programWord, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", programWord.c_str(), message.c_str());
}

}  // namespace

int runBatch(const BatchOptions& options, const std::string& programWord) {
  AtomicFile::installCleanupHandlers();
  BatchSimulation simulation(options.seed, options.settings);

  // Every output is opened before the first tick, so an unwritable path is
  // reported at once, not after a long run.
  const bool csvToStandardOutput = options.csvPath && *options.csvPath == "-";
  std::unique_ptr<AtomicFile> csv;
  std::unique_ptr<AtomicFile> state;
  std::unique_ptr<AtomicFile> png;
  std::string error;
  struct Wanted {
    const std::optional<std::string>* path;
    std::unique_ptr<AtomicFile>* file;
  };
  const Wanted wanted[] = {{csvToStandardOutput ? nullptr : &options.csvPath, &csv},
                           {&options.statePath, &state},
                           {&options.pngPath, &png}};
  if (options.pngPath) {
    // Known before the run: a picture too large to make fails now, not after it.
    const model::FinSpace* space = simulation.getModel().getFinSpace();
    if (!pictureFits(space->getSizeX(), space->getSizeY(), options.zoom, error)) {
      report(programWord, "cannot write `" + *options.pngPath + "': " + error);
      return 1;
    }
  }
  for (const Wanted& w : wanted) {
    if (w.path == nullptr || !*w.path) continue;
    *w.file = AtomicFile::open(**w.path, error);
    if (!*w.file) {
      report(programWord, error);
      return 1;
    }
  }

  auto writeCsv = [&](const std::string& text) {
    if (csvToStandardOutput) std::fwrite(text.data(), 1, text.size(), stdout);
    else if (csv) csv->write(text);
  };
  if (options.csvPath) writeCsv(csvHeader());

  // A progress line and CSV rows on one terminal would overwrite each other.
  const bool sharedTerminal = csvToStandardOutput && isatty(STDOUT_FILENO) == 1;
  Progress progress = Progress::onStandardError(options.ticks, options.quiet || sharedTerminal);
  const bool recording = options.csvPath.has_value();
  simulation.setTickHook([&](uint64_t tick) {
    if (recording) writeCsv(csvRow(simulation.record(tick)));
    progress.update(tick + 1);
  });
  simulation.runTicks(options.ticks);
  progress.finish();

  if (state) state->write(formatState(simulation.state()));
  if (png) {
    const QImage image = simulation.picture(options.zoom, error);
    std::string bytes = image.isNull() ? std::string() : encodePng(image);
    if (image.isNull() || bytes.empty()) {
      if (!image.isNull()) error = "the image cannot be encoded as PNG";
      report(programWord, "cannot write `" + *options.pngPath + "': " + error);
      return 1;
    }
    png->write(bytes);
  }

  // The CSV rows on standard output go out before an output that names the
  // same descriptor (--state=/dev/stdout) is flushed after them.
  if (csvToStandardOutput) std::fflush(stdout);
  for (std::unique_ptr<AtomicFile>* file : {&csv, &state, &png}) {
    if (*file && !(*file)->finish(error)) {
      report(programWord, error);
      return 1;
    }
  }
  for (std::unique_ptr<AtomicFile>* file : {&csv, &state, &png}) {
    if (*file && !(*file)->publish(error)) {
      report(programWord, error);
      return 1;
    }
  }
  if (csvToStandardOutput && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    report(programWord, std::string("cannot write standard output: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace batch
