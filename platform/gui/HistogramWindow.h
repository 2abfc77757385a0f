#pragma once
// A histogram window on Qt Charts: one bar per bin, standing on the bin's
// centre and as wide as the bin (adjacent bars touch), coloured from the
// chart colour cycle (platform/gui/X11Colors.h). The x axis runs over the
// bins' range with a tick per bin limit, labelled "%.3g"; the y axis runs
// from 0 to the first tick mark at or above the highest bar, so it changes
// only when the data outgrow it; no legend; 400 x 247 pixels at creation.
//
// A refresh is reset, collect (the value source hands every value to the
// binning) and output (the outlier text "outliers: %d (%g)" and the bar
// heights). Both texts below are black on a white plate, readable over a bar
// of any colour. The outlier text stands in the plot area's top-left corner: visible
// at first, hidden when the key "o" is released, shown when it is pressed.
// Shift + left press on a bar shows "position,height" in its top-right corner
// until the button is released. Dragging with the left button zooms into
// the region; a right click goes back to the whole chart.
//
//   auto* histogram = new HistogramWindow(5, 0.0, 2000.0);
//   histogram->setRecordName("wealthHistogram");
//   histogram->setTitle("Menagent wealth distribution");
//   histogram->setAxisLabels("wealth", "number of menagents");
//   histogram->setValueSource([&](const auto& add) { for (auto* m : men) add(m->getMenFin()); });
//   histogram->createEnd();   // shows the window
//   histogram->refresh();
//
// Single-threaded; it serves no window events itself.
#include <QString>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Object.h"
#include "platform/Binning.h"

class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

namespace platform::gui {

class HistogramWindow : public QChartView, public platform::Object {
  Q_OBJECT

 public:
  std::string_view className() const override { return "HistogramWindow"; }
  using ValueSink = std::function<void(double)>;
  using ValueSource = std::function<void(const ValueSink&)>;

  HistogramWindow(int binCount, double lower, double upper, QWidget* parent = nullptr);
  ~HistogramWindow() override;

  void setRecordName(const QString& recordName) { recordName_ = recordName; }
  // The tick the chart shows, for the name proposed when it is saved.
  void setTickSource(std::function<uint64_t()> tick) { tick_ = std::move(tick); }
  // Ctrl+S: asks for a file (proposing the title's words and the tick, as
  // "menagent-wealth-distribution-000420.png") and writes what the window
  // shows there as PNG.
  QString saveShownPicture();
  // The chart's title and the window's.
  void setTitle(const QString& title);
  void setAxisLabels(const QString& xLabel, const QString& yLabel);
  void setValueSource(ValueSource source) { source_ = std::move(source); }
  // Puts the window at its recorded position and shows it.
  void createEnd();

  void reset();
  void collect();
  void output();
  void refresh() {
    reset();
    collect();
    output();
  }

  const Binning& binning() const { return binning_; }
  Binning& binning() { return binning_; }
  // What the chart shows now.
  double barHeight(int bin) const;
  double barCentre(int bin) const;
  double barWidth(int bin) const;
  QColor barColor(int bin) const;
  QString outlierText() const;
  bool outlierTextVisible() const;
  QString barInfoText() const;
  bool barInfoVisible() const;
  // Where the two texts stand with their plates, in the chart's coordinates
  // (those of its plot area).
  QRectF outlierTextRect() const;
  QRectF barInfoRect() const;
  // Chart-value position of a widget pixel, and back.
  QPointF valueAt(QPoint pixel) const;
  QPoint pixelOf(QPointF value) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Bar;
  void placeTexts();
  static void fitPlate(QGraphicsRectItem* plate, const QGraphicsSimpleTextItem* text);
  void setBarHeight(int bin, double height);
  int barAt(QPoint pixel) const;

  Binning binning_;
  QString recordName_;
  std::function<uint64_t()> tick_;
  ValueSource source_;
  std::vector<Bar> bars_;
  // Each text sits on its plate, which shows and hides it.
  QGraphicsRectItem* outlierPlate_ = nullptr;
  QGraphicsSimpleTextItem* outlierItem_ = nullptr;
  QGraphicsRectItem* barInfoPlate_ = nullptr;
  QGraphicsSimpleTextItem* barInfoItem_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
};

}  // namespace platform::gui
