#pragma once
// The control window's title under -t: the tick the run delivers, handed to
// the window system at most once per interval (the screen's refresh
// interval), so that a run of thousands of ticks a second does not flood the
// window manager with title changes. A tick that arrives within the interval
// of the last one shown is held; the next tick after the interval shows the
// latest tick, and flush() shows a held tick at once (the run halts: the
// title is exact).
//
//   TickTitle title([window](uint64_t t) { window->setWindowTitle(QString::number(t)); });
//   title.setInterval(TickTitle::intervalForRefreshRate(60.0));
//   title.tick(now);     // every delivery
//   title.flush();       // the stopped wait
//
// The clock is injectable for tests. Single-threaded.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace control {

class TickTitle {
 public:
  using Clock = std::chrono::steady_clock;
  // The most titles a second, whatever the screen reports.
  static constexpr double kMaxRate = 60.0;

  explicit TickTitle(std::function<void(uint64_t)> show, std::function<Clock::time_point()> now = Clock::now);

  // One refresh of a screen of that rate (kMaxRate when the rate is unknown,
  // zero or above kMaxRate).
  static Clock::duration intervalForRefreshRate(double hertz);

  void setInterval(Clock::duration interval) { interval_ = interval; }
  Clock::duration interval() const { return interval_; }

  // The run delivers tick `t`: shown now when the interval since the last
  // showing has passed, held otherwise.
  void tick(uint64_t t);
  // A held tick is shown now.
  void flush();

  // The tick shown last, nothing before the first.
  std::optional<uint64_t> shown() const { return shown_; }
  bool isHolding() const { return held_.has_value(); }

 private:
  void show(uint64_t t);

  std::function<void(uint64_t)> show_;
  std::function<Clock::time_point()> now_;
  Clock::duration interval_;
  std::optional<Clock::time_point> lastShown_;
  std::optional<uint64_t> shown_;
  std::optional<uint64_t> held_;
};

}  // namespace control
