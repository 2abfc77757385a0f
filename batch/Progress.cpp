/*
 * Draws a single status line over itself, throttled by an injected clock. Each update passes the
 * enabled, delay and interval checks before text reaches the sink, and finish() erases only what
 * an update drew.
 */
#include "batch/Progress.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/Errors.h"

namespace batch {
namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";

std::string clockText(double seconds) {
  // Clamped at zero before the unsigned cast; 3725.4 rounds to 3725 and prints as 1:02:05.
  const auto whole = static_cast<uint64_t>(std::llround(std::max(0.0, seconds)));
  return platform::format("%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600, whole / 60 % 60, whole % 60);
}

}  // namespace

Progress::Progress(uint64_t total, bool enabled, Clock clock, Sink sink, uint64_t first)
    : total_(total), first_(first), enabled_(enabled), clock_(std::move(clock)), sink_(std::move(sink)) {
  if (enabled_) start_ = clock_();
}

Progress Progress::onStandardError(uint64_t total, bool quiet, uint64_t first) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  return Progress(
      total, terminal && !quiet,
      [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
      },
      [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      },
      first);
}

std::string Progress::describe(uint64_t done, uint64_t total, double elapsed, uint64_t first) {
  const double rate = elapsed > 0 && done > first ? static_cast<double>(done - first) / elapsed : 0.0;
  std::string text = platform::format("tick %" PRIu64 " of %" PRIu64 "  %.0f ticks/s", done, total, rate);
  // The done <= total test keeps the unsigned subtraction from wrapping. With first 100, done 500,
  // total 1000 and 2 s elapsed, the rate is 200 and 2.5 s remain, shown as 0:00:03.
  if (rate > 0 && done <= total) text += "  " + clockText(static_cast<double>(total - done) / rate) + " left";
  return text;
}

void Progress::update(uint64_t done) {
  if (!enabled_) return;
  const double now = clock_();
  const double elapsed = now - start_;
  if (elapsed < kDelay) return;
  // The interval applies only while a line is showing, so the first draw is not held back by
  // lastDrawn_.
  if (showing_ && now - lastDrawn_ < kInterval) return;
  lastDrawn_ = now;
  showing_ = true;
  sink_("\r" + describe(done, total_, elapsed, first_) + std::string(kEraseToEnd));
}

void Progress::finish() {
  if (!showing_) return;
  // Reset so that a second finish() writes nothing.
  showing_ = false;
  sink_("\r" + std::string(kEraseToEnd));
}

}  // namespace batch
