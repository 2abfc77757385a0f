#pragma once
// The command line of finworld-sweep: the design, what each run is given
// (ticks, state files, threads), where the outputs go and where the runs
// execute. Parameter names and values, whole
// numbers and the messages that refuse them are finworld-batch's own
// (batch/BatchOptions.h), so a value means the same in both programs.
//
//   SweepParse parse = parseSweepCommandLine(argc, argv);
//   if (!parse.options) return parse.status;   // 0 after --help, 64 after an error
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/RunSetup.h"
#include "experiment/SampledDesign.h"
#include "platform/Generator.h"

namespace experiment {

// Local and Slurm are finworld-sweep's; Threads runs the runs on threads of
// the calling process (ThreadRunner.h), for callers that are no command line.
enum class Backend { Local, Slurm, Threads };

struct SweepOptions {
  std::optional<std::string> designPath;
  bool labels = false;  // --labels: the design file's other columns pass through
  std::vector<std::string> varyWords;  // as given, for the manifest
  std::vector<ParameterAxis> axes;
  std::optional<SampleChoice> sample;  // --sample
  std::vector<RangeChoice> ranges;      // --range, in order
  uint64_t sampleSeed = platform::kDefaultSeed;
  std::vector<headless::Setting> fixed;  // --set
  std::vector<std::string> setWords;  // as given, for the manifest
  uint64_t replicates = 1;
  uint32_t seed = platform::kDefaultSeed;
  RunSetup setup;  // --ticks, --states, --threads
  bool compress = false;  // --compress: ticks.csv.gz and summary.csv.gz
  uint32_t jobs = 0;  // 0: one per core
  std::string out;
  bool quiet = false;
  bool resume = false;
  Backend backend = Backend::Local;
  std::vector<std::string> slurmArgs;
  std::optional<uint64_t> slurmTask;  // set in a Slurm array task: the submission it belongs to
  std::vector<std::string> commandLine;
  // --analyze: the outcome (a statistic with @final, @mean or @max) and the
  // bootstrap; `seed` seeds the bootstrap.
  bool analyze = false;
  std::string outcome;
  uint64_t bootstrap = 1000;
  // On the threads backend: asked while the runs go; yes stops the sweep.
  std::function<bool()> interrupted;
};

struct SweepParse {
  std::optional<SweepOptions> options;
  int status = 0;
};

// Parses with argp and never ends the process: the options, or the status
// the program ends with (0 after --help, --usage or --version, whose text is
// on standard output; 64 after an error, reported on standard error).
SweepParse parseSweepCommandLine(int argc, char** argv);

// The sweep's exit statuses besides 0 and 64.
inline constexpr int kSweepFailedStatus = 1;   // the sweep could not go on
inline constexpr int kSomeRunsFailedStatus = 2;

}  // namespace experiment
