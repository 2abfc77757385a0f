#pragma once
// A fixed W x H grid of object references (T derives from platform::Object),
// empty at creation. Putting a reference replaces the occupant; while the
// overwrite warning is on (it is at creation) replacing one object by another
// first warns on standard error.
//
// Two layouts, the same operations:
//  - dense (tryCreate): 4 bytes a cell, row-major like IntLattice, each cell
//    the slot of its occupant in the grid's table of objects (0 for none);
//    the cells sit on huge pages when the grid is large;
//  - sparse (tryCreateSparse): the occupied cells alone, in cell order, for
//    a grid whose occupants seldom move and fill few of its cells.
// A caller that puts the same object often keeps the object's slot and
// passes it to put (slotted put); the grid checks it before trusting it, so
// a stale or foreign slot costs a new table entry, never a wrong occupant.
//
// Every grid is a probe-able object of class "ObjectGrid" (ObjectGridBase),
// whatever its occupants' class, and whatever its layout.
//
// Single-threaded; get may be called from several threads while nobody puts,
// and slotted puts of different cells may run side by side on several
// threads while each memo names its object's own entry (slotHolds): such a
// put reads the table and writes only its cell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/IntLattice.h"
#include "platform/Object.h"
#include "platform/ZeroedBlock.h"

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

  struct Occupant {
    int32_t x;
    int32_t y;
    Object* object;
  };
  // The occupied cells in cell order (row after row from y = 0, each from
  // x = 0): the first `limit` of them into `out`, which is cleared first.
  // Returns how many cells are occupied in all. For a look at the grid (a
  // probe window): a dense grid reads every cell, a sparse one only its
  // occupants.
  virtual size_t occupants(size_t limit, std::vector<Occupant>& out) const = 0;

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
    if (!latticeSizeFits(width, height, sizeof(uint32_t))) return nullptr;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    ZeroedBlock block = ZeroedBlock::allocate(cells * sizeof(uint32_t));
    if (!block) return nullptr;
    return std::unique_ptr<ObjectGrid>(new ObjectGrid(width, height, std::move(block)));
  }
  static std::unique_ptr<ObjectGrid> tryCreateSparse(int32_t width, int32_t height) {
    if (!latticeSizeFits(width, height, sizeof(uint32_t))) return nullptr;
    return std::unique_ptr<ObjectGrid>(new ObjectGrid(width, height, ZeroedBlock()));
  }

  T* get(int32_t x, int32_t y) const {
    if (slots_ != nullptr) return objects_[slots_[index(x, y)]];
    T* const* found = findSparse(index(x, y));
    return found == nullptr ? nullptr : *found;
  }

  void put(int32_t x, int32_t y, T* object) {
    uint32_t slot = 0;
    if (object != nullptr && slots_ != nullptr) {
      const auto known = slotOf_.find(object);
      if (known != slotOf_.end()) slot = known->second;
    }
    put(x, y, object, slot);
    if (object != nullptr && slots_ != nullptr) slotOf_.emplace(object, slot);
  }

  // The same, with the caller's memo of the object's slot, brought up to date.
  void put(int32_t x, int32_t y, T* object, uint32_t& slot) {
    const size_t i = index(x, y);
    if (slots_ == nullptr) {
      putSparse(x, y, i, object);
      return;
    }
    uint32_t& cell = slots_[i];
    if (object == nullptr) {
      cell = 0;
      return;
    }
    if (slot == 0 || slot >= objects_.size() || objects_[slot] != object) {
      objects_.push_back(object);
      slot = static_cast<uint32_t>(objects_.size() - 1);
    }
    if (overwriteWarnings_ && cell != 0) detail::warnOverwrite(x, y, objects_[cell], object);
    cell = slot;
  }

  // Room in the table for `count` objects in all (dense grids; a hint that
  // throws std::bad_alloc as a put would).
  void reserveObjects(size_t count) {
    if (slots_ != nullptr) objects_.reserve(count + 1);
    else sparseSorted_.reserve(count);
  }

  size_t occupants(size_t limit, std::vector<Occupant>& out) const override {
    out.clear();
    auto take = [&](size_t cell, T* object) {
      out.push_back({static_cast<int32_t>(cell % static_cast<size_t>(width_)),
                     static_cast<int32_t>(cell / static_cast<size_t>(width_)), object});
    };
    if (slots_ != nullptr) {
      const size_t cells = static_cast<size_t>(width_) * static_cast<size_t>(height_);
      size_t i = 0;
      for (; i < cells && out.size() < limit; ++i)
        if (slots_[i] != 0) take(i, objects_[slots_[i]]);
      // The rest is only counted.
      size_t more = 0;
      for (; i < cells; ++i) more += slots_[i] != 0;
      return out.size() + more;
    }
    std::vector<SparseCell> tail(sparseTail_);
    std::sort(tail.begin(), tail.end());
    auto a = sparseSorted_.begin();
    auto b = tail.begin();
    while (out.size() < limit && (a != sparseSorted_.end() || b != tail.end())) {
      if (b == tail.end() || (a != sparseSorted_.end() && a->first < b->first)) {
        take(a->first, a->second);
        ++a;
      } else {
        take(b->first, b->second);
        ++b;
      }
    }
    return sparseSorted_.size() + sparseTail_.size();
  }

  // The slot in a cell: 0 when empty (dense grids; 0 or 1 for sparse ones).
  uint32_t slotAt(int32_t x, int32_t y) const {
    if (slots_ != nullptr) return slots_[index(x, y)];
    return findSparse(index(x, y)) != nullptr ? 1u : 0u;
  }
  // The cells of a dense grid (null for a sparse one), for prefetching.
  const uint32_t* slotData() const { return slots_; }
  // Asks the memory for the table entry of a slot (a hint; changes nothing).
  void prefetchObject(uint32_t slot) const {
    if (slot < objects_.size()) __builtin_prefetch(objects_.data() + slot);
  }
  // Whether a slotted put of `object` with this memo would keep the table as
  // it is (dense grids): the memo names the object's own entry. Entries are
  // never taken back, so it stays so. tableSize: the entries, slot 0 included.
  bool slotHolds(uint32_t slot, const T* object) const {
    return slot != 0 && slot < objects_.size() && objects_[slot] == object;
  }
  size_t tableSize() const { return objects_.size(); }

 private:
  ObjectGrid(int32_t width, int32_t height, ZeroedBlock block)
      : ObjectGridBase(width, height), block_(std::move(block)), slots_(static_cast<uint32_t*>(block_.data())) {
    objects_.push_back(nullptr);  // slot 0: no occupant
  }
  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  // A sparse grid holds its occupied cells in cell order, and the latest
  // few in a short tail that is merged in when it is full: 16 bytes an
  // occupant, a binary search and a short scan a lookup.
  using SparseCell = std::pair<size_t, T*>;
  static constexpr size_t kSparseTail = 256;

  T* const* findSparse(size_t i) const {
    const auto found = std::lower_bound(sparseSorted_.begin(), sparseSorted_.end(), i,
                                        [](const SparseCell& c, size_t cell) { return c.first < cell; });
    if (found != sparseSorted_.end() && found->first == i) return &found->second;
    for (const SparseCell& c : sparseTail_)
      if (c.first == i) return &c.second;
    return nullptr;
  }

  void putSparse(int32_t x, int32_t y, size_t i, T* object) {
    T** cell = const_cast<T**>(findSparse(i));
    if (object == nullptr) {
      if (cell != nullptr) eraseSparse(i);
      return;
    }
    if (cell != nullptr) {
      if (overwriteWarnings_) detail::warnOverwrite(x, y, *cell, object);
      *cell = object;
      return;
    }
    sparseTail_.emplace_back(i, object);
    if (sparseTail_.size() < kSparseTail) return;
    std::sort(sparseTail_.begin(), sparseTail_.end());
    const size_t middle = sparseSorted_.size();
    sparseSorted_.insert(sparseSorted_.end(), sparseTail_.begin(), sparseTail_.end());
    std::inplace_merge(sparseSorted_.begin(), sparseSorted_.begin() + static_cast<std::ptrdiff_t>(middle),
                       sparseSorted_.end());
    sparseTail_.clear();
  }

  void eraseSparse(size_t i) {
    auto isCell = [i](const SparseCell& c) { return c.first == i; };
    sparseSorted_.erase(std::remove_if(sparseSorted_.begin(), sparseSorted_.end(), isCell), sparseSorted_.end());
    sparseTail_.erase(std::remove_if(sparseTail_.begin(), sparseTail_.end(), isCell), sparseTail_.end());
  }

  ZeroedBlock block_;
  uint32_t* slots_;
  std::vector<T*> objects_;
  std::unordered_map<const T*, uint32_t> slotOf_;  // objects put without a memo
  std::vector<SparseCell> sparseSorted_;
  std::vector<SparseCell> sparseTail_;
};

}  // namespace platform
