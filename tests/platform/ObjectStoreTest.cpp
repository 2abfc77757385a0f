// Object storage: objects keep their addresses as the store grows, sit side
// by side within a block, and are destroyed with the store, last first.
#include "platform/ObjectStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Counted {
  explicit Counted(int v, std::vector<int>* log) : value(v), destroyed(log) {}
  ~Counted() { destroyed->push_back(value); }
  int value;
  std::vector<int>* destroyed;
  char padding[20] = {};
};

TEST(ObjectStoreTest, AddressesStayAndDestructionRunsLastFirst) {
  std::vector<int> destroyed;
  {
    platform::ObjectStore<Counted> store;
    ASSERT_TRUE(store.reserve(3));
    std::vector<Counted*> made;
    for (int i = 0; i < 3000; ++i) made.push_back(store.create(i, &destroyed));  // beyond the reserved block
    EXPECT_EQ(store.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(made[static_cast<size_t>(i)]->value, i);
    // Within the reserved block the objects lie side by side, one stride
    // apart, the stride no smaller than the object.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made[1]) - reinterpret_cast<uintptr_t>(made[0]),
              platform::ObjectStore<Counted>::kStride);
    EXPECT_GE(platform::ObjectStore<Counted>::kStride, sizeof(Counted));
    for (const Counted* c : made) ASSERT_EQ(reinterpret_cast<uintptr_t>(c) % alignof(Counted), 0u);
    // The order of creation both ways, across the blocks.
    for (size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(store.at(i), made[i]);
      ASSERT_EQ(store.indexOf(made[i]), i);
    }
    EXPECT_EQ(store.at(3000), nullptr);
    const Counted stranger(-1, &destroyed);
    EXPECT_EQ(store.indexOf(&stranger), 3000u);
    EXPECT_EQ(store.indexOf(reinterpret_cast<const Counted*>(reinterpret_cast<const char*>(made[1]) + 1)), 3000u);
    EXPECT_TRUE(destroyed.empty());
  }
  ASSERT_EQ(destroyed.size(), 3001u);
  EXPECT_EQ(destroyed[0], -1);  // the stranger, gone before the store
  for (size_t i = 1; i < destroyed.size(); ++i) ASSERT_EQ(destroyed[i], static_cast<int>(3000 - i));
}

// A large block (on huge pages) holds no object across two cache lines, so
// that reaching an object in random order fetches one line, whatever the
// object's size below a line.
template <size_t Bytes>
struct Sized {
  char bytes[Bytes] = {};
};

template <size_t Bytes>
void expectNoObjectStraddlesALine() {
  platform::ObjectStore<Sized<Bytes>> store;
  constexpr size_t kCount = (4u << 20) / Bytes;
  ASSERT_TRUE(store.reserve(kCount));
  for (size_t i = 0; i < kCount; ++i) {
    const auto first = reinterpret_cast<uintptr_t>(store.create());
    ASSERT_EQ(first / 64, (first + Bytes - 1) / 64) << Bytes << "-byte object " << i;
  }
}

TEST(ObjectStoreTest, LargeBlocksHoldNoObjectAcrossTwoCacheLines) {
  expectNoObjectStraddlesALine<24>();
  expectNoObjectStraddlesALine<40>();
  expectNoObjectStraddlesALine<48>();
  expectNoObjectStraddlesALine<64>();
}

TEST(ObjectStoreTest, ARefusedReservationChangesNothing) {
  std::vector<int> destroyed;
  platform::ObjectStore<Counted> store;
  EXPECT_FALSE(store.reserve(SIZE_MAX / 4));
  EXPECT_EQ(store.create(7, &destroyed)->value, 7);
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
