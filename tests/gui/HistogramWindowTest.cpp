/*
 * Checks a five-bin histogram window through its public accessors, the axes of its chart and
 * simulated mouse and key input. The fixture gives the window a source that reads a shared list,
 * so a test assigns the list, calls refresh and then reads bars, outlier text or axis limits.
 * Tests that measure or click also grab the window first, because that lays the chart out, and
 * then turn chart values into pixels. Two free functions measure colour contrast in a grabbed
 * image for the legibility test.
 */
#include "platform/gui/HistogramWindow.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace platform::gui {
namespace {

// The observer's histogram over a list of values the test sets.
class Histogram : public ::testing::Test {
 protected:
  void SetUp() override {
    histogram = std::make_unique<HistogramWindow>(5, 0.0, 2000.0);
    histogram->setTitle("Menagent wealth distribution");
    histogram->setAxisLabels("wealth", "number of menagents");
    // The lambda captures the fixture and walks the list each time it is called, so a test can
    // replace the values after setup and needs only a refresh to feed them in.
    histogram->setValueSource([this](const HistogramWindow::ValueSink& add) {
      for (double v : values) add(v);
    });
    histogram->createEnd();
  }
  QStringList sceneTexts() const {
    QStringList texts;
    // The two text classes are unrelated branches of QGraphicsItem, so an item matches at most one
    // cast and is listed once; other items give null from both and are skipped.
    for (QGraphicsItem* item : histogram->scene()->items()) {
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) texts << text->toPlainText();
      if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << simple->text();
    }
    return texts;
  }
  // Declared before the window so that it is destroyed after it: the window's value source refers
  // to this list.
  std::vector<double> values;
  std::unique_ptr<HistogramWindow> histogram;
};

// Five bins over 0 to 2000 are 400 wide, and bin i is centred at (i + 0.5) * 400, so bin 2 sits at
// 1000. With bars as wide as the bins, bar 0 ends at 400, where bar 1 begins.
TEST_F(Histogram, BarsStandOnTheBinCentresTouchingAndColouredFromTheCycle) {
  struct {
    double centre;
    QColor colour;
  } bars[] = {{200, QColor(255, 0, 0)},
              {600, QColor(0, 0, 255)},
              {1000, QColor(255, 165, 0)},
              {1400, QColor(0, 100, 0)},
              {1800, QColor(255, 0, 255)}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(histogram->barCentre(i), bars[i].centre);
    EXPECT_EQ(histogram->barWidth(i), 400.0);
    EXPECT_EQ(histogram->barColor(i), bars[i].colour);
    EXPECT_EQ(histogram->barHeight(i), 0.0);  // empty until the first refresh
  }
}

TEST_F(Histogram, WindowSettings) {
  EXPECT_EQ(histogram->size(), QSize(400, 247));
  EXPECT_EQ(histogram->windowTitle(), "Menagent wealth distribution");
  EXPECT_EQ(histogram->chart()->title(), "Menagent wealth distribution");
  EXPECT_FALSE(histogram->chart()->legend()->isVisible());
  const auto axes = histogram->chart()->axes(Qt::Horizontal);
  // Stops the test here if the count is wrong, since the next line indexes the list; the null
  // check below protects the uses of x in the same way.
  ASSERT_EQ(axes.size(), 1);
  auto* x = qobject_cast<QValueAxis*>(axes[0]);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 2000.0);
  EXPECT_EQ(x->titleText(), "wealth");
  EXPECT_EQ(histogram->chart()->axes(Qt::Vertical).at(0)->titleText(), "number of menagents");
}

TEST_F(Histogram, TickLabelsReadWithThreeSignificantDigits) {
  histogram->grab();  // lays the chart out
  const QStringList texts = sceneTexts();
  // Up to three digits a number is written plainly, as 800 is; 1200 needs four digits before the
  // point and so turns into 1.2e+03.
  for (const char* label : {"0", "400", "800", "1.2e+03", "1.6e+03", "2e+03"}) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(texts.contains(label)) << texts.join(" | ").toStdString();
  }
  EXPECT_FALSE(texts.contains("1200"));
  // Nothing is cut short in the window's size at creation.
  for (const char* title : {"wealth", "number of menagents", "Menagent wealth distribution"}) {
    // The list lookup compares whole strings, so a title shortened with an ellipsis would not
    // match.
    SCOPED_TRACE(title);
    EXPECT_TRUE(texts.contains(title)) << texts.join(" | ").toStdString();
  }
}

