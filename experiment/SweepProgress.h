#pragma once
// The progress line of a sweep on a terminal's standard error:
//
//   runs 12 of 64 done, 1 failed, 6 running, 0:01:23 left
//
// Redrawn in place at most every quarter of a second, nothing during the
// first second; finish() clears it. The time left is the time per finished
// run so far in this pass times the runs still to do, shared by the runs
// that go at once. Clock and output are injected for tests. Single-threaded.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace experiment {

class SweepProgress {
 public:
  using Clock = std::function<double()>;
  using Sink = std::function<void(std::string_view)>;

  SweepProgress(uint64_t total, bool enabled, Clock clock, Sink sink);
  // On standard error when it is a terminal and not `quiet`.
  static SweepProgress onStandardError(uint64_t total, bool quiet);

  // `done` and `failed` count every run of the sweep with a result (kept ones
  // included); `finishedNow` those that finished in this pass.
  void update(uint64_t done, uint64_t failed, uint64_t running, uint64_t finishedNow);
  void finish();

  static std::string describe(uint64_t done, uint64_t failed, uint64_t running, uint64_t total,
                              uint64_t finishedNow, double elapsedSeconds);

 private:
  uint64_t total_;
  bool enabled_;
  Clock clock_;
  Sink sink_;
  double start_;
  double lastDrawn_ = -1;
  bool showing_ = false;
};

}  // namespace experiment
