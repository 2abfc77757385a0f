#pragma once
// The command line and the start-up environment of the program.
//
// Options follow the GNU argp conventions: the parser's own --help, --usage
// and --version (printed by the parser, exit status 0), its hidden
// --program-name and --HANG, abbreviations of long options, argument
// permutation, "--" and POSIXLY_CORRECT. A bad command line is reported in
// the program's own words, followed by
//
//   Try `PROGRAM --help' or `PROGRAM --usage' for more information.
//
// and ends with status 64 (the parser decides what is an error; the program
// only words the report).
//
//   app::StartupSettings settings;
//   if (auto status = app::parseCommandLine(argc, argv, settings)) return *status;
//
// Single-threaded; the parser's help and version texts live in process-wide
// storage, so parse one command line at a time.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr int kCommandLineErrorStatus = 64;
inline constexpr std::string_view kDefaultModeString = "default";
inline constexpr std::string_view kInhibitArchiverLoadVariable = "ZELMO_INHIBIT_ARCHIVER_LOAD";

// Built once at start-up, read-only afterwards.
struct StartupSettings {
  // From the invocation name: /opt/models/finworld.exe gives "finworld".
  std::string applicationName;
  // The last "/"-separated part of the invocation name as typed
  // ("finworld.exe"): the name in help, usage and diagnostics.
  std::string programWord;
  // -m/--mode, shortened like the application name; "default" without it.
  std::string modeString = std::string(kDefaultModeString);
  bool batch = false;            // -b/--batch
  bool varySeed = false;         // -s/--varyseed
  bool showCurrentTime = false;  // -t/--show-current-time
  bool noInitFile = false;       // --no-init-file
  // ZELMO_INHIBIT_ARCHIVER_LOAD present in the environment, with any value.
  bool inhibitArchiverLoad = false;
  // "APP [no application version] (Zelmo 1.4.1)"
  std::string versionLine;
  // "bug-APP@[none set]": a placeholder, not a reachable address.
  std::string reportAddress;

  // Whether the window-geometry file is read at start-up.
  bool loadGeometryFile() const { return !(noInitFile || inhibitArchiverLoad); }
};

// Drops a leading double quote (and one at the end), keeps what follows the
// last "/" and cuts at the first ".": the rule for the application name and
// for the mode string.
std::string shortenedName(std::string_view word);

// The invocation name's last "/"-separated part, extension kept.
std::string programWordOf(std::string_view invocationName);

// Parses the command line and reads the environment into `settings`.
// Returns nothing when the program goes on; otherwise the exit status after a
// report on `errors`. --help, --usage and --version print on standard output
// and end the process with status 0 from inside the parser.
std::optional<int> parseCommandLine(int argc, char** argv, StartupSettings& settings, FILE* errors = stderr);

// The same parse for a caller that must go on whatever the words are: where
// the program would end after printing help, usage or version, this returns
// 0 after the same output; refusals and settings are the program's. A --HANG
// still sleeps, unless a request for help, usage or version ends the parse.
std::optional<int> parseCommandLineWithoutExit(int argc, char** argv, StartupSettings& settings,
                                               FILE* errors = stderr);

}  // namespace app
