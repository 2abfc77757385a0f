#include "experiment/ThreadRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "experiment/RunFile.h"
#include "experiment/RunLauncher.h"
#include "experiment/RunResult.h"
#include "platform/Errors.h"
#include "platform/FloatingPointScope.h"

namespace experiment {
namespace {

// One run on the calling thread: its files and result, or its failed result.
bool runOne(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup) {
  const std::string started = utcNow();
  const double start = steadySeconds();
  std::string error;
  try {
    if (runInto(plan, directory, setup, error) == 0) return true;
  } catch (const platform::RaisedError& e) {
    error = "*** event raised for error: " + e.condition() + "\n" + e.message();
  } catch (const std::bad_alloc&) {
    error = "out of memory: an allocation failed, the run needs more memory than the process may take";
  }
  removeRunTemporaries(plan.run, directory);
  std::string written;
  directory.makeRunFolder(plan.run, written);
  writeRunFile(directory.resultPath(plan.run), formatResult(failedResult(plan, setup.ticks, started, steadySeconds() - start, error)),
               written);
  return false;
}

}  // namespace

bool runOnThreads(const std::vector<const RunPlan*>& runs, const SweepDirectory& directory, const RunSetup& setup,
                  uint32_t jobs, RunCounts& counts, const std::function<void()>& report,
                  const std::function<bool()>& interrupted, std::string& error) {
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  std::atomic<bool> stopping{false};
  uint64_t done = 0, failed = 0, running = 0, finished = 0;
  auto work = [&] {
    platform::FloatingPointScope arithmetic;
    platform::ScopedErrorPolicy errorsThrow(platform::ErrorPolicy::Throw);
    for (size_t i = next++; i < runs.size() && !stopping; i = next++) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        ++running;
      }
      const bool ok = runOne(*runs[i], directory, setup);
      const std::lock_guard<std::mutex> hold(lock);
      --running;
      ++finished;
      ++(ok ? done : failed);
      changed.notify_all();
    }
  };
  const size_t threads = std::min<size_t>(std::max<uint32_t>(jobs, 1), runs.size());
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  const uint64_t doneBefore = counts.done, failedBefore = counts.failed;
  bool stopped = false;
  while (true) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::milliseconds(50));
    counts.done = doneBefore + done;
    counts.failed = failedBefore + failed;
    counts.running = running;
    counts.finishedNow = finished;
    const bool over = finished == runs.size() || (stopping && running == 0);
    hold.unlock();
    report();
    if (over) break;
    if (!stopping && interrupted && interrupted()) {
      stopping = true;
      stopped = true;
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (stopped) {
    error = "interrupted: the runs that were running are finished, the others not started";
    return false;
  }
  return true;
}

}  // namespace experiment
