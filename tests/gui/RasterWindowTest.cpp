#include "platform/gui/RasterWindow.h"

#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/ColorMap.h"

namespace platform::gui {
namespace {

constexpr QRgb kBlack = 0xff000000u;

// A raster with a small map: 0 blue, 1 white, 2 red, 3 green, 4 black (the
// background, claimed on attach).
class Raster : public ::testing::Test {
 protected:
  void build(int32_t width, int32_t height, int32_t zoom) {
    map.setColorToName(0, "blue");
    map.setColorToName(1, "white");
    map.setColorToName(2, "red");
    map.setColorToName(3, "green");
    raster = std::make_unique<RasterWindow>();
    raster->createEnd();
    raster->setColormap(&map);
    raster->setZoomFactor(zoom);
    raster->setWidthHeight(width, height);
    raster->setWindowTitle("Fin World");
  }
  QRgb cellColour(int32_t x, int32_t y) const {
    const int32_t z = raster->getZoomFactor();
    return raster->image().pixel(x * z, y * z);
  }
  // Every pixel of the block of cell (x, y) has the same colour.
  bool blockIsUniform(int32_t x, int32_t y) const {
    const int32_t z = raster->getZoomFactor();
    const QRgb first = raster->image().pixel(x * z, y * z);
    for (int32_t py = y * z; py < (y + 1) * z; ++py)
      for (int32_t px = x * z; px < (x + 1) * z; ++px)
        if (raster->image().pixel(px, py) != first) return false;
    return true;
  }
  ColorMap map;
  std::unique_ptr<RasterWindow> raster;
};

TEST_F(Raster, SizeIsZoomTimesLatticeAndStartsBlack) {
  struct {
    int32_t width, height, zoom;
  } cases[] = {{1, 1, 6}, {75, 75, 6}, {7, 3, 2}, {4, 9, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " zoom " << c.zoom);
    ColorMap fresh;
    RasterWindow r;
    r.setColormap(&fresh);
    r.setZoomFactor(c.zoom);
    r.setWidthHeight(c.width, c.height);
    EXPECT_EQ(r.image().size(), QSize(c.width * c.zoom, c.height * c.zoom));
    EXPECT_EQ(r.size(), QSize(c.width * c.zoom, c.height * c.zoom));
    EXPECT_EQ(r.image().pixel(0, 0), kBlack);
    EXPECT_EQ(r.image().pixel(c.width * c.zoom - 1, c.height * c.zoom - 1), kBlack);
  }
}

TEST_F(Raster, PaintLatticeFillsEachBlockWithTheMappedColour) {
  build(3, 2, 4);
  // Row-major: (x, y) at y * 3 + x.
  const std::vector<int32_t> cells = {0, 1, 2, 3, 2, 1};
  raster->paintLattice(cells.data(), 3, 2, 1, 0);
  const QRgb expected[2][3] = {{qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(255, 0, 0)},
                               {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 255, 255)}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_EQ(cellColour(x, y), expected[y][x]);
      EXPECT_TRUE(blockIsUniform(x, y));
    }
}

TEST_F(Raster, DivisorAndOffsetMapValuesToIndices) {
  build(5, 1, 2);
  struct {
    int32_t value, divisor, offset;
    QRgb colour;
  } cases[] = {
      {6, 3, 0, qRgb(255, 0, 0)},      // 6 / 3 = 2
      {7, 3, 1, qRgb(0, 255, 0)},      // 7 / 3 + 1 = 3
      {-5, 2, 3, qRgb(255, 255, 255)}, // -5 / 2 truncates to -2, + 3 = 1
      {1, 1, -5, kBlack},              // below the map: background
      {300, 1, 0, kBlack},             // above the map: background
      {INT32_MIN, -1, 0, kBlack},      // no overflow, just off the map
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.divisor << " + " << c.offset);
    raster->erase();
    raster->paintLattice(&c.value, 1, 1, c.divisor, c.offset);
    EXPECT_EQ(cellColour(0, 0), c.colour);
  }
}

