// finworld-batch's command line, from any argument vector (the bytes split at
// NUL bytes; the first word is the invocation name). The parse ends in one of
// its statuses, and options it accepts are complete and consistent.
#include <errno.h>

#include <set>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "batch/BatchOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Words words(data, size);
  // --HANG (and its abbreviations) sleeps for an hour by design.
  if (words.hasOptionStartingWith("--H")) return 0;

  char* const invocationName = program_invocation_name;
  char* const invocationShortName = program_invocation_short_name;
  const batch::ParseOutcome outcome = batch::parseCommandLineWithoutExit(words.argc(), words.argv());
  program_invocation_name = invocationName;
  program_invocation_short_name = invocationShortName;

  if (!outcome.options) {
    fuzz::check(outcome.status == 0 || outcome.status == headless::kCommandLineErrorStatus, "exit status",
                std::to_string(outcome.status));
    return 0;
  }
  const batch::BatchOptions& options = *outcome.options;
  fuzz::check(outcome.status == 0, "status with options", std::to_string(outcome.status));
  fuzz::check(options.zoom >= 1, "zoom", std::to_string(options.zoom));
  fuzz::check(!(options.seedGiven && options.varySeed), "--seed with --varyseed");
  fuzz::check(!options.resumePath || (!options.seedGiven && !options.varySeed && options.settings.empty()),
              "--resume with a seed or parameters");
  fuzz::check(options.frameEvery >= 1, "frame period", std::to_string(options.frameEvery));
  for (const headless::Setting& setting : options.settings) {
    const model::ModelParameter* parameter = model::findModelParameter(setting.name);
    fuzz::check(parameter != nullptr, "setting name", setting.name);
    const bool integer = std::holds_alternative<int32_t>(setting.value);
    fuzz::check(integer == (parameter->type == model::ParameterType::Int32), "setting kind", setting.name);
  }
  std::set<std::string> files;
  for (const auto* path : {&options.csvPath, &options.statePath, &options.pngPath, &options.checkpointPath}) {
    if (!*path || **path == "-") continue;
    fuzz::check(files.insert(**path).second, "one file for two outputs", **path);
  }
  return 0;
}
