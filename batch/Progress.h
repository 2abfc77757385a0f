#pragma once
// The progress line of a long run on a terminal's standard error:
//
//   tick 41200 of 100000  20593 ticks/s  0:00:02 left
//
// Nothing is shown during the first second (a short run prints nothing);
// then the line is redrawn in place at most every quarter of a second, and
// finish() clears it. The clock and the output are injected, so the rules
// can be tested without waiting. Single-threaded.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace batch {

class Progress {
 public:
  using Clock = std::function<double()>;  // seconds, steady
  using Sink = std::function<void(std::string_view)>;

  static constexpr double kDelay = 1.0;
  static constexpr double kInterval = 0.25;

  // A disabled progress never writes. `first` ticks were done before this
  // process began (a resumed run); the rate counts only the ticks after them.
  Progress(uint64_t total, bool enabled, Clock clock, Sink sink, uint64_t first = 0);

  // The usual one: on standard error when it is a terminal and not `quiet`.
  static Progress onStandardError(uint64_t total, bool quiet, uint64_t first = 0);

  // `done` ticks of the total are complete.
  void update(uint64_t done);
  // Clears the line, if one was drawn.
  void finish();

  bool isShowing() const { return showing_; }

  // The text of the line, without the carriage return and erase.
  static std::string describe(uint64_t done, uint64_t total, double elapsedSeconds, uint64_t first = 0);

 private:
  uint64_t total_;
  uint64_t first_;
  bool enabled_;
  Clock clock_;
  Sink sink_;
  double start_ = 0;
  double lastDrawn_ = 0;
  bool showing_ = false;
};

}  // namespace batch
