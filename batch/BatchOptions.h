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

#include "model/ModelParameters.h"
#include "platform/Generator.h"

struct argp_state;

namespace batch {

// The parameters --set may change are the rows of model::kModelParameters.

// One NAME=VALUE of --set, its value already of the field's kind.
struct Setting {
  std::string name;
  model::ParameterValue value;

  // The value as text that reads back to exactly the same value
  // ("%d" for integers, "%.17g" for reals).
  std::string canonicalText() const;
};

// The outcome of reading one word: a value, or the message that refuses it.
template <class T>
struct Reading {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// NAME=VALUE for one of the model's parameters; the whole VALUE must be a decimal number
// of the field's kind: a signed 32-bit integer, or a finite real that a
// double can hold.
Reading<Setting> parseSetting(std::string_view word);

// The double that a whole decimal real reads as ([+-] digits [. digits]
// [e [+-] digits]), or nothing when it is not one or a double cannot hold
// it: beyond the largest finite double, or so small that it would read as 0
// though its digits are not all zero. Subnormal values and -0 are held.
std::optional<double> heldDouble(std::string_view text);

// A whole number of decimal digits (no sign, no blanks) not above `maximum`.
// `what` names the option in the message ("--ticks").
Reading<uint64_t> parseWholeNumber(std::string_view word, uint64_t maximum, std::string_view what);

// Reports `error` through argp: the parse ends the process unless it was
// asked not to.
void refuseWord(argp_state* state, const std::string& error);

// The value of `reading` inside an argp option handler; a refused word is
// reported (refuseWord) and gives nothing, and the handler returns EINVAL.
template <class T>
std::optional<T> takeReading(argp_state* state, Reading<T> reading) {
  if (!reading) {
    refuseWord(state, reading.error);
    return std::nullopt;
  }
  return std::move(reading.value);
}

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
  // Threads of the field update; 0 is the automatic choice (1 for a small
  // world, else the available cores up to a cap).
  int threads = 0;
};

inline constexpr uint64_t kMaxThreads = 1024;

inline constexpr int32_t kDefaultZoom = 6;
// The parser's status after a command-line error.
inline constexpr int kCommandLineErrorStatus = 64;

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
