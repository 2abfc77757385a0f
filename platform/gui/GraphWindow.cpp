/*
 * Samples one value per sequence on each step, keeps the whole point history and puts a
 * thinned-out line on the chart. step() appends the points, widens the data range, files the new
 * offsets into buckets and, until the window is closed, redraws and refits the axes. Buckets hold
 * offsets into the points and serve the unzoomed view; a zoomed view searches the points
 * themselves. The sequences share one x per step and one bucket size, so the first stands for the
 * rest in checks on time and bucket count.
 */
#include "platform/gui/GraphWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <algorithm>
#include <cstdint>

#include "platform/gui/FileChooser.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/GraphWindowStyle.h"

namespace platform::gui {
namespace {

// An axis range that shows a single value too.
std::pair<double, double> spread(double low, double high) {
  // A lone value such as 5 becomes 4 to 6, so the axis has a span above zero to divide into ticks.
  if (low < high) return {low, high};
  return {low - 1, high + 1};
}

}  // namespace

// Built with its own chart: a chart set later would leave the view's default
// one to nobody.
GraphWindow::GraphWindow(QWidget* parent) : QChartView(new QChart, parent) {
  QChart* chart = this->chart();
  chart->legend()->show();
  axisX_ = new QValueAxis;
  axisY_ = new QValueAxis;
  axisX_->setLabelFormat("%g");
  axisY_->setLabelFormat("%g");
  detail::styleChart(chart);
  detail::styleAxis(axisX_);
  detail::styleAxis(axisY_);
  chart->legend()->setFont(detail::smallChartFont(chart->legend()->font()));
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  detail::keepTicksNice(axisX_, 0);
  detail::keepTicksNice(axisY_, 0);
  setRubberBand(QChartView::RectangleRubberBand);
  // Only x is watched, because the x range alone selects the points a zoomed line is drawn from.
  connect(axisX_, &QValueAxis::rangeChanged, this, [this] { axisRangeChanged(); });
  resize(detail::kChartWindowWidth, detail::kChartWindowHeight);
}

GraphWindow::~GraphWindow() { GeometryStore::instance().untrack(this); }

void GraphWindow::setTitle(const QString& title) {
  chart()->setTitle(title);
  setWindowTitle(title);
}

void GraphWindow::setAxisLabels(const QString& xLabel, const QString& yLabel) {
  axisX_->setTitleText(xLabel);
  axisY_->setTitleText(yLabel);
}

void GraphWindow::createEnd() {
  if (!recordName_.isEmpty()) GeometryStore::instance().track(this, recordName_);
  show();
}

int GraphWindow::addSequence(const QString& name, Source source) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPointsVisible(false);
  series->setPen(QPen(detail::chartColor(sequences_.size()), 1));
  chart()->addSeries(series);
  series->attachAxis(axisX_);
  series->attachAxis(axisY_);
  sequences_.push_back(Sequence{name, std::move(source), series, {}, {}});
  return static_cast<int>(sequences_.size()) - 1;
}

void GraphWindow::step() {
  const double x = time_ ? time_() : 0.0;
  // A zoomed view changes only while the line is still inside it or has just
  // left it: the newest point before this one is not beyond its right end.
  const bool zoomedLineChanges = sequences_.empty() || sequences_.front().points.empty() ||
                                 sequences_.front().points.back().x() <= axisX_->max() || !timesOrdered_;
  // Must run before the loop appends x. Times 3, 4, 2 clear the flag at 2, and nothing sets it
  // again; equal times leave it, as the binary search copes with repeats.
  if (!sequences_.empty() && !sequences_.front().points.empty() && x < sequences_.front().points.back().x())
    timesOrdered_ = false;
  for (Sequence& sequence : sequences_) {
    const QPointF point(x, sequence.source ? sequence.source() : 0.0);
    sequence.points.push_back(point);
    if (!haveRange_) {
      minX_ = maxX_ = point.x();
      minY_ = maxY_ = point.y();
      haveRange_ = true;
    } else {
      minX_ = std::min(minX_, point.x());
      maxX_ = std::max(maxX_, point.x());
      minY_ = std::min(minY_, point.y());
      maxY_ = std::max(maxY_, point.y());
    }
    addToBuckets(sequence);
  }
  // A later sequence never has more points than the first, so the first has the highest bucket
  // count. With runs of 1, the 257th point makes 257 buckets, which merge into 129 runs of up to
  // 2.
  if (!sequences_.empty() && sequences_.front().buckets.size() > kMaxBuckets) mergeBuckets();
  if (!drawing_) return;
  if (!drawnZoomed_ || zoomedLineChanges) redraw();
  fitAxes();
}

void GraphWindow::redraw() {
  // Times that went back rule out a search by x, so even a zoomed view then gets the whole thinned
  // line. The flag also lets axisRangeChanged() notice the return from a zoom.
  drawnZoomed_ = chart()->isZoomed() && timesOrdered_;
  for (Sequence& sequence : sequences_)
    sequence.series->replace(drawnZoomed_ ? drawnPointsBetween(sequence.points, axisX_->min(), axisX_->max())
                                          : drawnPoints(sequence));
}

void GraphWindow::axisRangeChanged() {
  // A new zoomed range, or back from one to the whole line.
  if (drawing_ && (chart()->isZoomed() || drawnZoomed_)) redraw();
}

