#pragma once
// Storage for many objects of one class that live as long as their owner:
// objects are built in place in large blocks (zeroed memory, on huge pages
// when a block is large) and never move, so pointers to them stay valid until
// the store is destroyed, which destroys them in reverse order of creation.
// Objects lie side by side, kStride apart: sizeof(T) rounded up to a power of
// two when it is below a cache line, else to whole cache lines, so that no
// object straddles two lines (a large block starts on a huge page) and a
// visit in random order fetches one line an object, not two.
//
//   platform::ObjectStore<Femagent> females;
//   if (!females.reserve(count)) ...;        // one block for `count` objects
//   Femagent* f = females.create();          // a new block when the last is full
//   females.at(0), females.indexOf(f)        // the order of creation, both ways
//
// Single-threaded.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/ZeroedBlock.h"

namespace platform {

template <class T>
class ObjectStore {
 public:
  static constexpr size_t kCacheLine = 64;
  static constexpr size_t kStride =
      sizeof(T) <= kCacheLine ? std::bit_ceil(sizeof(T)) : (sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine;

  ObjectStore() = default;
  ~ObjectStore() {
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block)
      for (size_t i = block->used; i > 0; --i) block->at(i - 1)->~T();
  }
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Room for `count` more objects in one block; false when that much memory
  // cannot be had (nothing changes then).
  bool reserve(size_t count) {
    if (count == 0 || room() >= count) return true;
    return addBlock(count);
  }

  // A new object built with `arguments`; throws std::bad_alloc when no
  // memory is left.
  template <class... A>
  T* create(A&&... arguments) {
    if (room() == 0 && !addBlock(std::max<size_t>(kMinimumBlock, blocks_.empty() ? 0 : blocks_.back().capacity))) {
      throw std::bad_alloc();
    }
    Block& block = blocks_.back();
    T* object = new (block.at(block.used)) T(std::forward<A>(arguments)...);
    ++block.used;
    ++size_;
    return object;
  }

  size_t size() const { return size_; }

  // The object created `index`-th (from 0), below size(); a walk over the
  // blocks, of which there are few.
  T* at(size_t index) const {
    for (const Block& block : blocks_) {
      if (index < block.used) return block.at(index);
      index -= block.used;
    }
    return nullptr;
  }
  // The place of `object` in the order of creation; size() when it is not
  // one of this store's.
  size_t indexOf(const T* object) const {
    const auto address = reinterpret_cast<uintptr_t>(object);
    size_t before = 0;
    for (const Block& block : blocks_) {
      const auto first = reinterpret_cast<uintptr_t>(block.at(0));
      if (address >= first && address < first + block.used * kStride && (address - first) % kStride == 0)
        return before + (address - first) / kStride;
      before += block.used;
    }
    return size_;
  }

 private:
  static constexpr size_t kMinimumBlock = 1024;

  struct Block {
    ZeroedBlock memory;
    size_t capacity = 0;
    size_t used = 0;
    T* at(size_t i) const { return reinterpret_cast<T*>(static_cast<char*>(memory.data()) + i * kStride); }
  };

  size_t room() const { return blocks_.empty() ? 0 : blocks_.back().capacity - blocks_.back().used; }

  bool addBlock(size_t capacity) {
    if (capacity > static_cast<size_t>(-1) / kStride) return false;
    ZeroedBlock memory = ZeroedBlock::allocate(capacity * kStride);
    if (!memory) return false;
    try {
      blocks_.push_back(Block{std::move(memory), capacity, 0});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::vector<Block> blocks_;
  size_t size_ = 0;
};

}  // namespace platform
