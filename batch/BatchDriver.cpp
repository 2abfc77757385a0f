#include "batch/BatchDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "batch/FrameFolder.h"
#include "batch/Progress.h"
#include "batch/RunBudget.h"
#include "headless/OutputSet.h"
#include "headless/Simulation.h"
#include "headless/TickSelection.h"
#include "picture/ModelPicture.h"
#include "picture/PngWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/MemoryLimits.h"

namespace batch {

using platform::AtomicFile;
using namespace headless;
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

ChunkWriter::Sink into(AtomicFile& file) {
  return [&file](std::string_view chunk) { file.write(chunk); };
}

// The run's checkpoint streamed into `path`, atomically replaced.
bool writeCheckpointFile(const std::string& path, const Simulation& simulation, std::string& error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::open(path, error);
  if (!file) return false;
  writeCheckpoint(simulation.checkpointSource(), into(*file));
  return file->commit(error);
}

// The PNG bytes of the world as it stands; empty with `failure` set when it
// cannot be made.
std::string pictureBytes(const Simulation& simulation, int32_t zoom, platform::Failure& failure) {
  const QImage image = picture::renderModel(simulation.getModel(), zoom, failure);
  if (image.isNull()) return std::string();
  std::string bytes = picture::encodePng(image);
  if (bytes.empty()) failure.set(platform::FailureKind::Refused, "the image cannot be encoded as PNG");
  return bytes;
}

// The first tick count after `done` that is a multiple of `every`, or
// `limit` when that comes first.
uint64_t nextMultiple(uint64_t done, uint64_t every, uint64_t limit) {
  const uint64_t step = every - done % every;
  return step < limit - done ? done + step : limit;
}

// Why a run ends before its outputs are published: the exit status and the
// reason for standard error.
struct Stop {
  int status = 1;
  std::string message;
};
using Outcome = std::optional<Stop>;  // empty when the run goes on

// The checkpoint to resume from, when --resume names one. Its lattices are
// checked here and read again, straight into the model, once it is built.
Outcome readResumed(const BatchOptions& options, std::optional<Checkpoint>& read) {
  if (!options.resumePath) return std::nullopt;
  Reading<Checkpoint> checkpoint = readCheckpointFile(*options.resumePath, CheckpointParts{false, nullptr, nullptr, true});
  if (!checkpoint) return Stop{1, checkpoint.error};
  if (checkpoint.value->tick > options.ticks) {
    return Stop{1, platform::format("cannot resume from `%s': it holds %" PRIu64 " ticks, more than --ticks=%" PRIu64
                                    " asks for",
                                    options.resumePath->c_str(), checkpoint.value->tick, options.ticks)};
  }
  read = std::move(*checkpoint.value);
  return std::nullopt;
}

// Whether the whole run fits, its pictures included: checked before the
// world is built, so that a run that cannot end well is refused at once, not
// after a long build and run.
Outcome refuseBeforeBuilding(const BatchOptions& options, const std::optional<Checkpoint>& resumed) {
  const RunNeeds needs = resumed ? estimateNeeds(options, resumed->width, resumed->height,
                                                 static_cast<int32_t>(resumed->men.size()),
                                                 static_cast<int32_t>(resumed->women.size()))
                                 : estimateNeeds(options);
  std::string error;
  for (const std::optional<std::string>* picture : {&options.pngPath, &options.framesDirectory}) {
    if (*picture && needs.worldXSize > 0 && needs.worldYSize > 0 &&
        !picture::pictureFits(needs.worldXSize, needs.worldYSize, options.zoom, error))
      return Stop{1, "cannot write `" + **picture + "': " + error};
  }
  if (std::string refusal = refuseIfTooLarge(needs, platform::MemoryLimits::ofThisProcess()); !refusal.empty())
    return Stop{kOutOfMemoryStatus, std::move(refusal)};
  return std::nullopt;
}

// The frame folder, checked (and cleared with --frames-overwrite) before the
// first tick.
Outcome openFrameFolder(const BatchOptions& options, const std::optional<Checkpoint>& resumed,
                        std::unique_ptr<FrameFolder>& frames) {
  if (!options.framesDirectory) return std::nullopt;
  std::string error;
  frames = FrameFolder::open(*options.framesDirectory, resumed ? resumed->tick : 0, options.framesOverwrite, error);
  if (!frames) return Stop{1, error};
  return std::nullopt;
}

// The files published at the end, all opened before the first tick; a null
// member is a file not asked for (or CSV rows that go to standard output).
struct RunFiles {
  OutputSet outputs;
  AtomicFile* csv = nullptr;
  AtomicFile* state = nullptr;
  AtomicFile* png = nullptr;
  AtomicFile* checkpoint = nullptr;
};

Outcome openFiles(const BatchOptions& options, bool csvToStandardOutput, RunFiles& files) {
  struct Wanted {
    const std::optional<std::string>* path;
    AtomicFile** file;
  };
  const Wanted wanted[] = {{csvToStandardOutput ? nullptr : &options.csvPath, &files.csv},
                           {&options.statePath, &files.state},
                           {&options.pngPath, &files.png},
                           {&options.checkpointPath, &files.checkpoint}};
  std::string error;
  for (const Wanted& w : wanted) {
    if (w.path == nullptr || !*w.path) continue;
    *w.file = files.outputs.open(**w.path, error);
    if (*w.file == nullptr) return Stop{1, error};
  }
  return std::nullopt;
}

// The model resumed from `resumed` (which is then let go) or built fresh.
Outcome buildSimulation(const BatchOptions& options, const std::string& programWord,
                        std::optional<Checkpoint>& resumed, std::unique_ptr<Simulation>& simulation) {
  if (resumed) {
    std::string error;
    simulation = Simulation::resume(*resumed, latticesFromFile(*options.resumePath, *resumed), error);
    if (!simulation) return Stop{1, "cannot resume from `" + *options.resumePath + "': " + error};
    resumed.reset();
  } else {
    // Said before the run, so that even a run that never ends can be repeated.
    if (options.varySeed) report(programWord, platform::format("seed %u", options.seed));
    simulation = std::make_unique<Simulation>(options.seed, options.settings);
  }
  simulation->setThreads(options.threads);
  return std::nullopt;
}

// Where the CSV rows go: a file of the set, standard output, or nowhere. A
// write that fails on standard output (a closed pipe whose SIGPIPE is
// ignored, a full disk) is kept, to end the run after the tick that made it.
class CsvStream {
 public:
  CsvStream(bool toStandardOutput, AtomicFile* file) : toStandardOutput_(toStandardOutput), file_(file) {}

