// The parse of finworld-batch's command line that never ends the process
// (the fuzz target drives it with any words): the program's status, its
// texts, and the options it would run with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/BatchOptions.h"

namespace batch {
namespace {

using namespace headless;

// One parse's result beside everything it printed, so that a test can check the status, the
// options and both streams of the same call.
struct Parsed {
  ParseOutcome outcome;
  std::string out;
  std::string err;
};

// Takes the words by value because the parser wants writable `char*`: the pointers lead into this
// copy, and the caller's table stays as it was. The strings must not be added to or moved once
// their pointers are taken.
Parsed parseWithoutExit(std::vector<std::string> words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  // The list ends in a null pointer that the count passed below leaves out. With no words it is
  // the only element, so the parser gets a count of 0 and still a valid array.
  pointers.push_back(nullptr);
  Parsed parsed;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  parsed.outcome = parseCommandLineWithoutExit(static_cast<int>(words.size()), pointers.data());
  // Fetching a captured text also ends its capture and restores the stream. Both must be fetched
  // before returning, since the next call starts new captures and googletest allows one at a time
  // per stream.
  parsed.err = ::testing::internal::GetCapturedStderr();
  parsed.out = ::testing::internal::GetCapturedStdout();
  return parsed;
}

TEST(ParseWithoutExit, EndsWhereTheProgramEndsButReturns) {
  struct {
    const char* name;
    std::vector<std::string> words;
    int status;
    // Whether options come back. Status 0 alone does not tell: `--help` gives 0 without options,
    // an accepted line gives 0 with them.
    bool options;
    // How standard output must begin; empty means that nothing may be printed there.
    std::string outStart;
    std::string errPart;  // a part of the error text
  } cases[] = {
      {"version", {"/x/finworld-batch.exe", "-V"}, 0, false,
       "finworld-batch [no application version] (Zelmo 1.4.1)\n", ""},
      {"help", {"finworld-batch", "--help"}, 0, false, "Usage: finworld-batch [OPTION...]", ""},
      {"usage", {"finworld-batch", "--usage"}, 0, false, "Usage: finworld-batch [-s?V]", ""},
      {"refused setting", {"finworld-batch", "--set", "eps=1e999"}, 64, false, "", "eps=1e999"},
      {"refused ticks", {"finworld-batch", "--ticks=-1"}, 64, false, "", "--ticks `-1'"},
      {"zoom 0", {"finworld-batch", "--zoom=0"}, 64, false, "", "the zoom must be at least 1"},
      {"too many threads", {"finworld-batch", "--threads=1025"}, 64, false, "", "--threads `1025': out of range"},
      {"seed 0", {"finworld-batch", "--seed=0"}, 64, false, "", "--seed `0': a seed is at least 1"},
      {"seed and varyseed", {"finworld-batch", "--seed=3", "-s"}, 64, false, "", "exclude each other"},
      {"one file for two outputs", {"finworld-batch", "--csv=a", "--png=a"}, 64, false, "", "named for two outputs"},
      // "-" is standard output for the CSV alone, and refused for the state and the picture.
      {"picture to -", {"finworld-batch", "--png=-"}, 64, false, "", "--png `-': only the CSV goes to standard output"},
      {"state to -", {"finworld-batch", "--state=-"}, 64, false, "", "--state `-': only the CSV goes to standard output"},
      {"csv on standard output, state to a file", {"finworld-batch", "--csv=-", "--state=s"}, 0, true, "", ""},
      {"unknown option", {"finworld-batch", "--bogus"}, 64, false, "", "unrecognized option"},
      {"stray word", {"finworld-batch", "stray"}, 64, false, "", "Too many arguments"},
      {"accepted", {"finworld-batch", "--ticks=7", "--set", "worldXSize=9", "--zoom=2", "--quiet"}, 0, true, "", ""},
      {"no words at all", {}, 0, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parseWithoutExit(c.words);
    EXPECT_EQ(parsed.outcome.status, c.status);
    EXPECT_EQ(parsed.outcome.options.has_value(), c.options);
    // Only the beginning is compared, so the help text may change further down. An output shorter
    // than `outStart` is compared whole and fails.
    EXPECT_EQ(parsed.out.substr(0, c.outStart.size()), c.outStart) << parsed.out;
    // An empty `outStart` matches any output above, so silence needs its own check.
    if (c.outStart.empty()) {
      EXPECT_EQ(parsed.out, "");
    }
    // Likewise, `find("")` succeeds in any text, so a row without an error part asks for an empty
    // error stream instead.
    if (c.errPart.empty()) {
      EXPECT_EQ(parsed.err, "");
    } else {
      EXPECT_NE(parsed.err.find(c.errPart), std::string::npos) << parsed.err;
    }
  }
  // The table only checks that options are present; here their values are followed from the words,
  // `--ticks=7` to 7 and `--threads=3` to 3.
  const Parsed accepted =
      parseWithoutExit({"finworld-batch", "--ticks=7", "--set", "worldXSize=9", "--zoom=2", "--threads=3"});
  // Ends the test here if there are no options, before the lines below dereference them.
  ASSERT_TRUE(accepted.outcome.options.has_value());
  EXPECT_EQ(accepted.outcome.options->ticks, 7u);
  EXPECT_EQ(accepted.outcome.options->threads, 3);
  EXPECT_EQ(parseWithoutExit({"finworld-batch"}).outcome.options->threads, 0);  // automatic
  EXPECT_EQ(accepted.outcome.options->zoom, 2);
  // The size is asserted first because the next check reads element 0.
  ASSERT_EQ(accepted.outcome.options->settings.size(), 1u);
  EXPECT_EQ(accepted.outcome.options->settings[0].name, "worldXSize");
}

// There is no address for bug reports: the help ends with the text after
// the options (its last words) and names none.
TEST(ParseWithoutExit, HelpEndsWithTheOptionsTextAndNamesNoBugAddress) {
  const Parsed help = parseWithoutExit({"finworld-batch", "--help"});
  EXPECT_EQ(help.outcome.status, 0);
  EXPECT_EQ(help.out.find("Report bugs"), std::string::npos) << help.out;
  // The match includes the final newline, so even one more line after these words would fail.
  EXPECT_TRUE(help.out.ends_with("never written through links.\n")) << help.out;
}

}  // namespace
}  // namespace batch
