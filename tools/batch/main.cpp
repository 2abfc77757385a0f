// finworld-batch: the model without windows, for scripted experiments.
#include "tools/batch/BatchOptions.h"
#include "tools/batch/BatchRun.h"

int main(int argc, char** argv) {
  const batch::BatchOptions options = batch::parseCommandLine(argc, argv);
  std::string programWord = argc > 0 && argv[0] ? argv[0] : "finworld-batch";
  // Keeps what follows the last slash, so "/opt/bin/finworld-batch" becomes "finworld-batch"; a
  // word without a slash stays as it is.
  if (const size_t slash = programWord.rfind('/'); slash != std::string::npos) programWord.erase(0, slash + 1);
  return batch::runBatch(options, programWord);
}
