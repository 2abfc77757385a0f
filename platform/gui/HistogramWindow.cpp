/*
 * Counts values into bins and draws the counts as bars that stay in the chart for the window's
 * life. The constructor builds one bar per bin and both text plates; after that, output copies the
 * counts into the bars' heights, fits the y axis and rewrites the outlier text. collect only
 * changes the binning, so nothing new is seen until output runs. The key and mouse handlers show
 * or hide the plates and reset the zoom, and placeTexts puts the plates back in their corners
 * whenever a text or the plot area changes.
 */
#include "platform/gui/HistogramWindow.h"

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <algorithm>

#include "platform/Errors.h"
#include "platform/gui/FileChooser.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/GraphWindowStyle.h"

namespace platform::gui {

namespace {

constexpr qreal kTextMargin = 6;
// The plate's border around its text.
constexpr qreal kPlatePadding = 2;

// A text on a plate, a child of the chart above its bars.
QGraphicsSimpleTextItem* textOnPlate(QGraphicsItem* chart, QGraphicsRectItem*& plate) {
  // The text is a child of the plate, so hiding, showing or moving the plate does the same to the
  // text.
  plate = new QGraphicsRectItem(chart);
  plate->setZValue(10);
  plate->setBrush(Qt::white);
  plate->setPen(Qt::NoPen);
  auto* text = new QGraphicsSimpleTextItem(plate);
  text->setBrush(Qt::black);
  text->setFont(detail::smallChartFont(text->font()));
  text->setPos(kPlatePadding, kPlatePadding);
  return text;
}

}  // namespace

// One bar: an area between a flat top line and the x axis, from the bin's
// lower limit to its upper one.
struct HistogramWindow::Bar {
  // Plain pointers to objects the chart owns, so copying a Bar copies no series.
  QLineSeries* top;
  QLineSeries* base;
  QAreaSeries* area;
  double left;
  double right;
  // The height last written to the top line; setBarHeight compares against it.
  double height;
};

HistogramWindow::HistogramWindow(int binCount, double lower, double upper, QWidget* parent)
    // Built with its own chart: a chart set later would leave the view's
    // default one to nobody.
    : QChartView(new QChart, parent), binning_(binCount, lower, upper) {
  // Written as a negated comparison so that a NaN limit is refused too.
  if (binCount < 1 || !(upper > lower))
    platform::raiseError(platform::kInvalidArgument,
                         platform::format("histogram of %d bins over [%g, %g] has no bins to show\n", binCount, lower, upper));
  QChart* chart = this->chart();
  chart->legend()->hide();

  axisX_ = new QValueAxis;
  axisX_->setRange(lower, upper);
  // One tick more than bins: 5 bins over 0 to 2000 get 6 ticks, at 0, 400, 800, 1200, 1600 and
  // 2000.
  axisX_->setTickCount(binCount + 1);
  axisX_->setLabelFormat("%.3g");
  axisY_ = new QValueAxis;
  axisY_->setRange(0, 1);
  axisY_->setLabelFormat("%g");
  detail::styleChart(chart);
  detail::styleAxis(axisX_);
  detail::styleAxis(axisY_);
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  detail::keepTicksNice(axisY_, 1);

  for (int bin = 0; bin < binCount; ++bin) {
    // The last bar ends at upper itself, so its edge meets the axis end exactly. The lines have
    // the chart as parent because an area series does not own the lines it is built from.
    Bar bar{new QLineSeries(chart), new QLineSeries(chart), nullptr, binning_.limit(bin),
            bin + 1 == binCount ? upper : binning_.limit(bin + 1), 0};
    bar.top->append(bar.left, 0);
    bar.top->append(bar.right, 0);
    bar.base->append(bar.left, 0);
    bar.base->append(bar.right, 0);
    bar.area = new QAreaSeries(bar.top, bar.base);
    const QColor color = detail::chartColor(static_cast<size_t>(bin));
    bar.area->setBrush(color);
    bar.area->setPen(QPen(color, 0));
    chart->addSeries(bar.area);
    // A series can be attached only to axes its chart already has, so addAxis and addSeries must
    // come first.
    bar.area->attachAxis(axisX_);
    bar.area->attachAxis(axisY_);
    bars_.push_back(bar);
  }

  outlierItem_ = textOnPlate(chart, outlierPlate_);
  barInfoItem_ = textOnPlate(chart, barInfoPlate_);
  barInfoPlate_->hide();
  // Needs the bars and both plates, and gives the window its outlier text and y range before the
  // first refresh.
  output();

  setRubberBand(QChartView::RectangleRubberBand);
  setFocusPolicy(Qt::StrongFocus);
  // Plates have fixed positions in the chart, so they must be moved when a title or wider axis
  // labels shift the plot area.
  connect(chart, &QChart::plotAreaChanged, this, [this] { placeTexts(); });
  resize(detail::kChartWindowWidth, detail::kChartWindowHeight);
}

HistogramWindow::~HistogramWindow() { GeometryStore::instance().untrack(this); }

void HistogramWindow::setTitle(const QString& title) {
  chart()->setTitle(title);
  setWindowTitle(title);
}

void HistogramWindow::setAxisLabels(const QString& xLabel, const QString& yLabel) {
  axisX_->setTitleText(xLabel);
  axisY_->setTitleText(yLabel);
}

void HistogramWindow::createEnd() {
  // The record name must be set before this call; with an empty one the window is shown untracked.
  if (!recordName_.isEmpty()) GeometryStore::instance().track(this, recordName_);
  show();
}

void HistogramWindow::reset() { binning_.reset(); }

void HistogramWindow::collect() {
  // Adds to what the binning already holds, so a fresh count needs reset first. Without a source
  // it does nothing.
  if (source_) source_([this](double value) { binning_.add(value); });
}

void HistogramWindow::output() {
  outlierItem_->setText(QString::fromStdString(binning_.outlierText()));
  double highest = 0;
  for (int bin = 0; bin < binning_.getBinCount(); ++bin) {
    const double height = static_cast<double>(binning_.binCount(bin));
    setBarHeight(bin, height);
    highest = std::max(highest, height);
  }
  // A zoomed view keeps the range the user chose.
  if (!chart()->isZoomed()) detail::setNiceTicksAround(axisY_, 0, highest > 0 ? highest : 1, 1, 5);
  placeTexts();
}

void HistogramWindow::setBarHeight(int bin, double height) {
  Bar& bar = bars_[static_cast<size_t>(bin)];
  // An unchanged bar is skipped, which spares the chart an update.
  if (bar.height == height) return;
  bar.height = height;
  bar.top->replace(0, bar.left, height);
  bar.top->replace(1, bar.right, height);
}

// at() throws for a bin out of range, a negative one included, as the cast turns it into a huge
// index.
double HistogramWindow::barHeight(int bin) const { return bars_.at(static_cast<size_t>(bin)).height; }

double HistogramWindow::barCentre(int bin) const {
  const Bar& bar = bars_.at(static_cast<size_t>(bin));
  return (bar.left + bar.right) / 2;
}

double HistogramWindow::barWidth(int bin) const {
  const Bar& bar = bars_.at(static_cast<size_t>(bin));
  return bar.right - bar.left;
}

QColor HistogramWindow::barColor(int bin) const { return bars_.at(static_cast<size_t>(bin)).area->brush().color(); }

QString HistogramWindow::outlierText() const { return outlierItem_->text(); }
// Hiding the plate makes its child text report itself invisible, so asking the text is enough.
bool HistogramWindow::outlierTextVisible() const { return outlierItem_->isVisible(); }
QString HistogramWindow::barInfoText() const { return barInfoItem_->text(); }
bool HistogramWindow::barInfoVisible() const { return barInfoItem_->isVisible(); }

QPointF HistogramWindow::valueAt(QPoint pixel) const {
  // Goes from widget to scene to chart to axis values. All bars share both axes, so one mapping
  // serves them all.
  return chart()->mapToValue(chart()->mapFromScene(mapToScene(pixel)));
}

QPoint HistogramWindow::pixelOf(QPointF value) const {
  return mapFromScene(chart()->mapToScene(chart()->mapToPosition(value)));
}

int HistogramWindow::barAt(QPoint pixel) const {
  // In a zoomed chart, a pixel over the axis labels can still map to a value inside a bar that is
  // out of view.
  if (!chart()->plotArea().contains(chart()->mapFromScene(mapToScene(pixel)))) return -1;
  const QPointF value = valueAt(pixel);
  for (size_t bin = 0; bin < bars_.size(); ++bin) {
    const Bar& bar = bars_[bin];
    // Both edges count, so on a shared limit the left bar wins if it is tall enough: x = 400
    // between bars 0-400 and 400-800 gives bin 0.
    if (value.x() >= bar.left && value.x() <= bar.right && value.y() >= 0 && value.y() <= bar.height)
      return static_cast<int>(bin);
  }
  return -1;
}

void HistogramWindow::fitPlate(QGraphicsRectItem* plate, const QGraphicsSimpleTextItem* text) {
  const QRectF bounds = text->boundingRect();
  plate->setRect(0, 0, bounds.width() + 2 * kPlatePadding, bounds.height() + 2 * kPlatePadding);
}

void HistogramWindow::placeTexts() {
  // Both stand whole inside the plot area, in its top corners.
  fitPlate(outlierPlate_, outlierItem_);
  fitPlate(barInfoPlate_, barInfoItem_);
  const QRectF plot = chart()->plotArea();
  outlierPlate_->setPos(plot.left() + kTextMargin, plot.top() + kTextMargin);
  // Right-aligned, so it depends on the width fitPlate has just set: with the plot's right edge at
  // 390 and a plate 60 wide, it starts at 324.
  barInfoPlate_->setPos(plot.right() - barInfoPlate_->rect().width() - kTextMargin, plot.top() + kTextMargin);
}

QRectF HistogramWindow::outlierTextRect() const { return outlierPlate_->mapRectToParent(outlierPlate_->rect()); }
QRectF HistogramWindow::barInfoRect() const { return barInfoPlate_->mapRectToParent(barInfoPlate_->rect()); }

void HistogramWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Save)) {
    saveShownPicture();
    return;
  }
  if (event->key() == Qt::Key_O) {
    outlierPlate_->show();
    return;
  }
  QChartView::keyPressEvent(event);
}

void HistogramWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_O) {
    outlierPlate_->hide();
    return;
  }
  QChartView::keyReleaseEvent(event);
}

void HistogramWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
    const int bin = barAt(event->position().toPoint());
    if (bin >= 0) {
      // A bar from 0 to 400 holding 12 values reads "200,12".
      barInfoItem_->setText(QString::asprintf("%g,%g", barCentre(bin), barHeight(bin)));
      barInfoPlate_->show();
      placeTexts();
    }
    // Accepted even when no bar was hit, so a press with Shift never starts a zoom rectangle.
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void HistogramWindow::mouseReleaseEvent(QMouseEvent* event) {
  // Tests the plate and not Shift, so letting go of Shift before the button still hides the text.
  if (event->button() == Qt::LeftButton && barInfoPlate_->isVisible()) {
    barInfoPlate_->hide();
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    // Back to the whole chart; the next output sets the y range from the data again.
    chart()->zoomReset();
    // Must follow zoomReset, since output leaves the y range alone while the chart is zoomed. It
    // redraws the present counts without collecting.
    output();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

void HistogramWindow::resizeEvent(QResizeEvent* event) {
  // The base class resizes the chart first, so the plates are placed by the new plot area.
  QChartView::resizeEvent(event);
  placeTexts();
}

QString HistogramWindow::saveShownPicture() {
  // Grabs the widget as it stands, so the zoom and any visible plate are part of the picture.
  return saveWindowPicture(this, grab().toImage(), tick_);
}

}  // namespace platform::gui
