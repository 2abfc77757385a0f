/*
 * Colours a raster from a lattice of integers by handing the cells, the divisor and the offset to
 * the raster in one call. The pointers are borrowed, so the raster and the lattice must outlive
 * their use here.
 */
#include "observer/FieldDisplay.h"

#include "platform/Errors.h"
#include "platform/ProbeRegistry.h"
#include "platform/gui/RasterWindow.h"

namespace observer {

FieldDisplay::FieldDisplay(platform::gui::RasterWindow* raster, platform::gui::ColorMap* colormap,
                           const platform::IntLattice* lattice, int32_t divisor, int32_t offset)
    : raster_(raster), colormap_(colormap), lattice_(lattice), divisor_(divisor), offset_(offset) {
  if (divisor_ == 0) platform::raiseError(platform::kInvalidArgument, "lattice display with a divisor of 0\n");
  registerProbes(platform::probeRegistry());
}

void FieldDisplay::registerProbes(platform::ProbeRegistry& registry) {
  // Every constructor call comes through here, so a class already registered is left alone.
  if (registry.has("FieldDisplay")) return;
  platform::ClassProbeBuilder<FieldDisplay> c("FieldDisplay", "Object");
  c.field("divisor", &FieldDisplay::divisor_).field("offset", &FieldDisplay::offset_);
  registry.add(c.build());
}

FieldDisplay* FieldDisplay::display() {
  // With either pointer null nothing is painted and the call still succeeds. With divisor 2 and
  // offset 3, a cell of 7 takes colour 7 / 2 + 3 = 6.
  if (raster_ == nullptr || lattice_ == nullptr) return this;
  raster_->paintLattice(lattice_->data(), lattice_->getSizeX(), lattice_->getSizeY(), divisor_, offset_);
  return this;
}

}  // namespace observer
