#pragma once
// What agents and displays need of a raster: fill the block of lattice cell
// (x, y) with a colour index of the raster's colour map. Implemented by the
// world raster window (Qt side) and by off-screen images in tools and tests.
#include <cstdint>
#include <string_view>

#include "platform/Object.h"

namespace platform {

class Raster : public Object {
 public:
  std::string_view className() const override { return "Raster"; }
  virtual void drawPointXYColor(int32_t x, int32_t y, int colour) = 0;
};

}  // namespace platform
