/*
 * Draws one status line, redraws it in place and estimates the time left from the pace so far.
 * Counts given to update() pass two time checks, become text in describe() and go to the sink. The
 * start time taken at construction serves both the opening delay and the estimate.
 */
#include "experiment/SweepProgress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "experiment/SweepDirectory.h"
#include "platform/Errors.h"

namespace experiment {

// start_ is read through clock_, so clock_ must stay declared before it: members are initialised
// in declaration order.
SweepProgress::SweepProgress(uint64_t total, bool enabled, Clock clock, Sink sink)
    : total_(total), enabled_(enabled), clock_(std::move(clock)), sink_(std::move(sink)), start_(clock_()) {}

SweepProgress SweepProgress::onStandardError(uint64_t total, bool quiet) {
  return SweepProgress(total, !quiet && isatty(STDERR_FILENO) == 1, steadySeconds, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  });
}

std::string SweepProgress::describe(uint64_t done, uint64_t failed, uint64_t running, uint64_t total,
                                    uint64_t finishedNow, double elapsedSeconds) {
  std::string left = "--:--:--";
  // With total 64, done 12, failed 1, finishedNow 13 and 26 seconds elapsed, 51 runs remain at 2
  // seconds each: 102 seconds, shown as 0:01:42. The test keeps the unsigned subtraction from
  // wrapping.
  const uint64_t remaining = total > done + failed ? total - done - failed : 0;
  if (finishedNow > 0) {
    const double seconds = std::round(elapsedSeconds / static_cast<double>(finishedNow) * static_cast<double>(remaining));
    const auto whole = static_cast<unsigned long long>(seconds);
    left = platform::format("%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return platform::format("runs %llu of %llu done, %llu failed, %llu running, %s left",
                          static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                          static_cast<unsigned long long>(failed), static_cast<unsigned long long>(running),
                          left.c_str());
}

void SweepProgress::update(uint64_t done, uint64_t failed, uint64_t running, uint64_t finishedNow) {
  if (!enabled_) return;
  const double now = clock_();
  if (now - start_ < 1.0 || (showing_ && now - lastDrawn_ < 0.25)) return;
  lastDrawn_ = now;
  showing_ = true;
  // Erasing to the end of the line removes the tail of a longer earlier text.
  sink_("\r" + describe(done, failed, running, total_, finishedNow, now - start_) + "\033[K");
}

void SweepProgress::finish() {
  if (showing_) sink_("\r\033[K");
  showing_ = false;
}

}  // namespace experiment
