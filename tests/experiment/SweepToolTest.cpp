// finworld-sweep as a user runs it: every run against finworld-batch with
// the same seed and parameters, at several --jobs and --threads; a failing
// run; a sweep killed with SIGKILL, or interrupted, and resumed; directories
// refused, and left as they were.
#include <QImage>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <regex>
#include <thread>
#include <tuple>

#include "SweepCheck.h"
#include "platform/BuildId.h"
#include "support/Poll.h"
#include "support/ToolProcess.h"

namespace experiment {
namespace {

using testsupport::fieldsOf;
using testsupport::linesOf;
using testing::mostThreadsNaming;
using testsupport::ToolOutcome;
using testsupport::runTool;
using testsupport::TempDirectory;
using testsupport::ToolProcess;

class SweepTool : public ::testing::Test {
 protected:
  ToolOutcome sweep(std::vector<std::string> args) {
    args.insert(args.begin(), "finworld-sweep");
    return runTool("finworld-sweep", args, scratch_.file("sweep"));
  }
  std::string dir(const std::string& name) const { return work_.file(name); }

  TempDirectory work_;
  TempDirectory scratch_;
};

TEST_F(SweepTool, RunsEqualFinworldBatchWhateverTheJobs) {
  const std::vector<std::string> design = {"--vary=eps=0.05,0.1,0.2", "--vary=numMenAgents=40,60", "--replicates=2",
                                           "--ticks=40", "--states", "--seed=4294967290"};
  std::string first;
  for (const char* jobs : {"--jobs=1", "--jobs=3", "--jobs=16"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir(std::string("sweep") + jobs);
    std::vector<std::string> args = design;
    args.push_back(jobs);
    args.push_back("--out=" + out);
    const ToolOutcome o = sweep(args);
    ASSERT_TRUE(o.exited);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");  // no terminal: no progress line
    if (first.empty()) {
      first = out;
      const auto rows = linesOf(TempDirectory::read(out + "/runs.csv"));
      ASSERT_EQ(rows.size(), 13u);
      EXPECT_EQ(rows[0], "run,point,replicate,seed,numFemAgents,numMenAgents,minInitialFin,maxInitialFin,eps,mingam,"
                         "maxgam,bef,bem,delt,worldXSize,worldYSize,final_females,final_field_sum,final_field_max,"
                         "final_bin0,final_bin1,final_bin2,final_bin3,final_bin4,final_outliers,status");
      // The design's order and values as typed, the seeds wrapping past the largest; replicates of a point together.
      EXPECT_EQ(rows[1].substr(0, rows[1].find(",50,40,")), "0,0,0,4294967290");
      EXPECT_EQ(rows[4].substr(0, rows[4].find(",50,60,")), "3,1,1,4294967293");
      EXPECT_EQ(fieldsOf(rows[6])[3], "4294967295");
      EXPECT_EQ(fieldsOf(rows[7])[3], "1");
      EXPECT_EQ(fieldsOf(rows[3])[5], "60");
      EXPECT_EQ(fieldsOf(rows[12])[8], "0.2");  // the shortest text that reads back to 0.2
      EXPECT_EQ(fieldsOf(rows[12])[1], "5");
      EXPECT_EQ(fieldsOf(rows[12])[2], "1");
      testing::expectRunsEqualBatch(out, 40, true, scratch_);
    } else {
      testing::expectSameSweep(first, out);
    }
  }
}

// A world whose rows the field update splits over the threads (odd sizes,
// so that the parts differ): the same tables and states at every --threads.
TEST_F(SweepTool, RunsAreTheSameWhateverTheThreads) {
  const std::vector<std::string> design = {"--vary=worldXSize=300,257", "--vary=worldYSize=300", "--replicates=2",
                                           "--ticks=12", "--states", "--jobs=2"};
  for (const char* threads : {"--threads=1", "--threads=3", "--threads=0"}) {
    SCOPED_TRACE(threads);
    const std::string out = dir(std::string("sweep") + threads);
    std::vector<std::string> args = design;
    args.push_back(threads);
    args.push_back("--out=" + out);
    const ToolOutcome o = sweep(args);
    ASSERT_TRUE(o.exited);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string manifest = TempDirectory::read(out + "/manifest.json");
    EXPECT_NE(manifest.find(std::string("\"threads\": ") + (threads + 10) + ", \"runs\": 4}"), std::string::npos)
        << manifest;
    EXPECT_NE(TempDirectory::read(out + "/work/sweep.txt").find(std::string("\nthreads\t") + (threads + 10) + "\n"),
              std::string::npos);
    if (out == dir("sweep--threads=1")) {
      testing::expectRunsEqualBatch(out, 12, true, scratch_);
      continue;
    }
    const std::string reference = dir("sweep--threads=1");
    EXPECT_EQ(TempDirectory::read(out + "/runs.csv"), TempDirectory::read(reference + "/runs.csv"));
    EXPECT_EQ(TempDirectory::read(out + "/ticks.csv"), TempDirectory::read(reference + "/ticks.csv"));
    for (const auto& e : std::filesystem::directory_iterator(reference + "/states"))
      EXPECT_EQ(TempDirectory::read(out + "/states/" + e.path().filename().string()), TempDirectory::read(e.path().string()))
          << e.path();
    if (out == dir("sweep--threads=3")) testing::expectRunsEqualBatch(out, 12, true, scratch_);
  }
}

size_t resultsIn(const std::string& out);

// The threads reach the runs in the forked workers, and --resume runs with
// the sweep's own: a worker holds the run's thread and the field update's
// two helpers.
TEST_F(SweepTool, EachRunUsesTheSweepsThreadsAlsoWhenResumed) {
  const std::string out = dir("d");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"finworld-sweep", "--vary=worldXSize=301", "--vary=worldYSize=300", "--ticks=20000",
                                 "--threads=3", "--jobs=1", "--quiet", "--out=" + out},
        std::vector<std::string>{"finworld-sweep", "--resume", "--jobs=1", "--quiet", "--out=" + out}}) {
    SCOPED_TRACE(args[1]);
    ToolProcess running("finworld-sweep", args, scratch_.file("running"));
    size_t most = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (most < 3 && resultsIn(out) == 0 && std::chrono::steady_clock::now() < limit) {
      most = std::max(most, mostThreadsNaming("--out=" + out));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(most, 3u) << "the run ended before its threads were seen";
    kill(running.pid(), SIGKILL);
    running.finish();
    testsupport::pollUntil([&] { return mostThreadsNaming("--out=" + out) == 0; }, std::chrono::seconds(30),
                           std::chrono::milliseconds(5));
  }
}

// With core files allowed, a run whose parameters the model refuses is a
// failed run and leaves no core file in the working folder.
TEST_F(SweepTool, ARefusedParameterSetLeavesNoCoreFile) {
  const std::string design = work_.file("refused.csv");
  TempDirectory::write(design, "worldXSize\n0\n-3\n");
  const std::string working = dir("working");
  std::filesystem::create_directories(working);
  const pid_t pid = testsupport::startProcess(
      testsupport::buildPath("finworld-sweep"),
      {"finworld-sweep", "--design=" + design, "--ticks=5", "--jobs=2", "--quiet", "--out=" + dir("refused")},
      scratch_.file("refused.out"), scratch_.file("refused.err"), [&] {
        const rlimit cores{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &cores);
        if (chdir(working.c_str()) != 0) _exit(126);
      });
  const ToolOutcome o = testsupport::finishProcess(pid, scratch_.file("refused.out"), scratch_.file("refused.err"));
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("2 of 2 runs failed"), std::string::npos) << o.err;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(work_.path()))
    if (e.path().filename().string().rfind("core", 0) == 0) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(SweepTool, AFailingRunIsRecordedAndTheOthersGoOn) {
  const std::string design = work_.file("design.csv");
  TempDirectory::write(design, "worldXSize, seed\n30,5\n0,6\n40,7\n");
  const ToolOutcome o = sweep({"--design=" + design, "--ticks=25", "--out=" + dir("d"), "--jobs=2"});
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("finworld-sweep: 1 of 3 runs failed"), std::string::npos) << o.err;
  const auto rows = linesOf(TempDirectory::read(dir("d") + "/runs.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(fieldsOf(rows[1]).back(), "ok");
  EXPECT_EQ(rows[2], "1,1,0,6,50,50,800,2000,0.05,0.0001,0.001,0.7,0.5,1,0,75,,,,,,,,,,failed");
  EXPECT_EQ(fieldsOf(rows[3]).back(), "ok");
  const std::string manifest = TempDirectory::read(dir("d") + "/manifest.json");
  EXPECT_NE(manifest.find("\"succeeded\": 2, \"failed\": 1"), std::string::npos);
  // Where and how each run ran, and why run 1 failed, in a table of its own:
  // the error's lines in one quoted field, no Slurm job off Slurm.
  const std::string details = TempDirectory::read(dir("d") + "/runs-details.csv");
  EXPECT_EQ(details.substr(0, details.find('\n')), "run,seed,status,host,started,finished,seconds,slurm_job,slurm_task,error");
  const auto firstRow = linesOf(details)[1];
  EXPECT_EQ(firstRow.substr(0, 7), "0,5,ok,");
  EXPECT_EQ(firstRow.substr(firstRow.size() - 3), ",,,");
  EXPECT_NE(details.find("\n1,6,failed,"), std::string::npos) << details;
  EXPECT_NE(details.find(",,\"*** event raised for error: InvalidCombination\nFinSpace was created with an invalid "
                         "size\n*** execution terminating due to error\nthe run ended with signal 6 (Aborted)\"\n2,7,ok,"),
            std::string::npos)
      << details;
  for (const std::string& line : linesOf(TempDirectory::read(dir("d") + "/ticks.csv")))
    EXPECT_NE(line.rfind("1,", 0), 0u) << "a failed run has no ticks rows";
  testing::expectRunsEqualBatch(dir("d"), 25, false, scratch_);

  // --resume redoes the failed run, which fails again the same way.
  const ToolOutcome again = sweep({"--resume", "--out=" + dir("d")});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(TempDirectory::read(dir("d") + "/runs.csv"), testing::joinLines(rows));
}

// The processes whose command line names `word` (the sweep's workers are
// forks of it and carry its command line).
size_t processesNaming(const std::string& word) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string cmdline = TempDirectory::read(e.path().string() + "/cmdline");
    count += cmdline.find(word) != std::string::npos;
  }
  return count;
}

