/*
 * Gets zeroed memory by one of two routes and records in mapped_ which it was, so that release
 * gives it back the same way. Small requests go to calloc; larger ones are cut out of an oversized
 * anonymous mapping. A failure on either route yields an empty block. Moves empty their source, so
 * the memory is released once.
 */
#include "platform/ZeroedBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform {

ZeroedBlock ZeroedBlock::allocate(size_t bytes) {
  ZeroedBlock block;
  if (bytes == 0) return block;
  if (bytes < kHugePage) {
    block.data_ = std::calloc(bytes, 1);
    if (block.data_ != nullptr) block.size_ = bytes;
    return block;
  }
  // Whole huge pages, and one more to align the start: the slack on either
  // side is given back.
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Near the top of size_t the rounding or the extra page wraps to a small number; such a request
  // counts as failed.
  if (length < bytes || length + kHugePage < length) return block;
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return block;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  // With length 4 MiB and raw at 3 MiB, aligned is 4 MiB: 1 MiB goes back in front and, as end is
  // 9 MiB, 1 MiB behind.
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  // Advice only: without huge pages the block still works.
  (void)madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  block.data_ = reinterpret_cast<void*>(aligned);
  block.size_ = bytes;
  // munmap needs the rounded length, which size_ does not hold.
  block.mapped_ = length;
  return block;
}

ZeroedBlock::~ZeroedBlock() { release(); }

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  // Without this test a self-move would release the block's own memory.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void ZeroedBlock::release() {
  if (data_ == nullptr) return;
  if (mapped_ != 0) munmap(data_, mapped_);
  else std::free(data_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform
