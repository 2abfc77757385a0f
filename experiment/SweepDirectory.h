#pragma once
// Where a sweep keeps its files in DIR, and the small file helpers of the
// sweep. Besides the outputs (runs.csv, ticks.csv, summary.csv,
// runs-details.csv, manifest.json and states/run-NNNNNN.state) DIR holds the
// sweep's working files in work/:
//
//   work/sweep.txt                   what was asked (SweepRecord)
//   work/plan.csv                    every run's seed and parameters (planCsv)
//   work/lock                        held by the sweep that works in DIR
//   work/runs/NN/NNNN/NNNNNN.ticks   a run's ticks.csv rows
//   work/runs/NN/NNNN/NNNNNN.result  a run's outcome (RunResult), written last
//   work/runs/NN/NNNN/NNNNNN.log     a run's standard error
//   work/runs/NN/NNNN/NNNNNN.checkpoint  a run's last checkpoint (--checkpoint-every, RunCheckpoints.h)
//   work/runs/NN/NNNN/NNNNNN.marks   where the run's ticks rows stood at its last checkpoints
//   work/results.gz                  the results of the runs merged into the
//                                    tables (MergedRuns.h)
//   work/slurm/                      job arrays: the job ids (jobs), the tasks' script
//   work/slurm/GGG/K.runs            the runs of the tasks of submission K (G = K / 300)
//   work/slurm/GGG/K.plan            their rows of plan.csv, in the same order
//   work/slurm/GGG/K/                the output files of its tasks
//
// A run's files are in a folder of 100 runs (NNNN: its number but the last
// two digits), in a folder of 100 of those (NN: but the last four), so that
// no folder of work/ holds more than a thousand entries: a folder of runs
// holds at most eight a run (its five files and the temporaries of those
// being written), work/runs/ at most 100 folders for the million runs a design may
// have. An array has at most 1,000 tasks for the same reason, and a folder
// of work/slurm/ the lists, plans and output folders of 300 arrays.
//
// A run counts as done when its result says so and the run's other files
// match the sizes and hashes it gives (RunResult.h); each file is renamed
// into place whole, so an interruption leaves no half-written one. Once the
// tables are written, the runs' own files go: their results are packed into
// results.gz, their rows are in the ticks table.
#include <cstdint>
#include <optional>
#include <string>

namespace experiment {

class SweepDirectory {
 public:
  // `root` is made absolute, so the paths hold for array tasks too.
  explicit SweepDirectory(const std::string& root);

  const std::string& root() const { return root_; }
  std::string work() const { return root_ + "/work"; }
  std::string recordPath() const { return work() + "/sweep.txt"; }
  std::string planPath() const { return work() + "/plan.csv"; }
  std::string lockPath() const { return work() + "/lock"; }
  std::string resultsPackPath() const { return work() + "/results.gz"; }
  std::string runsDirectory() const { return work() + "/runs"; }
  std::string slurmDirectory() const { return work() + "/slurm"; }
  std::string statesDirectory() const { return root_ + "/states"; }
  // The folder of run `run`'s files, and of every run that shares it.
  std::string runFolder(uint64_t run) const { return shardFolder(runsDirectory(), run); }
  std::string ticksPath(uint64_t run) const { return runFolder(run) + "/" + number(run) + ".ticks"; }
  std::string resultPath(uint64_t run) const { return runFolder(run) + "/" + number(run) + ".result"; }
  std::string logPath(uint64_t run) const { return runFolder(run) + "/" + number(run) + ".log"; }
  std::string checkpointPath(uint64_t run) const { return runFolder(run) + "/" + number(run) + ".checkpoint"; }
  std::string marksPath(uint64_t run) const { return runFolder(run) + "/" + number(run) + ".marks"; }
  std::string statePath(uint64_t run) const { return statesDirectory() + "/run-" + number(run) + ".state"; }

  // The runs of submission `submission`'s tasks, a line each, and the folder of their output files.
  std::string submissionRunsPath(uint64_t submission) const;
  // Their rows of the plan, a task reading only its array's.
  std::string submissionPlanPath(uint64_t submission) const;
  std::string submissionOutputFolder(uint64_t submission) const;

  // Makes the folder of run `run`'s files; false with `error` set when it cannot.
  bool makeRunFolder(uint64_t run, std::string& error) const;

  // The run's number with at least six digits.
  static std::string number(uint64_t run);
  // base/NN/NNNN for `n` (its number but the last four and the last two digits).
  static std::string shardFolder(const std::string& base, uint64_t n);

 private:
  std::string root_;
};

// Writes `text` to `path` through platform::AtomicFile (made durable: fsync).
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
// Now, as UTC "2026-01-31T12:00:00.123Z".
std::string utcNow();
// Seconds on a steady clock.
double steadySeconds();

}  // namespace experiment
