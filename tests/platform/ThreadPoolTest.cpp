// The pool of the field update: every part of a task runs exactly once,
// whatever the thread and part counts, task after task; what the parts write
// reaches the caller and the next task; the parts see the caller's
// floating-point environment; work beside the parts runs once on the
// caller's thread while the workers take parts; an idle pool ends its workers; threads the
// system refuses reach the caller as an exception; the available cores.
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfenv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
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
        // A temporary task, a named one and a const named one.
        const auto count = [&](int part) { runs[static_cast<size_t>(part)].fetch_add(1); };
        auto named = count;
        if (round % 3 == 0) pool.run(parts, [&](int part) { count(part); });
        if (round % 3 == 1) pool.run(parts, named);
        if (round % 3 == 2) pool.run(parts, count);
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

TEST(ThreadPoolTest, WorkBesideThePartsRunsOnceOnTheCallersThreadWhileWorkersTakeParts) {
  for (int threads : {1, 4}) {
    platform::ThreadPool pool(threads);
    for (int parts : {0, 1, 5, 64}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << parts << " parts");
      std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
      std::atomic<int> done{0};
      int besides = 0;
      int partsBefore = -1;
      std::thread::id besideThread;
      pool.runBeside(
          parts,
          [&](int part) {
            runs[static_cast<size_t>(part)].fetch_add(1);
            done.fetch_add(1);
          },
          [&] {
            ++besides;
            besideThread = std::this_thread::get_id();
            // With workers, the parts go on while the caller is busy here:
            // wait, with a limit, until they are all done.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (threads > 1 && done.load() < parts && std::chrono::steady_clock::now() < limit)
              std::this_thread::yield();
            partsBefore = done.load();
          });
      EXPECT_EQ(besides, 1);
      EXPECT_EQ(besideThread, std::this_thread::get_id());
      EXPECT_EQ(partsBefore, threads > 1 ? parts : 0);
      for (int part = 0; part < parts; ++part) ASSERT_EQ(runs[static_cast<size_t>(part)].load(), 1) << part;
    }
  }
}

// The control bits of both units: the x87 control word (precision and
// rounding of long double) and the SSE control and status register without
// its exception flags.
struct FloatingPointControl {
  uint16_t x87;
  uint32_t sse;
  bool operator==(const FloatingPointControl&) const = default;
};

FloatingPointControl currentControl() {
  FloatingPointControl c{};
  asm volatile("fnstcw %0" : "=m"(c.x87));
  asm volatile("stmxcsr %0" : "=m"(c.sse));
  c.sse &= ~0x3fu;
  return c;
}

void setX87Precision(uint16_t bits) {  // 0x000 single, 0x200 double, 0x300 extended
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  word = static_cast<uint16_t>((word & ~0x300u) | bits);
  asm volatile("fldcw %0" : : "m"(word));
}

TEST(ThreadPoolTest, PartsRunUnderTheCallersFloatingPointEnvironment) {
  platform::ThreadPool pool(3);
  pool.run(6, [](int) {});  // the workers exist and have run once before the change
  struct {
    int rounding;
    uint16_t precision;
  } cases[] = {{FE_DOWNWARD, 0x300}, {FE_UPWARD, 0x300}, {FE_TOWARDZERO, 0x300},
               {FE_TONEAREST, 0x200}, {FE_UPWARD, 0x000}, {FE_TONEAREST, 0x300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rounding " << c.rounding << ", x87 precision " << c.precision);
    ASSERT_EQ(std::fesetround(c.rounding), 0);
    setX87Precision(c.precision);
    const FloatingPointControl caller = currentControl();
    // Three parts that wait, with a limit, for each other: every thread
    // takes one, the workers included.
    std::atomic<int> arrived{0};
    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    pool.run(3, [&](int) {
      if (!(currentControl() == caller)) wrong.fetch_add(1);
      arrived.fetch_add(1);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (arrived.load() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(wrong.load(), 0);
  }
  std::fesetround(FE_TONEAREST);
  setX87Precision(0x300);
}

// Plain (not atomic) data handed from task to task: each part reads what
// another part wrote the task before, most likely on another thread, and the
// caller reads every result between tasks. The tasks' part counts change
// from one to the next: more parts than threads, fewer, one.
TEST(ThreadPoolTest, PlainDataPassesFromTaskToTaskThroughTheCaller) {
  constexpr int kMaxParts = 40;
  const int partCounts[] = {kMaxParts, 3, 1, 2, 17, 5, 1, kMaxParts, 4};
  platform::ThreadPool pool(5);
  std::vector<uint64_t> current(kMaxParts), next(kMaxParts), expected(kMaxParts), expectedNext(kMaxParts);
  for (int i = 0; i < kMaxParts; ++i) current[static_cast<size_t>(i)] = expected[static_cast<size_t>(i)] = i;
  auto step = [](uint64_t neighbour, uint64_t own, int task) { return neighbour * 6364136223846793005ull + own + task; };
  for (int task = 0; task < 3000; ++task) {
    const int parts = partCounts[task % std::size(partCounts)];
    pool.run(parts, [&](int part) {
      const size_t i = static_cast<size_t>(part);
      next[i] = step(current[(i + 1) % static_cast<size_t>(parts)], current[i], task);
    });
    for (size_t i = 0; i < static_cast<size_t>(parts); ++i)
      expectedNext[i] = step(expected[(i + 1) % static_cast<size_t>(parts)], expected[i], task);
    for (size_t i = 0; i < static_cast<size_t>(parts); ++i) {
      current[i] = next[i];
      expected[i] = expectedNext[i];
    }
    ASSERT_EQ(current, expected) << "task " << task << ", " << parts << " parts";
  }
}

size_t threadsOfProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// A pool destroyed while its workers wait for a task, never given one or
// just after one, ends every worker: the destructor returns and the threads
// are gone from the process.
TEST(ThreadPoolTest, DestructionWhileIdleEndsTheWorkers) {
  // A sanitizer's runtime may start a thread of its own with the process's
  // first one: that one is in the count before the pools.
  // An ended thread leaves the process's list a moment after join returns,
  // so the count is taken once that one is gone.
  std::atomic<pid_t> first{0};
  std::thread([&first] { first.store(gettid()); }).join();
  const std::string firstEntry = "/proc/self/task/" + std::to_string(first.load());
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::exists(firstEntry) && std::chrono::steady_clock::now() < gone) std::this_thread::yield();
  ASSERT_FALSE(std::filesystem::exists(firstEntry)) << "a joined thread stayed in the process's list";
  const size_t before = threadsOfProcess();
  for (int tasks : {0, 1, 50}) {
    SCOPED_TRACE(::testing::Message() << tasks << " tasks before");
    auto pool = std::make_unique<platform::ThreadPool>(4);
    EXPECT_EQ(threadsOfProcess(), before + 3);
    std::vector<int> seen(8);
    for (int task = 0; task < tasks; ++task) pool->run(8, [&](int part) { seen[static_cast<size_t>(part)] = task; });
    if (tasks > 0) {
      EXPECT_EQ(seen, std::vector<int>(8, tasks - 1));
    }
    // The destructor runs on a thread of its own, so that one that never
    // returns fails the test instead of hanging it.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::thread([destroyed, doomed = pool.release()] {
      delete doomed;
      destroyed->store(true);
    }).detach();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!destroyed->load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_TRUE(destroyed->load()) << "the pool's destructor did not return";
    // An ended thread leaves the process's list a moment after join returns.
    while (threadsOfProcess() > before && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(threadsOfProcess(), before);
  }
}

// Under an address-space limit with room for a few stacks, a pool of many
// threads is refused with std::system_error, the threads it started stopped,
// instead of ending the process (a joinable std::thread destroyed calls
// std::terminate).
TEST(ThreadPoolTest, ThreadsTheSystemRefusesReachTheCallerAsAnException) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{40} << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    try {
      platform::ThreadPool pool(256);
      _exit(11);  // every thread started: the limit did not bind
    } catch (const std::system_error&) {
      _exit(0);
    } catch (...) {
      _exit(12);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPoolTest, SpansCoverTheRangeOnceInAsManyPartsAsTheirLeastSizeAllows) {
  const struct {
    size_t count;
    size_t leastPerPart;
    size_t maxSpans;
    int threads;  // 0: no pool
    size_t expectedSpans;
  } cases[] = {
      {0, 8, 64, 4, 1},      {7, 8, 64, 4, 1},   {16, 8, 64, 0, 2},  {17, 8, 64, 4, 2},
      {1000, 10, 64, 4, 64}, {1000, 10, 64, 1, 64}, {1000, 300, 64, 3, 3}, {5, 1, 64, 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " by at least " << c.leastPerPart << " on " << c.threads);
    auto pool = c.threads > 0 ? std::make_unique<platform::ThreadPool>(c.threads) : nullptr;
    std::vector<std::atomic<int>> seen(c.count);
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> spans;
    platform::runSpans(pool.get(), c.count, c.leastPerPart, c.maxSpans, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) seen[i].fetch_add(1);
      const std::lock_guard<std::mutex> lock(mutex);
      spans.emplace_back(first, end);
    });
    EXPECT_EQ(spans.size(), c.expectedSpans);
    for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "member " << i;
    // Nearly equal: no span is more than one member longer than another.
    size_t shortest = c.count;
    size_t longest = 0;
    for (const auto& [first, end] : spans) {
      shortest = std::min(shortest, end - first);
      longest = std::max(longest, end - first);
    }
    EXPECT_LE(longest - shortest, 1u);
  }
}

TEST(ThreadPoolTest, AvailableCoresAreTheProcessAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(platform::availableCores(), CPU_COUNT(&set));
  EXPECT_GE(platform::availableCores(), 1);
}

}  // namespace