// The files in the run folders of the sweep in `out` (work/runs/NN/NNNN/).
std::vector<std::filesystem::path> runFilesIn(const std::string& out) {
  std::vector<std::filesystem::path> files;
  std::error_code ignored;
  for (auto e = std::filesystem::recursive_directory_iterator(out + "/work/runs", ignored);
       e != std::filesystem::recursive_directory_iterator(); e.increment(ignored))
    if (e->is_regular_file(ignored)) files.push_back(e->path());
  return files;
}

size_t resultsIn(const std::string& out) {
  size_t count = 0;
  for (const auto& path : runFilesIn(out)) count += path.extension() == ".result";
  return count;
}

TEST_F(SweepTool, ResumeAfterSigkillKeepsFinishedRunsAndRedoesTheRest) {
  // Runs long enough to be killed in the middle (shorter in the slower sanitizer build).
  const std::string ticks = std::getenv("FINWORLD_SANITIZED") ? "--ticks=1500" : "--ticks=12000";
  const std::vector<std::string> design = {"--vary=bef=0.6,0.7", "--replicates=6", ticks, "--states", "--quiet"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = design;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(sweep(with({"--jobs=8", "--out=" + dir("reference")})).status, 0);

  const std::string out = dir("killed");
  {
    std::vector<std::string> args = with({"--jobs=2", "--out=" + out});
    args.insert(args.begin(), "finworld-sweep");
    ToolProcess running("finworld-sweep", args, scratch_.file("killed"));
    testsupport::pollUntil([&] { return resultsIn(out) >= 2; }, std::chrono::seconds(120), std::chrono::milliseconds(5));
    ASSERT_GE(resultsIn(out), 2u) << "no run finished in time";
    kill(running.pid(), SIGKILL);
    const ToolOutcome o = running.finish();
    ASSERT_FALSE(o.exited);
    ASSERT_EQ(o.status, SIGKILL);
  }
  // The workers die with the sweep.
  testsupport::pollUntil([&] { return processesNaming("--out=" + out) == 0; }, std::chrono::seconds(30),
                         std::chrono::milliseconds(5));
  ASSERT_EQ(processesNaming("--out=" + out), 0u) << "workers outlived the killed sweep";
  const size_t kept = resultsIn(out);
  ASSERT_LT(kept, 12u) << "the sweep ended before it was killed";
  EXPECT_FALSE(std::filesystem::exists(out + "/runs.csv"));
  std::map<uint64_t, std::string> keptResults;
  for (const auto& path : runFilesIn(out))
    if (path.extension() == ".result") keptResults[std::stoull(path.stem().string())] = TempDirectory::read(path.string());

  const ToolOutcome resumed = sweep({"--resume", "--out=" + out, "--jobs=3", "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  // The finished runs were not redone: results.gz holds their very results.
  const SweepDirectory directory(out);
  MergedRuns merged(directory, "");
  for (const auto& [run, text] : keptResults) EXPECT_EQ(merged.resultText(run).value_or(""), text) << "run " << run << " was redone";
  testing::expectSameSweep(dir("reference"), out);
  const std::string manifest = TempDirectory::read(out + "/manifest.json");
  EXPECT_NE(manifest.find("\"resumed\": [[\"finworld-sweep\", \"--resume\", \"--out=" + out), std::string::npos);
  // No temporaries of the killed runs are left.
  for (const auto& e : std::filesystem::recursive_directory_iterator(out))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The hidden temporaries anywhere in `out`.
std::vector<std::string> temporariesIn(const std::string& out) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto e = std::filesystem::recursive_directory_iterator(out, ignored); e != std::filesystem::recursive_directory_iterator();
       e.increment(ignored))
    if (e->path().filename().string().find(".tmp") != std::string::npos) found.push_back(e->path().string());
  return found;
}

// Ctrl-C (or a SIGTERM) while runs are under way: the workers stop, the runs
// they were doing leave nothing, the finished ones stay for --resume, and the
// sweep ends by the signal as it always did.
TEST_F(SweepTool, AnInterruptedSweepLeavesOnlyItsFinishedRuns) {
  const std::string ticks = std::getenv("FINWORLD_SANITIZED") ? "--ticks=1500" : "--ticks=12000";
  // A test started in the background of a script would hand its ignored SIGINT on.
  struct sigaction asGiven {}, byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGINT, &byDefault, &asGiven);
  // Every terminating signal that can be caught is an interrupt; two of them are resumed after.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = dir(std::string("interrupted-") + std::to_string(signal));
    ToolProcess running("finworld-sweep",
                        {"finworld-sweep", "--vary=bef=0.6,0.7", "--replicates=6", ticks, "--states", "--jobs=2",
                         "--quiet", "--out=" + out},
                        scratch_.file("running"));
    // A run finished and another being written.
    testsupport::pollUntil([&] { return resultsIn(out) >= 1 && !temporariesIn(out).empty(); }, std::chrono::seconds(120),
                           std::chrono::milliseconds(2));
    ASSERT_GE(resultsIn(out), 1u) << "no run finished in time";
    kill(running.pid(), signal);
    const ToolOutcome o = running.finish();
    ASSERT_FALSE(o.exited) << o.err;
    EXPECT_EQ(o.status, signal);
    EXPECT_NE(o.err.find("finworld-sweep: interrupted: --resume --out=" + out + " finishes the sweep"), std::string::npos)
        << o.err;
    EXPECT_EQ(processesNaming("--out=" + out), 0u) << "workers outlived the interrupted sweep";
    EXPECT_EQ(temporariesIn(out), std::vector<std::string>{});
    const size_t kept = resultsIn(out);
    ASSERT_LT(kept, 12u) << "the sweep ended before it was interrupted";
    // Only finished runs have files: a result with its ticks rows and state.
    std::map<uint64_t, std::string> keptResults;
    const SweepDirectory directory(out);
    for (const auto& path : runFilesIn(out)) {
      const uint64_t run = std::stoull(path.stem().string());
      EXPECT_EQ(path.parent_path().string(), directory.runFolder(run));
      EXPECT_TRUE(std::filesystem::exists(directory.resultPath(run))) << path;
      if (path.extension() != ".result") continue;
      EXPECT_TRUE(std::filesystem::exists(directory.statePath(run))) << run;
      keptResults[run] = TempDirectory::read(path.string());
    }
    EXPECT_EQ(keptResults.size(), kept);
    if (signal != SIGINT && signal != SIGTERM) continue;

    const ToolOutcome resumed = sweep({"--resume", "--out=" + out, "--jobs=3", "--quiet"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The kept runs were not redone: results.gz holds their very results.
    EXPECT_EQ(runFilesIn(out), std::vector<std::filesystem::path>{}) << "the runs' own files outlived the tables";
    MergedRuns merged(directory, "");
    for (const auto& [run, text] : keptResults) EXPECT_EQ(merged.resultText(run).value_or(""), text) << "run " << run;
    EXPECT_NE(TempDirectory::read(out + "/manifest.json").find("\"succeeded\": 12, \"failed\": 0"), std::string::npos);
  }
  sigaction(SIGINT, &asGiven, nullptr);
}

// An array task started by hand, as Slurm starts one, and sent SIGTERM as
// scancel or a time limit does: it stops its run, which leaves nothing (no
// temporaries, no empty log, no result), and ends by the signal.
TEST_F(SweepTool, ASlurmTaskEndsBySigtermWithoutLeftovers) {
  const std::string out = dir("task");
  {
    // A sweep made and interrupted: its record and plan are what a task reads.
    ToolProcess making("finworld-sweep",
                       {"finworld-sweep", "--ticks=1000000000", "--jobs=1", "--quiet", "--out=" + out},
                       scratch_.file("making"));
    testsupport::pollUntil([&] { return !temporariesIn(out + "/work/runs").empty(); }, std::chrono::seconds(60),
                           std::chrono::milliseconds(2));
    kill(making.pid(), SIGTERM);
    ASSERT_FALSE(making.finish().exited);
  }
  std::filesystem::create_directories(std::filesystem::path(SweepDirectory(out).submissionRunsPath(0)).parent_path());
  TempDirectory::write(SweepDirectory(out).submissionRunsPath(0), "0\n");
  // The array's rows of the plan: its header and run 0's row.
  const auto plan = linesOf(TempDirectory::read(out + "/work/plan.csv"));
  ASSERT_GE(plan.size(), 2u);
  TempDirectory::write(SweepDirectory(out).submissionPlanPath(0), plan[0] + "\n" + plan[1] + "\n");
  const pid_t task = testsupport::startProcess(
      testsupport::buildPath("finworld-sweep"), {"finworld-sweep", "--slurm-task=0", "--out=" + out},
      scratch_.file("task.out"), scratch_.file("task.err"), [] { setenv("SLURM_ARRAY_TASK_ID", "0", 1); });
  testsupport::pollUntil([&] { return !temporariesIn(out + "/work/runs").empty(); }, std::chrono::seconds(60),
                         std::chrono::milliseconds(2));
  ASSERT_FALSE(temporariesIn(out + "/work/runs").empty()) << "the task's run did not begin: " << TempDirectory::read(scratch_.file("task.err"));
  kill(task, SIGTERM);
  const ToolOutcome o = testsupport::finishProcess(task, scratch_.file("task.out"), scratch_.file("task.err"));
  EXPECT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.status, SIGTERM) << o.err;
  EXPECT_EQ(processesNaming("--out=" + out), 0u) << "the task's run outlived it";
  EXPECT_EQ(runFilesIn(out), std::vector<std::filesystem::path>{});
}

// Under a limit of open files that leaves room for a few workers only, the
// sweep says once that it goes on with fewer, and every run is done.
TEST_F(SweepTool, WorkersThatCannotBeStartedLeaveTheRunsToTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime tests memory through a pipe of its own: with no
  // descriptor left it takes sound objects for broken ones.
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  const std::string out = dir("fewer");
  const pid_t pid = testsupport::startProcess(
      testsupport::buildPath("finworld-sweep"),
      {"finworld-sweep", "--vary=bef=0.5,0.6,0.7", "--replicates=4", "--ticks=20", "--jobs=8", "--quiet",
       "--out=" + out},
      scratch_.file("fewer.out"), scratch_.file("fewer.err"), [] {
        const rlimit files{20, 20};
        setrlimit(RLIMIT_NOFILE, &files);
      });
  const ToolOutcome o = testsupport::finishProcess(pid, scratch_.file("fewer.out"), scratch_.file("fewer.err"));
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 0) << o.err;
  const std::regex said("finworld-sweep: going on with [1-7] of 8 workers: cannot start a run: Too many open files\n");
  EXPECT_TRUE(std::regex_match(o.err, said)) << o.err;
  EXPECT_NE(TempDirectory::read(out + "/manifest.json").find("\"succeeded\": 12, \"failed\": 0"), std::string::npos);
}

