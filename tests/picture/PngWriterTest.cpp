// The picture of the world: the colour map, the painting order and the PNG
// round trip, all without an application object or a display.
#include "picture/PngWriter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

namespace picture {
namespace {

TEST(ColourMap, FieldRampAndAgentColours) {
  struct {
    int index;
    uint32_t colour;
  } cases[] = {
      {0, 0xff0000ffu},   {1, 0xff0101ffu},   {36, 0xff2525ffu},  {124, 0xff7f7fffu}, {125, 0xff8080ffu},
      {248, 0xfffefeffu}, {249, 0xffffffffu}, {251, 0xff00ff00u}, {252, 0xffff0000u}, {253, 0xff000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(colourOfIndex(c.index), c.colour);
  }
}

TEST(ColourMap, EveryRampEntryIsTheClosedForm) {
  for (int i = 0; i <= 249; ++i) {
    SCOPED_TRACE(i);
    const uint32_t level = std::min(255u, static_cast<uint32_t>(256 * i / 249));
    EXPECT_EQ(colourOfIndex(i), 0xff000000u | (level << 16) | (level << 8) | 0xffu);
  }
}

// A 3 x 2 world at zoom 2: a male alone at (0,0), a male under a female at
// (2,1), a female alone at (1,0).
class SmallWorld : public ::testing::Test {
 protected:
  const int32_t display_[6] = {0, 124, 249, 36, 125, 248};
  const std::vector<CellPosition> men_ = {{0, 0}, {2, 1}};
  const std::vector<CellPosition> women_ = {{2, 1}, {1, 0}};
  platform::Failure failure_;
};

TEST_F(SmallWorld, FieldFirstThenMalesThenFemalesOverThem) {
  const QImage image = renderWorld(3, 2, display_, men_, women_, 2, failure_);
  ASSERT_FALSE(image.isNull()) << failure_.message;
  EXPECT_EQ(image.width(), 6);
  EXPECT_EQ(image.height(), 4);
  struct {
    int cellX, cellY;
    uint32_t colour;
  } cells[] = {
      {0, 0, 0xffff0000u},  // male
      {1, 0, 0xff00ff00u},  // female
      {2, 0, 0xffffffffu},  // display 249
      {0, 1, 0xff2525ffu},  // display 36
      {1, 1, 0xff8080ffu},  // display 125
      {2, 1, 0xff00ff00u},  // female over male
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.cellX << "," << c.cellY);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(image.pixel(c.cellX * 2 + dx, c.cellY * 2 + dy), c.colour);
  }
}

TEST_F(SmallWorld, PngRoundTripKeepsEveryPixel) {
  const QImage image = renderWorld(3, 2, display_, men_, women_, 5, failure_);
  const std::string bytes = encodePng(image);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  QImage back;
  ASSERT_TRUE(back.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG"));
  ASSERT_EQ(back.size(), image.size());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(back.pixel(x, y), image.pixel(x, y)) << x << "," << y;
  // The resolution recorded is the picture's own, not the screen's (here
  // there is none), so both programs write the same bytes.
  EXPECT_EQ(back.dotsPerMeterX(), 3780);
  EXPECT_EQ(back.dotsPerMeterY(), 3780);
}

TEST_F(SmallWorld, OversizedImagesAreRefusedNotAttempted) {
  const QImage image = renderWorld(3, 2, display_, men_, women_, 2147483647, failure_);
  EXPECT_TRUE(image.isNull());
  EXPECT_NE(failure_.message.find("cannot be made"), std::string::npos) << failure_.message;
  // Too large for the machine: a refused picture, not memory that ran out.
  EXPECT_EQ(failure_.kind, platform::FailureKind::Refused);
}

}  // namespace
}  // namespace picture
