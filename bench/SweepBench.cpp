// The cost of a sweep's runs. Items are runs, each 1,000 ticks of the
// defaults (75 x 75, 50 males, 50 females).
//   BM_SweepRun/0   the run itself: the model and its CSV rows made in memory
//   BM_SweepRun/1   the run in a fresh forked process of its own, as a Slurm
//                   array task runs it: its ticks rows and result written,
//                   the parent reading the result
//   BM_Sweep64/J    a whole 64-run sweep as finworld-sweep runs it locally
//                   (J reused workers, outputs merged), J = 1 and the cores:
//                   /1 per run against BM_SweepRun/0 is the per-run overhead,
//                   /1 against /CORES the parallel speed-up
// The files go to a fresh folder under the working directory (a disk, not
// a memory file system), removed afterwards. Besides the wall-clock time,
// cpu_ms_per_run counts the processor time of this process and of its
// reaped children per run: on a busy machine a fresh process waits for a
// processor, which the wall clock counts and the processor time does not.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "experiment/Design.h"
#include "experiment/LocalRunner.h"
#include "experiment/RunLauncher.h"
#include "experiment/SweepOutputs.h"
#include "headless/CsvWriter.h"
#include "headless/Simulation.h"
#include "platform/AtomicFile.h"

namespace {

constexpr uint64_t kTicks = 1000;

// Processor seconds of this process and its reaped children.
double cpuSeconds() {
  timespec own{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) * 1e-9 + seconds(children.ru_utime) +
         seconds(children.ru_stime);
}

class Folder {
 public:
  Folder() {
    char pattern[] = "finworld-bench-sweep-XXXXXX";
    path_ = std::filesystem::absolute(mkdtemp(pattern)).string();
    std::filesystem::create_directories(path_ + "/work/runs");
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

experiment::Design design(uint64_t runs) { return *experiment::designFromAxes({}, runs, platform::kDefaultSeed).value; }

void BM_SweepRun(benchmark::State& state) {
  const bool launched = state.range(0) == 1;
  const Folder folder;
  const experiment::SweepDirectory directory(folder.path());
  const experiment::Design runs = design(1);
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    if (!launched) {
      headless::Simulation simulation(runs.runs[0].seed, runs.runs[0].settings());
      std::string rows;
      simulation.setTickHook([&](uint64_t tick) { rows += "0," + headless::csvRow(simulation.record(tick)); });
      simulation.runTicks(kTicks);
      benchmark::DoNotOptimize(rows.data());
      continue;
    }
    std::string error;
    const pid_t child = experiment::startRun(runs.runs[0], directory, experiment::RunSetup{kTicks, false, 1, {}}, error);
    int status = 0;
    waitpid(child, &status, 0);
    const experiment::RunResult result = experiment::concludeRun(runs.runs[0], directory, kTicks, status, "", 0);
    if (!result.ok) state.SkipWithError(result.error.c_str());
  }
  state.counters["cpu_ms_per_run"] = (cpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SweepRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Sweep64(benchmark::State& state) {
  const auto jobs = static_cast<uint32_t>(state.range(0));
  const experiment::Design runs = design(64);
  const experiment::PlanShape shape{runs.runs.size(), runs.labelNames};
  experiment::SweepRecord record;
  record.setup.ticks = kTicks;
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    const Folder folder;
    const experiment::SweepDirectory directory(folder.path());
    experiment::RunCounts counts;
    std::string error;
    experiment::SweepTally tally;
    size_t next = 0;
    const experiment::NextRun nextRun = [&](experiment::RunPlan& run) {
      if (next == runs.runs.size()) return false;
      run = runs.runs[next++];
      return true;
    };
    std::filesystem::create_directories(directory.work());
    if (!platform::AtomicFile::writeWhole(directory.planPath(), experiment::planCsv(runs), error) ||
        !experiment::runLocally(nextRun, directory, record.setup, jobs, counts, [] {}, [](const std::string&) {}, error) ||
        !experiment::writeSweepOutputs(directory, record, shape, "local", "", tally, error) || tally.failed > 0)
      state.SkipWithError(error.c_str());
  }
  state.counters["cpu_ms_per_run"] = (cpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations() * 64);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Sweep64)->Arg(1)->Arg(static_cast<int64_t>(experiment::coreCount()))->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
