// finworld-sweep: designs of model runs, in parallel or on a Slurm cluster.
#include "experiment/SensitivityAnalysis.h"
#include "experiment/Sweep.h"
#include "experiment/SweepOptions.h"
#include "platform/ProgramNames.h"

// When parsing gives no options, its status is the exit code and nothing runs. Otherwise one of
// two jobs, analysis or sweep, supplies it.
int main(int argc, char** argv) {
  const experiment::SweepParse parse = experiment::parseSweepCommandLine(argc, argv);
  if (!parse.options) return parse.status;
  // A process can be started with no arguments at all, hence the fixed name.
  const std::string programWord = platform::programWordOf(argc > 0 && argv[0] ? argv[0] : "finworld-sweep");
  const experiment::SweepOptions& options = *parse.options;
  if (options.analyze)
    return experiment::runAnalysis(options.out, options.outcome, options.bootstrap, options.seed, programWord);
  return experiment::runSweep(options, programWord);
}
