// finworld-batch: the model without windows, for scripted experiments.
#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "platform/ProgramNames.h"

int main(int argc, char** argv) {
  const batch::BatchOptions options = batch::parseCommandLine(argc, argv);
  return batch::runBatch(options, platform::programWordOf(argc > 0 && argv[0] ? argv[0] : "finworld-batch"));
}