void GraphWindow::addToBuckets(Sequence& sequence) {
  const size_t offset = sequence.points.size() - 1;
  // The point must already be appended. With runs of 4, offset 8 opens a bucket and 9 to 11 join
  // it; offset 0 opens one at any run size, so back() below has an element.
  if (offset % bucketSize_ == 0) {
    sequence.buckets.push_back(Bucket{offset, offset, offset, offset});
    return;
  }
  Bucket& bucket = sequence.buckets.back();
  const double y = sequence.points[offset].y();
  bucket.last = offset;
  if (y < sequence.points[bucket.low].y()) bucket.low = offset;
  if (y > sequence.points[bucket.high].y()) bucket.high = offset;
}

void GraphWindow::mergeBuckets() {
  bucketSize_ *= 2;
  for (Sequence& sequence : sequences_) {
    const std::vector<QPointF>& points = sequence.points;
    std::vector<Bucket>& buckets = sequence.buckets;
    // Pairs are merged in place: kept never passes i, so no bucket is overwritten before it is
    // read. An odd last bucket is carried over and goes on filling up to the doubled size.
    size_t kept = 0;
    for (size_t i = 0; i < buckets.size(); i += 2) {
      Bucket merged = buckets[i];
      if (i + 1 < buckets.size()) {
        const Bucket& next = buckets[i + 1];
        merged.last = next.last;
        if (points[next.low].y() < points[merged.low].y()) merged.low = next.low;
        if (points[next.high].y() > points[merged.high].y()) merged.high = next.high;
      }
      buckets[kept++] = merged;
    }
    buckets.resize(kept);
  }
}

void GraphWindow::appendRun(QList<QPointF>& drawn, const std::vector<QPointF>& points, const Bucket& run) {
  // In the order they come, each offset once (a run of one point is one).
  const size_t offsets[] = {run.first, std::min(run.low, run.high), std::max(run.low, run.high), run.last};
  // The offsets rise or repeat, so comparing with the previous one finds duplicates. A run with
  // first 8, low 11, high 9 and last 11 draws 8, 9, 11.
  size_t previous = SIZE_MAX;
  for (const size_t offset : offsets) {
    if (offset == previous) continue;
    drawn.append(points[offset]);
    previous = offset;
  }
}

QList<QPointF> GraphWindow::drawnPoints(const Sequence& sequence) {
  QList<QPointF> drawn;
  drawn.reserve(static_cast<qsizetype>(sequence.buckets.size() * 4));
  for (const Bucket& bucket : sequence.buckets) appendRun(drawn, sequence.points, bucket);
  return drawn;
}

QList<QPointF> GraphWindow::drawnPointsBetween(const std::vector<QPointF>& points, double x0, double x1) {
  // The points in [x0, x1] and one beyond each end, so the line reaches the
  // edges of the view.
  auto byX = [](const QPointF& p, double x) { return p.x() < x; };
  // Needs the points sorted by x. For x values 0 to 9 and a view of 2.5 to 5 the searches give
  // offsets 3 and 6, widened below to 2 and 7; end is exclusive, so points 2 to 6 are drawn.
  size_t first = static_cast<size_t>(std::lower_bound(points.begin(), points.end(), x0, byX) - points.begin());
  size_t end = static_cast<size_t>(
      std::upper_bound(points.begin(), points.end(), x1, [](double x, const QPointF& p) { return x < p.x(); }) -
      points.begin());
  if (first > 0) --first;
  if (end < points.size()) ++end;
  QList<QPointF> drawn;
  const size_t count = end - first;
  if (count <= 4 * kMaxBuckets) {
    drawn.reserve(static_cast<qsizetype>(count));
    for (size_t i = first; i < end; ++i) drawn.append(points[i]);
    return drawn;
  }
  // Runs of points, each drawn by its first, lowest, highest and last.
  drawn.reserve(static_cast<qsizetype>(4 * kMaxBuckets));
  // More than 1024 points get here, so a run holds at least 4. For 1025 the integer division gives
  // the first run 4 points and the last 5, with no gap between runs.
  for (size_t run = 0; run < kMaxBuckets; ++run) {
    const size_t runFirst = first + count * run / kMaxBuckets;
    const size_t runEnd = first + count * (run + 1) / kMaxBuckets;
    Bucket bucket{runFirst, runFirst, runFirst, runEnd - 1};
    for (size_t i = runFirst + 1; i < runEnd; ++i) {
      if (points[i].y() < points[bucket.low].y()) bucket.low = i;
      if (points[i].y() > points[bucket.high].y()) bucket.high = i;
    }
    appendRun(drawn, points, bucket);
  }
  return drawn;
}

void GraphWindow::fitAxes() {
  // A zoomed view keeps the region the user chose.
  if (!haveRange_ || chart()->isZoomed()) return;
  // For x from 0 to 73 the interval is 10 and the axis ends at 80, where it stays until the data
  // pass 80.
  const auto [x0, x1] = spread(minX_, maxX_);
  const auto [y0, y1] = spread(minY_, maxY_);
  // Widened by at most a tenth or so, which the line grows into.
  detail::setNiceTicksAround(axisX_, x0, x1, 0, 10);
  detail::setNiceTicksAround(axisY_, y0, y1, 0, 10);
}

void GraphWindow::closeEvent(QCloseEvent* event) {
  // Without its window the graph only keeps its points.
  drawing_ = false;
  for (Sequence& sequence : sequences_) sequence.series->clear();
  QChartView::closeEvent(event);
}

void GraphWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The reset brings back the range from before the zoom, which steps taken meanwhile may have
    // outgrown, so the axes are fitted again.
    chart()->zoomReset();
    fitAxes();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

QString GraphWindow::saveShownPicture() {
  return saveWindowPicture(this, grab().toImage(), tick_);
}

void GraphWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Save)) {
    saveShownPicture();
    return;
  }
  QChartView::keyPressEvent(event);
}

}  // namespace platform::gui
