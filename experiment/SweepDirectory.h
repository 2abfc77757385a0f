#pragma once
// Where a sweep keeps its files in DIR, and the small file helpers of the
// sweep. Besides the outputs (runs.csv, ticks.csv, manifest.json and
// states/run-NNNNNN.state) DIR holds the sweep's working files in work/:
//
//   work/sweep.txt              what was asked (SweepRecord)
//   work/plan.csv               every run's seed and parameters (planCsv)
//   work/runs/NNNNNN.ticks      a run's ticks.csv rows
//   work/runs/NNNNNN.result     a run's outcome (RunResult), written last
//   work/runs/NNNNNN.log        a run's standard error
//   work/runs/NNNNNN.checkpoint a run's last checkpoint (--checkpoint-every, RunCheckpoints.h)
//   work/runs/NNNNNN.marks      where the run's ticks rows stood at its last checkpoints
//   work/slurm/                 job arrays: submissions, job ids, task output
//
// A run counts as done when its result file says so and the run's other
// files match the sizes and hashes it gives (RunResult.h); each file is
// renamed into place whole, so an interruption leaves no half-written one.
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
  std::string runsDirectory() const { return work() + "/runs"; }
  std::string slurmDirectory() const { return work() + "/slurm"; }
  std::string statesDirectory() const { return root_ + "/states"; }
  std::string ticksPath(uint64_t run) const { return runsDirectory() + "/" + number(run) + ".ticks"; }
  std::string resultPath(uint64_t run) const { return runsDirectory() + "/" + number(run) + ".result"; }
  std::string logPath(uint64_t run) const { return runsDirectory() + "/" + number(run) + ".log"; }
  std::string checkpointPath(uint64_t run) const { return runsDirectory() + "/" + number(run) + ".checkpoint"; }
  std::string marksPath(uint64_t run) const { return runsDirectory() + "/" + number(run) + ".marks"; }
  std::string statePath(uint64_t run) const { return statesDirectory() + "/run-" + number(run) + ".state"; }

  // The run's number with at least six digits.
  static std::string number(uint64_t run);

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