TEST_F(Histogram, RefreshShowsTheCurrentValuesOnlyAndTheOutlierText) {
  // Bin 0 takes 10, 0 and 399, and the last bin takes 1700 and also 2000, so both ends of the
  // range count as inside. Only 2500 and 3000 are outliers.
  values = {10, 500, 900, 1300, 1700, 2000, 2500, 3000, 0, 399};
  const double heights[] = {3, 1, 1, 1, 2};
  // The second round repeats the refresh with the same values: counts carried over from the first
  // would double, giving 6 instead of 3 in bin 0.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    histogram->refresh();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(histogram->barHeight(i), heights[i]) << "bar " << i;
    // The fraction is taken of all values, outliers included: 2 of 10 is 0.2, whereas 2 of the 8
    // inside the range plus nothing else would be 0.25.
    EXPECT_EQ(histogram->outlierText(), "outliers: 2 (0.2)");
  }
  values.clear();
  histogram->refresh();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(histogram->barHeight(i), 0.0);
  // With no values the fraction is 0 / 0, which is shown as nan.
  EXPECT_EQ(histogram->outlierText(), "outliers: 0 (nan)");
}

TEST_F(Histogram, TheYAxisEndsOnTheFirstTickAtOrAboveTheHighestBar) {
  auto* y = qobject_cast<QValueAxis*>(histogram->chart()->axes(Qt::Vertical).at(0));
  // A bar that reaches a tick exactly keeps that tick as the top (15 gives 15), and one more count
  // moves the top to the next tick (16 gives 20). The spacing grows with the height, from 1 to 5
  // to 10 in these cases.
  struct {
    size_t highest;
    double top, interval;
  } cases[] = {{12, 15, 5}, {15, 15, 5}, {16, 20, 5}, {45, 50, 10}, {1, 1, 1}, {0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highest);
    values = std::vector<double>(c.highest, 100.0);
    // Puts one value into bin 2, so in the case with highest 0 the tallest bar is 1, not 0.
    values.push_back(900);
    histogram->refresh();
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_EQ(y->max(), c.top);
    EXPECT_EQ(y->tickInterval(), c.interval);
  }
}

TEST_F(Histogram, ChangedBarsWithinTheAxisLeaveTheAxisAsItIs) {
  auto* y = qobject_cast<QValueAxis*>(histogram->chart()->axes(Qt::Vertical).at(0));
  values = std::vector<double>(12, 100.0);
  histogram->refresh();
  int rangeChanges = 0;
  // Connected after the first refresh, so the change that sets the axis up for 12 is not counted.
  QObject::connect(y, &QValueAxis::rangeChanged, [&rangeChanges] { ++rangeChanges; });
  // Goes down as well as up: 11 to 15 all end on the tick at 15, so a shrinking bar must not touch
  // the axis either.
  for (size_t n : {13, 14, 11, 15}) {
    values = std::vector<double>(n, 100.0);
    histogram->refresh();
    EXPECT_EQ(histogram->barHeight(0), static_cast<double>(n));
  }
  EXPECT_EQ(rangeChanges, 0);
  // One count above the top at 15 moves it to 20, and this must arrive as a single signal.
  values = std::vector<double>(16, 100.0);
  histogram->refresh();
  EXPECT_EQ(rangeChanges, 1);
}

