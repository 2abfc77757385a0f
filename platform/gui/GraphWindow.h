#pragma once
// A time-series graph window on Qt Charts: named sequences drawn as lines
// without markers, coloured from the chart colour cycle
// (platform/gui/X11Colors.h), axes over the range of the data widened by a
// step of a tenth or so (so they change seldom as the data grow), a legend with the sequence names, 400 x 247 pixels at
// creation. Every point is kept; what is drawn is bounded whatever the run's
// length: the points fall into at most kMaxBuckets runs of equal length
// (doubled as the sequence grows), and each run is drawn by its first, lowest,
// highest and last point, so the line keeps every extreme it reaches.
//
// A step appends one point to every sequence: x from the time source, y
// from the sequence's own source. Once the user has closed the window the
// graph goes on taking points and draws nothing.
//
//   auto* graph = new GraphWindow;
//   graph->setRecordName("populationGraph");
//   graph->setTitle("Population over time");
//   graph->setAxisLabels("time", "population");
//   graph->setTimeSource([&] { return double(activity->getCurrentTime()); });
//   graph->createEnd();   // shows the window
//   graph->addSequence("population", [&] { return double(females.getCount()); });
//   graph->step();
//
// Single-threaded; it serves no window events itself.
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Object.h"

namespace platform::gui {

class GraphWindow : public QChartView, public platform::Object {
  Q_OBJECT

 public:
  std::string_view className() const override { return "GraphWindow"; }
  using Source = std::function<double()>;

  explicit GraphWindow(QWidget* parent = nullptr);
  ~GraphWindow() override;

  void setRecordName(const QString& recordName) { recordName_ = recordName; }
  // The tick the chart shows, for the name proposed when it is saved.
  void setTickSource(std::function<uint64_t()> tick) { tick_ = std::move(tick); }
  // Ctrl+S: asks for a file (proposing the title's words and the tick, as
  // "menagent-wealth-distribution-000420.png") and writes what the window
  // shows there as PNG.
  QString saveShownPicture();
  void setTitle(const QString& title);
  void setAxisLabels(const QString& xLabel, const QString& yLabel);
  void setTimeSource(Source time) { time_ = std::move(time); }
  // Puts the window at its recorded position and shows it.
  void createEnd();

  // Returns the sequence's number.
  int addSequence(const QString& name, Source source);
  void step();

  // Runs of points drawn per sequence, at most; a drawn line has at most
  // four points per run. A zoomed view draws the points of its own range the
  // same way: every point while they are few, else runs of its points.
  static constexpr size_t kMaxBuckets = 256;

  int getSequenceCount() const { return static_cast<int>(sequences_.size()); }
  const std::vector<QPointF>& points(int sequence) const { return sequences_.at(static_cast<size_t>(sequence)).points; }
  // The series on the chart, with what it draws now.
  const QLineSeries* series(int sequence) const { return sequences_.at(static_cast<size_t>(sequence)).series; }
  const QValueAxis* axisX() const { return axisX_; }
  const QValueAxis* axisY() const { return axisY_; }
  bool isDrawing() const { return drawing_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // A run of points, by the offsets of its first, lowest, highest and last.
  struct Bucket {
    size_t first, low, high, last;
  };
  struct Sequence {
    QString name;
    Source source;
    QLineSeries* series;
    std::vector<QPointF> points;
    std::vector<Bucket> buckets;
  };
  void fitAxes();
  void addToBuckets(Sequence& sequence);
  void mergeBuckets();
  // Appends the run's first, lowest, highest and last point.
  static void appendRun(QList<QPointF>& drawn, const std::vector<QPointF>& points, const Bucket& run);
  static QList<QPointF> drawnPoints(const Sequence& sequence);
  static QList<QPointF> drawnPointsBetween(const std::vector<QPointF>& points, double x0, double x1);
  // Puts each sequence's line on its series: of the zoomed range if zoomed.
  void redraw();
  void axisRangeChanged();

  QString recordName_;
  std::function<uint64_t()> tick_;
  // Whether the times so far never went back (a zoomed view then finds its
  // points by search), and whether the lines drawn are of a zoomed range.
  bool timesOrdered_ = true;
  bool drawnZoomed_ = false;
  Source time_;
  std::vector<Sequence> sequences_;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  // Points per run, the same for every sequence.
  size_t bucketSize_ = 1;
  bool drawing_ = true;
  bool haveRange_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace platform::gui
