// The field update alone, and the limit it is held against: the same
// extended-precision arithmetic per cell (both passes: new values, display
// values) as a tight loop over a padded array with ping-pong buffers, with no
// occupancy to read and no wrapping to do.
//
//   BM_FieldStep/<size>/<kernel>
//                             FinSpace::stepRFin on a size x size world with
//                             1% of the cells holding a male and 1% a female,
//                             with each field kernel (0 x87, 1 avx2, 2 avx512;
//                             "vs_x87" the x87 case's time over this one)
//   BM_FieldStepLimit/<size>  the bare arithmetic on the same field, one thread
//   BM_FieldStepThreads/<size>/<threads>/<kernel>
//                             stepRFin split over that many threads; the
//                             counter "speedup" is the time of one thread on
//                             the same size and kernel in the same run over
//                             this one, "vs_x87" as above
//   BM_FieldStepLimitThreads/<size>/<threads>
//                             the bare arithmetic split the same way over a
//                             pool: the speedup the machine allows at the
//                             moment, the limit of the series above
//   BM_FieldStepSpeedup/<size>/<threads>
//                             one step on one thread and one on that many,
//                             alternately, on twin worlds: "speedup" is the
//                             ratio of their summed times, both measured under
//                             the same load (the series above takes the two
//                             times minutes apart, and a shared machine's speed
//                             drifts); the time shown is the threaded step's
//   BM_FieldArithmeticThreads/<threads>
//                             the arithmetic alone, on three rows that stay in
//                             each thread's first-level cache, the same number
//                             of cells a thread as at 2048: how far the cores
//                             themselves scale on the x87 unit (virtual cores
//                             may share a physical one), with memory out of it
//   BM_FieldStepKernels/<size>/<threads>
//                             one step with each kernel in turn on twin
//                             worlds: "avx2_vs_x87", "avx512_vs_x87" the
//                             x87's summed time over that kernel's, all under
//                             the same load; the time shown is the widest
//                             kernel's step
// Items are cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/KernelCases.h"
#include "model/FieldArithmetic.h"
#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "platform/ThreadPool.h"

namespace {

constexpr int64_t kWorldSizes[] = {75, 512, 2048};
constexpr int64_t kLimitSizes[] = {512, 2048};
constexpr int64_t kScalingSizes[] = {512, 1024, 2048};
constexpr int64_t kScalingThreads[] = {1, 2, 4, 8};
constexpr double kAgentShare = 0.01;
// Both benchmarks restart from the same initial field every kRestart steps:
// the x87 unit's timing depends a little on the values, so both must see the
// same ones (a field left alone decays toward 0 where no male holds it up).
constexpr int kRestart = 16;

std::vector<int32_t> initialField(int32_t size) {
  std::mt19937 rng(20240611u + static_cast<uint32_t>(size));
  std::uniform_int_distribution<int32_t> value(0, 2000);
  std::vector<int32_t> cells(static_cast<size_t>(size) * size);
  for (int32_t& c : cells) c = value(rng);
  return cells;
}

struct World {
  explicit World(int32_t size) {
    space.setSizeXY(size, size)->setEp(0.05)->setBetf(0.7)->setBetm(0.5)->setDelt(1.0);
    space.createEnd();
    const std::vector<int32_t> field = initialField(size);
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) space.getFinLattice()->put(x, y, field[static_cast<size_t>(y) * size + x]);
    std::mt19937 rng(7u + static_cast<uint32_t>(size));
    std::uniform_int_distribution<int32_t> coordinate(0, size - 1);
    std::uniform_real_distribution<double> gam(0.0001, 0.001);
    const size_t count = static_cast<size_t>(kAgentShare * size * size + 0.5);
    space.setFemAgentOverwriteWarnings(false);
    while (males.size() < count) {
      const int32_t x = coordinate(rng), y = coordinate(rng);
      if (space.getMenAgentAtXY(x, y) != nullptr) continue;
      model::Menagent& m = males.emplace_back();
      m.setMenFin(space.getFinAtXY(x, y))->setMenGam(gam(rng));
      space.addMenAgentAtXY(&m, x, y);
    }
    while (females.size() < count) {
      const int32_t x = coordinate(rng), y = coordinate(rng);
      if (space.getFemAgentAtXY(x, y) != nullptr) continue;
      space.addFemAgentAtXY(&females.emplace_back(), x, y);
    }
  }
  model::FinSpace space;
  std::deque<model::Menagent> males;
  std::deque<model::Femagent> females;
};

