#include "experiment/Sweep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "experiment/CreatedPaths.h"
#include "experiment/InterruptWatch.h"
#include "experiment/LocalRunner.h"
#include "experiment/MergedRuns.h"
#include "experiment/PlanReader.h"
#include "experiment/RunCheckpoints.h"
#include "experiment/RunResult.h"
#include "experiment/SlurmRunner.h"
#include "experiment/SweepDirectory.h"
#include "experiment/SweepOutputs.h"
#include "experiment/SweepProgress.h"
#include "experiment/SweepRecord.h"
#include "experiment/ThreadRunner.h"
#include "platform/AtomicFile.h"
#include "platform/BuildId.h"

namespace experiment {
namespace {

struct Problem {
  std::string programWord;
  std::string* last = nullptr;
  int operator()(const std::string& message) const {
    if (last != nullptr) *last = message;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programWord.c_str(), message.c_str());
    return kSweepFailedStatus;
  }
};

// The most bytes a design of kMaxRuns rows can take: a header and rows of
// at most 1 KiB (13 fields of a double's 24 characters fill a fifth of it).
constexpr uint64_t kMostDesignBytes = (kMaxRuns + 1) * 1024;

// A design file's lines, each without its line feed, to `line` until it
// says false (it then holds the reason); false with `why` set when the file
// cannot be read: only a regular file is read (a device or a pipe may never
// end, and a FIFO is not waited for), and only one small enough for
// kMaxRuns rows. Read in pieces: the file is never held whole.
bool readDesignLines(const std::string& path, const std::function<bool(std::string_view)>& line, std::string& why) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (descriptor < 0 || fstat(descriptor, &info) != 0) {
    why = std::strerror(errno);
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  const auto refuse = [&](std::string reason) {
    why = std::move(reason);
    close(descriptor);
    return false;
  };
  // A folder opens as an empty stream: name the reason instead of "no header line".
  if (!S_ISREG(info.st_mode)) return refuse(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is not a regular file");
  const std::string tooLarge = "it is larger than a design of at most " + std::to_string(kMaxRuns) +
                               " runs can be (more than " + std::to_string(kMostDesignBytes) + " bytes)";
  if (static_cast<uint64_t>(info.st_size) > kMostDesignBytes) return refuse(tooLarge);
  std::string pending;
  uint64_t total = 0;
  char chunk[1 << 16];
  for (ssize_t got; (got = read(descriptor, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(std::strerror(errno));
    // Bounded by what is read, not by the size seen at the start: the file may grow.
    total += static_cast<uint64_t>(got);
    if (total > kMostDesignBytes) return refuse(tooLarge);
    pending.append(chunk, static_cast<size_t>(got));
    size_t from = 0;
    for (size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1)
      if (!line(std::string_view(pending).substr(from, end - from))) {
        close(descriptor);
        return false;
      }
    pending.erase(0, from);
  }
  close(descriptor);
  // The last line, with or without its line feed (designFromCsv sees an empty one after a final line feed).
  return line(pending);
}

// The design made and written into the plan (DIR/work/plan.csv) as it is
// made: a design of axes is never held whole (a million runs are tens of
// megabytes of plan). False, with `error` set and no plan written, for a
// design refused.
bool makePlan(const SweepOptions& options, const SweepDirectory& directory, SweepRecord& record, PlanShape& shape,
              std::string& error) {
  record.setup = options.setup;
  record.compress = options.compress;
  record.replicates = options.replicates;
  record.seed = options.seed;
  record.varyWords = options.varyWords;
  record.commandLine = options.commandLine;
  record.setWords = options.setWords;
  auto plan = platform::AtomicFile::open(directory.planPath(), error);
  if (!plan) return false;
  Reading<Design> design;
  if (options.designPath) {
    record.source = "design";
    record.designFile = *options.designPath;
    // The rows go into the plan as they are read, behind its header, which
    // the design's labels complete: the header is written at the first run.
    shape.runs = 0;
    bool headed = false;
    std::unique_ptr<DesignCsvRuns> rows;
    rows = std::make_unique<DesignCsvRuns>(
        options.replicates, options.seed, "--design `" + *options.designPath + "'", options.labels, options.fixed,
        [&](const RunPlan& run) {
          if (!headed) plan->write(planCsvHeader(rows->labelNames()));
          headed = true;
          plan->write(planCsvRow(run));
          ++shape.runs;
        });
    std::string why, refused;
    if (!readDesignLines(*options.designPath, [&](std::string_view line) { return rows->line(line, refused); }, why)) {
      error = refused.empty() ? "cannot read the design `" + *options.designPath + "': " + why : refused;
      return false;
    }
    design = rows->finish();
  } else if (options.sample) {
    record.source = "sample";
    record.sample = options.sample->word;
    record.sampleSeed = options.sampleSeed;
    for (const RangeChoice& range : options.ranges) record.rangeWords.push_back(range.word);
    plan->write(planCsvHeader({}));
    shape.runs = 0;
    design = eachSampleRun(*options.sample, options.ranges, defaultSettings(), options.replicates, options.seed,
                           options.sampleSeed, options.fixed, [&](const RunPlan& run) {
                             plan->write(planCsvRow(run));
                             ++shape.runs;
                           });
  } else {
    record.source = options.axes.empty() ? "defaults" : "vary";
    plan->write(planCsvHeader({}));
    shape.runs = 0;
    design = eachAxesRun(options.axes, options.replicates, options.seed, options.fixed, [&](const RunPlan& run) {
      plan->write(planCsvRow(run));
      ++shape.runs;
    });
  }
  if (!design) {
    error = design.error;
    return false;
  }
  record.varied = design.value->varied;
  record.seedColumn = design.value->seedColumn;
  shape.labelNames = design.value->labelNames;
  return plan->commit(error);
}

// The plan as the array tasks and --resume read it: the record, and the
// plan read through once (a plan refused is said before any run).
bool readPlan(const SweepDirectory& directory, SweepRecord& record, PlanShape& shape, std::string& error) {
  const auto recordText = readWholeFile(directory.recordPath());
  const auto parsed = recordText ? parseRecord(*recordText) : std::nullopt;
  if (!parsed || !std::filesystem::exists(directory.planPath())) {
    error = "`" + directory.root() + "' holds no sweep (no readable " +
            (parsed ? directory.planPath() : directory.recordPath()) + ")";
    return false;
  }
  record = *parsed;
  return checkPlan(directory.planPath(), shape, error);
}

// Runs are exact within one build only: a sweep goes on under the build that began it.
std::string otherBuild(const SweepDirectory& directory, const SweepRecord& record) {
  if (record.build == platform::buildId()) return {};
  const std::string began = record.build.empty() ? std::string("a build that recorded no id")
                                                 : "build `" + record.build + "'";
  return "`" + directory.root() + "' was begun by " + began + "; this program is build `" + platform::buildId() +
         "' (a sweep goes on only under the build that began it, whose runs it repeats bit for bit)";
}

// A sweep begun by an older finworld-sweep whose work/ this one does not read.
std::string otherLayout(const SweepDirectory& directory, const SweepRecord& record) {
  if (record.layout == kWorkLayout) return {};
  return "`" + directory.root() + "' was begun by an older finworld-sweep, which kept the files of all runs in one " +
         "folder, work/runs/; this one keeps them in folders of 100 runs and does not read that layout (finish the " +
         "sweep with the program that began it)";
}

// Temporaries of runs killed before their files were whole.
void removeLeftovers(const SweepDirectory& directory) {
  std::error_code ignored;
  const auto removeIn = [&](const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos)
        std::filesystem::remove(entry.path(), ignored);
    }
  };
  removeIn(directory.statesDirectory());
  // work/runs/NN/NNNN/
  for (const auto& top : std::filesystem::directory_iterator(directory.runsDirectory(), ignored))
    if (top.is_directory(ignored))
      for (const auto& folder : std::filesystem::directory_iterator(top.path(), ignored))
        if (folder.is_directory(ignored)) removeIn(folder.path());
}

}  // namespace

int runSweep(const SweepOptions& options, const std::string& programWord, std::string* message) {
  const Problem problem{programWord, message};
  const SweepDirectory directory(options.out);
  std::string error;

  // A signal that ends the program (a cancelled array task too) takes the temporaries with it.
  platform::AtomicFile::installCleanupHandlers();
  if (options.slurmTask) {
    const auto recordText = readWholeFile(directory.recordPath());
    const auto parsed = recordText ? parseRecord(*recordText) : std::nullopt;
    if (!parsed) return problem("`" + directory.root() + "' holds no sweep (no readable " + directory.recordPath() + ")");
    const SweepRecord& record = *parsed;
    if (const std::string other = otherLayout(directory, record); !other.empty()) return problem(other);
    if (const std::string other = otherBuild(directory, record); !other.empty()) return problem(other);
    const int status = runSlurmTask(directory, record.setup, record.seed, *options.slurmTask, error);
    if (status != 0) problem(error);
    // A task cancelled (scancel, its time limit) ends by the signal, as Slurm expects of it.
    InterruptWatch::endByCaughtSignal();
    return status;
  }

  // A sweep refused before its runs removes what it made.
  CreatedPaths created(directory.root());
  if (!created.makeFolders(directory.work(), error)) return problem(error);
  struct stat seen {};
  const bool lockExisted = lstat(directory.lockPath().c_str(), &seen) == 0;
  const int lock = open(directory.lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0)
    return problem("cannot open the sweep's lock `" + directory.lockPath() + "': " + std::strerror(errno));
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // Only a lock held elsewhere means another sweep; anything else is said as it is.
    if (errno == EWOULDBLOCK) return problem("another finworld-sweep works in `" + directory.root() + "'");
    return problem("cannot lock `" + directory.lockPath() + "': " + std::strerror(errno));
  }
  if (!lockExisted) created.noteFile(directory.lockPath());
  for (const std::string& folder : {directory.runsDirectory(), directory.slurmDirectory()})
    if (!created.makeFolders(folder, error)) return problem(error);

