#pragma once
// A fixed W x H lattice of signed 32-bit cells, zero at creation, stored in
// one contiguous row-major block (cell (x, y) at y * W + x), on huge pages
// when it is large (ZeroedBlock). get and put do no bounds check: callers
// pass wrapped coordinates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/Object.h"
#include "platform/ZeroedBlock.h"

namespace platform {

class IntLattice : public Object {
 public:
  std::string_view className() const override { return "IntLattice"; }

  // Returns null when W * H overflows or the cells cannot be allocated.
  static std::unique_ptr<IntLattice> tryCreate(int32_t width, int32_t height);

  int32_t getSizeX() const { return width_; }
  int32_t getSizeY() const { return height_; }
  int32_t get(int32_t x, int32_t y) const { return cells_[index(x, y)]; }
  void put(int32_t x, int32_t y, int32_t value) { cells_[index(x, y)] = value; }

  int32_t* data() { return cells_; }
  const int32_t* data() const { return cells_; }
  size_t cellCount() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

 private:
  IntLattice(int32_t width, int32_t height, ZeroedBlock block)
      : width_(width), height_(height), block_(std::move(block)), cells_(static_cast<int32_t*>(block_.data())) {}
  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int32_t width_;
  int32_t height_;
  ZeroedBlock block_;
  int32_t* cells_;
};

// Whether W x H cells of the given size can be addressed at all (positive
// sizes, no overflow of the byte count).
bool latticeSizeFits(int32_t width, int32_t height, size_t cellBytes);

}  // namespace platform