void BM_FieldStep(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const model::FieldKernel kernel = bench::kernelArgument(state.range(1));
  World world(size);
  world.space.setFieldKernel(kernel);
  const std::vector<int32_t> start = initialField(size);
  int steps = 0;
  const double began = bench::threadSeconds();
  for (auto _ : state) {
    if (steps++ % kRestart == 0) std::copy(start.begin(), start.end(), world.space.getFinLattice()->data());
    world.space.stepRFin();
    benchmark::DoNotOptimize(world.space.getFinLattice()->data());
    benchmark::ClobberMemory();
  }
  const double perStep = (bench::threadSeconds() - began) / static_cast<double>(steps);
  bench::countVersusX87(state, "step " + std::to_string(size), kernel, perStep);
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

// Ping-pong over (size + 2)^2 arrays whose border holds the wrapped copies.
class PaddedField {
 public:
  explicit PaddedField(int32_t size)
      : size_(size), pitch_(size + 2), a_(cells()), b_(cells()), display_(static_cast<size_t>(size) * size),
        start_(initialField(size)) {
    restart();
  }

  void restart() {
    for (int32_t y = 0; y < size_; ++y)
      std::copy_n(start_.data() + static_cast<size_t>(y) * size_, size_, a_.data() + index(1, y + 1));
    refreshBorder(a_);
  }

  void step() {
    stepRows(1, size_ + 1);
    finishStep();
  }

  // The same step with its rows split over a pool, as the field update splits them.
  void step(platform::ThreadPool& pool, int parts) {
    pool.run(parts, [&](int part) {
      stepRows(1 + static_cast<int32_t>(int64_t{size_} * part / parts),
               1 + static_cast<int32_t>(int64_t{size_} * (part + 1) / parts));
    });
    finishStep();
  }

  const int32_t* data() const { return a_.data(); }

 private:
  // New values and display values of the padded rows [first, end).
  void stepRows(int32_t first, int32_t end) {
    const long double epsilon = 0.05;
    const long double betta = model::detail::kBettaDefault;
    const long double gamma = model::detail::kGammaDefault;
    const int32_t* __restrict src = a_.data();
    int32_t* __restrict dst = b_.data();
    for (int32_t y = first; y < end; ++y) {
      const size_t row = static_cast<size_t>(y) * pitch_;
      for (int32_t x = 1; x <= size_; ++x) {
        const size_t i = row + x;
        const int32_t here = src[i];
        const int64_t laplacian = static_cast<int64_t>(src[i + pitch_]) + src[i - 1] + src[i - pitch_] + src[i + 1] -
                                  4 * static_cast<int64_t>(here);
        dst[i] = model::detail::storeFieldValue(model::detail::fieldNewValue(here, laplacian, epsilon, betta, gamma));
      }
      int32_t* out = display_.data() + static_cast<size_t>(y - 1) * size_;
      for (int32_t x = 1; x <= size_; ++x) out[x - 1] = model::detail::displayValue(dst[row + x]);
    }
  }
  void finishStep() {
    refreshBorder(b_);
    std::swap(a_, b_);
  }

  size_t cells() const { return static_cast<size_t>(pitch_) * pitch_; }
  size_t index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * pitch_ + x; }
  void refreshBorder(std::vector<int32_t>& f) {
    for (int32_t y = 1; y <= size_; ++y) {
      f[index(0, y)] = f[index(size_, y)];
      f[index(size_ + 1, y)] = f[index(1, y)];
    }
    for (int32_t x = 0; x < pitch_; ++x) {
      f[index(x, 0)] = f[index(x, size_)];
      f[index(x, size_ + 1)] = f[index(x, 1)];
    }
  }

  int32_t size_;
  int32_t pitch_;
  std::vector<int32_t> a_;
  std::vector<int32_t> b_;
  std::vector<int32_t> display_;
  std::vector<int32_t> start_;
};

