#pragma once
// The field's colour ramp and the conversion of a colour channel from a real,
// shared by the interactive colour map and the headless tool's picture. No Qt.
//
// Index i of 0 to 249 is red = green = i / 249, blue = 1 (as reals); a real
// channel becomes the byte that is the whole part of value * 256, with 256 or
// more (and not-a-number) clamped to 255, so 1.0 gives ff.
#include <cstdint>

namespace platform {

inline constexpr int kFieldRampColours = 250;

// Red and green of ramp index i, as a real in [0, 1].
inline double fieldRampLevel(int index) { return index / 249.0; }

inline uint8_t colorChannelByte(double value) {
  const double scaled = value * 256.0;
  // The comparison comes before the conversion so no value is out of range for it.
  if (!(scaled > -1.0 && scaled < 256.0)) return 255;
  return static_cast<uint8_t>(static_cast<int>(scaled));  // whole part, toward zero
}

}  // namespace platform
