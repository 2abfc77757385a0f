#pragma once
// The field kernels as a benchmark argument: every case that takes one is
// run with each kernel the processor has, the x87 reference first, and gets
// the counter "vs_x87", the x87 case's time over its own (from the same run;
// processor time for the one-thread cases, wall-clock time for the others),
// or, in alternateKernels, all kernels in turn on twin worlds.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/FieldKernel.h"

namespace bench {

// This thread's processor seconds: the measure of a one-thread case on a
// shared machine, where the wall clock also counts the waits for a core.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline model::FieldKernel kernelArgument(int64_t value) { return static_cast<model::FieldKernel>(value); }

// The kernels the processor runs, as argument values, x87 first.
inline std::vector<int64_t> kernelArguments() {
  std::vector<int64_t> kernels;
  for (model::FieldKernel kernel : {model::FieldKernel::x87, model::FieldKernel::avx2, model::FieldKernel::avx512})
    if (model::fieldKernelSupported(kernel)) kernels.push_back(static_cast<int64_t>(kernel));
  return kernels;
}

// Sets "vs_x87" from the x87 case with the same key (registered, so run,
// before the others), and labels the case with its kernel.
inline void countVersusX87(benchmark::State& state, const std::string& key, model::FieldKernel kernel,
                           double secondsPerItem) {
  static std::map<std::string, double> x87;
  if (kernel == model::FieldKernel::x87) x87[key] = secondsPerItem;
  const auto reference = x87.find(key);
  if (reference != x87.end() && secondsPerItem > 0) state.counters["vs_x87"] = reference->second / secondsPerItem;
  state.SetLabel(std::string(model::fieldKernelName(kernel)));
}

// One round of `step(kernel)` for every kernel in turn, timed, over the
// benchmark's iterations: the kernels measured under the same load (a shared
// machine's speed drifts between cases run one after another). Sets
// "<kernel>_vs_x87" for each vector kernel, the x87's summed time over its
// own; the time shown is the widest kernel's.
template <class Step>
void alternateKernels(benchmark::State& state, const Step& step) {
  const std::vector<int64_t> kernels = kernelArguments();
  std::vector<double> seconds(kernels.size(), 0.0);
  for (auto _ : state) {
    double widest = 0;
    for (size_t k = 0; k < kernels.size(); ++k) {
      const auto began = std::chrono::steady_clock::now();
      step(kernelArgument(kernels[k]));
      benchmark::ClobberMemory();
      widest = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      seconds[k] += widest;
    }
    state.SetIterationTime(widest);
  }
  for (size_t k = 1; k < kernels.size(); ++k)
    if (seconds[k] > 0)
      state.counters[std::string(model::fieldKernelName(kernelArgument(kernels[k]))) + "_vs_x87"] =
          seconds[0] / seconds[k];
  state.SetLabel(std::string(model::fieldKernelName(kernelArgument(kernels.back()))));
}

}  // namespace bench
