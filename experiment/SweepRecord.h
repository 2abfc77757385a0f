#pragma once
// What a sweep was asked to do, kept in DIR/work/sweep.txt so that --resume
// and the array tasks of a cluster run it the same way, and so that the
// manifest can say where the numbers came from. A line per field, a key
// then its words separated by tabs, each word escaped (\\, \t, \n):
//
//   finworld-sweep-record 1
//   ticks	1000
//   states	0
//   threads	1                  absent in the records of older sweeps: 1
//   source	vary                 vary, design or defaults
//   design	                      the --design FILE
//   vary	eps=0.1,0.2	bef=0.5:0.9:0.2
//   replicates	2
//   seed	321654789
//   varied	eps	bef
//   seeded	0                    1 when the design has a seed column
//   command	finworld-sweep	--vary=eps=0.1,0.2	...
//   backend	local                local or slurm; absent in the records of older sweeps
//   record	every 10             the ticks kept (every N or final); absent: all
//   checkpoint-every	500       each run's checkpoint period in ticks; absent: none
//   sample	sobol:64	321654789  a sampled design and its sample seed; absent otherwise
//   range	eps=0.01:0.05	...     the --range words, in order (with sample)
//   set	bef=0.5	...               the --set words; absent when none
//   build	669aee3... GNU 12.2.0 ...   the build that began it (platform/BuildId.h); absent in older ones
//   compress	1                 ticks.csv and summary.csv gzip-compressed (--compress); absent: not
//   layout	2                   work/runs/ in folders of 100 runs (SweepDirectory.h); absent in
//                                older sweeps, which kept every run's files in one folder
//   resume	finworld-sweep	--resume	--out=d       one line per --resume
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/RunSetup.h"

namespace experiment {

// The layout of work/ that this build writes and reads.
inline constexpr int kWorkLayout = 2;

struct SweepRecord {
  RunSetup setup;
  std::string source;
  std::string designFile;
  std::vector<std::string> varyWords;
  uint64_t replicates = 1;
  uint32_t seed = 0;
  std::vector<std::string> varied;
  bool seedColumn = false;
  std::vector<std::string> commandLine;
  std::string backend;  // where the sweep runs: "local" or "slurm" ("" when not recorded)
  std::string sample;   // the --sample word ("" when the design is not sampled)
  uint64_t sampleSeed = 0;
  std::vector<std::string> rangeWords;
  std::vector<std::string> setWords;
  std::string build;    // the id of the build that began it ("" when not recorded)
  bool compress = false;
  int layout = kWorkLayout;  // 1 when the record names none
  std::vector<std::vector<std::string>> resumes;
};

std::string formatRecord(const SweepRecord& record);
std::optional<SweepRecord> parseRecord(std::string_view text);

}  // namespace experiment