TEST_F(Raster, ALatticeLargerThanTheRasterIsClipped) {
  build(2, 2, 3);
  const std::vector<int32_t> cells(5 * 4, 2);
  raster->paintLattice(cells.data(), 5, 4, 1, 0);
  for (int py = 0; py < 6; ++py)
    for (int px = 0; px < 6; ++px) ASSERT_EQ(raster->image().pixel(px, py), qRgb(255, 0, 0));
  EXPECT_EQ(raster->image().size(), QSize(6, 6));
}

TEST_F(Raster, DrawPointFillsOneBlockAndClipsOutsideCells) {
  build(4, 3, 5);
  raster->drawPointXYColor(2, 1, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_TRUE(blockIsUniform(x, y));
      EXPECT_EQ(cellColour(x, y), (x == 2 && y == 1) ? qRgb(0, 255, 0) : kBlack);
    }
  const QImage before = raster->image().copy();
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {100, 100}, {INT32_MIN, INT32_MAX}})
    raster->drawPointXYColor(x, y, 2);
  EXPECT_EQ(raster->image(), before);
}

TEST_F(Raster, ExposuresRepaintFromTheImage) {
  build(3, 3, 4);
  const std::vector<int32_t> cells = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  raster->paintLattice(cells.data(), 3, 3, 1, 0);
  raster->copyToWindow();
  const QImage shown = raster->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, raster->image());
}

// A copy hands over the blocks that differ from the last copy, net of
// drawing in between: a field repainted the same and an agent drawn again on
// its cell change nothing; a moved agent changes its old and its new block.
// The window always shows the whole image.
TEST_F(Raster, ACopyHandsOverOnlyTheBlocksThatChangedSinceTheLast) {
  build(4, 3, 5);
  const std::vector<int32_t> field(12, 0);
  auto frame = [&](int32_t agentX, int32_t agentY) {
    raster->paintLattice(field.data(), 4, 3, 1, 0);
    raster->drawPointXYColor(agentX, agentY, 2);
    raster->copyToWindow();
  };
  struct {
    const char* what;
    int32_t agentX, agentY;
    QRegion expected;
  } cases[] = {
      {"first copy: the whole image", 1, 1, QRegion(0, 0, 20, 15)},
      {"the same picture: nothing", 1, 1, QRegion()},
      {"the agent one cell right: two blocks", 2, 1, QRegion(5, 5, 10, 5)},
      {"the agent to the far corner", 0, 0, QRegion(0, 0, 5, 5) + QRegion(10, 5, 5, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame(c.agentX, c.agentY);
    EXPECT_EQ(raster->lastCopiedRegion(), c.expected);
    const QImage shown = raster->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, raster->image());
  }
  // A re-created image (a new zoom) goes whole again.
  raster->setZoomFactor(2);
  frame(0, 0);
  EXPECT_EQ(raster->lastCopiedRegion(), QRegion(0, 0, 8, 6));
  frame(0, 0);
  EXPECT_EQ(raster->lastCopiedRegion(), QRegion());
}

TEST_F(Raster, ResizingToThreeLatticesGivesZoomThreeAndClicksAddressCells) {
  build(10, 10, 6);
  std::vector<std::pair<int32_t, int32_t>> clicks;
  raster->setButtonClient(3, [&](int32_t x, int32_t y) { clicks.emplace_back(x, y); });
  raster->show();
  raster->resize(30, 30);
  EXPECT_EQ(raster->getZoomFactor(), 3);
  EXPECT_EQ(raster->image().size(), QSize(30, 30));

  struct {
    QPoint pixel;
    std::pair<int32_t, int32_t> cell;
  } cases[] = {{{7, 2}, {2, 0}}, {{1, 1}, {0, 0}}  /* (0, 0) means the centre to QTest */, {{2, 3}, {0, 1}}, {{29, 29}, {9, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.pixel.x() << "," << c.pixel.y());
    clicks.clear();
    QTest::mouseClick(raster.get(), Qt::RightButton, {}, c.pixel);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], c.cell);
  }
}

