// The control window's tick title: held within the refresh interval, the
// latest tick shown once it has passed, exact after a flush.
#include "control/TickTitle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using control::TickTitle;
using std::chrono::milliseconds;

// Each step moves the clock to `atMs`, then delivers `tick` or (tick < 0) flushes.
struct TitleStep {
  // Time since the clock's epoch, not since the previous step.
  int atMs;
  long tick;
};

// With a 10 ms interval, the fast case shows 0 at once, holds 1, 2 and 3 in turn, each replacing
// the last, and shows 4 at 10 ms.
TEST(TickTitle, ShowsAtMostOneTitlePerIntervalAndTheExactTickOnFlush) {
  struct {
    const char* name;
    std::vector<TitleStep> steps;
    // Expected titles in order; a tick still held when the steps end, such as 5 at 11 ms, is
    // absent.
    std::vector<uint64_t> shown;
  } cases[] = {
      {"slow ticks: every one shown", {{0, 0}, {20, 1}, {40, 2}}, {0, 1, 2}},
      {"fast ticks: the first, then the latest once the interval passed",
       {{0, 0}, {1, 1}, {2, 2}, {9, 3}, {10, 4}, {11, 5}},
       {0, 4}},
      {"a halt shows the held tick at once", {{0, 0}, {1, 1}, {2, 2}, {3, -1}}, {0, 2}},
      {"a flush with nothing held shows nothing", {{0, 0}, {50, -1}, {60, -1}}, {0}},
      {"the interval counts from the flush", {{0, 0}, {5, 1}, {6, -1}, {12, 2}, {16, 3}}, {0, 1, 3}},
      {"a tick shown already is not handed over again", {{0, 7}, {20, 7}}, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TickTitle::Clock::time_point now{};
    std::vector<uint64_t> shown;
    // The title reads `now` by reference, so assigning it below moves the clock without sleeping.
    TickTitle title([&shown](uint64_t t) { shown.push_back(t); }, [&now] { return now; });
    title.setInterval(milliseconds(10));
    for (const TitleStep& step : c.steps) {
      now = TickTitle::Clock::time_point(milliseconds(step.atMs));
      if (step.tick < 0)
        title.flush();
      else
        title.tick(static_cast<uint64_t>(step.tick));
    }
    EXPECT_EQ(shown, c.shown);
    // Checked only where the last step is a flush, since a case ending in a tick may rightly still
    // hold it.
    EXPECT_FALSE(title.isHolding() && c.steps.back().tick < 0);
  }
}

// Zero, negative and NaN rates must give the 60 Hz interval too.
TEST(TickTitle, IntervalIsTheScreensRefreshCappedAtSixtyAHertz) {
  using std::chrono::duration;
  struct {
    double hertz;
    double seconds;
  } cases[] = {
      {30.0, 1.0 / 30.0},
      {60.0, 1.0 / 60.0},
      {144.0, 1.0 / 60.0},
      {0.0, 1.0 / 60.0},
      {-5.0, 1.0 / 60.0},
      {std::numeric_limits<double>::quiet_NaN(), 1.0 / 60.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    const duration<double> got = TickTitle::intervalForRefreshRate(c.hertz);
    // The slack is one nanosecond: 1/60 s is 16666666.67 ns, so whole nanoseconds cannot hold it
    // exactly.
    EXPECT_NEAR(got.count(), c.seconds, 1e-9);
  }
}

}  // namespace
