#pragma once
// The look that the graph and histogram windows share: small type and
// margins so that every label fits whole into a 400 x 247 window, colours of
// the chart cycle, and tick intervals of 1, 2 or 5 times a power of ten.
#include <QColor>
#include <QFont>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <cstddef>

#include "platform/gui/X11Colors.h"

namespace platform::gui::detail {

inline constexpr int kChartWindowWidth = 400;
inline constexpr int kChartWindowHeight = 247;
inline constexpr qreal kChartPointSize = 7.5;

inline QColor chartColor(size_t series) {
  const auto rgb = lookupX11Color(kChartColorCycle[series % kChartColorCycle.size()]);
  return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : QColor(Qt::white);
}

inline QFont smallChartFont(QFont font) {
  font.setPointSizeF(kChartPointSize);
  return font;
}

inline void styleChart(QChart* chart) {
  chart->setMargins(QMargins(2, 2, 2, 2));
  // Square corners: the background is repainted under every changed bar or
  // line, and a plain rectangle is the cheapest fill.
  chart->setBackgroundRoundness(0);
  QFont title = chart->titleFont();
  title.setPointSizeF(kChartPointSize + 1.5);
  chart->setTitleFont(title);
}

inline void styleAxis(QValueAxis* axis) {
  axis->setLabelsFont(smallChartFont(axis->labelsFont()));
  QFont title = smallChartFont(axis->titleFont());
  title.setBold(false);
  axis->setTitleFont(title);
}

// The smallest interval of 1, 2 or 5 times a power of ten that divides
// `span` into at most `maxTicks` steps, never below `minimum`.
inline double niceTickInterval(double span, int maxTicks, double minimum) {
  if (!(span > 0)) return minimum;
  const double rough = span / maxTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * power >= rough) {
      step = factor * power;
      break;
    }
  return step < minimum ? minimum : step;
}

// Ticks at whole multiples of a nice interval over [low, high]. An axis
// already showing that is left alone: a change lays the whole chart out again.
inline void setNiceTicks(QValueAxis* axis, double low, double high, double minimumInterval) {
  if (axis->min() != low || axis->max() != high) axis->setRange(low, high);
  if (axis->tickType() != QValueAxis::TicksDynamic) axis->setTickType(QValueAxis::TicksDynamic);
  if (axis->tickAnchor() != 0) axis->setTickAnchor(0);
  const double interval = niceTickInterval(high - low, 5, minimumInterval);
  if (axis->tickInterval() != interval) axis->setTickInterval(interval);
}

// The same over the data's range [low, high] widened to the nearest
// multiples outside it of the nice interval that divides it into at most
// `steps`, so that the axis keeps its range, and the chart its layout,
// while the data stay within it.
inline void setNiceTicksAround(QValueAxis* axis, double low, double high, double minimumInterval, int steps) {
  const double interval = niceTickInterval(high - low, steps, minimumInterval);
  double from = std::floor(low / interval) * interval;
  double to = std::ceil(high / interval) * interval;
  if (!(to > from)) to = from + interval;
  setNiceTicks(axis, from, to, minimumInterval);
}

// Keeps the interval nice for whatever range the axis comes to show, so that
// a region the user zooms into is labelled too, not only the whole data.
inline void keepTicksNice(QValueAxis* axis, double minimumInterval) {
  QObject::connect(axis, &QValueAxis::rangeChanged, axis, [axis, minimumInterval](qreal low, qreal high) {
    if (axis->tickType() == QValueAxis::TicksDynamic)
      axis->setTickInterval(niceTickInterval(high - low, 5, minimumInterval));
  });
}

}  // namespace platform::gui::detail
