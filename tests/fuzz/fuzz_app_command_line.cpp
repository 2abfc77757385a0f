// The interactive program's command line, from any argument vector: the
// first byte switches POSIXLY_CORRECT and ZELMO_INHIBIT_ARCHIVER_LOAD, the
// rest is split at NUL bytes into the words (the first one the invocation
// name). The parse must end in one of its statuses with settings that obey
// the shortening rule, never crash, leak or read out of bounds.
#include <errno.h>

#include <cstdlib>
#include <string>

#include "app/CommandLine.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

FILE* devNull() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void setVariable(const char* name, bool present) {
  if (present) {
    setenv(name, "1", 1);
  } else {
    unsetenv(name);
  }
}

bool shortened(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('.') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Words words(data + 1, size - 1);
  // --HANG (and its abbreviations) sleeps for an hour by design.
  if (words.hasOptionStartingWith("--H")) return 0;
  setVariable("POSIXLY_CORRECT", (data[0] & 1) != 0);
  setVariable("ZELMO_INHIBIT_ARCHIVER_LOAD", (data[0] & 2) != 0);

  char* const invocationName = program_invocation_name;
  char* const invocationShortName = program_invocation_short_name;
  app::StartupSettings settings;
  const std::optional<int> status = app::parseCommandLineWithoutExit(words.argc(), words.argv(), settings, devNull());
  // --program-name points these at a word that is about to go.
  program_invocation_name = invocationName;
  program_invocation_short_name = invocationShortName;

  fuzz::check(!status || *status == 0 || *status == app::kCommandLineErrorStatus, "exit status",
              std::to_string(status.value_or(-1)));
  fuzz::check(shortened(settings.applicationName), "application name", settings.applicationName);
  if (words.argc() > 0) {
    fuzz::check(settings.applicationName == app::shortenedName(words.words()[0]), "application name of argv[0]");
    fuzz::check(settings.programWord == app::programWordOf(words.words()[0]), "program word of argv[0]");
  }
  fuzz::check(settings.versionLine == settings.applicationName + " [no application version] (Zelmo 1.4.1)",
              "version line", settings.versionLine);
  fuzz::check(settings.inhibitArchiverLoad == ((data[0] & 2) != 0), "inhibiting variable");
  if (!status) fuzz::check(shortened(settings.modeString), "mode string", settings.modeString);
  return 0;
}