  const bool slurm = options.backend == Backend::Slurm;
  const bool threads = options.backend == Backend::Threads;
  const char* backendName = slurm ? "slurm" : threads ? "threads" : "local";
  SweepRecord record;
  PlanShape shape;
  if (options.resume) {
    if (!readPlan(directory, record, shape, error)) return problem(error);
    if (const std::string other = otherLayout(directory, record); !other.empty()) return problem(other);
    if (const std::string other = otherBuild(directory, record); !other.empty()) return problem(other);
    // Array tasks of a Slurm sweep may still write into DIR, and the manifest
    // names one backend: a sweep goes on where it began.
    // (Records of older sweeps name none: one that submitted arrays was on Slurm.)
    const bool wasSlurm = record.backend.empty() ? slurm || std::filesystem::exists(directory.slurmDirectory() + "/jobs")
                                                 : record.backend == "slurm";
    if (wasSlurm != slurm)
      return problem("`" + directory.root() + "' holds a sweep on the " + (wasSlurm ? "Slurm" : "local") +
                     " backend: resume it with --resume --backend=" + (wasSlurm ? "slurm" : "local") +
                     " --out=" + directory.root());
    record.backend = wasSlurm ? "slurm" : "local";
    record.resumes.push_back(options.commandLine);
  } else {
    if (std::filesystem::exists(directory.recordPath()) || std::filesystem::exists(directory.planPath()))
      return problem("`" + directory.root() + "' already holds a sweep: finish it with --resume --out=" +
                     directory.root() + ", or name another --out");
    if (!makePlan(options, directory, record, shape, error)) return problem(error);
    created.noteFile(directory.planPath());
    record.backend = backendName;
    record.build = platform::buildId();
  }
  const std::string started = utcNow();
  // Earlier arrays may still be writing results; wait for them before choosing what to redo.
  if (slurm && !waitForEarlierJobs(directory, error)) {
    problem(error);
    InterruptWatch::endByCaughtSignal();
    return kSweepFailedStatus;
  }
  // The plan is there first: the record marks the sweep as made.
  if (!writeWholeFile(directory.recordPath(), formatRecord(record), error)) return problem(error);
  if (!options.resume) created.noteFile(directory.recordPath());
  if (record.setup.states && !created.makeFolders(directory.statesDirectory(), error)) return problem(error);
  created.keep();
  removeLeftovers(directory);

