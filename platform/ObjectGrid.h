#pragma once
// A fixed W x H grid of object references (T derives from platform::Object),
// empty at creation, contiguous and row-major like IntLattice. Putting a
// reference replaces the occupant; while the overwrite warning is on (it is at
// creation) replacing one object by another first warns on standard error.
// Every grid is a probe-able object of class "ObjectGrid" (ObjectGridBase),
// whatever its occupants' class.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/IntLattice.h"
#include "platform/Object.h"

namespace platform {

namespace detail {
void warnOverwrite(int32_t x, int32_t y, const Object* oldOccupant, const Object* newOccupant);
}

class ObjectGridBase : public Object {
 public:
  std::string_view className() const override { return "ObjectGrid"; }

  int32_t getSizeX() const { return width_; }
  int32_t getSizeY() const { return height_; }
  void setOverwriteWarnings(bool on) { overwriteWarnings_ = on; }
  bool getOverwriteWarnings() const { return overwriteWarnings_; }

 protected:
  ObjectGridBase(int32_t width, int32_t height) : width_(width), height_(height) {}

  int32_t width_;
  int32_t height_;
  bool overwriteWarnings_ = true;
};

template <class T>
class ObjectGrid final : public ObjectGridBase {
 public:
  // Returns null when W * H overflows or the cells cannot be allocated.
  static std::unique_ptr<ObjectGrid> tryCreate(int32_t width, int32_t height) {
    if (!latticeSizeFits(width, height, sizeof(T*))) return nullptr;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    Cells block(static_cast<T**>(std::calloc(cells, sizeof(T*))));
    if (!block) return nullptr;
    return std::unique_ptr<ObjectGrid>(new ObjectGrid(width, height, std::move(block)));
  }

  T* get(int32_t x, int32_t y) const { return cells_[index(x, y)]; }
  void put(int32_t x, int32_t y, T* object) {
    T*& cell = cells_[index(x, y)];
    if (overwriteWarnings_ && object != nullptr && cell != nullptr) detail::warnOverwrite(x, y, cell, object);
    cell = object;
  }

  T* const* data() const { return cells_.get(); }

 private:
  struct FreeCells {
    void operator()(T** cells) const { std::free(cells); }
  };
  using Cells = std::unique_ptr<T*[], FreeCells>;
  ObjectGrid(int32_t width, int32_t height, Cells cells) : ObjectGridBase(width, height), cells_(std::move(cells)) {}
  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  Cells cells_;
};

}  // namespace platform
