#pragma once
// Draws the agents of a list into a raster and answers clicks on it. Drawing
// sends the drawing message (drawSelfOn:) with the raster to every member of
// the list, first to last, as the list stands then; the grid is not used for
// drawing. A click asks the display to inspect the agent at a cell: inside
// the lattice, the grid's occupant gets an inspection window, an empty cell
// rings the bell; a cell outside the lattice prints the warning "invalid
// coordinates to make probe (%d,%d)".
//
//   AgentDisplay<model::Menagent> men(raster, space.getMenAgentGrid(), model.getMenAgentList(),
//                                     &model::Menagent::drawSelfOn);
//   men.display();
//   raster->setButtonClient(3, [&men](int32_t x, int32_t y) { men.makeProbeAtXY(x, y); });
//
// Single-threaded.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/Errors.h"
#include "platform/List.h"
#include "platform/Object.h"
#include "platform/ObjectGrid.h"
#include "platform/Raster.h"

namespace observer {

namespace detail {
// Opens an inspection window on the object, or rings the bell for none.
void inspectOrBell(platform::Object* object);
void warnInvalidProbeCoordinates(int32_t x, int32_t y);
}  // namespace detail

class AgentDisplayBase : public platform::Object {
 public:
  std::string_view className() const override { return "AgentDisplay"; }
  virtual AgentDisplayBase* display() = 0;
  virtual AgentDisplayBase* makeProbeAtXY(int32_t x, int32_t y) = 0;
};

template <class T>
class AgentDisplay final : public AgentDisplayBase {
 public:
  using DrawMessage = T* (T::*)(platform::Raster*);

  AgentDisplay(platform::Raster* raster, const platform::ObjectGrid<T>* grid, const platform::List<T>* list,
               DrawMessage draw)
      : raster_(raster), grid_(grid), list_(list), draw_(draw) {}

  AgentDisplay* display() override {
    if (list_ == nullptr) return this;
    for (size_t i = 0, count = list_->getCount(); i < count; ++i) std::invoke(draw_, list_->atOffset(i), raster_);
    return this;
  }

  AgentDisplay* makeProbeAtXY(int32_t x, int32_t y) override {
    if (grid_ == nullptr) return this;
    if (x < 0 || y < 0 || x >= grid_->getSizeX() || y >= grid_->getSizeY()) {
      detail::warnInvalidProbeCoordinates(x, y);
      return this;
    }
    detail::inspectOrBell(grid_->get(x, y));
    return this;
  }

 private:
  platform::Raster* raster_;
  const platform::ObjectGrid<T>* grid_;
  const platform::List<T>* list_;
  DrawMessage draw_;
};

}  // namespace observer