  std::error_code failure;
  RunCounts counts;
  // The runs to do, read from the plan as the backend asks for them: those
  // with a whole result are counted done and passed over. Runs merged
  // before have their rows in the ticks table, no longer in work/.
  // Both are closed before the tables are merged, which open files of their own.
  std::optional<MergedRuns> merged(std::in_place, directory, ticksTablePath(directory, record));
  std::optional<PlanReader> plans(std::in_place);
  if (!plans->open(directory.planPath(), error)) return problem(error);
  const NextRun nextRun = [&](RunPlan& plan) {
    while (plans->next(plan)) {
      const auto result = verifiedResult(directory, plan.run, plan.seed, record.setup, *merged);
      if (result && result->ok) {
        // A run killed between its result and the removal of its checkpoint.
        if (record.setup.checkpointEvery != 0) removeCheckpoint(plan.run, directory);
        ++counts.done;
        continue;
      }
      std::filesystem::remove(directory.resultPath(plan.run), failure);
      return true;
    }
    return false;
  };
  SweepProgress progress = SweepProgress::onStandardError(shape.runs, options.quiet);
  auto report = [&] { progress.update(counts.done, counts.failed, counts.running, counts.finishedNow); };
  bool ran = false;
  if (slurm) {
    ran = runOnSlurm(nextRun, shape.labelNames, directory, options.slurmArgs, counts, report, error);
    if (!ran && InterruptWatch::caught()) {
      // The array is cancelled; the sweep ends by the signal, as a local one does.
      progress.finish();
      problem(error);
      InterruptWatch::endByCaughtSignal();
    }
  } else if (threads) {
    ran = runOnThreads(nextRun, directory, record.setup, options.jobs ? options.jobs : coreCount(), counts, report,
                       options.interrupted, error);
  } else {
    // A terminating signal stops the workers and takes their unfinished runs' temporaries with them.
    InterruptWatch watch;
    ran = runLocally(nextRun, directory, record.setup, options.jobs ? options.jobs : coreCount(), counts, report,
                     [&](const std::string& message) {
                       progress.finish();
                       problem(message);
                     },
                     error);
    if (InterruptWatch::caught()) {
      progress.finish();
      problem("interrupted: --resume --out=" + directory.root() + " finishes the sweep");
      watch.endBySignal();
    }
  }
  progress.finish();
  if (!ran) return problem(error);
  if (!plans->error().empty()) return problem(plans->error());
  plans.reset();
  merged.reset();

  SweepTally tally;
  if (!writeSweepOutputs(directory, record, shape, backendName, started, tally, error))
    return problem(error);
  if (tally.failed > 0) {
    problem(std::to_string(tally.failed) + " of " + std::to_string(shape.runs) +
            " runs failed (see " + directory.root() + "/runs-details.csv)");
    return kSomeRunsFailedStatus;
  }
  return 0;
}

}  // namespace experiment
