#pragma once
// A fixed set of worker threads that run the parts of one task at a time:
// run(parts, task) calls task(part) once for every part in [0, parts), the
// calling thread taking its share, and returns when all parts are done.
// Idle workers block on a condition variable (they never spin), so a pool
// costs nothing while the program does other work, and a machine whose cores
// are held by other processes slows the task down rather than stalling it.
//
//   platform::ThreadPool pool(4);                    // the caller and 3 workers
//   pool.run(rows, [&](int row) { stepRow(row); });  // any number of parts
//
// Every part runs under the caller's floating-point environment, so a task's
// arithmetic is the same on every thread. One task at a time: run is called
// from one thread (the owner's), never from inside a task. Tasks must not
// throw.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

// The cores this process may run on (its CPU affinity), at least 1.
int availableCores();

class ThreadPool {
 public:
  // `threads` counts the calling thread: 1 starts no worker; below 1 counts as 1.
  // A thread that cannot be started throws std::system_error (the workers
  // already started stopped first); the pool is then not made.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int getThreads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(part) for every part in [0, parts), spread over the threads;
  // which thread takes which part is not fixed. The task may be a temporary
  // or a named (also const) callable.
  template <class F>
  void run(int parts, F&& task) {
    if (parts <= 0) return;
    if (workers_.empty() || parts == 1) {
      for (int part = 0; part < parts; ++part) task(part);
      return;
    }
    using Task = std::remove_reference_t<F>;
    dispatch(parts, [](void* context, int part) { (*static_cast<Task*>(context))(part); },
             const_cast<void*>(static_cast<const void*>(std::addressof(task))), nullptr, nullptr);
  }
  // As run, with beside() called on the calling thread first, while the
  // workers take the first parts; the caller takes parts once it returns.
  // With no worker, beside() runs first and the parts after it.
  template <class F, class G>
  void runBeside(int parts, F&& task, G&& beside) {
    if (workers_.empty() || parts <= 0) {
      beside();
      for (int part = 0; part < parts; ++part) task(part);
      return;
    }
    using Task = std::remove_reference_t<F>;
    using Beside = std::remove_reference_t<G>;
    dispatch(parts, [](void* context, int part) { (*static_cast<Task*>(context))(part); },
             const_cast<void*>(static_cast<const void*>(std::addressof(task))),
             [](void* context) { (*static_cast<Beside*>(context))(); },
             const_cast<void*>(static_cast<const void*>(std::addressof(beside))));
  }

 private:
  using Call = void (*)(void* context, int part);
  using Own = void (*)(void* context);
  void dispatch(int parts, Call call, void* context, Own own, void* ownContext);
  void work();
  // Tells the workers to end and waits for them.
  void stop();
  // Takes and runs parts until none is left; returns how many it ran.
  int takeParts(Call call, void* context, int parts);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // The task in hand, guarded by mutex_ (call_ is null between tasks), and
  // the counter the threads take its parts from.
  Call call_ = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  int partsDone_ = 0;
  int busyWorkers_ = 0;
  std::fenv_t environment_{};
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::atomic<int> nextPart_{0};
};

// Runs task(part) for every part in [0, parts) on the threads of `pool`, or
// on the calling thread alone when there is no pool (runPartsBeside: with
// beside() on the calling thread as the workers start, ThreadPool::runBeside).
template <class F>
void runParts(ThreadPool* pool, int parts, const F& task) {
  if (pool != nullptr) {
    pool->run(parts, task);
  } else {
    for (int part = 0; part < parts; ++part) task(part);
  }
}

template <class F, class G>
void runPartsBeside(ThreadPool* pool, int parts, const F& task, const G& beside) {
  if (pool != nullptr) {
    pool->runBeside(parts, task, beside);
  } else {
    beside();
    for (int part = 0; part < parts; ++part) task(part);
  }
}

// Runs task(first, end) for the spans of [0, count) cut into
// min(count / leastPerPart, maxSpans) parts (at least one) of nearly equal
// size, in order of their parts, as runParts runs them; a single span runs
// on the calling thread. leastPerPart and maxSpans are at least 1.
//
//   platform::runSpans(pool, males.size(), 4096, 64, [&](size_t first, size_t end) { ... });
template <class F>
void runSpans(ThreadPool* pool, size_t count, size_t leastPerPart, size_t maxSpans, const F& task) {
  const size_t parts = std::max<size_t>(1, std::min<size_t>(count / leastPerPart, maxSpans));
  if (parts == 1) {
    task(size_t{0}, count);
    return;
  }
  runParts(pool, static_cast<int>(parts), [&](int part) {
    const auto p = static_cast<size_t>(part);
    task(count * p / parts, count * (p + 1) / parts);
  });
}

}  // namespace platform
