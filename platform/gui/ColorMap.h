#pragma once
// The indexed colour map of all raster drawing: 256 entries, each unset or
// holding one colour, each set at most once (a second set of an index is the
// error "attempted to set color %d twice"). A colour given as three reals in
// [0, 1] becomes the text "#rrggbb", each byte the whole part of value * 256
// with 256 or more, or below 0, clamped to 255 (so 1.0 gives ff); names are
// those of the X11 table (platform/gui/X11Colors.h). A text the table does not
// know gives white and the warning "Problem locating color %s. Substituting
// white.".
//
//   ColorMap map;
//   map.setColorToRGB(0, 0.0, 0.0, 1.0);   // "#0000ff"
//   map.setColorToName(252, "red");
//
// Unset entries draw as black. Single-threaded.
#include <QRgb>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Object.h"

namespace platform::gui {

class ColorMap : public platform::Object {
 public:
  std::string_view className() const override { return "Colormap"; }
  static constexpr int kSize = 256;

  ColorMap();

  // The byte of one channel value and the text of three channel values.
  static uint8_t channelByte(double value);
  static std::string colorText(double red, double green, double blue);

  void setColorToRGB(int index, double red, double green, double blue);
  void setColorToName(int index, std::string_view name);

  bool isSet(int index) const;
  // The colour of a set entry (opaque), or nothing for an unset index or one
  // outside the map.
  std::optional<QRgb> colorAt(int index) const;
  // The text an entry was set from, as handed to the windowing system.
  const std::string& textAt(int index) const;
  // -1 while no entry is set.
  int highestSetIndex() const { return highest_; }
  // All 256 entries as opaque colours, black where unset.
  const std::array<QRgb, kSize>& table() const { return table_; }

 private:
  void checkIndex(int index) const;

  std::array<QRgb, kSize> table_{};
  std::array<bool, kSize> set_{};
  std::array<std::string, kSize> text_{};
  int highest_ = -1;
};

}  // namespace platform::gui