TEST_F(Raster, ZoomFollowsTheWholeLatticesThatFitTheWindow) {
  build(10, 5, 6);
  raster->show();
  struct {
    QSize window;
    int32_t zoom;
  } cases[] = {{{30, 15}, 3}, {{40, 15}, 3}, {{80, 40}, 8}, {{5, 3}, 1}, {{10, 5}, 1}, {{60, 30}, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height());
    raster->resize(c.window);
    EXPECT_EQ(raster->getZoomFactor(), c.zoom);
    EXPECT_EQ(raster->image().size(), QSize(10 * c.zoom, 5 * c.zoom));
  }
  EXPECT_EQ(raster->sizeIncrement(), QSize(10, 5));
}

// The size grid reaches the window system, which is what keeps the user's
// resizing to whole lattices; also when the lattice size was set before the
// window was first shown, as the observer does.
TEST_F(Raster, TheWindowItselfGrowsByWholeLattices) {
  build(10, 5, 6);
  raster->show();
  ASSERT_NE(raster->windowHandle(), nullptr);
  EXPECT_EQ(raster->windowHandle()->sizeIncrement(), QSize(10, 5));
  EXPECT_EQ(raster->windowHandle()->minimumSize(), QSize(10, 5));
  // Sizes are whole multiples, not one pixel short of them.
  EXPECT_EQ(raster->windowHandle()->baseSize(), QSize(0, 0));
  raster->setWidthHeight(7, 3);
  EXPECT_EQ(raster->windowHandle()->sizeIncrement(), QSize(7, 3));
}

// A resize while nothing draws (the run halted) shows the whole picture at
// the new zoom at once, and that is what a picture saved then holds: each
// cell's block in the cell's colour.
TEST_F(Raster, ResizeDrawsTheWholePictureAgainAtTheNewZoom) {
  build(4, 4, 2);
  std::vector<int32_t> cells(16);
  for (int i = 0; i < 16; ++i) cells[static_cast<size_t>(i)] = i % 4 + i / 8;
  raster->paintLattice(cells.data(), 4, 4, 1, 0);
  const QImage old = raster->image().copy();
  raster->show();
  for (const int zoom : {3, 1, 5}) {
    SCOPED_TRACE(zoom);
    raster->resize(4 * zoom, 4 * zoom);
    ASSERT_EQ(raster->getZoomFactor(), zoom);
    ASSERT_EQ(raster->image().size(), QSize(4 * zoom, 4 * zoom));
    for (int py = 0; py < 4 * zoom; ++py)
      for (int px = 0; px < 4 * zoom; ++px)
        ASSERT_EQ(raster->image().pixel(px, py), old.pixel(px / zoom * 2, py / zoom * 2)) << px << "," << py;
  }
}

