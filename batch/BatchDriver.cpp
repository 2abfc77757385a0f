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

// A whole file written at once and atomically replaced.
bool writeWhole(const std::string& path, const std::string& bytes, std::string& error) {
  return AtomicFile::writeWhole(path, bytes, error);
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
        !picture::pictureFits(needs.worldXSize, needs.worldYSize, options.zoom, error)) {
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
  OutputSet outputs;
  AtomicFile* csv = nullptr;
  AtomicFile* state = nullptr;
  AtomicFile* png = nullptr;
  AtomicFile* checkpoint = nullptr;
  struct Wanted {
    const std::optional<std::string>* path;
    AtomicFile** file;
  };
  const Wanted wanted[] = {{csvToStandardOutput ? nullptr : &options.csvPath, &csv},
                           {&options.statePath, &state},
                           {&options.pngPath, &png},
                           {&options.checkpointPath, &checkpoint}};
  for (const Wanted& w : wanted) {
    if (w.path == nullptr || !*w.path) continue;
    *w.file = outputs.open(**w.path, error);
    if (*w.file == nullptr) {
      report(programWord, error);
      return 1;
    }
  }

  std::unique_ptr<Simulation> resumed;
  std::optional<Simulation> fresh;
  if (checkpointRead) {
    resumed = Simulation::resume(*checkpointRead, latticesFromFile(*options.resumePath, *checkpointRead), error);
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
  Simulation& simulation = resumed ? *resumed : *fresh;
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
      platform::Failure failure;
      const std::string bytes = pictureBytes(simulation, options.zoom, failure);
      if (bytes.empty() || !writeWhole(path, bytes, error)) {
        progress.finish();
        report(programWord, bytes.empty() ? "cannot write `" + path + "': " + failure.message : error);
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
    platform::Failure failure;
    const std::string bytes = pictureBytes(simulation, options.zoom, failure);
    if (bytes.empty()) {
      report(programWord, "cannot write `" + *options.pngPath + "': " + failure.message);
      return failure.kind == platform::FailureKind::OutOfMemory ? kOutOfMemoryStatus : 1;
    }
    png->write(bytes);
  }

  // The CSV rows on standard output go out before an output that names the
  // same descriptor (--state=/dev/stdout) is flushed after them.
  if (csvToStandardOutput) std::fflush(stdout);
  if (!outputs.commit(error)) {
    report(programWord, error);
    return 1;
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
