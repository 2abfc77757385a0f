#pragma once
// Where the program's windows go on the screen, as plain geometry (no
// windows involved, so it can be tested alone):
// - freeSpot: a window without a saved place opens where its frame hides
//   none of the program's other windows: the first such spot of the
//   available area, left to right, then top to bottom (so windows fill
//   columns from the left), among the area's top left corner and the places
//   just right of and below the windows there;
//   none while the area has no room;
// - fitWithin: a frame moved (not resized beyond the area) so that it lies
//   wholly within the area, as near its wanted place as can be.
//
//   if (auto spot = freeSpot(frameSize, framesOfOtherWindows, screenArea)) window->move(*spot);
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace platform::gui {

// The top left corner of the frame, or nothing when no spot is free.
std::optional<QPoint> freeSpot(QSize frame, const std::vector<QRect>& taken, const QRect& area);

// The frame's top left corner once moved into the area; a frame larger than
// the area keeps its top left corner on the area's.
QPoint fitWithin(const QRect& frame, const QRect& area);

}  // namespace platform::gui
