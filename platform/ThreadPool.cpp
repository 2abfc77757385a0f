#include "platform/ThreadPool.h"

#include <sched.h>

#include <cfenv>

namespace platform {

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

ThreadPool::ThreadPool(int threads) {
  try {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    // A thread the system refuses (its stack, a process limit): the workers
    // started are stopped, so that the failure reaches the caller as it is.
    stop();
    throw;
  }
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

int ThreadPool::takeParts(Call call, void* context, int parts) {
  int ran = 0;
  for (int part = nextPart_.fetch_add(1, std::memory_order_relaxed); part < parts;
       part = nextPart_.fetch_add(1, std::memory_order_relaxed)) {
    call(context, part);
    ++ran;
  }
  return ran;
}

void ThreadPool::dispatch(int parts, Call call, void* context, Own own, void* ownContext) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
    context_ = context;
    parts_ = parts;
    // The parts run under the caller's floating-point environment (x87
    // precision and rounding, SSE modes), whatever a worker started with.
    std::fegetenv(&environment_);
    partsDone_ = 0;
    nextPart_.store(0, std::memory_order_relaxed);
    ++generation_;
  }
  wake_.notify_all();
  if (own != nullptr) own(ownContext);
  const int ran = takeParts(call, context, parts);
  std::unique_lock<std::mutex> lock(mutex_);
  partsDone_ += ran;
  // Done when every part has run and no worker still takes from the counter,
  // which the next task resets.
  finished_.wait(lock, [this] { return partsDone_ == parts_ && busyWorkers_ == 0; });
  call_ = nullptr;  // a worker that wakes only now finds no task
  context_ = nullptr;
}

void ThreadPool::work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    if (call_ == nullptr) continue;
    const Call call = call_;
    void* const context = context_;
    const int parts = parts_;
    std::fesetenv(&environment_);
    ++busyWorkers_;
    lock.unlock();
    const int ran = takeParts(call, context, parts);
    lock.lock();
    partsDone_ += ran;
    --busyWorkers_;
    if (partsDone_ == parts_ && busyWorkers_ == 0) finished_.notify_one();
  }
}

}  // namespace platform
