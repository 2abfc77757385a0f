// The pool of the field update: every part of a task runs exactly once,
// whatever the thread and part counts, task after task; the parts see the
// caller's floating-point environment; the available cores.
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cfenv>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPoolTest, EveryPartRunsOnceTaskAfterTask) {
  for (int threads : {0, 1, 2, 3, 8}) {
    platform::ThreadPool pool(threads);
    EXPECT_EQ(pool.getThreads(), threads < 1 ? 1 : threads);
    for (int parts : {0, 1, 2, 3, 7, 8, 9, 64, 1000}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << parts << " parts");
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        pool.run(parts, [&](int part) { runs[static_cast<size_t>(part)].fetch_add(1); });
        for (int part = 0; part < parts; ++part) ASSERT_EQ(runs[static_cast<size_t>(part)].load(), 1) << part;
      }
    }
  }
}

TEST(ThreadPoolTest, PartsRunOnSeveralThreadsAndFinishBeforeRunReturns) {
  platform::ThreadPool pool(4);
  std::mutex mutex;
  std::set<std::thread::id> seen;
  std::atomic<int> finished{0};
  // Each part waits, with a limit, until four parts run at once: only four
  // threads get there.
  std::atomic<int> arrived{0};
  pool.run(4, [&](int) {
    arrived.fetch_add(1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (arrived.load() < 4 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(mutex);
    seen.insert(std::this_thread::get_id());
    finished.fetch_add(1);
  });
  EXPECT_EQ(finished.load(), 4);
  EXPECT_EQ(seen.size(), 4u);
}

TEST(ThreadPoolTest, PartsRunUnderTheCallersFloatingPointEnvironment) {
  platform::ThreadPool pool(3);
  pool.run(6, [](int) {});  // the workers exist and have run once before the change
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    std::atomic<int> wrong{0};
    pool.run(12, [&](int) {
      if (std::fegetround() != mode) wrong.fetch_add(1);
    });
    EXPECT_EQ(wrong.load(), 0);
  }
  std::fesetround(FE_TONEAREST);
}

TEST(ThreadPoolTest, AvailableCoresAreTheProcessAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(platform::availableCores(), CPU_COUNT(&set));
  EXPECT_GE(platform::availableCores(), 1);
}

}  // namespace
