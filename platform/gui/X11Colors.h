#pragma once
// The classic X11 colour-name table, which is what colour names in this
// program mean: "green" is #00ff00 and "gray" #bebebe here (toolkits that use
// the SVG names differ on these). Lookup ignores case and blanks, as the X
// server does, so "dark green", "DarkGreen" and "darkgreen" are one name.
// Also resolves "#rrggbb" texts. Pure functions, no Qt.
//
//   auto rgb = platform::gui::lookupX11Color("DarkGreen");  // {0, 100, 0}
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::gui {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool operator==(const Rgb&) const = default;
};

// The colour of a name of the classic table (base names, "grayN"/"greyN" for
// N from 0 to 100, and the four shades "red1".."red4" etc. of the primaries),
// or of a text "#rrggbb"; nothing for any other text.
std::optional<Rgb> lookupX11Color(std::string_view name);

// The colours that charts give their bars and lines, in this order; the i-th
// series takes entry i modulo the cycle's length.
inline constexpr std::array<std::string_view, 12> kChartColorCycle = {
    "Red",   "Blue",  "Orange", "DarkGreen", "Magenta",   "Purple",
    "Green", "Yellow", "Cyan",  "SeaGreen",  "Goldenrod", "Black"};

}  // namespace platform::gui
