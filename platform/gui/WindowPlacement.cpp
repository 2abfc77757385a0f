/*
 * Computes top left corners only, from frames and an area in the same coordinates, and leaves
 * moving the window to the caller.
 */
#include "platform/gui/WindowPlacement.h"

#include <algorithm>

namespace platform::gui {

std::optional<QPoint> freeSpot(QSize frame, const std::vector<QRect>& taken, const QRect& area) {
  if (frame.isEmpty() || area.isEmpty()) return std::nullopt;
  std::vector<int> xs{area.left()};
  std::vector<int> ys{area.top()};
  for (const QRect& t : taken) {
    // The first column past the frame: x 0 and width 100 give 100, where a candidate touches the
    // frame without intersecting it.
    xs.push_back(t.x() + t.width());
    ys.push_back(t.y() + t.height());
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (const int x : xs) {
    for (const int y : ys) {
      const QRect candidate(QPoint(x, y), frame);
      if (!area.contains(candidate)) continue;
      if (std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(candidate); }))
        return candidate.topLeft();
    }
  }
  return std::nullopt;
}

QPoint fitWithin(const QRect& frame, const QRect& area) {
  auto within = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
  // The inner max matters for an oversized frame: 1000 wide in an area 800 wide from 0, the upper
  // bound is 0, not -200.
  return QPoint(within(frame.x(), area.left(), std::max(area.left(), area.x() + area.width() - frame.width())),
                within(frame.y(), area.top(), std::max(area.top(), area.y() + area.height() - frame.height())));
}

}  // namespace platform::gui
