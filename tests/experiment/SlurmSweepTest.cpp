// finworld-sweep --backend=slurm on a real single-node Slurm cluster that
// the test starts (SlurmCluster.h): the merged tables equal a local sweep's,
// failed and cancelled tasks are failed runs, and --resume submits only the
// runs that are missing, with the sweep's --threads, and only on Slurm; a
// cancelled run with a checkpoint goes on from it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "SlurmCluster.h"
#include "SweepCheck.h"
#include "experiment/RunCheckpoints.h"
#include "experiment/SlurmRunner.h"
#include "support/Poll.h"
#include "support/ToolProcess.h"

namespace experiment {
namespace {

using testsupport::linesOf;
using testsupport::ToolOutcome;
using testsupport::runTool;
using testing::SlurmCluster;

// The design's words with `extra` after them.
std::vector<std::string> joined(std::vector<std::string> words, const std::vector<std::string>& extra) {
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

// The command line of a Slurm sweep of `design` into `out` whose arrays are
// held, so that a test can act on them before they run.
std::vector<std::string> heldSweep(const std::vector<std::string>& design, const std::string& out) {
  std::vector<std::string> args = joined(design, {"--backend=slurm", "--slurm-args=--hold", "--out=" + out});
  args.insert(args.begin(), "finworld-sweep");
  return args;
}
using testsupport::TempDirectory;
using testsupport::ToolProcess;

class SlurmSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cluster_ = new SlurmCluster;
    if (!cluster_->start(startError_)) {
      delete cluster_;
      cluster_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(cluster_, nullptr) << "the Slurm cluster did not start: " << startError_; }

  ToolOutcome sweep(std::vector<std::string> args) {
    args.insert(args.begin(), "finworld-sweep");
    return runTool("finworld-sweep", args, scratch_.file("sweep"));
  }
  std::string dir(const std::string& name) const { return work_.file(name); }
  // The jobs file of the sweep in `out` once it names a job (at most a minute on).
  static std::vector<std::string> submittedJobs(const std::string& out) {
    const std::string jobsFile = out + "/work/slurm/jobs";
    testsupport::pollUntil([&] { return TempDirectory::read(jobsFile).find('\n') != std::string::npos; },
                           std::chrono::seconds(60), std::chrono::milliseconds(20));
    return linesOf(TempDirectory::read(jobsFile));
  }

  static SlurmCluster* cluster_;
  static std::string startError_;
  TempDirectory work_;
  TempDirectory scratch_;
};

SlurmCluster* SlurmSweep::cluster_ = nullptr;
std::string SlurmSweep::startError_;

TEST_F(SlurmSweep, MergesTheSameTablesAsALocalSweep) {
  const std::vector<std::string> design = {"--vary=eps=0.05,0.1", "--vary=worldXSize=40,0", "--replicates=2",
                                           "--ticks=30", "--states", "--quiet"};
  const ToolOutcome local = sweep(joined(design, {"--jobs=4", "--out=" + dir("local")}));
  ASSERT_EQ(local.status, 2) << local.err;
  const ToolOutcome slurm = sweep(joined(design, {"--backend=slurm", "--slurm-args=--time=5 --comment='finworld sweep test'",
                                    "--out=" + dir("slurm")}));
  ASSERT_EQ(slurm.status, 2) << slurm.err << cluster_->logs();
  EXPECT_NE(slurm.err.find("4 of 8 runs failed"), std::string::npos) << slurm.err;
  testing::expectSameSweep(dir("local"), dir("slurm"));
  testing::expectRunsEqualBatch(dir("slurm"), 30, true, scratch_);
  // One array of eight tasks, the arguments passed through as given.
  const auto jobs = linesOf(TempDirectory::read(dir("slurm") + "/work/slurm/jobs"));
  ASSERT_EQ(jobs.size(), 1u);
  const std::string job = jobs[0].substr(2);
  const std::string manifest = TempDirectory::read(dir("slurm") + "/manifest.json");
  EXPECT_NE(manifest.find("\"backend\": \"slurm\""), std::string::npos);
  EXPECT_NE(manifest.find("\"slurm_jobs\": [\"" + job + "\"]"), std::string::npos) << manifest;
  // Each run's job and task, and the failed runs' errors.
  const std::string details = TempDirectory::read(dir("slurm") + "/runs-details.csv");
  EXPECT_NE(details.find("FinSpace was created with an invalid size"), std::string::npos);
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    const std::regex row("\n" + std::to_string(run) + ",[0-9]+,(ok|failed),[^,]*,[^,]*,[^,]*,[^,]*," + job + "," +
                         std::to_string(run) + ",");
    EXPECT_TRUE(std::regex_search(details, row)) << details;
  }
  const ToolOutcome shown = cluster_->command({"scontrol", "show", "job", job + "_7"});
  EXPECT_NE(shown.out.find("Comment=finworld sweep test"), std::string::npos) << shown.out << shown.err;
  EXPECT_NE(shown.out.find("TimeLimit=00:05:00"), std::string::npos) << shown.out;
  EXPECT_EQ(TempDirectory::read(SweepDirectory(dir("slurm")).submissionRunsPath(0)), "0\n1\n2\n3\n4\n5\n6\n7\n");
  // A task reads its array's rows of the plan, here the whole plan.
  EXPECT_EQ(TempDirectory::read(SweepDirectory(dir("slurm")).submissionPlanPath(0)),
            TempDirectory::read(dir("slurm") + "/work/plan.csv"));
  // The tasks' output files in the submission's own folder.
  for (int task = 0; task < 8; ++task)
    EXPECT_TRUE(std::filesystem::exists(SweepDirectory(dir("slurm")).submissionOutputFolder(0) + "/task-" + job + "_" +
                                        std::to_string(task) + ".out"))
        << task;
}

TEST_F(SlurmSweep, ACancelledTaskFailsAndResumeSubmitsOnlyWhatIsMissing) {
  const std::vector<std::string> design = {"--vary=bef=0.6,0.7", "--replicates=2", "--ticks=30", "--threads=2", "--quiet"};
  ASSERT_EQ(sweep(joined(design, {"--out=" + dir("local")})).status, 0);

  // Held, so that task 2 can be cancelled before it runs.
  const std::string out = dir("slurm");
  ToolProcess held("finworld-sweep", heldSweep(design, out), scratch_.file("held"));
  const auto jobs = submittedJobs(out);
  ASSERT_EQ(jobs.size(), 1u) << "no job was submitted in time";
  const std::string job = jobs[0].substr(2);
  const ToolOutcome cancelled = cluster_->command({"scancel", job + "_2"});
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  const ToolOutcome released = cluster_->command({"scontrol", "release", job});
  ASSERT_EQ(released.status, 0) << released.err;
  const ToolOutcome first = held.finish();
  ASSERT_EQ(first.status, 2) << first.err << cluster_->logs();
  EXPECT_NE(first.err.find("1 of 4 runs failed"), std::string::npos) << first.err;
  const auto rows = linesOf(TempDirectory::read(out + "/runs.csv"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].substr(rows[3].rfind(',') + 1), "failed");
  EXPECT_NE(TempDirectory::read(out + "/runs-details.csv")
                .find("," + job + ",2,\"the Slurm task " + job + "_2 ended without a result (failed, cancelled or out of time)"),
            std::string::npos)
      << TempDirectory::read(out + "/runs-details.csv");

  const ToolOutcome resumed = sweep({"--resume", "--backend=slurm", "--out=" + out, "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err << cluster_->logs();
  EXPECT_EQ(TempDirectory::read(SweepDirectory(out).submissionRunsPath(1)), "2\n");
  const auto plan = linesOf(TempDirectory::read(out + "/work/plan.csv"));
  EXPECT_EQ(TempDirectory::read(SweepDirectory(out).submissionPlanPath(1)), plan[0] + "\n" + plan[3] + "\n");
  testing::expectSameSweep(dir("local"), out);
  EXPECT_NE(TempDirectory::read(out + "/manifest.json").find("\"threads\": 2,"), std::string::npos);
}

// A task cancelled in the middle of its run (scancel, as a time limit would)
// leaves the run's last checkpoint, and the run of --resume goes on from it:
// the tables are those of a local sweep never stopped.
TEST_F(SlurmSweep, ACancelledTasksRunGoesOnFromItsCheckpoint) {
  // Run 1 lasts many times longer than run 0, so that it is cancelled while it runs.
  const std::string design = work_.file("design.csv");
  TempDirectory::write(design, "worldXSize,worldYSize\n40,40\n300,300\n");
  const std::string ticks = std::getenv("FINWORLD_SANITIZED") ? "--ticks=600" : "--ticks=4000";
  const std::vector<std::string> words = {"--design=" + design, ticks, "--record-every=7", "--states", "--quiet"};
  ASSERT_EQ(sweep(joined(words, {"--out=" + dir("local")})).status, 0);

  const std::string out = dir("slurm");
  ToolProcess running("finworld-sweep",
                      joined({"finworld-sweep"}, joined(words, {"--checkpoint-every=100", "--backend=slurm", "--out=" + out})),
                      scratch_.file("running"));
  const auto jobs = submittedJobs(out);
  ASSERT_EQ(jobs.size(), 1u) << "no job was submitted in time";
  const std::string job = jobs[0].substr(2);
  // Cancelled halfway, so that what is left for --resume is short.
  const SweepDirectory directory(out);
  const std::string checkpoint = directory.checkpointPath(1);
  const uint64_t halfway = std::stoull(ticks.substr(8)) / 2;
  testsupport::pollUntil(
      [&] {
        const auto marks = parseMarks(TempDirectory::read(directory.marksPath(1)));
        return !marks.empty() && marks.front().tick >= halfway;
      },
      std::chrono::seconds(120), std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists(checkpoint)) << "run 1 kept no checkpoint in time" << cluster_->logs();
  const ToolOutcome cancelled = cluster_->command({"scancel", job + "_1"});
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  const ToolOutcome first = running.finish();
  ASSERT_EQ(first.status, 2) << first.err << cluster_->logs();
  EXPECT_NE(first.err.find("1 of 2 runs failed"), std::string::npos) << first.err;
  ASSERT_TRUE(std::filesystem::exists(checkpoint)) << "the cancelled task took its run's checkpoint with it";

  const ToolOutcome resumed = sweep({"--resume", "--backend=slurm", "--out=" + out, "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err << cluster_->logs();
  EXPECT_EQ(TempDirectory::read(directory.submissionRunsPath(1)), "1\n");
  testing::expectSameSweep(dir("local"), out);
  const std::string log = TempDirectory::read(directory.logPath(1));
  std::smatch tick;
  ASSERT_TRUE(std::regex_match(log, tick, std::regex("run 1 goes on from its checkpoint at tick ([0-9]+)00\n"))) << log;
  EXPECT_GE(std::stoull(tick[1]) * 100, halfway);
  EXPECT_FALSE(std::filesystem::exists(checkpoint));
}

// The task's run splits its field update as the sweep says: its process
// holds the run's thread and the two helpers of --threads=3.
TEST_F(SlurmSweep, ATaskRunsWithTheSweepsThreads) {
  const std::string out = dir("slurm");
  ToolProcess running("finworld-sweep",
                      {"finworld-sweep", "--vary=worldXSize=301", "--vary=worldYSize=300", "--ticks=20000",
                       "--threads=3", "--quiet", "--backend=slurm", "--slurm-args=--cpus-per-task=3", "--out=" + out},
                      scratch_.file("running"));
  size_t most = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (most < 3 && !std::filesystem::exists(SweepDirectory(out).resultPath(0)) &&
         std::chrono::steady_clock::now() < limit) {
    most = std::max(most, testing::mostThreadsNaming("--out=" + out));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(most, 3u) << "the task's run ended before its threads were seen" << cluster_->logs();
  kill(running.pid(), SIGINT);
  const ToolOutcome interrupted = running.finish();
  EXPECT_FALSE(interrupted.exited);
  EXPECT_EQ(interrupted.status, SIGINT) << interrupted.err;
  testsupport::pollUntil([&] { return testing::mostThreadsNaming("--out=" + out) == 0; }, std::chrono::seconds(60),
                         std::chrono::milliseconds(20));
  EXPECT_EQ(testing::mostThreadsNaming("--out=" + out), 0u) << "the cancelled task still runs";
  // The cancelled task's SIGTERM took its run's temporaries and its empty log with it.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/work/runs"))
    if (e.is_regular_file()) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{}) << cluster_->logs();
}

TEST_F(SlurmSweep, AnInterruptedWaitCancelsTheArray) {
  const std::string out = dir("slurm");
  ToolProcess held("finworld-sweep",
                   {"finworld-sweep", "--replicates=3", "--ticks=10", "--quiet", "--backend=slurm",
                    "--slurm-args=--hold", "--out=" + out},
                   scratch_.file("held"));
  const auto jobs = submittedJobs(out);
  ASSERT_EQ(jobs.size(), 1u) << "no job was submitted in time";
  const std::string job = jobs[0].substr(2);
  kill(held.pid(), SIGINT);
  const ToolOutcome o = held.finish();
  // Ended by the signal, as a local sweep is: a shell loop over sweeps stops too.
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGINT);
  EXPECT_NE(o.err.find("interrupted: job " + job + " is cancelled; --resume --out=" + out), std::string::npos) << o.err;
  const ToolOutcome queue = cluster_->command({"squeue", "-h", "-r", "-j", job, "-t", "PENDING,RUNNING"});
  EXPECT_EQ(queue.out, "") << "tasks of the cancelled array are still queued";

  // Resumed here, the runs would race the array's tasks and the manifest
  // would name the wrong backend: the resume names the option instead.
  const ToolOutcome local = sweep({"--resume", "--quiet", "--out=" + out});
  EXPECT_EQ(local.status, 1);
  EXPECT_NE(local.err.find("`" + out + "' holds a sweep on the Slurm backend: resume it with --resume --backend=slurm --out=" + out),
            std::string::npos)
      << local.err;
  EXPECT_FALSE(std::filesystem::exists(out + "/runs.csv"));
  const ToolOutcome resumed = sweep({"--resume", "--backend=slurm", "--quiet", "--out=" + out});
  ASSERT_EQ(resumed.status, 0) << resumed.err << cluster_->logs();
  EXPECT_NE(TempDirectory::read(out + "/manifest.json").find("\"succeeded\": 3, \"failed\": 0"), std::string::npos);
  EXPECT_EQ(linesOf(TempDirectory::read(out + "/work/slurm/jobs")).size(), 2u);
}

TEST(SlurmArrays, TheLargestArrayIsTheClustersMaxArraySize) {
  const struct {
    const char* config;
    uint64_t tasks;
  } cases[] = {
      {"AuthType                = auth/munge\nMaxArraySize            = 4\nMaxJobCount             = 10000\n", 4},
      {"MaxArraySize = 1000001\n", 1000001},
      {"MaxJobCount = 10000\n", kDefaultMaxArraySize},       // not named: Slurm's default
      {"MaxArraySize = (null)\n", kDefaultMaxArraySize},     // not a number
      {"MaxArraySize = 0\n", kDefaultMaxArraySize},
      {"", kDefaultMaxArraySize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    EXPECT_EQ(largestArray(c.config), c.tasks);
  }
}

// A cluster whose arrays take 4 tasks: a sweep of 10 runs is 3 arrays of one
// sweep (runs 0-3, 4-7, 8-9 with their own seeds), an interrupt cancels all
// of them, and --resume submits the runs of all three again.
class SlurmSmallArrays : public SlurmSweep {
 protected:
  static void SetUpTestSuite() {
    cluster_ = new SlurmCluster(4);
    if (!cluster_->start(startError_)) {
      delete cluster_;
      cluster_ = nullptr;
    }
  }
};

TEST_F(SlurmSmallArrays, ASweepLargerThanAnArrayIsOneSweepOfSeveralArrays) {
  const std::vector<std::string> design = {"--vary=eps=0.05,0.1", "--replicates=5", "--ticks=8", "--seed=4294967290",
                                           "--quiet"};
  ASSERT_EQ(sweep(joined(design, {"--out=" + dir("local")})).status, 0);

  const std::string out = dir("slurm");
  ToolProcess held("finworld-sweep", heldSweep(design, out), scratch_.file("held"));
  const std::string jobsFile = out + "/work/slurm/jobs";
  testsupport::pollUntil([&] { return linesOf(TempDirectory::read(jobsFile)).size() == 3; }, std::chrono::seconds(60),
                         std::chrono::milliseconds(20));
  const auto jobs = linesOf(TempDirectory::read(jobsFile));
  ASSERT_EQ(jobs.size(), 3u) << "three arrays were not submitted in time";
  const char* runLists[] = {"0\n1\n2\n3\n", "4\n5\n6\n7\n", "8\n9\n"};
  std::string jobList;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(jobs[k].substr(0, 2), std::to_string(k) + " ");
    EXPECT_EQ(TempDirectory::read(SweepDirectory(out).submissionRunsPath(k)), runLists[k]);
    jobList += (k ? "," : "") + jobs[k].substr(2);
  }
  kill(held.pid(), SIGINT);
  const ToolOutcome interrupted = held.finish();
  EXPECT_FALSE(interrupted.exited);
  EXPECT_EQ(interrupted.status, SIGINT);
  EXPECT_NE(interrupted.err.find("interrupted: jobs " + jobList + " are cancelled"), std::string::npos)
      << interrupted.err;
  const ToolOutcome queue = cluster_->command({"squeue", "-h", "-r", "-j", jobList, "-t", "PENDING,RUNNING"});
  EXPECT_EQ(queue.out, "") << "tasks of the cancelled arrays are still queued";

  const ToolOutcome resumed = sweep({"--resume", "--backend=slurm", "--quiet", "--out=" + out});
  ASSERT_EQ(resumed.status, 0) << resumed.err << cluster_->logs();
  EXPECT_EQ(linesOf(TempDirectory::read(jobsFile)).size(), 6u);
  EXPECT_EQ(TempDirectory::read(SweepDirectory(out).submissionRunsPath(5)), "8\n9\n");
  testing::expectSameSweep(dir("local"), out);
}

// A sweep of many arrays on a cluster of Slurm's default MaxArraySize (1001):
// FINWORLD_SLURM_SWEEP_RUNS runs (default 2500) of a small world as one sweep,
// its tables equal to a local sweep's, with the wall time of each. Slow (a
// Slurm task per run): run by tools/measure-slurm-sweep.sh, not in CI.
class SlurmLargeSweep : public SlurmSweep {
 protected:
  static void SetUpTestSuite() {
    cluster_ = new SlurmCluster(kDefaultMaxArraySize);
    if (!cluster_->start(startError_)) {
      delete cluster_;
      cluster_ = nullptr;
    }
  }
};

TEST_F(SlurmLargeSweep, DISABLED_ASweepOfSeveralArraysEqualsTheLocalSweep) {
  const char* given = std::getenv("FINWORLD_SLURM_SWEEP_RUNS");
  const uint64_t runs = given ? std::stoull(given) : 2500;
  const std::vector<std::string> design = {"--replicates=" + std::to_string(runs), "--ticks=10", "--set=worldXSize=12",
                                           "--set=worldYSize=12", "--set=numMenAgents=6", "--set=numFemAgents=6",
                                           "--quiet"};
  auto timed = [&](const std::vector<std::string>& args, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const ToolOutcome o = sweep(args);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
  };
  double localSeconds = 0, slurmSeconds = 0;
  const ToolOutcome local = timed(joined(design, {"--out=" + dir("local")}), localSeconds);
  ASSERT_EQ(local.status, 0) << local.err;
  const ToolOutcome slurm = timed(joined(design, {"--backend=slurm", "--out=" + dir("slurm")}), slurmSeconds);
  ASSERT_EQ(slurm.status, 0) << slurm.err << cluster_->logs();
  // As many arrays as the cluster and the sweep's own limit ask for, the last one holding the rest.
  const auto jobs = linesOf(TempDirectory::read(dir("slurm") + "/work/slurm/jobs"));
  const uint64_t perArray = std::min(kDefaultMaxArraySize, kMostTasksPerArray);
  const uint64_t arrays = (runs + perArray - 1) / perArray;
  ASSERT_EQ(jobs.size(), arrays);
  for (uint64_t k = 0; k < arrays; ++k) {
    const auto list = linesOf(TempDirectory::read(SweepDirectory(dir("slurm")).submissionRunsPath(k)));
    ASSERT_EQ(list.size(), std::min(perArray, runs - k * perArray));
    EXPECT_EQ(list.front(), std::to_string(k * perArray));
  }
  testing::expectSameSweep(dir("local"), dir("slurm"));
  EXPECT_NE(TempDirectory::read(dir("slurm") + "/manifest.json").find("\"succeeded\": " + std::to_string(runs) + ", \"failed\": 0"),
            std::string::npos);
  std::printf("runs %llu, arrays %llu of at most %llu tasks\nlocal sweep: %.1f s\nslurm sweep: %.1f s (%.1f ms a run)\n",
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(arrays),
              static_cast<unsigned long long>(perArray), localSeconds, slurmSeconds,
              1000 * slurmSeconds / static_cast<double>(runs));
}

}  // namespace
}  // namespace experiment
