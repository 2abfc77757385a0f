#pragma once
// The Slurm backend: the runs to do as job arrays of `sbatch` (a task per
// run, --array=0-(M-1)), as many arrays as the cluster's MaxArraySize
// (`scontrol show config`) asks for, with the run numbers and seeds of the
// one sweep; their tasks running `finworld-sweep --slurm-task=K
// --out=DIR`, which runs its run exactly as the local backend does, into
// DIR. The submitting sweep polls `squeue` until no task of the array is
// left (every 0.2 s at first, slowing to every 5 s), then gives every
// submitted run without a result a failed one that names the task's output
// file. Commands are run directly (execvp), never through a shell.
//
// DIR/work/slurm/ holds jobs (a line "K JOBID" per submission), task.sh
// (the array's script), and per submission K the run of each of its tasks
// and their output files (SweepDirectory.h). An array has at most
// kMostTasksPerArray tasks. A new submission waits first for the
// jobs of earlier ones that are still queued or running.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/LocalRunner.h"
#include "experiment/RunSetup.h"
#include "experiment/SweepDirectory.h"

namespace experiment {

// False, with `error` set, when the array cannot be submitted or followed
// (squeue failing again and again), or when the wait is interrupted by
// SIGINT or SIGTERM (the array is then cancelled).
// `labelNames` are the design's label columns, which the arrays' plans carry.
bool runOnSlurm(const NextRun& nextRun, const std::vector<std::string>& labelNames, const SweepDirectory& directory, const std::vector<std::string>& slurmArgs, RunCounts& counts,
                const std::function<void()>& report, std::string& error);

// What a cluster takes when its configuration cannot be read: Slurm's own default.
inline constexpr uint64_t kDefaultMaxArraySize = 1001;
// The most tasks the sweep puts in one array, whatever the cluster takes:
// the output files of an array's tasks share a folder (SweepDirectory.h).
inline constexpr uint64_t kMostTasksPerArray = 1000;

// The most tasks one array may have on a cluster whose `scontrol show config`
// prints `config` (its MaxArraySize: tasks 0 to MaxArraySize - 1), or
// kDefaultMaxArraySize when it names none.
uint64_t largestArray(const std::string& config);

// The job ids of the sweep's submissions, in the order submitted.
std::vector<std::string> slurmJobs(const SweepDirectory& directory);

// Waits for the jobs of earlier submissions still in the queue.
bool waitForEarlierJobs(const SweepDirectory& directory, std::string& error);

// The array task's side: runs task $SLURM_ARRAY_TASK_ID of submission
// `submission` with the sweep's `setup` and `seed` (as DIR/work/sweep.txt
// records them), reading only its array's plan, not the sweep's.
// Returns the task's exit status (0 when its run succeeded).
int runSlurmTask(const SweepDirectory& directory, const RunSetup& setup, uint32_t seed, uint64_t submission,
                 std::string& error);

}  // namespace experiment