// Both texts stand whole inside the plot area, at its top corners, at the
// window's first size and at a narrow one, with the longest texts.
TEST_F(Histogram, TheOutlierTextAndTheBarReadOutLieWholeInsideThePlotArea) {
  // All 1234 values fall into the last bin, centred at 1800, which makes the read-out "1800,1234";
  // the -1 adds one outlier. A press at height 600 is well inside that bar.
  values = std::vector<double>(1234, 1900.0);
  values.push_back(-1);
  for (QSize size : {QSize(400, 247), QSize(260, 200)}) {
    SCOPED_TRACE(size.width());
    histogram->resize(size);
    histogram->refresh();
    histogram->grab();
    const QPoint pixel = histogram->pixelOf({1800, 600});
    QTest::mousePress(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    ASSERT_TRUE(histogram->barInfoVisible());
    EXPECT_EQ(histogram->barInfoText(), "1800,1234");
    const QRectF plot = histogram->chart()->plotArea();
    const QRectF outlier = histogram->outlierTextRect();
    const QRectF readOut = histogram->barInfoRect();
    EXPECT_TRUE(plot.contains(outlier)) << outlier.x() << "," << outlier.y() << " in " << plot.x() << "," << plot.y();
    EXPECT_TRUE(plot.contains(readOut)) << readOut.right() << " right of " << plot.right();
    // Being inside the plot is not enough: each text must also start or end within 10 pixels of
    // its own side.
    EXPECT_LT(outlier.left() - plot.left(), 10);
    EXPECT_LT(plot.right() - readOut.right(), 10);
    // The texts are required to stay apart only at the first size; at the narrow one overlap is
    // not checked.
    if (size.width() == 400) {
      EXPECT_FALSE(outlier.intersects(readOut));
    }
    // Ends the read-out, so the next size has to bring it up again by its own press.
    QTest::mouseRelease(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
  }
}

// The contrast of two colours as the usual accessibility rule defines it,
// from 1 (the same) to 21 (black and white).
double contrastRatio(QColor a, QColor b) {
  auto luminance = [](QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // Taking the larger luminance on top makes the order of the colours irrelevant. The 0.05 keeps
  // the divisor above zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well a text reads where it stands in the shown window: the contrast
// between its ink (the pixel that differs most from the commonest colour)
// and the worst of the colours behind it (each covering a sixth of its
// place or more).
double shownContrast(const HistogramWindow& window, const QImage& image, const QRectF& place) {
  // The place is in chart coordinates, so it goes through the scene to the view's pixels. Clipping
  // to the image keeps the pixel reads below in range.
  const QRect pixels =
      window.mapFromScene(window.chart()->mapToScene(place)).boundingRect().intersected(image.rect());
  std::map<QRgb, int> counts;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb commonest = 0;
  for (const auto& [rgb, n] : counts)
    if (n > counts[commonest]) commonest = rgb;
  QColor ink = QColor(commonest);
  for (const auto& [rgb, n] : counts)
    if (contrastRatio(QColor(rgb), QColor(commonest)) > contrastRatio(ink, QColor(commonest))) ink = QColor(rgb);
  double worst = 21;
  // The share is tested by multiplying, which avoids integer division: in an area of 600 pixels a
  // colour counts from 100 pixels on. Thin smoothed edges of the letters stay below that.
  const int area = pixels.width() * pixels.height();
  for (const auto& [rgb, n] : counts)
    if (6 * n >= area) worst = std::min(worst, contrastRatio(ink, QColor(rgb)));
  return worst;
}

// The outlier text and the bar read-out stand over the bars, which take
// every colour of the cycle (black on red, blue or dark green reads badly):
// over bars and over the empty plot alike they read as plain black on white
// nearly does.
TEST_F(Histogram, TheTextsReadClearlyOverBarsOfAnyColour) {
  struct {
    const char* what;
    std::vector<double> values;
  } cases[] = {
      {"every bar to the top", {200, 200, 600, 600, 1000, 1000, 1400, 1400, 1800, 1800, -1}},
      {"no bar", {-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    values = c.values;
    histogram->refresh();
    EXPECT_GE(shownContrast(*histogram, histogram->grab().toImage(), histogram->outlierTextRect()), 7);
    // Only the case with bars has something to press on. Each bar there holds two values, so the
    // press at height 1 lands halfway up the last one.
    if (c.values.size() > 1) {
      const QPoint pixel = histogram->pixelOf({1800, 1});
      QTest::mousePress(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
      ASSERT_TRUE(histogram->barInfoVisible());
      EXPECT_GE(shownContrast(*histogram, histogram->grab().toImage(), histogram->barInfoRect()), 7);
      QTest::mouseRelease(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    }
  }
}

TEST_F(Histogram, KeyOHidesTheOutlierTextOnReleaseAndShowsItOnPress) {
  EXPECT_TRUE(histogram->outlierTextVisible());
  QTest::keyRelease(histogram.get(), Qt::Key_O);
  EXPECT_FALSE(histogram->outlierTextVisible());
  QTest::keyPress(histogram.get(), Qt::Key_O);
  EXPECT_TRUE(histogram->outlierTextVisible());
  // A click sends both a press and a release, so a release handler that ignored which key it was
  // given would hide the text here.
  QTest::keyClick(histogram.get(), Qt::Key_X);
  EXPECT_TRUE(histogram->outlierTextVisible());
}

TEST_F(Histogram, ShiftLeftPressOnABarShowsPositionAndHeightUntilRelease) {
  values = std::vector<double>(12, 100.0);
  values.push_back(1500);
  histogram->refresh();
  histogram->grab();
  // The read-out gives the bar's centre and full height, not the pressed position: a press at
  // height 6 shows 12. The 1500 lies in the bin from 1200 to 1600, centred at 1400, with height 1,
  // so a press at height 5 is above the bar, and the bin at 1000 is empty.
  struct {
    QPointF value;
    const char* text;  // nullptr: not on a bar
  } cases[] = {{{200, 6}, "200,12"}, {{1400, 0.5}, "1400,1"}, {{1400, 5}, nullptr}, {{1000, 1}, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no bar");
    const QPoint pixel = histogram->pixelOf(c.value);
    QTest::mousePress(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    EXPECT_EQ(histogram->barInfoVisible(), c.text != nullptr);
    if (c.text) {
      EXPECT_EQ(histogram->barInfoText(), c.text);
    }
    QTest::mouseRelease(histogram->viewport(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    EXPECT_FALSE(histogram->barInfoVisible());
  }
  // Without Shift nothing is shown.
  QTest::mousePress(histogram->viewport(), Qt::LeftButton, {}, histogram->pixelOf({200, 6}));
  EXPECT_FALSE(histogram->barInfoVisible());
  QTest::mouseRelease(histogram->viewport(), Qt::LeftButton, {}, histogram->pixelOf({200, 6}));
}

TEST_F(Histogram, DraggingZoomsInAndARightClickZoomsBackOut) {
  values = std::vector<double>(10, 100.0);
  histogram->refresh();
  histogram->grab();
  auto* x = qobject_cast<QValueAxis*>(histogram->chart()->axes(Qt::Horizontal).at(0));
  auto* view = histogram->viewport();
  const QPoint from = histogram->pixelOf({400, 8});
  const QPoint to = histogram->pixelOf({1200, 2});
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  // The drag is sent in steps, with a move halfway and one at the end, as a real pointer would
  // produce.
  QTest::mouseMove(view, (from + to) / 2);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  EXPECT_TRUE(histogram->chart()->isZoomed());
  // The tolerance allows for whole pixels: 2000 units across a window 400 pixels wide make each
  // pixel at least 5 units.
  EXPECT_NEAR(x->min(), 400, 20);
  EXPECT_NEAR(x->max(), 1200, 20);
  // A refresh while zoomed keeps the chosen region.
  histogram->refresh();
  EXPECT_NEAR(x->max(), 1200, 20);
  QTest::mouseClick(view, Qt::RightButton, {}, from);
  EXPECT_FALSE(histogram->chart()->isZoomed());
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 2000.0);
}

TEST_F(Histogram, AZoomedRegionIsStillLabelledOnTheCountAxis) {
  values = std::vector<double>(45, 100.0);
  histogram->refresh();
  histogram->grab();
  auto* y = qobject_cast<QValueAxis*>(histogram->chart()->axes(Qt::Vertical).at(0));
  auto* view = histogram->viewport();
  const QPoint from = histogram->pixelOf({100, 7});
  const QPoint to = histogram->pixelOf({300, 3});
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, (from + to) / 2);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  ASSERT_TRUE(histogram->chart()->isZoomed());
  EXPECT_NEAR(y->min(), 3, 0.5);
  EXPECT_NEAR(y->max(), 7, 0.5);
  // Whole counts from 3 to 7 are marked, not only the multiples of 10 that
  // label the whole chart.
  const double step = y->tickInterval();
  // Counts the multiples of the step inside the visible range. From 3 to 7 a step of 2 gives 3 - 2
  // + 1 = 2 marks (4 and 6), while the unzoomed step of 10 would give 0 - 1 + 1 = 0.
  const double marks = std::floor(y->max() / step) - std::ceil(y->min() / step) + 1;
  EXPECT_GE(marks, 2);
  EXPECT_GE(step, 1.0);
  QTest::mouseClick(view, Qt::RightButton, {}, from);
  // Zooming out must bring back the spacing along with the range: for a highest bar of 45 that is
  // a top of 50 with ticks every 10.
  EXPECT_EQ(y->max(), 50.0);
  EXPECT_EQ(y->tickInterval(), 10.0);
}

}  // namespace
}  // namespace platform::gui
