#pragma once
// The checkpoints of one run of a sweep of --checkpoint-every=N, so that a
// run killed in the middle (by its time limit, scancel, SIGKILL or a reboot)
// goes on from its last checkpoint instead of starting again, and writes the
// very rows and state an uninterrupted run writes.
//
// Such a run appends its ticks rows straight to its ticks file as it goes
// (its result vouches for them once they are whole, as for any run), and
// after every N ticks but the last:
//   1. the rows so far are flushed and synced to the disk;
//   2. the marks file is replaced, durably, by the marks of the previous
//      checkpoint and of this one: a line "TICK SIZE HASH" each, the size
//      and the FNV-1a hash of the rows of the ticks before TICK;
//   3. the checkpoint file is replaced, durably, by finworld-batch's
//      checkpoint of the run after TICK ticks (headless/Checkpoint.h).
// Whichever step a kill or a crash cuts short, the checkpoint on the disk
// has its mark, and the rows the mark names are on the disk.
//
// Going on, the run takes its checkpoint only when the file is whole and of
// this build, holds the run's seed and parameters, and the rows before it
// have the size and hash its mark gives; the rows after it are cut off.
// Otherwise it starts again from tick 0 and says why on standard error (the
// run's log). The checkpoint and marks are removed once the result is written.
//
//   RunCheckpoints checkpoints(plan, directory, setup.ticks);
//   std::string note;
//   std::unique_ptr<headless::Simulation> resumed = checkpoints.resume(note);   // null: from tick 0
//   checkpoints.openRows(error);
//   ... checkpoints.write(row) per kept tick; checkpoints.save(simulation, error) every N ticks ...
//   checkpoints.closeRows(error);   ... the state, the result ...   removeCheckpoint(run, directory);
//
// One thread per run; the paths are the directory's (SweepDirectory.h).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "experiment/Design.h"
#include "experiment/SweepDirectory.h"
#include "headless/Simulation.h"

namespace experiment {

// Where the rows stood at a checkpoint: their size and hash before tick `tick`.
struct RowsMark {
  uint64_t tick = 0;
  uint64_t size = 0;
  uint64_t hash = 0;
};

// The marks file's text, and its marks read back (a line that is not a whole
// mark ends the reading).
std::string formatMarks(const std::optional<RowsMark>& previous, const RowsMark& latest);
std::vector<RowsMark> parseMarks(std::string_view text);

class RunCheckpoints {
 public:
  RunCheckpoints(const RunPlan& plan, const SweepDirectory& directory, uint64_t ticks);
  ~RunCheckpoints();
  RunCheckpoints(const RunCheckpoints&) = delete;
  RunCheckpoints& operator=(const RunCheckpoints&) = delete;

  // The run as its checkpoint left it, or null: no checkpoint (`note` left
  // empty), or one refused (`note` says why and that the run starts again).
  std::unique_ptr<headless::Simulation> resume(std::string& note);
  // Opens the ticks file for the rows to come: after the rows the resumed
  // checkpoint's mark names, or empty (a checkpoint not taken is removed).
  bool openRows(std::string& error);
  void write(std::string_view rows);
  // Steps 1 to 3 above, after the ticks `simulation` has run.
  bool save(const headless::Simulation& simulation, std::string& error);
  bool closeRows(std::string& error);

  // What the ticks file holds: its size and FNV-1a hash.
  uint64_t size() const { return size_; }
  uint64_t hash() const { return hash_; }

 private:
  const RunPlan& plan_;
  const SweepDirectory& directory_;
  uint64_t ticks_;
  std::optional<RowsMark> resumedAt_;
  std::optional<RowsMark> previous_;
  std::FILE* stream_ = nullptr;
  uint64_t size_ = 0;
  uint64_t hash_ = 0;

  // Why the checkpoint does not fit this run, or nothing.
  std::optional<std::string> misfit(const headless::Checkpoint& checkpoint) const;
};

// Whether run `run` has a checkpoint file.
bool hasCheckpoint(uint64_t run, const SweepDirectory& directory);
// Removes the run's checkpoint and marks.
void removeCheckpoint(uint64_t run, const SweepDirectory& directory);

}  // namespace experiment
