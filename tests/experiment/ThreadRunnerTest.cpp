// The threads backend (runSweep with Backend::Threads, as the Python module
// runs it): the same tables as finworld-sweep's worker processes for the
// same design, a run the model refuses failing alone without ending the
// process, and an interruption that stops the sweep before its tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SweepCheck.h"
#include "experiment/Sweep.h"
#include "experiment/SweepOptions.h"

namespace experiment {
namespace {

using testsupport::runTool;
using testsupport::TempDirectory;

// The options of these words, on the threads backend.
SweepOptions onThreads(std::vector<std::string> words) {
  // The parser gets a main-style argument vector, so the program name goes in front of the
  // options. This insertion has to come before the pointers are taken, since it may move the
  // strings.
  words.insert(words.begin(), "finworld-sweep");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null is in argv but not in the count passed on, which is words.size().
  argv.push_back(nullptr);
  SweepParse parse = parseSweepCommandLine(static_cast<int>(words.size()), argv.data());
  EXPECT_TRUE(parse.options.has_value());
  // EXPECT_TRUE does not leave the function, so a failed parse falls back to default options
  // instead of reading an empty optional.
  SweepOptions options = parse.options ? *parse.options : SweepOptions{};
  options.backend = Backend::Threads;
  return options;
}

TEST(ThreadRunner, TablesEqualTheWorkerProcesses) {
  const TempDirectory work, scratch;
  // Two values of eps, two of numMenAgents and two replicates make 2 * 2 * 2 = 8 runs, shared
  // among three jobs. The output directory is left out because each backend needs its own.
  const std::vector<std::string> design = {"--vary=eps=0.05,0.1", "--vary=numMenAgents=20,40", "--replicates=2",
                                           "--ticks=20", "--states", "--quiet", "--jobs=3"};
  std::vector<std::string> program = {"finworld-sweep", "--out=" + work.file("processes")};
  program.insert(program.end(), design.begin(), design.end());
  ASSERT_EQ(runTool("finworld-sweep", program, scratch.file("sweep")).status, 0);
  std::vector<std::string> words = design;
  words.push_back("--out=" + work.file("threads"));
  std::string message;
  ASSERT_EQ(runSweep(onThreads(words), "finworld-sweep", &message), 0) << message;
  // These files must match byte for byte, so neither the backend nor the order in which its jobs
  // finish may show in them.
  for (const char* table : {"/runs.csv", "/ticks.csv", "/states/run-000005.state", "/work/plan.csv"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(TempDirectory::read(work.file("threads") + table), TempDirectory::read(work.file("processes") + table));
  }
  // The backend's name is looked for in the raw manifest, because the comparison after it covers
  // just what manifestWithoutCircumstances keeps.
  const std::string manifest = TempDirectory::read(work.file("threads") + "/manifest.json");
  EXPECT_NE(manifest.find("\"backend\": \"threads\""), std::string::npos);
  EXPECT_EQ(testing::manifestWithoutCircumstances(manifest),
            testing::manifestWithoutCircumstances(TempDirectory::read(work.file("processes") + "/manifest.json")));
}

TEST(ThreadRunner, ARefusedRunFailsAloneAndTheProcessGoesOn) {
  const TempDirectory work;
  std::string message;
  // Three runs, of which the middle one has a world size of 0 that the model refuses. Valid runs
  // on both sides show that the failure spreads neither backwards nor forwards.
  const int status =
      runSweep(onThreads({"--vary=worldXSize=12,0,14", "--ticks=5", "--jobs=2", "--quiet", "--out=" + work.file("d")}),
               "finworld-sweep", &message);
  EXPECT_EQ(status, kSomeRunsFailedStatus);
  EXPECT_NE(message.find("1 of 3 runs failed"), std::string::npos) << message;
  const auto rows = testsupport::linesOf(TempDirectory::read(work.file("d") + "/runs.csv"));
  // A header and three runs make four rows, so rows[1] to rows[3] are the runs in design order and
  // rows[2] is the refused one. ASSERT guards the indexing below.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(testsupport::fieldsOf(rows[1]).back(), "ok");
  EXPECT_EQ(testsupport::fieldsOf(rows[2]).back(), "failed");
  EXPECT_EQ(testsupport::fieldsOf(rows[3]).back(), "ok");
  EXPECT_NE(TempDirectory::read(work.file("d") + "/runs-details.csv")
                .find("*** event raised for error: InvalidCombination\nFinSpace was created with an invalid size"),
            std::string::npos);
}

TEST(ThreadRunner, AnInterruptionStopsTheSweepBeforeItsTables) {
  const TempDirectory work;
  SweepOptions options = onThreads({"--replicates=40", "--ticks=200", "--jobs=2", "--quiet", "--out=" + work.file("d")});
  int asked = 0;
  // Asks for the stop at the very first call, when asked goes from 0 to 1. The lambda holds a
  // reference to asked, which therefore has to outlive runSweep.
  options.interrupted = [&asked] { return ++asked >= 1; };
  std::string message;
  EXPECT_EQ(runSweep(options, "finworld-sweep", &message), kSweepFailedStatus);
  EXPECT_NE(message.find("interrupted"), std::string::npos) << message;
  // Shows that the sweep did consult the callback.
  EXPECT_GE(asked, 1);
  EXPECT_FALSE(std::filesystem::exists(work.file("d") + "/runs.csv"));
  // At most the runs that were running when it was asked are done.
  size_t results = 0;
  // The iterator throws if work/runs does not exist, so the test also relies on the sweep having
  // created that directory before it stopped.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work.file("d") + "/work/runs"))
    results += entry.path().extension() == ".result";
  // All 40 replicates would leave 40 results, so a smaller count means that the sweep ended early.
  // The bound is loose because how many runs finish first depends on timing.
  EXPECT_LT(results, 40u);
}

}  // namespace
}  // namespace experiment
