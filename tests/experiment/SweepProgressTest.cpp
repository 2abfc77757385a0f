// The sweep's progress line: its text and when it is drawn.
#include "experiment/SweepProgress.h"

#include <gtest/gtest.h>

namespace experiment {
namespace {

// The time left is the elapsed time per run finished in this pass, times the runs neither done nor
// failed. In the second case 60 s / 12 runs * (64 - 10 - 2) = 260 s, or 0:04:20. With no run
// finished yet there is no speed to go by, hence the dashes.
TEST(SweepProgressTest, DescribesRunsAndTheTimeLeft) {
  const struct {
    uint64_t done, failed, running, total, finishedNow;
    double elapsed;
    const char* text;
  } cases[] = {
      {0, 0, 6, 64, 0, 5.0, "runs 0 of 64 done, 0 failed, 6 running, --:--:-- left"},
      {10, 2, 6, 64, 12, 60.0, "runs 10 of 64 done, 2 failed, 6 running, 0:04:20 left"},
      // Kept runs count as done but say nothing of the speed of this pass.
      {50, 0, 4, 64, 2, 10.0, "runs 50 of 64 done, 0 failed, 4 running, 0:01:10 left"},
      {63, 1, 0, 64, 64, 3600.0, "runs 63 of 64 done, 1 failed, 0 running, 0:00:00 left"},
      {1, 0, 1, 3, 1, 4000.0, "runs 1 of 3 done, 0 failed, 1 running, 2:13:20 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SweepProgress::describe(c.done, c.failed, c.running, c.total, c.finishedNow, c.elapsed), c.text);
  }
}

TEST(SweepProgressTest, WaitsASecondRedrawsAtMostFourTimesASecondAndClears) {
  double now = 100.0;
  std::vector<std::string> drawn;
  // The clock and the output are passed in; the lambda reads `now` by reference, so assigning to
  // it moves time on without any waiting.
  SweepProgress progress(10, true, [&] { return now; }, [&](std::string_view t) { drawn.emplace_back(t); });
  progress.update(1, 0, 2, 1);
  now = 100.9;
  progress.update(1, 0, 2, 1);
  EXPECT_TRUE(drawn.empty());
  now = 101.0;
  progress.update(2, 0, 2, 2);
  now = 101.1;
  progress.update(3, 0, 2, 3);
  now = 101.3;
  progress.update(4, 0, 2, 4);
  // Drawn at 101.0 and 101.3; the update at 101.1 came only 0.1 s after a drawing and was dropped.
  ASSERT_EQ(drawn.size(), 2u);
  // 2 runs in 1 s leave 8 runs, or 4 s.
  EXPECT_EQ(drawn[0], "\rruns 2 of 10 done, 0 failed, 2 running, 0:00:04 left\033[K");
  progress.finish();
  EXPECT_EQ(drawn.back(), "\r\033[K");

  SweepProgress off(10, false, [&] { return now; }, [&](std::string_view t) { drawn.emplace_back(t); });
  now = 200.0;
  off.update(1, 0, 1, 1);
  off.finish();
  // Still the two lines and the clearing.
  EXPECT_EQ(drawn.size(), 3u);
}

}  // namespace
}  // namespace experiment
