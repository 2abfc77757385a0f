#pragma once
// Paints a lattice of integers into a raster: cell value v takes colour index
// v / divisor + offset (integer division toward zero), every cell at every
// display, in one pass over the lattice. The observer's field display paints
// the field space's display lattice with divisor 1 and offset 0.
//
//   FieldDisplay display(raster, colormap, space.getFinValues(), 1, 0);
//   display.display();
//
// Single-threaded.
#include <cstdint>
#include <string_view>

#include "platform/IntLattice.h"
#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace platform::gui {
class ColorMap;
class RasterWindow;
}  // namespace platform::gui

namespace observer {

class FieldDisplay : public platform::Object {
 public:
  // A divisor of 0 is refused with an "InvalidArgument" error.
  FieldDisplay(platform::gui::RasterWindow* raster, platform::gui::ColorMap* colormap,
               const platform::IntLattice* lattice, int32_t divisor, int32_t offset);

  std::string_view className() const override { return "FieldDisplay"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  FieldDisplay* display();

 private:
  platform::gui::RasterWindow* raster_;
  platform::gui::ColorMap* colormap_;
  const platform::IntLattice* lattice_;
  int32_t divisor_;
  int32_t offset_;
};

}  // namespace observer
