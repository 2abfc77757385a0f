#pragma once
// The sweep's tables and manifest in DIR, made from the plan (work/plan.csv,
// read as a stream) and the runs' result files, each written atomically:
//
//   runs.csv          run,point,replicate,seed (point = run / replicates,
//                     replicate = run % replicates), the model's parameters in
//                     their table's order, the last tick's statistics (the
//                     columns of finworld-batch --csv but the tick) prefixed
//                     final_ (final_females,final_field_sum, ...), status (ok
//                     or failed; the statistics empty when failed), then the
//                     design file's label columns (--labels)
//   ticks.csv         run,tick,females,... : every run's finworld-batch --csv
//                     rows behind its number, in run order (none for a failed run)
//   summary.csv       per point and recorded tick, every statistic's mean,
//                     sd, minimum and maximum over the point's replicates that
//                     succeeded, and their count (experiment/SweepSummary.h)
//   runs-details.csv  run,seed,status,host,started,finished,seconds,slurm_job,
//                     slurm_task,error: where, when and how each run ran
//   manifest.json     program version, build, command lines, the design, the
//                     tables' names, the counts and the Slurm job ids
//
// With --compress, ticks.csv.gz and summary.csv.gz instead (TableWriter.h).
// The tables are made as a stream, a run at a time: the memory does not grow
// with the number of runs. Once they are written, the runs' own files in
// work/runs/ are removed: their results are packed into work/results.gz,
// their rows are in the ticks table, where the results' sizes and hashes
// check them (MergedRuns.h).
//
// Reals are written in the shortest form that reads back to the same double
// (0.7, not 0.69999999999999996), which every CSV and JSON reader gets right.
// Everything but the times, the hosts, the job ids, the backend and the
// command lines depends only on the design and the runs, not on how or
// where they ran.
#include <cstdint>
#include <string>

#include "experiment/Design.h"
#include "experiment/PlanReader.h"
#include "experiment/SweepDirectory.h"
#include "experiment/SweepRecord.h"

namespace experiment {

struct SweepTally {
  uint64_t ok = 0;
  uint64_t failed = 0;
};

// The header line of runs.csv, line feed included.
std::string runsCsvHeader();
// The header line of runs-details.csv, line feed included.
std::string runsDetailsHeader();

// The sweep's ticks table in DIR: ticks.csv or, compressed, ticks.csv.gz.
std::string ticksTablePath(const SweepDirectory& directory, const SweepRecord& record);

// False, with `error` set, when an output cannot be written.
bool writeSweepOutputs(const SweepDirectory& directory, const SweepRecord& record, const PlanShape& design,
                       const std::string& backend, const std::string& started, SweepTally& tally, std::string& error);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace experiment
