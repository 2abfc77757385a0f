#pragma once
// The outcome of one run, as its result file holds it: a line per field,
// the error text (which may have several lines) last.
//
//   finworld-sweep-result 2
//   run 5
//   seed 321654794
//   status ok
//   ticks 2000                              (the ticks the run was given)
//   final 50,5904113,3142,0,1,12,20,17,0     (the last tick's row without the tick)
//   ticks-file 42317 9f3c0e5a12b4d7c8       (size and FNV-1a hash of the run's files;
//   state-file 70211 03a4b5c6d7e8f901        "-" when there is none)
//   started 2026-12-21T13:40:00.123Z
//   finished 2026-12-21T13:40:00.611Z
//   seconds 0.488
//   host node7
//   slurm 4711 5                            (the array job and task that ran it; "-" off Slurm)
//   error
//   ...                                       (to the end of the file)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "experiment/RunSetup.h"
#include "experiment/SweepDirectory.h"

namespace experiment {

struct RunResult {
  uint64_t run = 0;
  uint32_t seed = 0;
  bool ok = false;
  uint64_t ticks = 0;
  std::string finalRow;  // empty after 0 ticks or a failure
  std::string ticksFile = "-";  // "SIZE HASH" of the ticks rows, "-" when none
  std::string stateFile = "-";  // the same of the state file
  std::string started;
  std::string finished;
  double seconds = 0;
  std::string host;
  std::string slurmJob;   // the array's job id, empty off Slurm
  std::string slurmTask;  // the task's index in the array
  std::string error;  // empty when ok
};

std::string formatResult(const RunResult& result);
// Nothing when the text is no whole result.
std::optional<RunResult> parseResult(std::string_view text);

// "SIZE HASH" of some bytes, as the result gives it.
std::string fileSummary(uint64_t size, uint64_t hash);

}  // namespace experiment
