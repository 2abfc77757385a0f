// Sections: option tables; names; the silent first pass (does the command
// line hold an error, and before or after a help, usage or version request);
// the wording of a refused command line; the parse proper.
#include "app/CommandLine.h"

#include <argp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ArgpFrontEnd.h"
#include "platform/ProgramNames.h"

namespace app {
namespace {

// --- option tables -------------------------------------------------------------

constexpr int kNoInitFileKey = 0x1000;
// Stand-ins for the parser's own options in the first pass.
constexpr int kUsageKey = 0x1001;
constexpr int kProgramNameKey = 0x1002;
constexpr int kHangKey = 0x1003;

// argp keeps pointers to non-const strings; the texts are never written.
char* text(const char* s) { return const_cast<char*>(s); }

const argp_option kOptions[] = {
    {text("varyseed"), 's', nullptr, 0, text("Run with a random seed"), 0},
    {text("batch"), 'b', nullptr, 0, text("Run in batch mode"), 1},
    {text("mode"), 'm', text("MODE"), 0, text("Specify mode of use (for archiving)"), 2},
    {text("show-current-time"), 't', nullptr, 0, text("Show current time in control panel"), 3},
    {text("no-init-file"), kNoInitFileKey, nullptr, 0, text("Inhibit loading of ~/.zelmoArchiver"), 4},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// The same options plus the parser's own, with the same names, short letters
// and argument kinds, so the parser takes every word exactly as in the real
// parse; here they only note what was asked for.
const argp_option kFirstPassOptions[] = {
    {text("varyseed"), 's', nullptr, 0, nullptr, 0},
    {text("batch"), 'b', nullptr, 0, nullptr, 0},
    {text("mode"), 'm', text("MODE"), 0, nullptr, 0},
    {text("show-current-time"), 't', nullptr, 0, nullptr, 0},
    {text("no-init-file"), kNoInitFileKey, nullptr, 0, nullptr, 0},
    {text("help"), '?', nullptr, 0, nullptr, 0},
    {text("usage"), kUsageKey, nullptr, 0, nullptr, 0},
    {text("version"), 'V', nullptr, 0, nullptr, 0},
    {text("program-name"), kProgramNameKey, text("NAME"), 0, nullptr, 0},
    {text("HANG"), kHangKey, text("SECS"), OPTION_ARG_OPTIONAL, nullptr, 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// Long options for the wording of a refusal, in the parser's terms.
enum class Argument { None, Required, Optional };
struct LongOption {
  std::string_view name;
  Argument argument;
};
const LongOption kLongOptions[] = {
    {"varyseed", Argument::None},     {"batch", Argument::None},         {"mode", Argument::Required},
    {"show-current-time", Argument::None}, {"no-init-file", Argument::None}, {"help", Argument::None},
    {"usage", Argument::None},        {"version", Argument::None},       {"program-name", Argument::Required},
    {"HANG", Argument::Optional},
};
constexpr std::string_view kShortWithoutArgument = "sbt?V";
constexpr char kShortWithArgument = 'm';

// --- the silent first pass --------------------------------------------------------

struct FirstPass {
  bool informational = false;  // --help, --usage or --version came first
  int request = 0;             // which of them: '?', kUsageKey or 'V'
  std::string programWord;     // as the parser names the program (--program-name changes it)
  std::string renamed;         // storage for a --program-name
};

constexpr error_t kInformational = ECANCELED;

error_t firstPassOption(int key, char* arg, argp_state* state) {
  auto* pass = static_cast<FirstPass*>(state->input);
  switch (key) {
    case 's':
    case 'b':
    case 'm':
    case 't':
    case kNoInitFileKey:
    case kHangKey:
      return 0;
    case '?':
    case 'V':
    case kUsageKey:
      pass->informational = true;
      pass->request = key;
      return kInformational;
    case kProgramNameKey:
      pass->renamed = platform::programWordOf(arg);
      state->name = pass->renamed.data();
      pass->programWord = pass->renamed;
      return 0;
    default:
      return ARGP_ERR_UNKNOWN;
  }
}

// Copies of the words: the parser reorders the vector it is given.
struct WordCopy {
  explicit WordCopy(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

// --- the wording of a refused command line ------------------------------------------

// Finds the first word the parser refuses, scanning as the parser does (left
// to right, skipping or, under POSIXLY_CORRECT, stopping at non-options, "--"
// ending the options), and words the refusal. Without a refused option the
// refusal is a word that is not an option.
std::string refusalMessage(int argc, char** argv, const std::string& programWord) {
  const std::string typed = argv[0] ? argv[0] : "";
  const bool posixlyCorrect = std::getenv("POSIXLY_CORRECT") != nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') {
      if (posixlyCorrect) break;
      continue;
    }
    if (word[1] == '-') {
      const std::string_view rest = word.substr(2);
      const size_t equals = rest.find('=');
      const std::string_view name = rest.substr(0, equals);
      const LongOption* found = nullptr;
      int prefixMatches = 0;
      for (const LongOption& option : kLongOptions) {
        if (option.name == name) {
          found = &option;
          prefixMatches = 1;
          break;
        }
        if (option.name.starts_with(name)) {
          if (!found) found = &option;
          ++prefixMatches;
        }
      }
      if (!found) return typed + ": unrecognized option `--" + std::string(rest) + "'\n";
      if (prefixMatches > 1) return typed + ": option `" + std::string(word) + "' is ambiguous\n";
      if (equals != std::string_view::npos) {
        if (found->argument == Argument::None) {
          return typed + ": option `--" + std::string(found->name) + "' doesn't allow an argument\n";
        }
      } else if (found->argument == Argument::Required) {
        if (i + 1 >= argc) return typed + ": option `" + std::string(word) + "' requires an argument\n";
        ++i;
      }
      continue;
    }
    for (size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      if (letter == kShortWithArgument) {
        if (k + 1 == word.size()) {
          if (i + 1 >= argc) return typed + ": option requires an argument -- " + letter + "\n";
          ++i;
        }
        break;
      }
      if (kShortWithoutArgument.find(letter) == std::string_view::npos) {
        return typed + (posixlyCorrect ? ": illegal option -- " : ": invalid option -- ") + letter + "\n";
      }
    }
  }
  return programWord + ": Too many arguments\n";
}

// --- the parse proper ------------------------------------------------------------------

error_t parseOption(int key, char* arg, argp_state* state) {
  auto* settings = static_cast<StartupSettings*>(state->input);
  switch (key) {
    case 's':
      settings->varySeed = true;
      return 0;
    case 'b':
      settings->batch = true;
      return 0;
    case 'm':
      settings->modeString = shortenedName(arg);
      return 0;
    case 't':
      settings->showCurrentTime = true;
      return 0;
    case kNoInitFileKey:
      settings->noInitFile = true;
      return 0;
    default:
      return ARGP_ERR_UNKNOWN;
  }
}

// The text the parser prints for the first request for help, usage or
// version, printed as the parser prints it (the same option table, the same
// program name), by a parse of the invocation name alone: for the parse that
// must not end the process, which then goes no further than the program
// would. (An error from the first call would make the parser leak its
// storage, so it prints and goes on to an empty parse.)
struct InformationalRequest {
  int request;
  const char* programName;
};

error_t printInformational(int key, char*, argp_state* state) {
  if (key != ARGP_KEY_INIT) return ARGP_ERR_UNKNOWN;
  const auto* request = static_cast<const InformationalRequest*>(state->input);
  state->name = const_cast<char*>(request->programName);
  switch (request->request) {
    case 'V':
      std::fprintf(state->out_stream, "%s\n", argp_program_version);
      break;
    case kUsageKey:
      argp_state_help(state, state->out_stream, ARGP_HELP_USAGE | ARGP_HELP_EXIT_OK);
      break;
    default:
      argp_state_help(state, state->out_stream, ARGP_HELP_STD_HELP);
      break;
  }
  return 0;
}

std::optional<int> parse(int argc, char** argv, StartupSettings& settings, FILE* errors, bool mayExit);

}  // namespace

std::string shortenedName(std::string_view word) { return platform::shortenedName(word); }

std::string programWordOf(std::string_view invocationName) { return platform::programWordOf(invocationName); }

std::optional<int> parseCommandLine(int argc, char** argv, StartupSettings& settings, FILE* errors) {
  return parse(argc, argv, settings, errors, true);
}

std::optional<int> parseCommandLineWithoutExit(int argc, char** argv, StartupSettings& settings, FILE* errors) {
  return parse(argc, argv, settings, errors, false);
}

namespace {

std::optional<int> parse(int argc, char** argv, StartupSettings& settings, FILE* errors, bool mayExit) {
  // A program started without even its own name still gets one.
  platform::withProgramName(argc, argv, "finworld");

  settings = StartupSettings{};
  settings.applicationName = shortenedName(argv[0]);
  settings.programWord = programWordOf(argv[0]);
  settings.versionLine = platform::versionLine(settings.applicationName);
  settings.reportAddress = "bug-" + settings.applicationName + "@[none set]";
  settings.inhibitArchiverLoad = std::getenv(std::string(kInhibitArchiverLoadVariable).c_str()) != nullptr;
  // The parser prints them in --version and --help.
  platform::setParserVersion(settings.applicationName, settings.reportAddress);

  // First, silently: does the parser refuse the command line before any
  // request for help, usage or version?
  FirstPass pass;
  pass.programWord = settings.programWord;
  {
    WordCopy copy(argc, argv);
    const argp firstPass{kFirstPassOptions, firstPassOption, nullptr, nullptr, nullptr, nullptr, nullptr};
    const error_t status = argp_parse(&firstPass, argc, copy.pointers.data(),
                                      ARGP_NO_ERRS | ARGP_NO_EXIT | ARGP_NO_HELP, nullptr, &pass);
    if (status != 0 && !pass.informational) {
      const std::string message = refusalMessage(argc, argv, pass.programWord) + "Try `" + pass.programWord +
                                  " --help' or `" + pass.programWord + " --usage' for more information.\n";
      std::fflush(stdout);
      std::fwrite(message.data(), 1, message.size(), errors);
      std::fflush(errors);
      return kCommandLineErrorStatus;
    }
  }

  // Then for real: the parser prints help, usage and version itself and ends
  // the program; otherwise it fills the settings.
  if (pass.informational && !mayExit) {
    InformationalRequest request{pass.request, pass.programWord.c_str()};
    const argp informational{kOptions, printInformational, nullptr, nullptr, nullptr, nullptr, nullptr};
    WordCopy invocation(1, argv);
    argp_parse(&informational, 1, invocation.pointers.data(), ARGP_NO_EXIT, nullptr, &request);
    std::fflush(stdout);
    return 0;
  }
  const argp real{kOptions, parseOption, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (argp_parse(&real, argc, argv, mayExit ? 0 : ARGP_NO_EXIT, nullptr, &settings) != 0) {
    return kCommandLineErrorStatus;
  }
  return std::nullopt;
}

}  // namespace

}  // namespace app
