#include "platform/gui/TitleWidth.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

namespace platform::gui {

int widthForTitle(const QString& title) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const QFontMetrics metrics(font);
  // A bar is about a line of its text high with a few pixels above and below.
  const int barHeight = metrics.height() + 8;
  constexpr int kBarParts = 4;  // the icon and three buttons
  return metrics.horizontalAdvance(title) + kBarParts * barHeight + 2 * metrics.height();
}

}  // namespace platform::gui
