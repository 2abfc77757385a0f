/*
 * Fills a fixed table of colours, one entry at a time, and answers lookups from it. Both setters
 * end in setColorToName, because real channel values are first turned into text; the index check,
 * the set-once rule and the fallback to white therefore apply to both. The readers go through
 * isSet, so a bad index gives them an empty answer instead of an error.
 */
#include "platform/gui/ColorMap.h"

#include <cmath>

#include "platform/ColorRamp.h"
#include "platform/Errors.h"
#include "platform/gui/X11Colors.h"

namespace platform::gui {

ColorMap::ColorMap() { table_.fill(qRgb(0, 0, 0)); }

uint8_t ColorMap::channelByte(double value) { return platform::colorChannelByte(value); }

std::string ColorMap::colorText(double red, double green, double blue) {
  return platform::format("#%02x%02x%02x", channelByte(red), channelByte(green), channelByte(blue));
}

void ColorMap::checkIndex(int index) const {
  if (index < 0 || index >= kSize)
    platform::raiseError(platform::kInvalidArgument,
                         platform::format("color index %d outside the map of %d colors\n", index, kSize));
}

void ColorMap::setColorToRGB(int index, double red, double green, double blue) {
  setColorToName(index, colorText(red, green, blue));
}

void ColorMap::setColorToName(int index, std::string_view name) {
  // Comes before set_ is read, since the index goes into the arrays unchecked from here on.
  checkIndex(index);
  if (set_[index]) platform::raiseError(platform::kInvalidArgument, platform::format("attempted to set color %d twice\n", index));
  Rgb rgb{255, 255, 255};
  if (auto found = lookupX11Color(name)) {
    rgb = *found;
  } else {
    // White stays in rgb, and the entry still counts as set under the unknown name, so it cannot
    // be set again.
    platform::raiseWarning(platform::kWarningMessage,
                           platform::format("Problem locating color %.*s. Substituting white.\n",
                                            static_cast<int>(name.size()), name.data()));
  }
  table_[index] = qRgb(rgb.red, rgb.green, rgb.blue);
  set_[index] = true;
  text_[index] = std::string(name);
  if (index > highest_) highest_ = index;
}

bool ColorMap::isSet(int index) const { return index >= 0 && index < kSize && set_[index]; }

std::optional<QRgb> ColorMap::colorAt(int index) const {
  if (!isSet(index)) return std::nullopt;
  return table_[index];
}

const std::string& ColorMap::textAt(int index) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string kNone;
  return isSet(index) ? text_[index] : kNone;
}

}  // namespace platform::gui