  void write(const std::string& text) {
    if (toStandardOutput_) {
      if (errorNumber_ == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        errorNumber_ = errno ? errno : EIO;
    } else if (file_) {
      file_->write(text);
    }
  }
  bool failed() const { return errorNumber_ != 0; }
  Stop failure() const { return Stop{1, standardOutputFailure(errorNumber_)}; }

 private:
  bool toStandardOutput_;
  AtomicFile* file_;
  int errorNumber_ = 0;
};

// A frame of the world as it stands after `tick` ticks.
Outcome writeFrame(const BatchOptions& options, const Simulation& simulation, FrameFolder& frames, uint64_t tick) {
  platform::Failure failure;
  const std::string bytes = pictureBytes(simulation, options.zoom, failure);
  if (bytes.empty()) return Stop{1, "cannot write `" + frames.pathOf(tick) + "': " + failure.message};
  std::string error;
  if (!frames.write(tick, bytes, error)) return Stop{1, error};
  return std::nullopt;
}

// The ticks, in stretches that end where a frame or a periodic checkpoint is
// due; those are written between ticks. The last checkpoint is left to
// writeOutputs, with the other outputs.
Outcome runStretches(const BatchOptions& options, Simulation& simulation, const CsvStream& csv, FrameFolder* frames) {
  for (uint64_t done = simulation.getTicksRun(); done < options.ticks; done = simulation.getTicksRun()) {
    uint64_t next = options.ticks;
    if (frames) next = std::min(next, nextMultiple(done, options.frameEvery, options.ticks));
    if (options.checkpointEvery != 0) next = std::min(next, nextMultiple(done, options.checkpointEvery, options.ticks));
    simulation.runTicks(next);
    if (csv.failed()) return std::nullopt;
    if (frames && next % options.frameEvery == 0) {
      if (Outcome stop = writeFrame(options, simulation, *frames, next)) return stop;
    }
    std::string error;
    if (options.checkpointEvery != 0 && next % options.checkpointEvery == 0 && next != options.ticks &&
        !writeCheckpointFile(*options.checkpointPath, simulation, error))
      return Stop{1, error};
  }
  return std::nullopt;
}

// The run with its CSV rows and its progress line.
Outcome runWithRecords(const BatchOptions& options, bool csvToStandardOutput, Simulation& simulation,
                       CsvStream& csv, FrameFolder* frames) {
  if (options.csvPath) csv.write(csvHeader());
  // A progress line and CSV rows on one terminal would overwrite each other.
  const bool sharedTerminal = csvToStandardOutput && isatty(STDOUT_FILENO) == 1;
  Progress progress =
      Progress::onStandardError(options.ticks, options.quiet || sharedTerminal, simulation.getTicksRun());
  const bool recording = options.csvPath.has_value();
  const TickSelection kept{options.recordEvery, options.recordFinal};
  simulation.setTickHook([&](uint64_t tick) {
    if (recording && kept.keeps(tick, options.ticks)) csv.write(csvRow(simulation.record(tick)));
    if (csv.failed()) simulation.stop();
    progress.update(tick + 1);
  });
  if (frames) frames->began();
  Outcome stop = runStretches(options, simulation, csv, frames);
  simulation.setTickHook(nullptr);
  progress.finish();
  if (!stop && csv.failed()) stop = csv.failure();
  return stop;
}

// The files asked for, streamed from the model in chunks and never held
// whole, then published together.
Outcome writeOutputs(const BatchOptions& options, bool csvToStandardOutput, const Simulation& simulation,
                     RunFiles& files) {
  if (files.state) writeState(simulation.stateSource(), into(*files.state));
  if (files.checkpoint) writeCheckpoint(simulation.checkpointSource(), into(*files.checkpoint));
  if (files.png) {
    platform::Failure failure;
    const std::string bytes = pictureBytes(simulation, options.zoom, failure);
    if (bytes.empty()) {
      return Stop{failure.kind == platform::FailureKind::OutOfMemory ? kOutOfMemoryStatus : 1,
                  "cannot write `" + *options.pngPath + "': " + failure.message};
    }
    files.png->write(bytes);
  }
  // The CSV rows on standard output go out before an output that names the
  // same descriptor (--state=/dev/stdout) is flushed after them.
  if (csvToStandardOutput) std::fflush(stdout);
  std::string error;
  if (!files.outputs.commit(error)) return Stop{1, error};
  if (csvToStandardOutput && (std::fflush(stdout) != 0 || std::ferror(stdout)))
    return Stop{1, standardOutputFailure(errno)};
  return std::nullopt;
}

}  // namespace

int runBatch(const BatchOptions& options, const std::string& programWord) {
  AtomicFile::installCleanupHandlers();
  const bool csvToStandardOutput = options.csvPath && *options.csvPath == "-";
  Outcome stop;
  if (!holdStandardDescriptors() && csvToStandardOutput) stop = Stop{1, standardOutputFailure(EBADF)};
  std::optional<Checkpoint> resumed;
  if (!stop) stop = readResumed(options, resumed);
  if (!stop) stop = refuseBeforeBuilding(options, resumed);
  // Destroyed after everything else here: a refused run removes the folder it made.
  std::unique_ptr<FrameFolder> frames;
  if (!stop) stop = openFrameFolder(options, resumed, frames);
  RunFiles files;
  if (!stop) stop = openFiles(options, csvToStandardOutput, files);
  std::unique_ptr<Simulation> simulation;
  if (!stop) stop = buildSimulation(options, programWord, resumed, simulation);
  CsvStream csv(csvToStandardOutput, files.csv);
  if (!stop) stop = runWithRecords(options, csvToStandardOutput, *simulation, csv, frames.get());
  if (!stop) stop = writeOutputs(options, csvToStandardOutput, *simulation, files);
  if (!stop) return 0;
  report(programWord, stop->message);
  return stop->status;
}

namespace {

// The program word for the terminate handler, which takes no argument.
std::string terminatingProgramWord;

// An exception that nothing can catch (one thrown through a function that
// may not throw) ends the process here: a failure of memory or threads with
// the tool's own message, anything else as before; the temporaries go first.
[[noreturn]] void onTerminate() {
  AtomicFile::removeOpenTemporaries();
  if (const std::optional<std::string> message = resourceFailureMessage(std::current_exception())) {
    const std::string line = terminatingProgramWord + ": " + *message + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
      // Nothing more can be said.
    }
    std::_Exit(kOutOfMemoryStatus);
  }
  std::abort();
}

}  // namespace

int runBatchGuarded(const std::function<int()>& run, const std::string& programWord) {
  terminatingProgramWord = programWord;
  std::set_terminate(onTerminate);
  try {
    return run();
  } catch (...) {
    // The outputs were dropped on the way here, with their temporaries.
    const std::optional<std::string> message = resourceFailureMessage(std::current_exception());
    if (!message) throw;
    report(programWord, *message);
    return kOutOfMemoryStatus;
  }
}

}  // namespace batch
