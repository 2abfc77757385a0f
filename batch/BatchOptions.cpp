/*
 * Turns the words of a command line into one BatchOptions, or into a refusal reported through
 * argp. Two entry points share one argp parser: the first lets argp end the process, the second
 * gets a status back and returns it. Argp hands each option to parseOption, which checks the
 * single value and stores it in the ParseState both entry points pass as input. Rules that tie
 * options together wait for the end key, when the order of the words no longer matters. A random
 * seed is drawn after the parse, and the parameter list in the help is built from the model's own
 * table.
 */
#include "batch/BatchOptions.h"

#include <argp.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "headless/TickSelection.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/ArgpFrontEnd.h"
#include "platform/ProgramNames.h"

namespace batch {

using namespace headless;
using platform::AtomicFile;

std::string applicationName(std::string_view invocation) { return platform::shortenedName(invocation); }

namespace {

// Argp takes a key that is a printable character as a short option too, so 's' makes -s stand for
// --varyseed. The keys from 256 up lie above every character and give long options only.
enum OptionKey : int {
  kKeyVarySeed = 's',
  kKeyTicks = 256,
  kKeySeed,
  kKeySet,
  kKeyCsv,
  kKeyState,
  kKeyPng,
  kKeyZoom,
  kKeyQuiet,
  kKeyCheckpoint,
  kKeyCheckpointEvery,
  kKeyResume,
  kKeyFrames,
  kKeyFrameEvery,
  kKeyFramesOverwrite,
  kKeyThreads,
  kKeyRecord,
  kKeyRecordEvery,
};

// The last number of an entry is its group: argp prints the groups in rising order and sorts by
// name within one. The defaults quoted in these texts are plain words, so a changed default in
// BatchOptions must be changed here as well. The all-zero entry ends the table.
const argp_option kOptions[] = {
    {"ticks", kKeyTicks, "N", 0, "Run N ticks, 0, 1, ..., N-1 (default 100)", 1},
    {"seed", kKeySeed, "N", 0, "Seed the generator with N (default 321654789)", 2},
    {"varyseed", kKeyVarySeed, nullptr, 0, "Run with a random seed", 3},
    {"set", kKeySet, "NAME=VALUE", 0, "Set a model parameter (repeatable)", 4},
    {"csv", kKeyCsv, "FILE", 0, "A line per tick to FILE (- for standard output)", 5},
    {"record-every", kKeyRecordEvery, "N", 0, "Keep ticks 0, N, 2N, ... and the last in the CSV (with --csv)", 5},
    {"record", kKeyRecord, "all|final", 0, "Keep every tick (default) or the last alone in the CSV (with --csv)", 5},
    {"state", kKeyState, "FILE", 0, "The state after the last tick to FILE", 6},
    {"png", kKeyPng, "FILE", 0, "The world after the last tick to FILE, as PNG", 7},
    {"zoom", kKeyZoom, "Z", 0, "Pixels per cell side in the PNG image (default 6)", 8},
    {"quiet", kKeyQuiet, nullptr, 0, "Show no progress line", 9},
    {"checkpoint", kKeyCheckpoint, "FILE", 0, "The run's checkpoint after the last tick to FILE", 10},
    {"checkpoint-every", kKeyCheckpointEvery, "N", 0, "Also write the checkpoint after every N ticks", 11},
    {"resume", kKeyResume, "FILE", 0, "Continue the run checkpointed in FILE", 12},
    {"frames", kKeyFrames, "DIR", 0, "The world as PNG to DIR/frame-NNNNNN.png", 13},
    {"frame-every", kKeyFrameEvery, "N", 0, "A frame after every N ticks (default 1)", 14},
    {"frames-overwrite", kKeyFramesOverwrite, nullptr, 0,
     "Remove the frames of another run from DIR (without it such a DIR is refused)", 14},
    {"threads", kKeyThreads, "N", 0,
     "Split the field update over N threads; the results are the same for every N (default 0: automatic)", 15},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// What the parse fills in. `output`, when set, takes the parser's help,
// usage and version texts (the parse that must not end the process).
struct ParseState {
  BatchOptions options;
  FILE* output = nullptr;
  // The Given flags record that an option was typed, which the value alone can't show:
  // --frame-every=1 leaves the same frameEvery as no option at all.
  bool frameEveryGiven = false;
  bool checkpointEveryGiven = false;
  bool recordGiven = false;
};


// Called by argp for each option and also for its own special keys. Each argp_error is followed by
// a return of EINVAL because under ARGP_NO_EXIT argp_error comes back, and without the return the
// refused value would be stored.
error_t parseOption(int key, char* arg, argp_state* state) {
  auto& parse = *static_cast<ParseState*>(state->input);
  auto& options = parse.options;
  switch (key) {
    case ARGP_KEY_INIT:
      // This key comes before any option, so the stream is in place before a help text can be
      // printed. Only out_stream is changed; error messages keep argp's error stream.
      if (parse.output != nullptr) state->out_stream = parse.output;
      return 0;
    case kKeyTicks: {
      const auto ticks = takeReading(state, parseWholeNumber(arg, std::numeric_limits<uint64_t>::max(), "--ticks"));
      if (!ticks) return EINVAL;
      options.ticks = *ticks;
      return 0;
    }
    case kKeySeed: {
      const auto seed = takeReading(state, parseWholeNumber(arg, std::numeric_limits<uint32_t>::max(), "--seed"));
      if (!seed) return EINVAL;
      // The generator cannot start from 0; sweeps refuse it in the same words.
      if (*seed == 0) {
        argp_error(state, "--seed `%s': a seed is at least 1", arg);
        return EINVAL;
      }
      // The cast loses nothing, since the reader was given the largest uint32_t as its limit.
      options.seed = static_cast<uint32_t>(*seed);
      // Set even when N equals the default seed, so the checks against --varyseed and --resume
      // still see that a seed was asked for.
      options.seedGiven = true;
      return 0;
    }
    case kKeyVarySeed:
      options.varySeed = true;
      return 0;
    case kKeySet: {
      auto setting = takeReading(state, parseSetting(arg));
      if (!setting) return EINVAL;
      // A repeated name is appended, not merged, so the order of the words survives in the list.
      options.settings.push_back(std::move(*setting));
      return 0;
    }
    case kKeyCsv:
      options.csvPath = arg;
      return 0;
    case kKeyState:
    case kKeyPng:
    case kKeyCheckpoint:
    case kKeyResume:
      // "-" is standard output for the CSV only; a file of that name is
      // never what is meant.
      if (std::string_view(arg) == "-") {
        const char* name = key == kKeyState ? "--state" : key == kKeyPng ? "--png" : key == kKeyCheckpoint ? "--checkpoint" : "--resume";
        argp_error(state, "%s `-': only the CSV goes to standard output; name a file", name);
        return EINVAL;
      }
      (key == kKeyState ? options.statePath : key == kKeyPng ? options.pngPath : key == kKeyCheckpoint ? options.checkpointPath : options.resumePath) = arg;
      return 0;
    case kKeyZoom: {
      const auto zoom = takeReading(state, parseWholeNumber(arg, std::numeric_limits<int32_t>::max(), "--zoom"));
      if (!zoom) return EINVAL;
      if (*zoom == 0) {
        argp_error(state, "--zoom `%s': the zoom must be at least 1", arg);
        return EINVAL;
      }
      options.zoom = static_cast<int32_t>(*zoom);
      return 0;
    }
    case kKeyQuiet:
      options.quiet = true;
      return 0;
    case kKeyFrames:
      options.framesDirectory = arg;
      return 0;
    case kKeyFramesOverwrite:
      options.framesOverwrite = true;
      return 0;
    case kKeyCheckpointEvery:
    case kKeyFrameEvery: {
      const char* what = key == kKeyFrameEvery ? "--frame-every" : "--checkpoint-every";
      const auto every = takeReading(state, parseWholeNumber(arg, std::numeric_limits<uint64_t>::max(), what));
      if (!every) return EINVAL;
      // Zero passes the reader but can't be a period: nextMultiple in the driver takes the
      // remainder by it. For checkpoints, a stored 0 already means that no periodic ones are
      // written.
      if (*every == 0) {
        argp_error(state, "%s `%s': the period must be at least 1 tick", what, arg);
        return EINVAL;
      }
      if (key == kKeyFrameEvery) {
        options.frameEvery = *every;
        parse.frameEveryGiven = true;
      } else {
        options.checkpointEvery = *every;
        parse.checkpointEveryGiven = true;
      }
      return 0;
    }
    case kKeyThreads: {
      const auto threads = takeReading(state, parseWholeNumber(arg, kMaxThreads, "--threads"));
      if (!threads) return EINVAL;
      options.threads = static_cast<int>(*threads);
      return 0;
    }
    case kKeyRecord:
    case kKeyRecordEvery: {
      const auto selection =
          takeReading(state, key == kKeyRecord ? parseRecordWord(arg) : parseRecordEvery(arg));
      if (!selection) return EINVAL;
      // Each of the two options sets both recordEvery and recordFinal, so a second one would
      // silently undo the first: --record=final followed by --record-every=10 would lose the
      // final-only choice. The same option given twice is refused too.
      if (parse.recordGiven) {
        argp_error(state, "--record and --record-every are given once, and not together");
        return EINVAL;
      }
      options.recordEvery = selection->every;
      options.recordFinal = selection->finalOnly;
      parse.recordGiven = true;
      return 0;
    }
    // Argp sends this key once the words are used up, so these checks see the complete options:
    // --checkpoint-every=5 may stand before or after its --checkpoint=FILE.
    case ARGP_KEY_END: {
      if (parse.recordGiven && !options.csvPath) {
        argp_error(state, "--record and --record-every choose the rows of --csv=FILE");
        return EINVAL;
      }
      if (options.seedGiven && options.varySeed) {
        argp_error(state, "--seed and --varyseed exclude each other");
        return EINVAL;
      }
      if (options.resumePath) {
        // The run goes on with the seed and the parameters it was started with.
        const char* conflict = options.seedGiven ? "--seed" : options.varySeed ? "--varyseed (-s)" : nullptr;
        // Only the first conflict found is named, in the order --seed, --varyseed, --set.
        if (conflict == nullptr && !options.settings.empty()) conflict = "--set";
        if (conflict != nullptr) {
          argp_error(state, "%s cannot go with --resume: the checkpoint holds the run's seed and parameters",
                     conflict);
          return EINVAL;
        }
      }
      if (parse.checkpointEveryGiven && !options.checkpointPath) {
        argp_error(state, "--checkpoint-every needs --checkpoint=FILE");
        return EINVAL;
      }
      if (parse.frameEveryGiven && !options.framesDirectory) {
        argp_error(state, "--frame-every needs --frames=DIR");
        return EINVAL;
      }
      if (options.framesOverwrite && !options.framesDirectory) {
        argp_error(state, "--frames-overwrite needs --frames=DIR");
        return EINVAL;
      }
      // Two outputs on one file would leave only the one renamed last. "-" is
      // standard output for the CSV, refused for the others.
      const std::string csvTarget = options.csvPath && *options.csvPath == "-" ? "/dev/stdout" : "";
      // The checkpoint path must stay last: the comparison with the resumed file below stops one
      // short of the end to leave it out. The entries are pointers, null for an output not asked
      // for, and one may point at csvTarget, which therefore has to live as long as the array.
      const std::string* paths[] = {options.csvPath ? (csvTarget.empty() ? &*options.csvPath : &csvTarget) : nullptr,
                                    options.statePath ? &*options.statePath : nullptr,
                                    options.pngPath ? &*options.pngPath : nullptr,
                                    options.checkpointPath ? &*options.checkpointPath : nullptr};
      constexpr size_t kPaths = sizeof paths / sizeof paths[0];
      // Starting j after i compares each pair once, six pairs for the four paths, and never a path
      // with itself.
      for (size_t i = 0; i < kPaths; ++i)
        for (size_t j = i + 1; j < kPaths; ++j)
          if (paths[i] && paths[j] && AtomicFile::sameFile(*paths[i], *paths[j])) {
            // Two spellings can lead to one file, so both are shown when they differ; otherwise
            // the message would not tell which words clash.
            if (*paths[i] == *paths[j]) argp_error(state, "`%s' is named for two outputs", paths[i]->c_str());
            else argp_error(state, "`%s' and `%s' are one file, named for two outputs", paths[i]->c_str(), paths[j]->c_str());
            return EINVAL;
          }
      // The checkpoint resumed from may take the new checkpoint, and nothing else:
      // any other output would replace it before the user has a new one.
      if (options.resumePath)
        for (size_t i = 0; i + 1 < kPaths; ++i)
          if (paths[i] && AtomicFile::sameFile(*paths[i], *options.resumePath)) {
            argp_error(state, "`%s' is the checkpoint resumed from; name another file for this output",
                       paths[i]->c_str());
            return EINVAL;
          }
      return 0;
    }
    // This also answers the special keys not handled above. For a word that is no option it leaves
    // the argument unclaimed, and argp then refuses it as one too many.
    default:
      return ARGP_ERR_UNKNOWN;
  }
}

// The parameters of --set, one line each: NAME=DEFAULT and what it is.
std::string parameterHelp() {
  std::string out =
      "NAME is one of these parameters, shown at their defaults; VALUE a whole number where the default is one, "
      "a decimal real where it has a point:";
  for (const model::ModelParameter& p : model::kModelParameters) {
    std::string value = model::valueText(p.defaultValue);
    if (const double* real = std::get_if<double>(&p.defaultValue)) {
      // The shortest text that reads back to the default, with a point.
      char text[64];
      // Fixed notation may need more than the 64 characters: 1e-70 would take 72. The conversion
      // then reports an error, and the second call without a format picks the shorter notation,
      // exponent included.
      std::to_chars_result written = std::to_chars(text, text + sizeof text, *real, std::chars_format::fixed);
      if (written.ec != std::errc()) written = std::to_chars(text, text + sizeof text, *real);
      // to_chars writes no terminating null, so the end of the text comes from the returned
      // pointer.
      value.assign(text, written.ptr);
      // A whole real such as 2.0 is written as "2", which would read as a whole-number parameter;
      // it becomes "2.0". Texts like "0.25" or "1e-70" stay as they are.
      if (value.find_first_of(".e") == std::string::npos) value += ".0";
    }
    const std::string shown = std::string(p.name) + "=" + value;
    out += platform::format("\n  %-18s %s", shown.c_str(), std::string(p.description).c_str());
  }
  return out;
}

const argp& parser(char** argv) {
  // There is no address to report bugs to: the help ends with the options.
  platform::setParserVersion(applicationName(argv[0]));

  // The \v splits the text for argp: the part before it is printed above the options, the part
  // after it below them. The string is static because the parser keeps only a pointer into it.
  static const std::string documentation = "Runs the model without windows and writes what it finds.\v" +
                                            parameterHelp() +
                                            "\n\nWith --resume the seed and the parameters are the checkpoint's, "
                                            "and --ticks counts the ticks already run too. A frame's NNNNNN is "
                                            "the number of ticks run when it is taken. DIR is checked before the "
                                            "first tick: frames there of another run (for a resumed run, those "
                                            "after its checkpoint's tick) are refused, or removed with "
                                            "--frames-overwrite, and a frame's name that is a link or a folder is "
                                            "refused; frames are never written through links.";
  static const argp parser = {kOptions, parseOption, nullptr, documentation.c_str(), nullptr, nullptr, nullptr};
  return parser;
}

}  // namespace

BatchOptions parseCommandLine(int argc, char** argv) {
  platform::withProgramName(argc, argv, "finworld-batch");
  ParseState parse;
  // Without flags argp ends the process itself on an error or a help request, so the returned
  // status needs no check.
  argp_parse(&parser(argv), argc, argv, 0, nullptr, &parse);
  parse.options.seed = parse.options.varySeed ? platform::chooseSeed(true) : parse.options.seed;
  return parse.options;
}

ParseOutcome parseCommandLineWithoutExit(int argc, char** argv) {
  platform::withProgramName(argc, argv, "finworld-batch");
  platform::HelpCapture help;
  // Without a stream to capture the help, nothing is parsed and the caller gets a general failure,
  // not the command-line status.
  if (help.stream() == nullptr) return ParseOutcome{std::nullopt, EXIT_FAILURE};
  ParseState parse;
  parse.output = help.stream();
  const error_t status = argp_parse(&parser(argv), argc, argv, ARGP_NO_EXIT, nullptr, &parse);
  const bool informational = help.release();
  // Tested before the status, so a help request wins over an error from another word.
  if (informational) return ParseOutcome{std::nullopt, 0};
  if (status != 0) return ParseOutcome{std::nullopt, kCommandLineErrorStatus};
  parse.options.seed = parse.options.varySeed ? platform::chooseSeed(true) : parse.options.seed;
  return ParseOutcome{std::move(parse.options), 0};
}

}  // namespace batch
