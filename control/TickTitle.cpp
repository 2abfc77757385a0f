/*
 * Thins a stream of ticks to one showing per interval: tick() shows or holds, flush() releases the
 * held tick, and both end in show().
 */
#include "control/TickTitle.h"

namespace control {

TickTitle::TickTitle(std::function<void(uint64_t)> show, std::function<Clock::time_point()> now)
    : show_(std::move(show)), now_(std::move(now)), interval_(intervalForRefreshRate(kMaxRate)) {}

TickTitle::Clock::duration TickTitle::intervalForRefreshRate(double hertz) {
  // NaN fails both comparisons and takes the maximum rate too.
  const double rate = hertz > 0.0 && hertz <= kMaxRate ? hertz : kMaxRate;
  // The cast truncates: 60 Hz gives 16666666 ns on a nanosecond clock.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

void TickTitle::tick(uint64_t t) {
  const Clock::time_point now = now_();
  if (lastShown_ && now - *lastShown_ < interval_) {
    held_ = t;
    return;
  }
  lastShown_ = now;
  show(t);
}

void TickTitle::flush() {
  if (!held_) return;
  lastShown_ = now_();
  show(*held_);
}

void TickTitle::show(uint64_t t) {
  // Cleared even for a repeated tick, so flush() cannot later bring back an older one.
  held_.reset();
  if (shown_ == t) return;
  shown_ = t;
  if (show_) show_(t);
}

}  // namespace control
