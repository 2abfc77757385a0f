/*
 * Checks how a colour map turns numbers and names into stored colours, and how a raster window
 * takes one more entry of that map for its black background. The fixture fills a map that the ramp
 * tests read back both as text and as QRgb. setColormap writes into the map it is given, so the
 * colours have to be set first. Mistakes that end the process run in death tests.
 */
#include "platform/gui/ColorMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gui/RasterWindow.h"

namespace platform::gui {
namespace {

// 0.999 * 256 is 255.744, so 255 without the clamp. A whole part below zero lands on 255 too, not
// on 0: -1.0 gives -256 and reads 255.
TEST(ColorMap, ChannelByteIsTheWholePartOfValueTimes256ClampedTo255) {
  struct {
    double value;
    int byte;
  } cases[] = {
      {0.0, 0},         {1.0 / 256, 1},   {0.5, 128},  {255.0 / 256, 255}, {0.999, 255},
      {1.0, 255},  // 256 before the clamp
      {2.0, 255},       {-1.0, 255},      {-0.001, 0},  // whole part of -0.256 is 0
      {std::numeric_limits<double>::quiet_NaN(), 255},  {std::numeric_limits<double>::infinity(), 255},
      {-std::numeric_limits<double>::infinity(), 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ColorMap::channelByte(c.value), c.byte);
  }
}

// The observer's map: the ramp from blue to white at 0..249, then red and
// green, then the raster's black background.
class ObserverColorMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dividing by 249 makes the last step exactly 1.0, hence pure white at 249. Index 250 is left
    // unset on purpose, as a gap below the named colours.
    for (int i = 0; i < 250; ++i) map.setColorToRGB(i, i / 249.0, i / 249.0, 1.0);
    map.setColorToName(252, "red");
    map.setColorToName(251, "green");
  }
  ColorMap map;
};

TEST_F(ObserverColorMap, RampRowsReadAsTheirHexTexts) {
  struct {
    int index;
    const char* text;
    QRgb rgb;
  } cases[] = {
      {0, "#0000ff", qRgb(0, 0, 255)},        {1, "#0101ff", qRgb(1, 1, 255)},
      {36, "#2525ff", qRgb(37, 37, 255)},     {124, "#7f7fff", qRgb(127, 127, 255)},
      {125, "#8080ff", qRgb(128, 128, 255)},  {248, "#fefeff", qRgb(254, 254, 255)},
      {249, "#ffffff", qRgb(255, 255, 255)},
  };
  // Index 36 gives 36 / 249 * 256 = 37.01, so 37, which is 25 in hex.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(map.textAt(c.index), c.text);
    ASSERT_TRUE(map.colorAt(c.index).has_value());
    // The text is what the windowing system resolves: #2525ff is 37, 37, 255.
    EXPECT_EQ(*map.colorAt(c.index), c.rgb);
  }
}

TEST_F(ObserverColorMap, EveryRampIndexMatchesTheClosedForm) {
  for (int i = 0; i < 250; ++i) {
    SCOPED_TRACE(i);
    // Integer division drops the fraction as the channel conversion does; only i = 249 reaches 256
    // and needs the clamp.
    const int level = std::min(255, 256 * i / 249);
    EXPECT_EQ(*map.colorAt(i), qRgb(level, level, 255));
  }
}

TEST_F(ObserverColorMap, AgentsAndBackgroundColoursAndTheUnsetEntries) {
  RasterWindow raster;
  // The highest index set is 252, so the background goes to 253 and not into the gap at 250.
  raster.setColormap(&map);
  EXPECT_EQ(raster.getBackgroundIndex(), 253);
  struct {
    int index;
    bool set;
    QRgb rgb;
  } cases[] = {
      {250, false, 0}, {251, true, qRgb(0, 255, 0)}, {252, true, qRgb(255, 0, 0)},
      {253, true, qRgb(0, 0, 0)}, {254, false, 0}, {255, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(map.isSet(c.index), c.set);
    if (c.set) {
      EXPECT_EQ(*map.colorAt(c.index), c.rgb);
    } else {
      EXPECT_FALSE(map.colorAt(c.index).has_value());
    }
  }
  EXPECT_EQ(map.highestSetIndex(), 253);
}

TEST(ColorMapDeath, SettingAnIndexTwiceEndsTheProgram) {
  EXPECT_DEATH(
      {
        ColorMap map;
        map.setColorToName(7, "red");
        map.setColorToRGB(7, 0.0, 0.0, 0.0);
      },
      "\\*\\*\\* event raised for error: InvalidArgument\nattempted to set color 7 twice\n\\*\\*\\* execution terminating due to error");
}

TEST(ColorMapDeath, AnIndexOutsideTheMapIsRefused) {
  EXPECT_DEATH(
      {
        ColorMap map;
        map.setColorToName(256, "red");
      },
      "InvalidArgument");
}

TEST(ColorMap, AnUnknownNameGivesWhiteAndAWarning) {
  ColorMap map;
  ::testing::internal::CaptureStderr();
  map.setColorToName(3, "no such colour");
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(report,
            "*** event raised for warning: WarningMessage\n"
            "Problem locating color no such colour. Substituting white.\n"
            "*** execution continuing...\n");
  EXPECT_EQ(*map.colorAt(3), qRgb(255, 255, 255));
}

TEST(ColorMap, TheBackgroundTakesTheIndexAboveTheHighestSetSoFar) {
  struct {
    int highest;  // -1: nothing set
    int background;
  } cases[] = {{-1, 0}, {0, 1}, {10, 11}, {254, 255}, {255, -1}};
  // With 255 taken no index is left: the window reports -1 and there is no entry to look up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highest);
    ColorMap map;
    if (c.highest >= 0) map.setColorToName(c.highest, "white");
    RasterWindow raster;
    raster.setColormap(&map);
    EXPECT_EQ(raster.getBackgroundIndex(), c.background);
    if (c.background >= 0) {
      EXPECT_EQ(*map.colorAt(c.background), qRgb(0, 0, 0));
    }
  }
}

}  // namespace
}  // namespace platform::gui
