// Where windows without a saved place open, and how a frame is moved onto
// the screen: plain geometry, in tables.
#include "platform/gui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using platform::gui::fitWithin;
using platform::gui::freeSpot;

// The gap cases turn on exact sizes: between windows ending at row 200 and starting at row 300
// there are 100 rows, so a frame 100 high fits at (0, 200), while one 150 high must go to column
// 300, right of both. Where a column is full, the next x is the right edge of the window standing
// in it, as with 150.
TEST(WindowPlacement, AFreeSpotHidesNoWindowAndFillsColumnsFromTheLeft) {
  const QRect screen(0, 0, 1000, 700);
  struct {
    const char* name;
    QSize frame;
    std::vector<QRect> taken;
    QRect area;
    std::optional<QPoint> spot;
  } cases[] = {
      {"an empty screen: its corner", {200, 100}, {}, screen, QPoint(0, 0)},
      {"an area that starts below a panel", {200, 100}, {}, QRect(0, 30, 1000, 670), QPoint(0, 30)},
      {"below the first window", {200, 100}, {{0, 0, 120, 200}}, screen, QPoint(0, 200)},
      {"right of a column that is full", {200, 300}, {{0, 0, 150, 500}}, screen, QPoint(150, 0)},
      {"between two windows where it fits",
       {100, 100},
       {{0, 0, 300, 200}, {0, 300, 300, 400}},
       screen,
       QPoint(0, 200)},
      {"not in a gap too small", {100, 150}, {{0, 0, 300, 200}, {0, 300, 300, 400}}, screen, QPoint(300, 0)},
      {"a window larger than the screen: none", {1200, 100}, {}, screen, std::nullopt},
      {"a screen without room: none", {600, 600}, {{0, 0, 500, 700}}, screen, std::nullopt},
      {"windows off the area do not count", {200, 100}, {{-500, 0, 400, 700}}, screen, QPoint(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QPoint> spot = freeSpot(c.frame, c.taken, c.area);
    // Stops the test when only one side holds a point, since the lines below dereference both.
    ASSERT_EQ(spot.has_value(), c.spot.has_value());
    if (!spot) continue;
    EXPECT_EQ(*spot, *c.spot);
    const QRect placed(*spot, c.frame);
    EXPECT_TRUE(c.area.contains(placed));
    // Touching edges are allowed: a frame at row 200 with height 100 covers rows 200 to 299 and
    // does not intersect a window that starts at 300.
    for (const QRect& t : c.taken) EXPECT_FALSE(t.intersects(placed));
  }
}

// Each axis is settled on its own. Past the bottom right corner, x becomes 1024 - 452 = 572 and y
// becomes 768 - 475 = 293. A frame 2000 wide cannot fit, so x goes to the left edge, while its y
// of 300 stays because 300 + 100 is within 768.
TEST(WindowPlacement, AFrameIsMovedWhollyOntoTheArea) {
  const QRect screen(0, 0, 1024, 768);
  struct {
    const char* name;
    QRect frame;
    QPoint fitted;
  } cases[] = {
      {"on the screen: stays", {100, 100, 300, 200}, {100, 100}},
      {"past the bottom right corner", {1500, 1100, 452, 475}, {572, 293}},
      {"partly past the right edge", {900, 50, 200, 100}, {824, 50}},
      {"above and left of the screen", {-50, -20, 100, 100}, {0, 0}},
      {"larger than the screen: at its corner", {300, 300, 2000, 100}, {0, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitWithin(c.frame, screen), c.fitted);
  }
}

}  // namespace
