// The parse that never ends the process (the fuzz target drives it with any
// words): where the program ends after help, usage or version it returns 0
// after the same text, and a refusal is the program's own, with status 64.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

struct Parsed {
  std::optional<int> status;
  std::string out;
  std::string err;
  app::StartupSettings settings;
};

Parsed parseWithoutExit(std::vector<std::string> words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* errors = open_memstream(&buffer, &size);
  Parsed parsed;
  testing::internal::CaptureStdout();
  parsed.status = app::parseCommandLineWithoutExit(static_cast<int>(words.size()), pointers.data(), parsed.settings,
                                                   errors);
  std::fflush(stdout);
  parsed.out = testing::internal::GetCapturedStdout();
  std::fclose(errors);
  parsed.err.assign(buffer, size);
  std::free(buffer);
  return parsed;
}

const std::string kTry = "Try `finworld --help' or `finworld --usage' for more information.\n";

TEST(CommandLineWithoutExit, GivesTheProgramsStatusAndTextAndReturns) {
  unsetenv("POSIXLY_CORRECT");
  struct {
    const char* name;
    std::vector<std::string> words;
    std::optional<int> status;
    std::string outStart;  // the start of standard output
    std::string err;
  } cases[] = {
      {"version", {"/opt/models/finworld.exe", "--version"}, 0,
       "finworld [no application version] (Zelmo 1.4.1)\n", ""},
      {"help", {"finworld", "-?"}, 0, "Usage: finworld [OPTION...]\n\n  -s, --varyseed", ""},
      {"help under a program name given", {"finworld", "--program-name=/a/other", "--he"}, 0,
       "Usage: other [OPTION...]\n", ""},
      {"usage", {"finworld", "--usage"}, 0, "Usage: finworld [-sbt?V] [-m MODE]", ""},
      // The program ends at --help: what follows is never looked at.
      {"help before a bad option", {"finworld", "--help", "--bogus", "stray"}, 0, "Usage: finworld [OPTION...]", ""},
      {"bad option before help", {"finworld", "--bogus", "--help"}, 64, "",
       "finworld: unrecognized option `--bogus'\n" + kTry},
      {"stray word", {"finworld", "-s", "stray"}, 64, "", "finworld: Too many arguments\n" + kTry},
      {"accepted", {"finworld", "-s", "-m", "a/b.c"}, std::nullopt, "", ""},
      {"no words at all", {}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parseWithoutExit(c.words);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.out.substr(0, c.outStart.size()), c.outStart) << parsed.out;
    if (c.outStart.empty()) {
      EXPECT_EQ(parsed.out, "");
    }
    EXPECT_EQ(parsed.err, c.err);
  }
  // The whole help, to its last line, and nothing after it.
  const Parsed help = parseWithoutExit({"finworld", "--help", "--version"});
  EXPECT_TRUE(help.out.ends_with("\n\nReport bugs to bug-finworld@[none set].\n")) << help.out;
  EXPECT_EQ(help.out.find("(Zelmo 1.4.1)"), std::string::npos);

  const Parsed accepted = parseWithoutExit({"finworld", "-s", "-m", "a/b.c"});
  EXPECT_TRUE(accepted.settings.varySeed);
  EXPECT_EQ(accepted.settings.modeString, "b");
}

}  // namespace
