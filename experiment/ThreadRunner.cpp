/*
 * Runs a sweep's plans on worker threads while the calling thread feeds a short queue, adds up the
 * counts and polls for interruption. The queue, flags and tallies are shared under one mutex;
 * queued wakes workers for a new plan or the end, and changed wakes the caller when a run was
 * taken or finished. A run that fails with a reported error gets a failed result, and its worker
 * goes on to the next plan. The workers use the caller's local variables, so they are joined
 * before the return.
 */
#include "experiment/ThreadRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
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
  // Kept apart from error, so that a problem while recording the failure does not replace the
  // run's own error in the result.
  std::string written;
  directory.makeRunFolder(plan.run, written);
  writeRunFile(directory.resultPath(plan.run), formatResult(failedResult(plan, setup.ticks, started, steadySeconds() - start, error)),
               written);
  return false;
}

}  // namespace

bool runOnThreads(const NextRun& nextRun, const SweepDirectory& directory, const RunSetup& setup, uint32_t jobs,
                  RunCounts& counts, const std::function<void()>& report, const std::function<bool()>& interrupted,
                  std::string& error) {
  // The calling thread reads the runs and keeps `queue` at one run a thread
  // at most; the threads take them from it in order.
  std::mutex lock;
  std::condition_variable changed, queued;
  std::deque<RunPlan> queue;
  bool noMore = false, stopping = false;
  uint64_t done = 0, failed = 0, running = 0, finished = 0;
  auto work = [&] {
    platform::FloatingPointScope arithmetic;
    platform::ScopedErrorPolicy errorsThrow(platform::ErrorPolicy::Throw);
    while (true) {
      RunPlan plan;
      {
        std::unique_lock<std::mutex> hold(lock);
        queued.wait(hold, [&] { return !queue.empty() || noMore || stopping; });
        // With stopping set, plans still queued are left unstarted; with noMore alone, the queue
        // is emptied before the workers leave.
        if (stopping || queue.empty()) return;
        plan = std::move(queue.front());
        queue.pop_front();
        // Counted under the same lock as the pop, so queue size plus running never misses a plan
        // in between.
        ++running;
        changed.notify_all();
      }
      const bool ok = runOne(plan, directory, setup);
      const std::lock_guard<std::mutex> hold(lock);
      --running;
      ++finished;
      ++(ok ? done : failed);
      changed.notify_all();
    }
  };
  const size_t threads = std::max<uint32_t>(jobs, 1);
  std::vector<std::thread> workers;
  uint64_t doneSeen = 0, failedSeen = 0;
  bool stopped = false;
  while (true) {
    // Runs are read outside the lock: reading one may look at its files.
    bool more = true;
    while (more) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        // With 4 threads, 3 runs going and 1 queued make 4, so no plan is read until one finishes.
        more = !noMore && !stopping && queue.size() + running < threads;
      }
      if (!more) break;
      RunPlan plan;
      const bool got = nextRun(plan);
      const std::lock_guard<std::mutex> hold(lock);
      if (got) queue.push_back(std::move(plan));
      else noMore = true;
      queued.notify_all();
      // A thread a run, up to `threads`: a sweep of two runs starts two.
      if (got && workers.size() < threads) workers.emplace_back(work);
    }
    std::unique_lock<std::mutex> hold(lock);
    // The timeout keeps interrupted polled during long runs and covers a notification sent while
    // this thread was not waiting.
    changed.wait_for(hold, std::chrono::milliseconds(50));
    // Only the increase since the last pass is added, so what counts held before is kept: done at
    // 5 and doneSeen at 3 add 2.
    counts.done += done - doneSeen;
    counts.failed += failed - failedSeen;
    doneSeen = done;
    failedSeen = failed;
    counts.running = running;
    counts.finishedNow = finished;
    // Runs in progress keep the loop going even when stopping; queued plans do so only when not
    // stopping.
    const bool over = (noMore || stopping) && running == 0 && (queue.empty() || stopping);
    hold.unlock();
    report();
    if (over) break;
    if (!stopping && interrupted && interrupted()) {
      hold.lock();
      stopping = true;
      queued.notify_all();
      hold.unlock();
      stopped = true;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock);
    stopping = true;
    queued.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  if (stopped) {
    error = "interrupted: the runs that were running are finished, the others not started";
    return false;
  }
  return true;
}

}  // namespace experiment
