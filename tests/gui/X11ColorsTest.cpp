/*
 * Pins what lookupX11Color makes of a text, using tables of inputs: names and hexadecimal texts
 * that must give exact colour values, near misses that must give no value, and the chart colour
 * cycle, whose names must resolve too. Each loop traces the text it tries, so a failure names the
 * entry.
 */
#include "platform/gui/X11Colors.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::gui {
namespace {

// Exact values matter here: SVG has green at (0, 128, 0) and gray at 128, so a lookup falling back
// on those names would fail. The numbered grays round halves down, as grey50 is 127 although half
// of 255 is 127.5.
TEST(X11Colors, NamesResolveThroughTheX11TableIgnoringCaseAndBlanks) {
  struct {
    const char* name;
    Rgb rgb;
  } cases[] = {
      // Where the X11 table differs from the SVG names that toolkits carry.
      {"green", {0, 255, 0}},
      {"Green", {0, 255, 0}},
      {"gray", {190, 190, 190}},
      {"grey", {190, 190, 190}},
      {"Purple", {160, 32, 240}},
      {"maroon", {176, 48, 96}},
      // The colours the displays use.
      {"red", {255, 0, 0}},
      {"black", {0, 0, 0}},
      {"Red", {255, 0, 0}},
      {"Blue", {0, 0, 255}},
      {"Orange", {255, 165, 0}},
      {"DarkGreen", {0, 100, 0}},
      {"dark green", {0, 100, 0}},
      {"DARK  GREEN", {0, 100, 0}},
      {"Magenta", {255, 0, 255}},
      {"Yellow", {255, 255, 0}},
      {"Cyan", {0, 255, 255}},
      {"SeaGreen", {46, 139, 87}},
      {"Goldenrod", {218, 165, 32}},
      {"white", {255, 255, 255}},
      // Common ones and the numbered families.
      {"CornflowerBlue", {100, 149, 237}},
      {"light goldenrod yellow", {250, 250, 210}},
      {"DarkSlateGrey", {47, 79, 79}},
      {"gray0", {0, 0, 0}},
      {"grey50", {127, 127, 127}},
      {"gray51", {130, 130, 130}},
      {"Gray90", {229, 229, 229}},
      {"gray100", {255, 255, 255}},
      {"red3", {205, 0, 0}},
      {"yellow4", {139, 139, 0}},
      // Hexadecimal texts, as the colour map hands them over.
      {"#0000ff", {0, 0, 255}},
      {"#7F7fFf", {127, 127, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = lookupX11Color(c.name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.rgb);
  }
}

// Most entries lie one step outside an accepted form: gray101 follows gray100, the hexadecimal
// texts have five or seven digits instead of six, and 0000ff lacks its leading #.
TEST(X11Colors, TextsOutsideTheTableResolveToNothing) {
  for (const char* name : {"", "notacolour", "gray101", "grey-1", "#12345", "#1234567", "#gg0000", "red5", "0000ff"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(lookupX11Color(name).has_value());
  }
}

TEST(X11Colors, EveryChartColourIsInTheTable) {
  for (auto name : kChartColorCycle) {
    SCOPED_TRACE(std::string(name));
    // Only presence is checked, so a cycle entry may change to another name in the table without
    // touching this test.
    EXPECT_TRUE(lookupX11Color(name).has_value());
  }
}

}  // namespace
}  // namespace platform::gui