// What a machine that crashes may leave, or a table changed by hand: a
// result whose rows or state do not match it. Once the tables are written,
// work/ keeps no copy of a run's rows: the ticks table holds them, and the
// results' sizes and hashes check them there. A run that does not match is
// redone.
TEST_F(SweepTool, ResumeRedoesRunsWhoseRowsOrStateDoNotMatchTheirResult) {
  ASSERT_EQ(sweep({"--ticks=30", "--replicates=3", "--states", "--out=" + dir("d")}).status, 0);
  const SweepDirectory directory(dir("d"));
  for (int run = 0; run < 3; ++run) EXPECT_FALSE(std::filesystem::exists(directory.ticksPath(run))) << run;
  const std::string runs = TempDirectory::read(dir("d") + "/runs.csv");
  const std::string ticks = TempDirectory::read(dir("d") + "/ticks.csv");
  // Run 1's females at its last tick, changed in the table.
  const size_t row = ticks.find("\n1,29,");
  ASSERT_NE(row, std::string::npos);
  std::string changed = ticks;
  changed.insert(row + 7, "9");
  TempDirectory::write(dir("d") + "/ticks.csv", changed);
  TempDirectory::write(dir("d") + "/states/run-000002.state", "");
  const auto results = [&] {
    MergedRuns merged(directory, "");
    std::vector<std::string> texts;
    for (int run = 0; run < 3; ++run) texts.push_back(merged.resultText(run).value_or(""));
    return texts;
  };
  const auto before = results();
  ASSERT_EQ(sweep({"--resume", "--out=" + dir("d")}).status, 0);
  const auto after = results();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]) << "run 1 was not redone";
  EXPECT_NE(after[2], before[2]) << "run 2 was not redone";
  EXPECT_EQ(TempDirectory::read(dir("d") + "/runs.csv"), runs);
  EXPECT_EQ(TempDirectory::read(dir("d") + "/ticks.csv"), ticks);
  testing::expectRunsEqualBatch(dir("d"), 30, true, scratch_);
  // A table that is gone takes the rows with it: every run is redone, to the same tables.
  std::filesystem::remove(dir("d") + "/ticks.csv");
  ASSERT_EQ(sweep({"--resume", "--out=" + dir("d")}).status, 0);
  EXPECT_EQ(TempDirectory::read(dir("d") + "/ticks.csv"), ticks);
}

