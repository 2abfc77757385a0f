#pragma once
// Zeroed memory for the lattices, the grids and the agents' storage. A block
// of 2 MiB or more is mapped on its own, aligned to 2 MiB and advised for
// transparent huge pages, so that a large world's lattices take few TLB
// entries; smaller blocks come from calloc. Either way the pages are zero
// until touched and cost nothing before.
//
//   platform::ZeroedBlock block = platform::ZeroedBlock::allocate(cells * sizeof(int32_t));
//   if (!block) ...;                          // the memory could not be had
//   auto* cells = static_cast<int32_t*>(block.data());
//
// Move-only; the memory goes back when the block is destroyed. Thread-safe
// as the allocator is.
#include <cstddef>

namespace platform {

class ZeroedBlock {
 public:
  // Blocks from this size on are mapped with huge pages advised.
  static constexpr size_t kHugePage = size_t{2} << 20;

  // An empty block when `bytes` is 0 or cannot be had.
  static ZeroedBlock allocate(size_t bytes);

  ZeroedBlock() = default;
  ~ZeroedBlock();
  ZeroedBlock(ZeroedBlock&& other) noexcept;
  ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Whether the block is a mapping of its own (with huge pages advised).
  bool isMapped() const { return mapped_ != 0; }

 private:
  void release();

  void* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes of the mapping; 0 for a calloc block
};

}  // namespace platform
