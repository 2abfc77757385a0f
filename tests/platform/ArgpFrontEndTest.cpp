// The programs' shared argp front end: the fallback program name, the
// version line the parser prints, and the capture of the parser's help.
#include "platform/ArgpFrontEnd.h"

#include <argp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/BuildId.h"
#include "platform/ProgramNames.h"

namespace platform {
namespace {

// What the code under `run` writes on standard output (file descriptor 1).
template <class F>
std::string standardOutputOf(F&& run) {
  // Text still in the stdio buffer goes to the real output first; otherwise it would be flushed
  // into the temporary file and counted as written by `run`.
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  // The duplicate keeps the real standard output open while descriptor 1 points at the temporary
  // file, so it can be put back afterwards.
  const int saved = dup(1);
  dup2(fileno(sink), 1);
  run();
  // This flush has to come before descriptor 1 is restored, or buffered output of `run` would miss
  // the temporary file.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(sink);
  return text;
}

// One option and a parse that sends the parser's output to the capture.
struct FrontEndParse {
  // Not owned: the capture has to outlive the parse that writes to it.
  HelpCapture* help;
  bool sawQuiet = false;
  std::size_t printedAtEnd = 0;
};

error_t frontEndOption(int key, char*, argp_state* state) {
  auto& parse = *static_cast<FrontEndParse*>(state->input);
  switch (key) {
    case ARGP_KEY_INIT:
      // argp sends this key before it reads any option, so the text it prints itself for --help,
      // --usage and --version already goes to the capture.
      state->out_stream = parse.help->stream();
      return 0;
    case 'q':
      parse.sawQuiet = true;
      return 0;
    case ARGP_KEY_END:
      // The parse gets here even after --help, because the tests pass ARGP_NO_EXIT.
      parse.printedAtEnd = parse.help->printedSize();
      return 0;
    default:
      return ARGP_ERR_UNKNOWN;
  }
}

char quietName[] = "quiet";
char quietDoc[] = "Say nothing";
// The empty entry ends the table. The `?` and `V` in the expected usage line are options argp adds
// itself.
const argp_option frontEndOptions[] = {{quietName, 'q', nullptr, 0, quietDoc, 0}, {}};
const argp frontEndParser = {frontEndOptions, frontEndOption, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST(ArgpFrontEnd, AProgramWithoutItsOwnNameGetsTheFallback) {
  char self[] = "/opt/bin/tool";
  char other[] = "--quiet";
  char* named[] = {self, other, nullptr};
  char* unnamed[] = {nullptr};
  // In "no words" the count is 0 although the list has entries, so the count alone must bring in
  // the fallback.
  const struct {
    const char* name;
    int argc;
    char** argv;
    int expectedArgc;
    std::string expectedName;
  } cases[] = {
      {"named", 2, named, 2, "/opt/bin/tool"},
      {"no words", 0, named, 1, "fallback"},
      {"no word list", 1, nullptr, 1, "fallback"},
      {"a null first word", 1, unnamed, 1, "fallback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies, because withProgramName() changes both the count and the list it is given.
    int argc = c.argc;
    char** argv = c.argv;
    withProgramName(argc, argv, "fallback");
    ASSERT_EQ(argc, c.expectedArgc);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(std::string(argv[0]), c.expectedName);
    // The replaced list ends with a null pointer too, as the argv of main() does.
    EXPECT_EQ(argv[argc], nullptr);
  }
}

TEST(ArgpFrontEnd, TheParserPrintsTheVersionTextAndTheReportAddressOnlyWhenThereIsOne) {
  setParserVersion("tool");
  ASSERT_NE(argp_program_version, nullptr);
  EXPECT_EQ(std::string(argp_program_version), versionText("tool"));
  EXPECT_EQ(argp_program_bug_address, nullptr);
  setParserVersion("other", "bug-other@[none set]");
  EXPECT_EQ(std::string(argp_program_version), versionText("other"));
  ASSERT_NE(argp_program_bug_address, nullptr);
  EXPECT_EQ(std::string(argp_program_bug_address), "bug-other@[none set]");
}

TEST(ArgpFrontEnd, HelpUsageAndVersionAreCapturedThenPrintedOnStandardOutput) {
  // argp offers --version only when a version is set, so this has to precede the parses.
  setParserVersion("tool");
  char self[] = "tool";
  const struct {
    std::string word;
    std::string expectedStart;  // empty: nothing printed
  } cases[] = {
      {"--version", versionLine("tool") + "\n"},
      {"--help", "Usage: tool [OPTION...]"},
      {"--usage", "Usage: tool [-q?V]"},
      {"--quiet", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // argp takes writable words and the case is const, so each parse gets its own copy.
    std::string word = c.word;
    char* argv[] = {self, word.data(), nullptr};
    HelpCapture help;
    ASSERT_NE(help.stream(), nullptr);
    FrontEndParse parse{&help};
    bool released = false;
    const std::string printed = standardOutputOf([&] {
      // Without ARGP_NO_EXIT the parser would end the whole test program after printing help or
      // the version.
      argp_parse(&frontEndParser, 2, argv, ARGP_NO_EXIT, nullptr, &parse);
      // Nothing reaches standard output until the capture is released.
      std::fflush(stdout);
      // Descriptor 1 is the fresh temporary file here, so an offset of 0 means that no byte was
      // written.
      EXPECT_EQ(lseek(1, 0, SEEK_CUR), 0);
      released = help.release();
    });
    EXPECT_EQ(released, !c.expectedStart.empty());
    // Only the start is compared, which for --quiet is empty and matches anything; the check below
    // covers that case.
    EXPECT_EQ(printed.substr(0, c.expectedStart.size()), c.expectedStart);
    if (c.expectedStart.empty()) {
      EXPECT_EQ(printed, "");
      EXPECT_TRUE(parse.sawQuiet);
    }
  }
}

TEST(ArgpFrontEnd, TheParseSeesWhatWasPrintedBeforeItsEnd) {
  char self[] = "tool";
  char word[] = "--help";
  char* argv[] = {self, word, nullptr};
  HelpCapture help;
  FrontEndParse parse{&help};
  argp_parse(&frontEndParser, 2, argv, ARGP_NO_EXIT, nullptr, &parse);
  // Help is printed while its option is read, so the size noted at the end of the parse is already
  // the full one.
  EXPECT_GT(parse.printedAtEnd, 0u);
  EXPECT_EQ(parse.printedAtEnd, help.printedSize());
  // Released into a second capture, whose text is dropped, to keep the help out of the test's own
  // output.
  standardOutputOf([&] { help.release(); });
}

}  // namespace
}  // namespace platform