TEST_F(SweepTool, RefusesAnotherSweepInADirectoryAndAResumeOfNothing) {
  ASSERT_EQ(sweep({"--ticks=5", "--replicates=2", "--out=" + dir("d")}).status, 0);
  const std::string runs = TempDirectory::read(dir("d") + "/runs.csv");
  const ToolOutcome twice = sweep({"--ticks=7", "--out=" + dir("d")});
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("already holds a sweep: finish it with --resume"), std::string::npos) << twice.err;
  EXPECT_EQ(TempDirectory::read(dir("d") + "/runs.csv"), runs);
  // A finished sweep resumed runs nothing and writes the same tables.
  const std::string packed = TempDirectory::read(dir("d") + "/work/results.gz");
  EXPECT_EQ(sweep({"--resume", "--out=" + dir("d")}).status, 0);
  EXPECT_EQ(TempDirectory::read(dir("d") + "/work/results.gz"), packed) << "a run was redone";
  EXPECT_EQ(TempDirectory::read(dir("d") + "/runs.csv"), runs);

  std::filesystem::create_directory(dir("empty"));
  const ToolOutcome nothing = sweep({"--resume", "--out=" + dir("empty")});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("holds no sweep"), std::string::npos) << nothing.err;
  const ToolOutcome missing = sweep({"--design=" + dir("none.csv"), "--out=" + dir("e")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read the design"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
  const ToolOutcome folder = sweep({"--design=" + dir("empty"), "--out=" + dir("e")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("cannot read the design `" + dir("empty") + "': Is a directory"), std::string::npos)
      << folder.err;
  const ToolOutcome bad = sweep({"--vary=eps=0.1:x:1", "--out=" + dir("f")});
  EXPECT_EQ(bad.status, 64);
  EXPECT_NE(bad.err.find("--vary `eps=0.1:x:1': `x' is not a decimal number"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir("f")));
}

// Every path below `root` and what it is, links not followed.
std::set<std::string> listing(const std::string& root) {
  std::set<std::string> out;
  std::error_code ignored;
  for (auto e = std::filesystem::recursive_directory_iterator(root, ignored); e != std::filesystem::recursive_directory_iterator();
       e.increment(ignored)) {
    const auto type = e->symlink_status(ignored).type();
    out.insert(e->path().lexically_relative(root).string() +
               (type == std::filesystem::file_type::directory ? "/" : type == std::filesystem::file_type::symlink ? "@" : ""));
  }
  return out;
}

// A sweep refused before its first run takes away what it made and nothing
// else: a folder it made, its work/ in a folder of the user's, never a file
// that was there and never what lies behind a link.
TEST_F(SweepTool, ARefusedSweepLeavesItsFolderAsItFoundIt) {
  TempDirectory::write(dir("bad.csv"), "worldXSize,colour\n50,red\n");
  // Files that are not designs, whose reading would not end or would fill the memory.
  ASSERT_EQ(mkfifo(dir("fifo.csv").c_str(), 0600), 0);
  TempDirectory::write(dir("huge.csv"), "worldXSize\n");
  std::filesystem::resize_file(dir("huge.csv"), std::uintmax_t{2} << 30);  // sparse
  struct Refusal {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Refusal> refusals = {
      {{"--design=" + dir("none.csv")}, "cannot read the design"},
      {{"--design=/dev/zero"}, "cannot read the design `/dev/zero': it is not a regular file"},
      {{"--design=" + dir("fifo.csv")}, "it is not a regular file"},
      {{"--design=" + dir("huge.csv")}, "it is larger than a design of at most 1000000 runs can be"},
      {{"--design=" + dir("bad.csv")}, "unknown column `colour'"},
      {{"--vary=eps=0.1,0.2", "--replicates=600000"}, "the design would have more than 1000000 runs"},
      {{"--resume"}, "holds no sweep"},
  };
  // The folders as the user left them: none at all, one with a file, one
  // with a work/ of its own, one whose work/ is a link to another folder.
  const std::string outside = dir("outside");
  std::filesystem::create_directories(outside);
  TempDirectory::write(outside + "/theirs.txt", "theirs\n");
  std::filesystem::create_directories(dir("used/work"));
  TempDirectory::write(dir("used/notes.txt"), "notes\n");
  TempDirectory::write(dir("used/work/notes.txt"), "notes\n");
  std::filesystem::create_directories(dir("linked"));
  std::filesystem::create_directory_symlink(outside, dir("linked/work"));
  for (const Refusal& refusal : refusals)
    for (const std::string& out : {dir("new/deeper/d"), dir("used"), dir("linked")}) {
      SCOPED_TRACE(refusal.args[0] + " into " + out);
      const auto before = listing(dir(""));
      std::vector<std::string> args = refusal.args;
      args.push_back("--out=" + out);
      const ToolOutcome o = sweep(args);
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_NE(o.err.find(refusal.said), std::string::npos) << o.err;
      if (out != dir("linked")) {
        EXPECT_EQ(listing(dir("")), before);
        continue;
      }
      // What was made behind the link stays there; the link and the files stay.
      EXPECT_EQ(listing(out), (std::set<std::string>{"work@"}));
      EXPECT_EQ(TempDirectory::read(outside + "/theirs.txt"), "theirs\n");
    }
  EXPECT_FALSE(std::filesystem::exists(dir("new")));
  EXPECT_EQ(TempDirectory::read(dir("used/work/notes.txt")), "notes\n");
}

// A lock that cannot be opened is said as it is, not taken for another sweep's.
TEST_F(SweepTool, ALockThatCannotBeOpenedIsSaidAsItIs) {
  std::filesystem::create_directories(dir("locked/work/lock"));
  const ToolOutcome o = sweep({"--ticks=3", "--quiet", "--out=" + dir("locked")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "finworld-sweep: cannot open the sweep's lock `" + dir("locked/work/lock") + "': Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir("locked/work/lock")));
}

// A sweep is resumed on the backend it began on: the manifest names one, and
// a Slurm sweep's tasks may still write into DIR. The refusal names the option.
TEST_F(SweepTool, AResumeOnAnotherBackendIsRefused) {
  const std::string out = dir("d");
  ASSERT_EQ(sweep({"--ticks=5", "--replicates=2", "--out=" + out}).status, 0);
  EXPECT_NE(TempDirectory::read(out + "/work/sweep.txt").find("\nbackend\tlocal\n"), std::string::npos);
  const std::string record = TempDirectory::read(out + "/work/sweep.txt");
  const std::string manifest = TempDirectory::read(out + "/manifest.json");
  const ToolOutcome o = sweep({"--resume", "--backend=slurm", "--out=" + out});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("`" + out + "' holds a sweep on the local backend: resume it with --resume --backend=local --out=" + out),
            std::string::npos)
      << o.err;
  EXPECT_EQ(TempDirectory::read(out + "/work/sweep.txt"), record);
  EXPECT_EQ(TempDirectory::read(out + "/manifest.json"), manifest);
  EXPECT_EQ(sweep({"--resume", "--backend=local", "--out=" + out}).status, 0);
}

// Runs are exact within one build: a sweep begun by another build, or by one
// that recorded no id, is not resumed; the refusal names both builds and
// leaves DIR as it was. The manifest names the build that made it.
TEST_F(SweepTool, AResumeUnderAnotherBuildIsRefused) {
  const std::string out = dir("d");
  ASSERT_EQ(sweep({"--ticks=3", "--replicates=2", "--out=" + out}).status, 0);
  const std::string record = TempDirectory::read(out + "/work/sweep.txt");
  const std::string buildLine = std::string("\nbuild\t") + platform::buildId() + "\n";
  const size_t at = record.find(buildLine);
  ASSERT_NE(at, std::string::npos) << record;
  EXPECT_NE(TempDirectory::read(out + "/manifest.json").find(std::string("\"build\": \"") + platform::buildId() + "\""),
            std::string::npos);
  const std::string thisBuild = std::string("this program is build `") + platform::buildId() + "'";
  const struct {
    const char* name;
    std::string record;
    std::string began;
  } cases[] = {
      {"another build", record.substr(0, at) + "\nbuild\t0123abc GNU 1.0 Debug [-O0] Qt 6.0\n" + record.substr(at + buildLine.size()),
       "was begun by build `0123abc GNU 1.0 Debug [-O0] Qt 6.0'"},
      {"a record without a build", record.substr(0, at + 1) + record.substr(at + buildLine.size()),
       "was begun by a build that recorded no id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory::write(out + "/work/sweep.txt", c.record);
    const std::string manifest = TempDirectory::read(out + "/manifest.json");
    const ToolOutcome o = sweep({"--resume", "--out=" + out});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.began), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(thisBuild), std::string::npos) << o.err;
    EXPECT_EQ(TempDirectory::read(out + "/work/sweep.txt"), c.record);
    EXPECT_EQ(TempDirectory::read(out + "/manifest.json"), manifest);
  }
}

}  // namespace
}  // namespace experiment

namespace experiment {
namespace {

// --record-every and --record=final: the rows of the full ticks.csv at the
// kept ticks, and the same runs.csv.
TEST_F(SweepTool, RecordingOptionsKeepTheFullTablesRows) {
  const std::vector<std::string> design = {"--vary=eps=0.05,0.1", "--replicates=2", "--ticks=13",
                                           "--set=worldXSize=20", "--set=worldYSize=20", "--quiet"};
  auto args = design;
  args.push_back("--out=" + dir("all"));
  ASSERT_EQ(sweep(args).status, 0);
  const auto all = linesOf(TempDirectory::read(dir("all") + "/ticks.csv"));
  ASSERT_EQ(all.size(), 1 + 4 * 13u);
  for (const auto& [option, every, finalOnly] :
       {std::tuple{"--record-every=4", 4, false}, std::tuple{"--record=final", 1, true}}) {
    SCOPED_TRACE(option);
    const std::string out = dir(std::string("kept") + option);
    args = design;
    args.push_back(option);
    args.push_back("--out=" + out);
    ASSERT_EQ(sweep(args).status, 0);
    std::vector<std::string> expected = {all[0]};
    for (size_t i = 1; i < all.size(); ++i) {
      const int tick = std::stoi(fieldsOf(all[i])[1]);
      if (tick == 12 || (!finalOnly && tick % every == 0)) expected.push_back(all[i]);
    }
    EXPECT_EQ(linesOf(TempDirectory::read(out + "/ticks.csv")), expected);
    EXPECT_EQ(TempDirectory::read(out + "/runs.csv"), TempDirectory::read(dir("all") + "/runs.csv"));
    // summary.csv has a row per point and kept tick, over both replicates.
    const auto summary = linesOf(TempDirectory::read(out + "/summary.csv"));
    ASSERT_EQ(summary.size(), 1 + 2 * (expected.size() - 1) / 4);
    EXPECT_EQ(fieldsOf(summary[1])[2], "2");
    EXPECT_EQ(fieldsOf(summary.back())[1], "12");
    // A resumed sweep keeps the same rows: the selection is in the record.
    EXPECT_NE(TempDirectory::read(out + "/work/sweep.txt").find(finalOnly ? "\nrecord\tfinal\n" : "\nrecord\tevery 4\n"),
              std::string::npos);
  }
}

// A sampled sweep as a user runs it, then its analysis: the runs equal
// finworld-batch's, the same command gives the same runs, and --analyze
// writes the tables and the picture.
TEST_F(SweepTool, SampledSweepsRunAndAnalyze) {
  const std::vector<std::string> world = {"--set=worldXSize=24", "--set=worldYSize=24", "--set=numFemAgents=20",
                                          "--ticks=15", "--quiet"};
  const struct {
    const char* sample;
    size_t indexRows;
    size_t points;
  } cases[] = {{"--sample=sobol:4", 4, 4 * 4}, {"--sample=morris:3:4", 6, 3 * 3}, {"--sample=lhs:5", 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string out = dir(std::string("s") + (c.sample + 9));
    std::vector<std::string> args = world;
    for (const std::string& word : {std::string(c.sample), std::string("--range=eps=0.01:0.1"),
                                    std::string("--range=numMenAgents=5:30"), std::string("--replicates=2"),
                                    "--out=" + out})
      args.push_back(word);
    const ToolOutcome o = sweep(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = linesOf(TempDirectory::read(out + "/runs.csv"));
    ASSERT_EQ(rows.size(), 1 + 2 * c.points);
    EXPECT_EQ(fieldsOf(rows.back())[1], std::to_string(c.points - 1));
    EXPECT_EQ(fieldsOf(rows.back())[2], "1");
    testing::expectRunsEqualBatch(out, 15, false, scratch_);
    // Again into another folder: the same runs.
    args.back() = "--out=" + out + "-again";
    ASSERT_EQ(sweep(args).status, 0);
    EXPECT_EQ(TempDirectory::read(out + "-again/runs.csv"), TempDirectory::read(out + "/runs.csv"));

    const ToolOutcome analysis = sweep({"--analyze", "--out=" + out, "--outcome=field_sum@mean", "--bootstrap=40"});
    ASSERT_EQ(analysis.status, 0) << analysis.err;
    const auto points = linesOf(TempDirectory::read(out + "/points.csv"));
    ASSERT_EQ(points.size(), 1 + c.points);
    EXPECT_EQ(points[0], "point,eps,numMenAgents,runs,mean,sd,low,high");
    EXPECT_EQ(fieldsOf(points[1])[3], "2");
    if (c.indexRows == 0) {
      EXPECT_FALSE(std::filesystem::exists(out + "/sensitivity.csv"));
      continue;
    }
    const auto indices = linesOf(TempDirectory::read(out + "/sensitivity.csv"));
    ASSERT_EQ(indices.size(), 1 + c.indexRows);
    EXPECT_EQ(indices[1].rfind("field_sum@mean,", 0), 0u) << indices[1];
    const std::string png = TempDirectory::read(out + "/sensitivity.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Bars in the first measure's colour (first_order or mu_star) fill a part of the picture.
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    size_t barPixels = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) barPixels += picture.pixel(x, y) == qRgb(0x1f, 0x77, 0xb4);
    EXPECT_GT(barPixels, 200u);
  }
  // Any other design gives the outcome per point, its varied parameters named.
  const ToolOutcome grid = sweep({"--vary=eps=0.1,0.2,0.3", "--replicates=3", "--ticks=2", "--set=worldXSize=10",
                                  "--set=worldYSize=10", "--quiet", "--out=" + dir("grid")});
  ASSERT_EQ(grid.status, 0) << grid.err;
  const ToolOutcome gridAnalysis = sweep({"--analyze", "--out=" + dir("grid"), "--outcome=field_max@max"});
  ASSERT_EQ(gridAnalysis.status, 0) << gridAnalysis.err;
  const auto gridPoints = linesOf(TempDirectory::read(dir("grid") + "/points.csv"));
  ASSERT_EQ(gridPoints.size(), 4u);
  EXPECT_EQ(gridPoints[0], "point,eps,runs,mean,sd,low,high");
  EXPECT_EQ(gridPoints[3].substr(0, 8), "2,0.3,3,");
  EXPECT_FALSE(std::filesystem::exists(dir("grid") + "/sensitivity.csv"));
  const ToolOutcome refused = sweep({"--analyze", "--out=" + dir("nothing"), "--outcome=field_sum"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("holds no sweep"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace experiment

namespace experiment {
namespace {

// A design file with label columns and counts written as reals: the labels
// reach runs.csv after status, also after --resume redid a run.
TEST_F(SweepTool, DesignLabelsPassThroughToTheRunsTable) {
  const std::string design = work_.file("labelled.csv");
  TempDirectory::write(design, "numMenAgents,note,worldXSize,worldYSize\n30.0,\"a, b\",20,20\n12.0,plain,0,20\n");
  const std::string out = dir("labelled");
  const ToolOutcome o = sweep({"--design=" + design, "--labels", "--ticks=4", "--quiet", "--out=" + out});
  EXPECT_EQ(o.status, 2) << o.err;  // the second point's world is refused
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "resumed" : "first");
    const auto rows = linesOf(TempDirectory::read(out + "/runs.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 12), ",status,note");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 10), ",ok,\"a, b\"");
    EXPECT_EQ(rows[2].substr(rows[2].size() - 13), ",failed,plain");
    EXPECT_EQ(fieldsOf(rows[1])[5], "30");
    if (pass == 0) {
      EXPECT_EQ(sweep({"--resume", "--quiet", "--out=" + out}).status, 2);
    }
  }
}

}  // namespace
}  // namespace experiment

namespace experiment {
namespace {

// A sweep folder of a finworld-sweep that kept all runs' files in one folder
// of work/ (its record names no layout) is refused with the reason, and left
// as it was.
TEST_F(SweepTool, AResumeOfTheOldWorkLayoutIsRefused) {
  const std::string out = dir("d");
  ASSERT_EQ(sweep({"--ticks=3", "--replicates=2", "--out=" + out}).status, 0);
  const std::string record = TempDirectory::read(out + "/work/sweep.txt");
  const size_t at = record.find("\nlayout\t2\n");
  ASSERT_NE(at, std::string::npos) << record;
  const std::string older = record.substr(0, at + 1) + record.substr(at + 10);
  TempDirectory::write(out + "/work/sweep.txt", older);
  const std::string runs = TempDirectory::read(out + "/runs.csv");
  const ToolOutcome o = sweep({"--resume", "--out=" + out});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("was begun by an older finworld-sweep, which kept the files of all runs in one folder"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(TempDirectory::read(out + "/work/sweep.txt"), older);
  EXPECT_EQ(TempDirectory::read(out + "/runs.csv"), runs);
}

// The bytes `gzip -dc` makes of `path`.
std::string gunzipped(const std::string& path, const TempDirectory& scratch) {
  const pid_t pid = testsupport::startProcess("gzip", {"gzip", "-dc", path}, scratch.file("gunzip.out"),
                                              scratch.file("gunzip.err"));
  const ToolOutcome o = testsupport::finishProcess(pid, scratch.file("gunzip.out"), scratch.file("gunzip.err"));
  EXPECT_EQ(o.status, 0) << path << ": " << o.err;
  return TempDirectory::read(scratch.file("gunzip.out"));
}

// --compress: ticks.csv.gz and summary.csv.gz are the very tables (gzip -dc
// gives them back byte for byte), one sweep always gives the same bytes (the
// header names no file and no time), and --analyze and --resume read them.
TEST_F(SweepTool, CompressedTablesAreTheTablesAndAreReadBack) {
  const std::vector<std::string> design = {"--vary=bef=0.6,0.7", "--replicates=3", "--ticks=12", "--quiet"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = design;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(sweep(with({"--out=" + dir("plain")})).status, 0);
  ASSERT_EQ(sweep(with({"--compress", "--out=" + dir("gz")})).status, 0);
  ASSERT_EQ(sweep(with({"--compress", "--jobs=1", "--out=" + dir("again")})).status, 0);
  for (const char* name : {"ticks.csv", "summary.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(std::filesystem::exists(dir("gz") + "/" + name));
    const std::string compressed = TempDirectory::read(dir("gz") + "/" + name + ".gz");
    EXPECT_LT(compressed.size(), TempDirectory::read(dir("plain") + "/" + name).size());
    EXPECT_EQ(gunzipped(dir("gz") + "/" + name + ".gz", scratch_), TempDirectory::read(dir("plain") + "/" + name));
    EXPECT_EQ(TempDirectory::read(dir("again") + "/" + name + ".gz"), compressed);
  }
  EXPECT_EQ(TempDirectory::read(dir("gz") + "/runs.csv"), TempDirectory::read(dir("plain") + "/runs.csv"));
  EXPECT_NE(TempDirectory::read(dir("gz") + "/manifest.json")
                .find("\"tables\": {\"runs\": \"runs.csv\", \"ticks\": \"ticks.csv.gz\", \"summary\": \"summary.csv.gz\""),
            std::string::npos);

  for (const std::string& out : {dir("plain"), dir("gz")})
    ASSERT_EQ(sweep({"--analyze", "--outcome=females@mean", "--out=" + out}).status, 0) << out;
  EXPECT_EQ(TempDirectory::read(dir("gz") + "/points.csv"), TempDirectory::read(dir("plain") + "/points.csv"));

  // A compressed table cut short holds the rows of its first runs only: the others are redone, to the same bytes.
  const std::string whole = TempDirectory::read(dir("gz") + "/ticks.csv.gz");
  TempDirectory::write(dir("gz") + "/ticks.csv.gz", whole.substr(0, whole.size() / 2));
  ASSERT_EQ(sweep({"--resume", "--quiet", "--out=" + dir("gz")}).status, 0);
  EXPECT_EQ(TempDirectory::read(dir("gz") + "/ticks.csv.gz"), whole);
}

// After the tables, work/ keeps the record, the plan, the lock and the
// results packed into results.gz: no run's own files and no empty folders,
// and far less than the tables. A resume of the finished sweep redoes none.
TEST_F(SweepTool, AfterItsTablesWorkKeepsOnlyWhatResumeNeeds) {
  const std::string out = dir("d");
  ASSERT_EQ(sweep({"--replicates=250", "--ticks=3", "--set=worldXSize=10", "--set=worldYSize=10", "--set=numMenAgents=4",
                   "--set=numFemAgents=4", "--quiet", "--out=" + out})
                .status,
            0);
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/work"))
    kept.push_back(e.path().string().substr(out.size() + 1));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"work/lock", "work/plan.csv", "work/results.gz", "work/runs", "work/slurm",
                                            "work/sweep.txt"}));
  EXPECT_LT(std::filesystem::file_size(out + "/work/results.gz") * 2, std::filesystem::file_size(out + "/ticks.csv"));
  const std::string packed = TempDirectory::read(out + "/work/results.gz");
  const std::string ticks = TempDirectory::read(out + "/ticks.csv");
  const ToolOutcome again = sweep({"--resume", "--out=" + out});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(TempDirectory::read(out + "/work/results.gz"), packed) << "a run was redone";
  EXPECT_EQ(TempDirectory::read(out + "/ticks.csv"), ticks);
}

}  // namespace
}  // namespace experiment

namespace experiment {
namespace {

// The sweep's memory does not grow with its runs: ten times the runs (and
// rows to merge) take less than a megabyte more at their peak, and so does
// a --resume that reads the plan, the packed results and the tables back. A sweep
// that held each run's rows, result or manifest entry (a few kilobytes a
// run) would take tens of megabytes more. The peak is the sweep's own or a
// worker's, a fork of it (wait4's ru_maxrss).
TEST_F(SweepTool, ItsPeakMemoryDoesNotGrowWithItsRuns) {
  // The sanitizers' allocators keep freed memory aside: their peaks say nothing here.
  if (std::getenv("FINWORLD_SANITIZED")) GTEST_SKIP() << "memory peaks under a sanitizer";
  const auto peak = [&](int runs) {
    const ToolOutcome o = sweep({"--replicates=" + std::to_string(runs), "--ticks=4", "--set=worldXSize=6",
                                 "--set=worldYSize=6", "--set=numMenAgents=2", "--set=numFemAgents=2", "--jobs=4",
                                 "--quiet", "--out=" + dir("runs-" + std::to_string(runs))});
    EXPECT_EQ(o.status, 0) << o.err;
    return o.peakKilobytes;
  };
  const long few = peak(400);
  const long many = peak(4000);
  EXPECT_EQ(linesOf(TempDirectory::read(dir("runs-4000") + "/ticks.csv")).size(), 4000u * 4 + 1);
  // Nothing is held per run (the plan is read as a stream, a point's rows
  // are held up to a fixed size): ten times the runs stay within 1 MiB,
  // which 300 bytes a run would pass.
  EXPECT_LT(many, few + 1024) << "peak resident size: " << few << " KiB with 400 runs, " << many << " KiB with 4000";
  const auto resumed = [&](int runs) {
    const ToolOutcome o = sweep({"--resume", "--quiet", "--out=" + dir("runs-" + std::to_string(runs))});
    EXPECT_EQ(o.status, 0) << o.err;
    return o.peakKilobytes;
  };
  const long fewAgain = resumed(400);
  const long manyAgain = resumed(4000);
  EXPECT_LT(manyAgain, fewAgain + 1024) << "resumed: " << fewAgain << " KiB with 400 runs, " << manyAgain << " KiB with 4000";
}

}  // namespace
}  // namespace experiment
