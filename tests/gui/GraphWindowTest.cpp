#include "platform/gui/GraphWindow.h"

#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace platform::gui {
namespace {

// The tick marks an axis with dynamic ticks shows inside its range: the
// multiples of its interval from its anchor.
int ticksShown(const QValueAxis& axis) {
  const double step = axis.tickInterval();
  const double first = std::ceil((axis.min() - axis.tickAnchor()) / step);
  const double last = std::floor((axis.max() - axis.tickAnchor()) / step);
  return static_cast<int>(last - first + 1);
}

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = std::make_unique<GraphWindow>();
    graph->setTitle("Population over time");
    graph->setAxisLabels("time", "population");
    graph->setTimeSource([this] { return time; });
    graph->createEnd();
    graph->addSequence("population", [this] { return population; });
  }
  double time = 0;
  double population = 0;
  std::unique_ptr<GraphWindow> graph;
};

TEST_F(Graph, WindowSettingsAndTheSequencesLook) {
  EXPECT_EQ(graph->size(), QSize(400, 247));
  EXPECT_EQ(graph->windowTitle(), "Population over time");
  EXPECT_EQ(graph->chart()->title(), "Population over time");
  EXPECT_EQ(graph->axisX()->titleText(), "time");
  EXPECT_EQ(graph->axisY()->titleText(), "population");
  EXPECT_TRUE(graph->chart()->legend()->isVisible());
  const auto markers = graph->chart()->legend()->markers();
  ASSERT_EQ(markers.size(), 1);
  EXPECT_EQ(markers[0]->label(), "population");
  EXPECT_FALSE(graph->series(0)->pointsVisible());
  EXPECT_EQ(graph->series(0)->pen().color(), QColor(255, 0, 0));
  graph->addSequence("second", [] { return 1.0; });
  EXPECT_EQ(graph->series(1)->pen().color(), QColor(0, 0, 255));
}

TEST_F(Graph, EachStepAppendsOnePointAndTheAxesSpanTheData) {
  struct {
    double time, population;
  } steps[] = {{0, 50}, {5, 48}, {10, 53}, {15, 51}};
  for (const auto& s : steps) {
    time = s.time;
    population = s.population;
    graph->step();
  }
  const auto& points = graph->points(0);
  ASSERT_EQ(points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i], QPointF(steps[i].time, steps[i].population));
    EXPECT_EQ(graph->series(0)->at(static_cast<int>(i)), points[i]);
  }
  // Each axis ends on the multiples of its step (a tenth of the span,
  // rounded to 1, 2 or 5 times a power of ten) around the data: x 0..15 in
  // steps of 2, y 48..53 in steps of 1.
  EXPECT_EQ(graph->axisX()->min(), 0.0);
  EXPECT_EQ(graph->axisX()->max(), 16.0);
  EXPECT_EQ(graph->axisY()->min(), 48.0);
  EXPECT_EQ(graph->axisY()->max(), 53.0);
}

TEST_F(Graph, AClosedWindowKeepsTakingPointsAndDrawsNothing) {
  population = 50;
  graph->step();
  graph->close();
  EXPECT_FALSE(graph->isDrawing());
  for (int t = 1; t <= 3; ++t) {
    time = t;
    population = 50 + t;
    graph->step();
  }
  EXPECT_EQ(graph->points(0).size(), 4u);
  EXPECT_EQ(graph->points(0).back(), QPointF(3, 53));
  EXPECT_EQ(graph->series(0)->count(), 0);
}

TEST_F(Graph, DraggingZoomsInWithTicksStillShownAndARightClickZoomsBackOut) {
  for (int t = 0; t <= 100; ++t) {
    time = t;
    population = 50 + t % 7;
    graph->step();
  }
  graph->grab();  // lays the chart out
  ASSERT_EQ(graph->axisX()->max(), 100.0);
  auto* view = graph->viewport();
  auto pixelOf = [&](QPointF value) {
    return graph->mapFromScene(graph->chart()->mapToScene(graph->chart()->mapToPosition(value)));
  };
  const QPoint from = pixelOf({42, 55.5});
  const QPoint to = pixelOf({58, 51.5});
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, (from + to) / 2);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  ASSERT_TRUE(graph->chart()->isZoomed());
  EXPECT_NEAR(graph->axisX()->min(), 42, 2);
  EXPECT_NEAR(graph->axisX()->max(), 58, 2);
  EXPECT_NEAR(graph->axisY()->min(), 51.5, 0.5);
  EXPECT_NEAR(graph->axisY()->max(), 55.5, 0.5);
  // The zoomed region is still labelled on both axes.
  for (const QValueAxis* axis : {graph->axisX(), graph->axisY()}) {
    SCOPED_TRACE(axis->titleText().toStdString());
    EXPECT_GE(ticksShown(*axis), 2);
  }
  // A step while zoomed keeps the chosen region.
  time = 101;
  graph->step();
  EXPECT_NEAR(graph->axisX()->max(), 58, 2);
  QTest::mouseClick(view, Qt::RightButton, {}, from);
  EXPECT_FALSE(graph->chart()->isZoomed());
  // Back to the whole data, widened to the next tick mark.
  EXPECT_EQ(graph->axisX()->min(), 0.0);
  EXPECT_EQ(graph->axisX()->max(), 120.0);
  EXPECT_EQ(graph->axisY()->min(), 50.0);
  EXPECT_EQ(graph->axisY()->max(), 56.0);
}

