// Zeroed blocks: small ones from the allocator, large ones mapped on 2 MiB
// boundaries; zero everywhere, writable, and handed on by moves.
#include "platform/ZeroedBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

TEST(ZeroedBlockTest, ZeroWritableAndLargeOnesOnHugePageBoundaries) {
  const size_t huge = platform::ZeroedBlock::kHugePage;
  struct {
    // The sizes sit on both sides of the switch: one byte below kHugePage is not mapped, exactly
    // kHugePage is. The last size is no multiple of it, yet size() must report the bytes asked
    // for.
    size_t bytes;
    bool mapped;
  } cases[] = {{1, false}, {4096, false}, {huge - 1, false}, {huge, true}, {3 * huge + 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    platform::ZeroedBlock block = platform::ZeroedBlock::allocate(c.bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.size(), c.bytes);
    EXPECT_EQ(block.isMapped(), c.mapped);
    if (c.mapped) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % huge, 0u);
    }
    auto* bytes = static_cast<unsigned char*>(block.data());
    for (size_t i = 0; i < c.bytes; i += 997) ASSERT_EQ(bytes[i], 0) << i;
    // The stride of 997 can miss the end: for 4096 bytes it stops at 3988, so the last byte is
    // checked on its own.
    EXPECT_EQ(bytes[c.bytes - 1], 0);
    bytes[0] = 1;
    bytes[c.bytes - 1] = 2;
    platform::ZeroedBlock moved = std::move(block);
    // The move must leave the source empty, so that only one block owns the memory.
    EXPECT_FALSE(block);
    ASSERT_TRUE(moved);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[c.bytes - 1], 2);
  }
}

TEST(ZeroedBlockTest, NothingAndTooMuchGiveAnEmptyBlock) {
  EXPECT_FALSE(platform::ZeroedBlock::allocate(0));
  // Rounding this size up to a 2 MiB boundary would wrap around size_t.
  EXPECT_FALSE(platform::ZeroedBlock::allocate(SIZE_MAX - 100));
  EXPECT_FALSE(platform::ZeroedBlock::allocate(SIZE_MAX / 2));
}

}  // namespace
