// finworld-batch: the model without windows, for scripted experiments.
#include "batch/BatchOptions.h"
#include "batch/BatchDriver.h"
#include "platform/ProgramNames.h"

// Parses the options, then runs the batch inside runBatchGuarded, whose result becomes the exit
// status; a missing argv[0] falls back to "finworld-batch".
int main(int argc, char** argv) {
  const batch::BatchOptions options = batch::parseCommandLine(argc, argv);
  const std::string programWord = platform::programWordOf(argc > 0 && argv[0] ? argv[0] : "finworld-batch");
  return batch::runBatchGuarded([&] { return batch::runBatch(options, programWord); }, programWord);
}