// A long run: every point is kept, the drawn line is bounded and still
// passes through the first and last points and every extreme.
TEST_F(Graph, ALongRunKeepsEveryPointAndDrawsABoundedLineThroughItsExtremes) {
  const int steps = 20000;
  auto base = [](int t) { return 1000.0 + (t / 500) % 7; };
  int axisChanges = 0;
  QObject::connect(graph->axisX(), &QValueAxis::rangeChanged, [&axisChanges] { ++axisChanges; });
  for (int t = 0; t < steps; ++t) {
    time = t;
    // A slow wave with single spikes no run of points may hide.
    population = base(t) + (t == 6007 ? 400 : 0) - (t == 15013 ? 300 : 0);
    graph->step();
    ASSERT_LE(graph->series(0)->count(), static_cast<int>(4 * GraphWindow::kMaxBuckets)) << t;
  }
  ASSERT_EQ(graph->points(0).size(), static_cast<size_t>(steps));
  EXPECT_EQ(graph->points(0)[6007], QPointF(6007, base(6007) + 400));
  const QList<QPointF> drawn = graph->series(0)->points();
  EXPECT_GT(drawn.size(), static_cast<qsizetype>(GraphWindow::kMaxBuckets / 2));
  EXPECT_EQ(drawn.front(), QPointF(0, base(0)));
  EXPECT_EQ(drawn.back(), QPointF(steps - 1, base(steps - 1)));
  EXPECT_TRUE(drawn.contains(QPointF(6007, base(6007) + 400)));
  EXPECT_TRUE(drawn.contains(QPointF(15013, base(15013) - 300)));
  for (qsizetype i = 1; i < drawn.size(); ++i) ASSERT_LT(drawn[i - 1].x(), drawn[i].x()) << i;
  // The axes cover the data and grow by steps, a few for each tenfold
  // growth, not at every point.
  EXPECT_LT(axisChanges, 100);
  EXPECT_EQ(graph->axisX()->min(), 0.0);
  EXPECT_GE(graph->axisX()->max(), steps - 1.0);
  EXPECT_LE(graph->axisX()->max(), 1.25 * steps);
  EXPECT_LE(graph->axisY()->min(), base(15013) - 300);
  EXPECT_GE(graph->axisY()->max(), base(6007) + 400);
}

// A zoomed view draws its own range: every point while they are few, runs of
// its points through their extremes while they are many, and the whole line
// again once zoomed back out.
TEST_F(Graph, AZoomedViewDrawsThePointsOfItsRange) {
  const int steps = 20000;
  auto value = [](int t) { return 1000.0 + (t * 7919 % 13) + (t == 6007 ? 400 : 0) - (t == 15013 ? 300 : 0); };
  for (int t = 0; t < steps; ++t) {
    time = t;
    population = value(t);
    graph->step();
  }
  graph->grab();  // lays the chart out
  const QList<QPointF> whole = graph->series(0)->points();
  auto zoomTo = [&](double x0, double x1) {
    graph->chart()->zoomReset();
    const QPointF a = graph->chart()->mapToPosition({x0, 1500});
    const QPointF b = graph->chart()->mapToPosition({x1, 500});
    graph->chart()->zoomIn(QRectF(a, b).normalized());
    ASSERT_TRUE(graph->chart()->isZoomed());
  };
  struct Case {
    double x0, x1;
    bool everyPoint;
  };
  for (const Case& c : {Case{5990, 6030, true}, Case{14000, 14100, true}, Case{1000, 19000, false}}) {
    SCOPED_TRACE(::testing::Message() << c.x0 << ".." << c.x1);
    zoomTo(c.x0, c.x1);
    const double min = graph->axisX()->min();
    const double max = graph->axisX()->max();
    const QList<QPointF> drawn = graph->series(0)->points();
    ASSERT_FALSE(drawn.isEmpty());
    // The line reaches both edges of the view.
    EXPECT_LT(drawn.front().x(), min);
    EXPECT_GT(drawn.back().x(), max);
    for (qsizetype i = 1; i < drawn.size(); ++i) ASSERT_LT(drawn[i - 1].x(), drawn[i].x()) << i;
    EXPECT_LE(drawn.size(), static_cast<qsizetype>(4 * GraphWindow::kMaxBuckets));
    for (int t : {6007, 15013}) {
      if (t >= min && t <= max) {
        EXPECT_TRUE(drawn.contains(QPointF(t, value(t)))) << t;
      }
    }
    if (c.everyPoint) {
      for (int t = static_cast<int>(std::ceil(min)); t <= max; ++t)
        ASSERT_TRUE(drawn.contains(QPointF(t, value(t)))) << t;
    } else {
      EXPECT_GT(drawn.size(), static_cast<qsizetype>(GraphWindow::kMaxBuckets));
    }
  }
  // A step while zoomed, beyond the view, leaves its line as it was.
  zoomTo(5990, 6030);
  const QList<QPointF> zoomed = graph->series(0)->points();
  time = steps;
  population = value(steps);
  graph->step();
  EXPECT_EQ(graph->series(0)->points(), zoomed);
  // Zoomed back out: the whole line again, with the new point.
  QTest::mouseClick(graph->viewport(), Qt::RightButton);
  EXPECT_FALSE(graph->chart()->isZoomed());
  const QList<QPointF> back = graph->series(0)->points();
  EXPECT_LE(back.size(), static_cast<qsizetype>(4 * GraphWindow::kMaxBuckets));
  EXPECT_EQ(back.back(), QPointF(steps, value(steps)));
  EXPECT_EQ(back.front(), whole.front());
}

}  // namespace
}  // namespace platform::gui
