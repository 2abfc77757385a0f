#pragma once
// The command line of finworld-batch: what to run and what to write.
//
// The strict readers below are pure functions, so the rules for a word are
// testable without a process: a value is taken only when the whole word is a
// number of the expected kind and range; anything else is refused with a
// message that names the word. parseCommandLine drives glibc argp with them;
// a refused word ends the process there with status 64, like every other
// command-line error, and --help, --usage and --version end it with status 0.
//
//   BatchOptions options = parseCommandLine(argc, argv);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "headless/Settings.h"
#include "picture/ModelPicture.h"
#include "platform/Generator.h"

namespace batch {

using headless::Reading;
using headless::Setting;

// The application name of an invocation word: a leading double quote and a
// trailing one dropped, everything up to the last "/" dropped, cut at the
// first ".": "/opt/bin/finworld-batch.exe" gives "finworld-batch".
std::string applicationName(std::string_view invocation);

struct BatchOptions {
  uint64_t ticks = 100;
  uint32_t seed = platform::kDefaultSeed;
  bool seedGiven = false;
  bool varySeed = false;
  std::vector<Setting> settings;  // in command-line order; a later one wins
  std::optional<std::string> csvPath;   // "-" is standard output
  // The ticks the CSV keeps (batch/TickSelection.h): every recordEvery-th
  // and the last, or the last alone.
  uint64_t recordEvery = 1;
  bool recordFinal = false;
  std::optional<std::string> statePath;
  std::optional<std::string> pngPath;
  int32_t zoom = 6;
  bool quiet = false;
  std::optional<std::string> checkpointPath;
  uint64_t checkpointEvery = 0;  // 0: only after the last tick
  std::optional<std::string> resumePath;
  std::optional<std::string> framesDirectory;
  uint64_t frameEvery = 1;
  // Frames of another run in the frame folder are removed, not refused.
  bool framesOverwrite = false;
  // Threads of the field update; 0 is the automatic choice (1 for a small
  // world, else the available cores up to a cap).
  int threads = 0;
};


inline constexpr int32_t kDefaultZoom = picture::kDefaultZoom;

// Parses argv with argp. Exits with status 64 after a command-line error and
// with 0 after --help, --usage or --version. The seed is final on return
// (chosen here when --varyseed is given).
BatchOptions parseCommandLine(int argc, char** argv);

// The same parse, for a caller that must go on whatever the words are: the
// options, or the status the program would end with (0 after --help, --usage
// or --version, 64 after an error reported on standard error). The help,
// usage and version texts are printed on standard output once the parse is
// over; unlike the program, the parse goes on past such a request, so a word
// after it may add a refusal (the status stays 0).
struct ParseOutcome {
  std::optional<BatchOptions> options;
  int status = 0;
};
ParseOutcome parseCommandLineWithoutExit(int argc, char** argv);

}  // namespace batch
