/*
 * Turns the index rows of a sensitivity analysis into a grouped bar chart and returns it as PNG
 * bytes. The rows are first sorted into parameters, measures and a map of bars; the value range
 * over bars and whiskers then fixes the scale, and the scale fixes the grid, the bars and the
 * whiskers drawn after it. Everything is painted into an image in memory, so a Qt application
 * object is needed for the fonts but no window. Values that are not finite are left out of both
 * the scale and the drawing.
 */
#include "experiment/SensitivityPicture.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace experiment {
namespace {

// A QGuiApplication on the offscreen platform for the drawing, when the
// process has none: drawn for a file, never shown, no display wanted.
std::unique_ptr<QGuiApplication> applicationForDrawing() {
  // A null result means the process already has an application, which the caller then neither owns
  // nor destroys.
  if (QGuiApplication::instance()) return nullptr;
  // Set before the application is constructed, because Qt picks its platform plugin in the
  // constructor.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
  // lives, which is longer than this call.
  static int argc = 1;
  static char name[] = "finworld-sweep";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

// Indexed by the measure's position modulo 3, in the bars and the legend alike, so a fourth
// measure would repeat the first colour.
const QColor kSeriesColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c)};

// A round step for about `count` grid lines over `span`.
double gridStep(double span, int count) {
  // `span` must be above 0 for the logarithm. A span of 0.93 with 5 lines gives raw 0.186 and
  // magnitude 0.1; 1 * 0.1 is too small, so the step is 0.2.
  const double raw = span / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

}  // namespace

std::string sensitivityPng(const SensitivityTables& tables, const std::string& title) {
  // Declared first so that it is destroyed last, after the painter and fonts that depend on it.
  const auto application = applicationForDrawing();
  // The measures drawn as bars: the indices, or mu* (mu and sigma are in the table).
  std::vector<std::string> parameters, measures;
  // The pointers refer into `tables.indices`, which outlives the drawing. A later row with the
  // same parameter and measure replaces the earlier one.
  std::map<std::pair<std::string, std::string>, const SensitivityRow*> bars;
  for (const SensitivityRow& row : tables.indices) {
    if (row.measure == "mu" || row.measure == "sigma") continue;
    if (std::find(parameters.begin(), parameters.end(), row.parameter) == parameters.end()) parameters.push_back(row.parameter);
    if (std::find(measures.begin(), measures.end(), row.measure) == measures.end()) measures.push_back(row.measure);
    bars[{row.parameter, row.measure}] = &row;
  }
  // Both start at 0, so the zero line the bars stand on is inside the plot even when all values
  // share a sign.
  double top = 0, bottom = 0;
  for (const auto& [key, row] : bars)
    for (double v : {row->value, row->low, row->high})
      if (std::isfinite(v)) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
      }
  // With nothing to show, or only zeros, the range becomes 0 to 1, which keeps gridStep and yOf
  // from dividing by zero.
  if (top <= bottom) top = bottom + 1;
  const double step = gridStep(top - bottom, 5);
  // Widens the range to whole steps: 0.93 with step 0.2 becomes 1.0. The 1e-9 keeps a limit that
  // is a multiple but for rounding from gaining an extra step.
  top = std::ceil(top / step - 1e-9) * step;
  bottom = std::floor(bottom / step + 1e-9) * step;

  // A bar takes 28 pixels and a gap of 6, with 20 on each side of the group: two measures make
  // 108.
  const int groupWidth = 40 + 34 * static_cast<int>(std::max<size_t>(measures.size(), 1));
  const int left = 80, right = 30, plotTop = 70, plotHeight = 340, bottomSpace = 70;
  const int width = std::max(520, left + right + groupWidth * static_cast<int>(std::max<size_t>(parameters.size(), 1)));
  const int height = plotTop + plotHeight + bottomSpace;
  QImage image(width, height, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 dots per inch, whatever the screen
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  auto yOf = [&](double v) { return plotTop + plotHeight * (top - v) / (top - bottom); };

  QFont titleFont = font;
  titleFont.setPixelSize(16);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.drawText(QRect(0, 8, width, 24), Qt::AlignHCenter, QString::fromStdString(title));
  painter.setFont(font);

  // Grid and value axis.
  for (double v = bottom; v <= top + step / 2; v += step) {
    // The loop runs half a step past `top` so that rounding summed up in `v` cannot drop the last
    // line.
    const double y = yOf(v);
    painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    painter.drawLine(QPointF(left, y), QPointF(width - right, y));
    painter.setPen(Qt::black);
    // Repeated adding can miss zero by a tiny amount, which would be printed as something like
    // 2.8e-17.
    const QString label = QString::number(std::fabs(v) < step / 1e6 ? 0.0 : v, 'g', 4);
    painter.drawText(QRectF(0, y - 9, left - 8, 18), Qt::AlignRight | Qt::AlignVCenter, label);
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(QPointF(left, yOf(0)), QPointF(width - right, yOf(0)));
  painter.drawLine(QPointF(left, plotTop), QPointF(left, plotTop + plotHeight));

  // Bars with whiskers, a group per parameter.
  const double barWidth = 28;
  for (size_t p = 0; p < parameters.size(); ++p) {
    const double groupLeft = left + groupWidth * static_cast<double>(p) + 20;
    for (size_t m = 0; m < measures.size(); ++m) {
      const auto found = bars.find({parameters[p], measures[m]});
      // A missing measure leaves its slot empty, so the other bars keep their places and colours.
      if (found == bars.end()) continue;
      const SensitivityRow& row = *found->second;
      const double x = groupLeft + (barWidth + 6) * static_cast<double>(m);
      if (std::isfinite(row.value)) {
        // A negative value hangs below the zero line; the minimum and the absolute difference keep
        // the rectangle's height positive.
        const double y0 = yOf(0), y1 = yOf(row.value);
        painter.fillRect(QRectF(x, std::min(y0, y1), barWidth, std::fabs(y1 - y0)), kSeriesColours[m % 3]);
      }
      if (std::isfinite(row.low) && std::isfinite(row.high)) {
        const double centre = x + barWidth / 2;
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawLine(QPointF(centre, yOf(row.low)), QPointF(centre, yOf(row.high)));
        painter.drawLine(QPointF(centre - 6, yOf(row.low)), QPointF(centre + 6, yOf(row.low)));
        painter.drawLine(QPointF(centre - 6, yOf(row.high)), QPointF(centre + 6, yOf(row.high)));
      }
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(groupLeft - 20, plotTop + plotHeight + 6, groupWidth, 20), Qt::AlignHCenter,
                     QString::fromStdString(parameters[p]));
  }

  // Legend: the measures' colours, and what the whiskers are.
  double x = left;
  const double legendY = plotTop + plotHeight + 36;
  for (size_t m = 0; m < measures.size(); ++m) {
    painter.fillRect(QRectF(x, legendY + 3, 14, 14), kSeriesColours[m % 3]);
    const QString name = QString::fromStdString(measures[m]);
    painter.drawText(QPointF(x + 20, legendY + 15), name);
    x += 40 + metrics.horizontalAdvance(name);
  }
  painter.drawText(QPointF(x, legendY + 15), "whiskers: 95% bootstrap interval");
  // Painting has to be finished before the image is saved.
  painter.end();

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // Built with an explicit length, since PNG data contains zero bytes.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace experiment
