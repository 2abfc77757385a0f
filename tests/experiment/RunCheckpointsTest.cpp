// The checkpoints of a sweep's runs (--checkpoint-every): the marks file read
// back, and a sweep killed with SIGKILL, or interrupted, in the middle of its
// runs going on from each run's checkpoint on --resume, with the tables of a
// sweep never stopped; a checkpoint that does not fit its run is not taken,
// and that run starts again, with the same tables.
#include "experiment/RunCheckpoints.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "SweepCheck.h"
#include "support/Poll.h"
#include "support/ToolProcess.h"

namespace experiment {
namespace {

using testsupport::linesOf;
using testsupport::TempDirectory;
using testsupport::ToolOutcome;
using testsupport::ToolProcess;

TEST(RunCheckpointMarks, ReadBackUpToTheFirstLineThatIsNoWholeMark) {
  const RowsMark first{400, 12345, 0x0123456789abcdefull};
  const RowsMark second{500, 15000, 0xfedcba9876543210ull};
  EXPECT_EQ(formatMarks(first, second), "400 12345 0123456789abcdef\n500 15000 fedcba9876543210\n");
  const struct {
    const char* name;
    std::string text;
    std::vector<RowsMark> marks;
  } cases[] = {
      {"both", formatMarks(first, second), {first, second}},
      {"the first checkpoint's alone", formatMarks(std::nullopt, first), {first}},
      {"a last line cut short", formatMarks(first, second).substr(0, 40), {first}},
      {"a hash cut short", "400 12345 0123456789abcde\n", {}},
      {"a hash in capitals", "400 12345 0123456789ABCDEF\n", {}},
      {"a sign", "+400 12345 0123456789abcdef\n", {}},
      {"a word too many", "400 12345 0123456789abcdef 1\n", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RowsMark> marks = parseMarks(c.text);
    ASSERT_EQ(marks.size(), c.marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].tick, c.marks[i].tick);
      EXPECT_EQ(marks[i].size, c.marks[i].size);
      EXPECT_EQ(marks[i].hash, c.marks[i].hash);
    }
  }
}

class RunCheckpointsSweep : public ::testing::Test {
 protected:
  ToolOutcome sweep(std::vector<std::string> args) {
    args.insert(args.begin(), "finworld-sweep");
    return testsupport::runTool("finworld-sweep", args, scratch_.file("sweep"));
  }
  std::string dir(const std::string& name) const { return work_.file(name); }

  TempDirectory work_;
  TempDirectory scratch_;
};

// The files in `out`'s run folders whose names end in `ending`.
size_t runFilesEndingIn(const std::string& out, const std::string& ending) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/work/runs", ignored)) {
    const std::string name = e.path().filename().string();
    count += name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
  }
  return count;
}

