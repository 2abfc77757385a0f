#pragma once
// The world as the raster window shows it, drawn into an image and encoded
// as PNG, with QtGui's image classes only (no window, no display, no
// application object).
//
// Painting order, as on screen: every cell's block in the field ramp colour
// of its display value, then the males' blocks red, then the females' blocks
// green over them. Cell (x, y) is the zoom x zoom block at (x*zoom, y*zoom),
// y growing downwards. Rows of blocks are written a scanline at a time. The
// image's resolution is fixed (96 dots per inch), so that the PNG bytes are
// the same whatever the display, with an application object or without.
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Failure.h"

namespace picture {

struct CellPosition {
  int32_t x = 0;
  int32_t y = 0;
};

// The colour map as an image needs it, as 0xffRRGGBB: 0 to 249 the field
// ramp (red = green = the whole part of 256 * i / 249 computed as a real,
// 256 becoming 255; blue 255), 251 green, 252 red, 253 the black background.
// The indices no one sets (250, 254, 255) are black.
const std::array<uint32_t, 256>& colourMap();

inline constexpr int kFemaleColour = 251;
inline constexpr int kMaleColour = 252;
inline constexpr int kBackgroundColour = 253;

// The colour of a display value; a value outside the map is drawn black.
uint32_t colourOfIndex(int32_t index);

// Whether a picture of width x height cells at `zoom` can be made: its sides
// must fit QImage's int sizes and its pixels the machine's physical memory
// (a larger one could only thrash or be killed). Sets `error` when not.
bool pictureFits(int32_t width, int32_t height, int32_t zoom, std::string& error);

// `displayValues` holds width * height colour indices, row-major. Returns a
// null image, with `failure` set, when the image cannot be made: Refused when
// it does not fit (pictureFits), OutOfMemory when its pixels cannot be had.
QImage renderWorld(int32_t width, int32_t height, const int32_t* displayValues, const std::vector<CellPosition>& men,
                   const std::vector<CellPosition>& women, int32_t zoom, platform::Failure& failure);

// The image as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const QImage& image);

}  // namespace picture