void BM_FieldStepLimit(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  PaddedField field(size);
  int steps = 0;
  for (auto _ : state) {
    if (steps++ % kRestart == 0) field.restart();
    field.step();
    benchmark::DoNotOptimize(field.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

// The case's "speedup" counter: `work` times one thread's seconds per round
// over this case's, from the run's own 1-thread case of the same series and
// size (registered, so run, before the others of its size).
void countSpeedup(benchmark::State& state, const std::string& series, int64_t size, int32_t threads, double perRound,
                  double work = 1) {
  static std::map<std::pair<std::string, int64_t>, double> oneThread;
  const auto key = std::make_pair(series, size);
  if (threads == 1) oneThread[key] = perRound;
  const auto one = oneThread.find(key);
  if (one != oneThread.end() && one->second > 0) state.counters["speedup"] = work * one->second / perRound;
}

void BM_FieldStepThreads(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto threads = static_cast<int32_t>(state.range(1));
  const model::FieldKernel kernel = bench::kernelArgument(state.range(2));
  World world(size);
  world.space.setThreads(threads)->setFieldKernel(kernel);
  const std::vector<int32_t> start = initialField(size);
  int steps = 0;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (steps++ % kRestart == 0) std::copy(start.begin(), start.end(), world.space.getFinLattice()->data());
    world.space.stepRFin();
    benchmark::DoNotOptimize(world.space.getFinLattice()->data());
    benchmark::ClobberMemory();
  }
  const double perStep =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / static_cast<double>(steps);
  countSpeedup(state, "field step " + std::string(model::fieldKernelName(kernel)), size, threads, perStep);
  bench::countVersusX87(state, "threads " + std::to_string(size) + "/" + std::to_string(threads), kernel, perStep);
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

void BM_FieldStepKernels(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto threads = static_cast<int32_t>(state.range(1));
  std::map<model::FieldKernel, std::unique_ptr<World>> twins;
  for (int64_t kernel : bench::kernelArguments()) {
    auto& world = twins[bench::kernelArgument(kernel)];
    world = std::make_unique<World>(size);
    world->space.setThreads(threads)->setFieldKernel(bench::kernelArgument(kernel));
  }
  const std::vector<int32_t> start = initialField(size);
  std::map<model::FieldKernel, int> steps;
  bench::alternateKernels(state, [&](model::FieldKernel kernel) {
    World& world = *twins[kernel];
    if (steps[kernel]++ % kRestart == 0) std::copy(start.begin(), start.end(), world.space.getFinLattice()->data());
    world.space.stepRFin();
  });
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

void BM_FieldStepSpeedup(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto threads = static_cast<int32_t>(state.range(1));
  World single(size);
  World split(size);
  split.space.setThreads(threads);
  const std::vector<int32_t> start = initialField(size);
  auto timedStep = [&](World& world, int steps) {
    if (steps % kRestart == 0) std::copy(start.begin(), start.end(), world.space.getFinLattice()->data());
    const auto began = std::chrono::steady_clock::now();
    world.space.stepRFin();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  double oneThread = 0;
  double threaded = 0;
  int steps = 0;
  for (auto _ : state) {
    oneThread += timedStep(single, steps);
    const double seconds = timedStep(split, steps);
    threaded += seconds;
    state.SetIterationTime(seconds);
    ++steps;
  }
  state.counters["speedup"] = oneThread / threaded;
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

// The bare arithmetic split over the same pool: how far the machine lets any
// such loop scale at the moment, the limit of the series above.
void BM_FieldStepLimitThreads(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto threads = static_cast<int32_t>(state.range(1));
  PaddedField field(size);
  platform::ThreadPool pool(threads);
  const int parts = std::min<int>(size, 16 * threads);
  int steps = 0;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (steps++ % kRestart == 0) field.restart();
    field.step(pool, parts);
    benchmark::DoNotOptimize(field.data());
    benchmark::ClobberMemory();
  }
  const double perStep =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / static_cast<double>(steps);
  countSpeedup(state, "limit", size, threads, perStep);
  state.SetItemsProcessed(state.iterations() * int64_t{size} * size);
}

void BM_FieldArithmeticThreads(benchmark::State& state) {
  constexpr int32_t kWidth = 2048;
  constexpr int32_t kRowsPerThread = 256;
  const auto threads = static_cast<int32_t>(state.range(0));
  const std::vector<int32_t> start = initialField(kWidth);
  platform::ThreadPool pool(threads);
  const int parts = 16 * threads;
  const int rowsPerPart = kRowsPerThread * threads / parts;
  std::vector<int32_t> sinks(static_cast<size_t>(parts));
  int rounds = 0;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pool.run(parts, [&](int part) {
      // Three rows of the initial field, then rowsPerPart rows of new values
      // computed from them over and over.
      std::vector<int32_t> rows(start.begin() + static_cast<ptrdiff_t>(part % 16) * kWidth,
                                start.begin() + static_cast<ptrdiff_t>(part % 16 + 3) * kWidth);
      std::vector<int32_t> out(kWidth);
      const int32_t* __restrict south = rows.data();
      const int32_t* __restrict here = rows.data() + kWidth;
      const int32_t* __restrict north = rows.data() + 2 * kWidth;
      int32_t* __restrict dst = out.data();
      const long double epsilon = 0.05;
      const long double betta = model::detail::kBettaDefault;
      const long double gamma = model::detail::kGammaDefault;
      int32_t sum = 0;
      for (int r = 0; r < rowsPerPart; ++r) {
        for (int32_t x = 1; x < kWidth - 1; ++x) {
          const int64_t laplacian = static_cast<int64_t>(north[x]) + here[x - 1] + south[x] + here[x + 1] -
                                    4 * static_cast<int64_t>(here[x]);
          dst[x] = model::detail::storeFieldValue(model::detail::fieldNewValue(here[x], laplacian, epsilon, betta, gamma));
        }
        benchmark::DoNotOptimize(dst);
        sum += dst[r % (kWidth - 2) + 1];
      }
      sinks[static_cast<size_t>(part)] = sum;
    });
    benchmark::DoNotOptimize(sinks.data());
    ++rounds;
  }
  // Each thread's share is the same in every case, so the speedup is the
  // threads times one thread's round over this one.
  const double perRound =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / static_cast<double>(rounds);
  countSpeedup(state, "arithmetic", kWidth, threads, perRound, threads);
  state.SetItemsProcessed(state.iterations() * int64_t{kRowsPerThread} * threads * (kWidth - 2));
}

void scalingCases(benchmark::internal::Benchmark* b) {
  for (int64_t size : kScalingSizes)
    for (int64_t threads : kScalingThreads) b->Args({size, threads});
}

void worldSizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : kWorldSizes)
    for (int64_t kernel : bench::kernelArguments()) b->Args({size, kernel});
}
// The thread series with every kernel: for each size and kernel, one thread
// first (the speedup's reference), and each size's x87 cases before the others.
void scalingKernelCases(benchmark::internal::Benchmark* b) {
  for (int64_t size : kScalingSizes)
    for (int64_t kernel : bench::kernelArguments())
      for (int64_t threads : kScalingThreads) b->Args({size, threads, kernel});
}
void limitSizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : kLimitSizes) b->Arg(size);
}

// On a shared machine the fastest of several repetitions is the figure to
// compare (run with --benchmark_repetitions=N).
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_FieldStep)->Apply(worldSizes)->ArgNames({"size", "kernel"})->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldStepLimit)->Apply(limitSizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldStepLimitThreads)
    ->Apply(scalingCases)
    ->ArgNames({"size", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldStepSpeedup)
    ->Args({2048, 8})
    ->Args({2048, 4})
    ->Args({512, 8})
    ->ArgNames({"size", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldStepKernels)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int64_t size : kWorldSizes)
        for (int64_t threads : {1, 8}) b->Args({size, threads});
    })
    ->ArgNames({"size", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldArithmeticThreads)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int64_t threads : kScalingThreads) b->Arg(threads);
    })
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FieldStepThreads)
    ->Apply(scalingKernelCases)
    ->ArgNames({"size", "threads", "kernel"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