TEST_F(RunCheckpointsSweep, AKilledSweepGoesOnFromItsRunsCheckpoints) {
  // Runs long enough to be killed in the middle (shorter in the slower sanitizer build).
  const uint64_t ticks = std::getenv("FINWORLD_SANITIZED") ? 600 : 5000;
  // Twenty checkpoints a run: its second comes a tenth of the way.
  const uint64_t every = ticks / 20;
  const std::vector<std::string> design = {"--vary=bef=0.6,0.7", "--replicates=2", "--ticks=" + std::to_string(ticks),
                                           "--set=worldXSize=150", "--set=worldYSize=120", "--record-every=3",
                                           "--states", "--jobs=4", "--quiet"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = design;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // The oracle: the same sweep, never stopped, without checkpoints.
  ASSERT_EQ(sweep(with({"--out=" + dir("oracle")})).status, 0);

  const std::string out = dir("killed");
  // Runs 0 to 3 share a folder.
  const std::string runs = SweepDirectory(out).runFolder(0) + "/";
  {
    std::vector<std::string> args = with({"--checkpoint-every=" + std::to_string(every), "--out=" + out});
    args.insert(args.begin(), "finworld-sweep");
    ToolProcess running("finworld-sweep", args, scratch_.file("killed"));
    // Every run past its second checkpoint, so that each has the marks of two.
    testsupport::pollUntil(
        [&] {
          size_t ready = 0;
          for (const char* run : {"000000", "000001", "000002", "000003"})
            ready += parseMarks(TempDirectory::read(runs + run + ".marks")).size() == 2;
          return ready == 4;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(2));
    kill(running.pid(), SIGKILL);
    const ToolOutcome o = running.finish();
    ASSERT_FALSE(o.exited) << o.err;
    ASSERT_EQ(o.status, SIGKILL);
  }
  testsupport::pollUntil([&] { return testing::mostThreadsNaming("--out=" + out) == 0; }, std::chrono::seconds(30),
                         std::chrono::milliseconds(5));
  ASSERT_EQ(testing::mostThreadsNaming("--out=" + out), 0u) << "workers outlived the killed sweep";
  ASSERT_EQ(runFilesEndingIn(out, ".result"), 0u) << "a run ended before the sweep was killed";
  ASSERT_EQ(runFilesEndingIn(out, ".checkpoint"), 4u);

  // Run 0 as a kill may leave it, rows after its checkpoint on the disk (the
  // last one cut short); the others' checkpoints are made not to fit.
  {
    std::ofstream rows0(runs + "000000.ticks", std::ios::app | std::ios::binary);
    rows0 << "0,4998,50,1234,56,7,8,9,10,11,0\n0,4999,5";
  }
  const std::string rows1 = runs + "000001.ticks";
  std::filesystem::resize_file(rows1, parseMarks(TempDirectory::read(runs + "000001.marks")).front().size / 2);
  std::string checkpoint2 = TempDirectory::read(runs + "000002.checkpoint");
  checkpoint2[checkpoint2.size() / 2] ^= 1;
  TempDirectory::write(runs + "000002.checkpoint", checkpoint2);
  std::filesystem::copy_file(runs + "000000.checkpoint", runs + "000003.checkpoint",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(runs + "000000.marks", runs + "000003.marks", std::filesystem::copy_options::overwrite_existing);
  const std::string seed0 = testsupport::fieldsOf(linesOf(TempDirectory::read(dir("oracle") + "/runs.csv"))[1])[3];
  const std::string seed3 = testsupport::fieldsOf(linesOf(TempDirectory::read(dir("oracle") + "/runs.csv"))[4])[3];

  const ToolOutcome resumed = sweep({"--resume", "--out=" + out, "--jobs=4", "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  testing::expectSameSweep(dir("oracle"), out);

  // Each run's log says where it began again.
  const struct {
    const char* run;
    std::string said;
  } logs[] = {
      {"000000", "run 0 goes on from its checkpoint at tick [1-9][0-9]*\n"},
      {"000001", "the checkpoint `" + runs + "000001.checkpoint' is not taken \\(the ticks rows before tick [0-9]+ are not "
                 "those it was kept with\\): run 1 starts again from tick 0\n"},
      {"000002", "the checkpoint `" + runs + "000002.checkpoint' is not taken \\(.*it is damaged: its content does not "
                 "match its checksum\\): run 2 starts again from tick 0\n"},
      {"000003", "the checkpoint `" + runs + "000003.checkpoint' is not taken \\(it holds seed " + seed0 +
                 ", the run's seed is " + seed3 + "\\): run 3 starts again from tick 0\n"},
  };
  for (const auto& log : logs) {
    SCOPED_TRACE(log.run);
    const std::string text = TempDirectory::read(runs + log.run + ".log");
    EXPECT_TRUE(std::regex_match(text, std::regex(log.said))) << text;
  }
  // From one of its own checkpoints, not from the start.
  const std::string went = TempDirectory::read(runs + "000000.log");
  EXPECT_EQ(std::stoull(went.substr(went.rfind(' ') + 1)) % every, 0u) << went;
  // A done run keeps no checkpoint, and nothing half-written is left.
  EXPECT_EQ(runFilesEndingIn(out, ".checkpoint") + runFilesEndingIn(out, ".marks"), 0u);
  for (const auto& e : std::filesystem::recursive_directory_iterator(out))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Ctrl-C or SIGTERM stops the runs and takes their temporaries, but keeps
// what their checkpoints need: --resume goes on from them.
TEST_F(RunCheckpointsSweep, AnInterruptedSweepKeepsItsRunsCheckpoints) {
  const uint64_t ticks = std::getenv("FINWORLD_SANITIZED") ? 600 : 4000;
  const std::vector<std::string> design = {"--replicates=2", "--ticks=" + std::to_string(ticks), "--set=worldXSize=150",
                                           "--set=worldYSize=120", "--states", "--jobs=2", "--quiet"};
  std::vector<std::string> args = design;
  args.push_back("--out=" + dir("oracle"));
  ASSERT_EQ(sweep(args).status, 0);
  // A test started in the background of a script would hand its ignored SIGINT on.
  struct sigaction asGiven {}, byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGINT, &byDefault, &asGiven);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = dir("stopped-" + std::to_string(signal));
    const SweepDirectory directory(out);
    args = design;
    args.insert(args.begin(), "finworld-sweep");
    args.push_back("--checkpoint-every=" + std::to_string(ticks / 20));
    args.push_back("--out=" + out);
    ToolProcess running("finworld-sweep", args, scratch_.file("stopped"));
    testsupport::pollUntil([&] { return hasCheckpoint(0, directory) && hasCheckpoint(1, directory); },
                           std::chrono::seconds(120), std::chrono::milliseconds(2));
    kill(running.pid(), signal);
    const ToolOutcome o = running.finish();
    ASSERT_FALSE(o.exited) << o.err;
    EXPECT_EQ(o.status, signal);
    ASSERT_EQ(runFilesEndingIn(out, ".result"), 0u) << "a run ended before the sweep was stopped";
    for (uint64_t run : {0, 1}) {
      EXPECT_TRUE(hasCheckpoint(run, directory)) << run;
      EXPECT_TRUE(std::filesystem::exists(directory.ticksPath(run))) << run;
    }
    const ToolOutcome resumed = sweep({"--resume", "--out=" + out, "--quiet"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    testing::expectSameSweep(dir("oracle"), out);
    for (uint64_t run : {0, 1}) {
      const std::string log = TempDirectory::read(directory.logPath(run));
      EXPECT_EQ(log.rfind("run " + std::to_string(run) + " goes on from its checkpoint at tick ", 0), 0u) << log;
    }
  }
  sigaction(SIGINT, &asGiven, nullptr);
}

}  // namespace
}  // namespace experiment
