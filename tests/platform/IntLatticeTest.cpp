// Lattices of signed 32-bit cells: zero at creation, get and put of one cell,
// row-major layout, and refusal of sizes that cannot be addressed.
#include "platform/IntLattice.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Creates lattices through tryCreate, which gives a lattice or null, and reads the cells back both
// through get and through the raw data() array, so that the two views agree. The size check is
// also called by itself with a width, a height and the bytes per cell, which lets it be tested
// with sizes far beyond what could be created.
TEST(IntLatticeTest, StartsZeroAndHoldsWhatIsPut) {
  auto lattice = platform::IntLattice::tryCreate(5, 3);
  ASSERT_NE(lattice, nullptr);
  EXPECT_EQ(lattice->getSizeX(), 5);
  EXPECT_EQ(lattice->getSizeY(), 3);
  EXPECT_EQ(lattice->cellCount(), 15u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(lattice->get(x, y), 0) << x << "," << y;

  struct {
    int32_t x, y, value;
  } puts[] = {{0, 0, 7}, {4, 0, INT32_MIN}, {0, 2, INT32_MAX}, {4, 2, -1}, {2, 1, 249}};
  for (const auto& p : puts) lattice->put(p.x, p.y, p.value);
  // A second pass, after all the puts, so that a put that disturbed another cell shows up. Cell
  // (2,1) should be at index 1 * 5 + 2 = 7.
  for (const auto& p : puts) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(lattice->get(p.x, p.y), p.value);
    // Cell (x, y) lives at y * W + x.
    EXPECT_EQ(lattice->data()[p.y * 5 + p.x], p.value);
  }
  EXPECT_EQ(lattice->get(1, 0), 0);
  EXPECT_EQ(lattice->get(3, 2), 0);
  lattice->put(2, 1, 5);
  EXPECT_EQ(lattice->get(2, 1), 5);
}

TEST(IntLatticeTest, SizesThatCannotBeAddressedGiveNull) {
  struct {
    int32_t width, height;
  } cases[] = {
      {INT32_MAX, INT32_MAX}, {0, 10}, {10, 0}, {-1, 10}, {10, -80}, {INT32_MIN, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(platform::IntLattice::tryCreate(c.width, c.height), nullptr);
  }
  EXPECT_NE(platform::IntLattice::tryCreate(1, 1), nullptr);
}

TEST(IntLatticeTest, SizeCheckCatchesByteCountOverflow) {
  struct {
    int32_t width, height;
    // INT32_MAX squared is about 2^62, which fits at one byte a cell; at four it is just under
    // 2^64, beyond a signed 64-bit size.
    size_t cellBytes;
    bool fits;
  } cases[] = {
      {80, 80, 4, true},
      {INT32_MAX, INT32_MAX, 1, true},
      {INT32_MAX, INT32_MAX, 4, false},
      {INT32_MAX, INT32_MAX, 8, false},
      {1, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.cellBytes);
    EXPECT_EQ(platform::latticeSizeFits(c.width, c.height, c.cellBytes), c.fits);
  }
}

}  // namespace
