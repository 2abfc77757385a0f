// The progress line: silent for a short run, redrawn at most four times a
// second, cleared at the end. Time is moved by hand.
#include "batch/Progress.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using namespace headless;

class ProgressLine : public ::testing::Test {
 protected:
  Progress make(bool enabled) {
    return Progress(1000, enabled, [this] { return now_; }, [this](std::string_view text) { written_.emplace_back(text); });
  }
  double now_ = 100.0;
  std::vector<std::string> written_;
};

TEST_F(ProgressLine, ARunShorterThanASecondPrintsNothing) {
  Progress progress = make(true);
  for (int tick = 1; tick <= 1000; ++tick) {
    now_ = 100.0 + tick * 0.0009;
    progress.update(static_cast<uint64_t>(tick));
  }
  progress.finish();
  EXPECT_TRUE(written_.empty());
}

TEST_F(ProgressLine, RedrawnAtMostEveryQuarterSecondAndClearedAtTheEnd) {
  Progress progress = make(true);
  // 1000 ticks at 4 ms each: 4 s in all, 3 s of them after the first second.
  for (int tick = 1; tick <= 1000; ++tick) {
    now_ = 100.0 + tick * 0.004;
    progress.update(static_cast<uint64_t>(tick));
  }
  ASSERT_FALSE(written_.empty());
  EXPECT_LE(written_.size(), 13u);  // 3 s / 0.25 s, plus the first line
  EXPECT_GE(written_.size(), 11u);
  for (const std::string& line : written_) {
    EXPECT_EQ(line.front(), '\r');
    EXPECT_NE(line.find(" of 1000"), std::string::npos) << line;
  }
  progress.finish();
  EXPECT_EQ(written_.back(), "\r\x1b[K");
}

TEST_F(ProgressLine, DisabledNeverWrites) {
  Progress progress = make(false);
  for (int tick = 1; tick <= 1000; ++tick) {
    now_ += 0.01;
    progress.update(static_cast<uint64_t>(tick));
  }
  progress.finish();
  EXPECT_TRUE(written_.empty());
}

TEST(ProgressText, TicksRateAndTimeLeft) {
  EXPECT_EQ(Progress::describe(250, 1000, 2.0), "tick 250 of 1000  125 ticks/s  0:00:06 left");
  EXPECT_EQ(Progress::describe(1, 7201, 1.0), "tick 1 of 7201  1 ticks/s  2:00:00 left");
  // Resumed at tick 100: the rate is that of this process's ticks.
  EXPECT_EQ(Progress::describe(150, 200, 2.0, 100), "tick 150 of 200  25 ticks/s  0:00:02 left");
}

}  // namespace
}  // namespace batch