TEST(RasterZoom, TheLargestWholeZoomUpToTheLimitThatFitsTheRoom) {
  struct {
    int32_t width, height;
    QSize room;
    int32_t largest;
    int32_t zoom;
  } cases[] = {
      {75, 75, {1016, 728}, 6, 6},     // the defaults: 450 x 450
      {256, 256, {1016, 728}, 6, 2},   // 768 would not fit 728
      {200, 50, {1000, 700}, 6, 5},    // the width decides
      {50, 200, {1000, 700}, 6, 3},    // the height decides
      {1, 1, {1000, 700}, 6, 6},       // never above the limit
      {1016, 728, {1016, 728}, 6, 1},  // exactly the room
      {3000, 3000, {1016, 728}, 6, 0}, // not even zoom 1
      {1017, 10, {1016, 728}, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(RasterWindow::fittingZoom(c.width, c.height, c.room, c.largest), c.zoom);
  }
}

// A world larger than the room even at zoom 1: the window keeps within the
// room and shows the part of the whole image its scrollbars select; clicks
// address the cells under them, and the image (what Ctrl+S saves) is whole.
TEST_F(Raster, AWorldLargerThanTheRoomIsShownScrolledAtZoomOne) {
  build(300, 200, 1);
  std::vector<int32_t> cells(300 * 200);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int32_t>((i % 300 + i / 300) % 4);
  raster->paintLattice(cells.data(), 300, 200, 1, 0);
  raster->copyToWindow();
  raster->scrollWithin(QSize(120, 90));
  raster->show();
  ASSERT_TRUE(raster->isScrolled());
  EXPECT_LE(raster->width(), 120);
  EXPECT_LE(raster->height(), 90);
  EXPECT_EQ(raster->image().size(), QSize(300, 200));
  EXPECT_EQ(raster->getZoomFactor(), 1);
  const QList<QScrollBar*> bars = raster->findChildren<QScrollBar*>();
  ASSERT_EQ(bars.size(), 2);
  for (QScrollBar* bar : bars) bar->setValue(bar->orientation() == Qt::Horizontal ? 150 : 70);
  EXPECT_EQ(raster->scrollOffset(), QPoint(150, 70));
  // Resizing does not zoom a scrolled raster.
  raster->resize(110, 80);
  EXPECT_EQ(raster->getZoomFactor(), 1);
  const QImage shown = raster->grab(QRect(0, 0, 40, 10)).toImage().convertToFormat(QImage::Format_RGB32);
  for (int py = 0; py < 10; ++py)
    for (int px = 0; px < 40; ++px) ASSERT_EQ(shown.pixel(px, py), raster->image().pixel(150 + px, 70 + py)) << px;
  int32_t clickedX = -1, clickedY = -1;
  raster->setButtonClient(1, [&](int32_t x, int32_t y) {
    clickedX = x;
    clickedY = y;
  });
  QTest::mouseClick(raster.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  EXPECT_EQ(clickedX, 155);
  EXPECT_EQ(clickedY, 76);
}

TEST_F(Raster, OnlyTheBoundButtonReachesItsClientAndRebindingReplaces) {
  build(5, 5, 2);
  int first = 0, second = 0, left = 0;
  raster->setButtonClient(3, [&](int32_t, int32_t) { ++first; });
  raster->setButtonClient(3, [&](int32_t, int32_t) { ++second; });
  raster->setButtonClient(1, [&](int32_t, int32_t) { ++left; });
  QTest::mouseClick(raster.get(), Qt::RightButton, {}, QPoint(3, 3));
  QTest::mouseClick(raster.get(), Qt::MiddleButton, {}, QPoint(3, 3));
  QTest::mouseClick(raster.get(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(left, 1);
}

TEST_F(Raster, PixelsBeyondTheImageGiveCellsOutsideTheLattice) {
  build(3, 2, 4);
  std::vector<std::pair<int32_t, int32_t>> clicks;
  raster->setButtonClient(3, [&](int32_t x, int32_t y) { clicks.emplace_back(x, y); });
  raster->show();
  raster->resize(20, 8);  // zoom min(6, 4) = 4: the image is 12 x 8, the window wider
  ASSERT_EQ(raster->getZoomFactor(), 4);
  QTest::mouseClick(raster.get(), Qt::RightButton, {}, QPoint(17, 1));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(4, 0));
}

TEST(RasterDeath, RefusedSettings) {
  EXPECT_DEATH(
      {
        RasterWindow r;
        r.setZoomFactor(0);
      },
      "InvalidArgument");
  EXPECT_DEATH(
      {
        RasterWindow r;
        r.setWidthHeight(0, 5);
      },
      "InvalidArgument");
  EXPECT_DEATH(
      {
        RasterWindow r;
        int32_t v = 1;
        r.paintLattice(&v, 1, 1, 0, 0);
      },
      "lattice display with a divisor of 0");
  EXPECT_DEATH(
      {
        RasterWindow r;
        r.setZoomFactor(6);
        r.setWidthHeight(100000, 10);
      },
      "raster image of 600000 x 60 pixels cannot be allocated");
}

}  // namespace
}  // namespace platform::gui
