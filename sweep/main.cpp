// finworld-sweep: designs of model runs, in parallel or on a Slurm cluster.
#include "platform/ProgramNames.h"
#include "sweep/Sweep.h"
#include "sweep/SweepOptions.h"

int main(int argc, char** argv) {
  const sweep::SweepParse parse = sweep::parseSweepCommandLine(argc, argv);
  if (!parse.options) return parse.status;
  return sweep::runSweep(*parse.options, platform::programWordOf(argc > 0 && argv[0] ? argv[0] : "finworld-sweep"));
}
