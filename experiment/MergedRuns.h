#pragma once
// The runs of a sweep as --resume and the merge of the tables see them: each
// run's result and ticks rows from its own files in work/ while it has them,
// and once a merge took them in and removed those files, from what the merge
// kept: the results packed into work/results.gz and the rows in the sweep's
// ticks table (ticks.csv or ticks.csv.gz). Both are read forward once, so
// runs are asked for in ascending order, as the plan holds them; a run's
// own files, when there, come first (they are newer than the merge).
//
//   MergedRuns runs(directory, ticksTablePath);
//   for (each run r, ascending) {
//     auto result = runs.result(r);
//     auto rows = runs.rows(r, result->ticksFile);   // checked against the size and hash
//   }
//
// results.gz is a gzip stream of "finworld-sweep-results 1" then, per run,
// a line "RUN SIZE" and the SIZE bytes of its result file (RunResult.h).
// Single-threaded.
#include <cstdint>
#include <optional>
#include <string>

#include "experiment/RunResult.h"
#include "experiment/SweepDirectory.h"
#include "experiment/TableReader.h"

namespace experiment {

// The first line of results.gz, line feed included.
std::string resultsPackHeader();
// A run's entry in results.gz.
std::string resultsPackEntry(uint64_t run, const std::string& resultText);

class MergedRuns {
 public:
  // `table` may be empty or name no file: then only the runs' own rows count.
  MergedRuns(const SweepDirectory& directory, std::string table);

  // The text of `run`'s result file, or of its entry in results.gz.
  std::optional<std::string> resultText(uint64_t run);
  // The rows of `run` whose size and hash are `summary` ("SIZE HASH"), or nothing.
  std::optional<std::string> rows(uint64_t run, const std::string& summary);

 private:
  // The table's rows of `run`.
  std::string tableRows(uint64_t run);
  // The entry of `run` in results.gz.
  std::optional<std::string> packedResult(uint64_t run);

  SweepDirectory directory_;
  std::string tablePath_;
  TableReader table_;
  bool tableOpened_ = false;
  std::string pending_;  // a line read ahead: the first of a later run
  uint64_t pendingRun_ = 0;
  bool hasPending_ = false;

  TableReader pack_;
  bool packOpened_ = false;
  bool packGood_ = false;
  uint64_t packRun_ = 0;  // the run of the entry read ahead
  std::string packText_;
  bool packHasEntry_ = false;
};

// The result of run `run` with seed `seed`, when it is whole and, for a run
// that succeeded, ran `setup.ticks` ticks and its ticks rows and with
// `states` its state file are there with the size and hash it gives: what
// survives a crash of the machine as well as a killed process. With `rows`,
// the ticks rows of a run that succeeded go there; with `text`, the result's text.
std::optional<RunResult> verifiedResult(const SweepDirectory& directory, uint64_t run, uint32_t seed,
                                        const RunSetup& setup, MergedRuns& runs, std::string* rows = nullptr,
                                        std::string* text = nullptr);
// The same with the run's own files alone.
std::optional<RunResult> verifiedResult(const SweepDirectory& directory, uint64_t run, uint32_t seed,
                                        const RunSetup& setup);

}  // namespace experiment
