// finworld-sweep: designs of model runs, in parallel or on a Slurm cluster.
#include "platform/ProgramNames.h"
#include "sweep/SensitivityAnalysis.h"
#include "sweep/Sweep.h"
#include "sweep/SweepOptions.h"

int main(int argc, char** argv) {
  const sweep::SweepParse parse = sweep::parseSweepCommandLine(argc, argv);
  // Without options the parse has already settled the outcome, and its status becomes the exit
  // status.
  if (!parse.options) return parse.status;
  // argv[0] can be absent or null, so a fixed name takes its place before the word is derived.
  const std::string programWord = platform::programWordOf(argc > 0 && argv[0] ? argv[0] : "finworld-sweep");
  const sweep::SweepOptions& options = *parse.options;
  if (options.analyze)
    return sweep::runAnalysis(options.out, options.outcome, options.bootstrap, options.seed, programWord);
  return sweep::runSweep(options, programWord);
}
