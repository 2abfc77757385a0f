// Ordered lists: count, offsets, replacement, append, and the visit.
#include "platform/List.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills lists with pointers to items on the stack and checks the order in which they come back.
// The list hands out the same addresses it was given, so an item must live as long as the list is
// used.
struct Item {
  int id;
};

TEST(ListTest, EmptyAtCreation) {
  platform::List<Item> list;
  EXPECT_EQ(list.getCount(), 0u);
  int visits = 0;
  list.forEach([&](Item*) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST(ListTest, AppendReplaceAndVisitInOrder) {
  Item a{1}, b{2}, c{3}, d{4};
  platform::List<Item> list;
  list.addLast(&a);
  list.addLast(&b);
  list.addLast(&c);
  EXPECT_EQ(list.getCount(), 3u);
  EXPECT_EQ(list.atOffset(0), &a);
  EXPECT_EQ(list.atOffset(2), &c);
  list.atOffsetPut(1, &d);
  std::vector<int> seen;
  list.forEach([&](Item* item) { seen.push_back(item->id); });
  EXPECT_EQ(seen, (std::vector<int>{1, 4, 3}));
}

TEST(ListTest, VisitCoversTheMembersPresentWhenItStarts) {
  Item a{1}, b{2}, extra{9};
  platform::List<Item> list;
  list.addLast(&a);
  list.addLast(&b);
  std::vector<int> seen;
  list.forEach([&](Item* item) {
    seen.push_back(item->id);
    // Appends in the first call only, so a visit that did follow the growing list would still end.
    // The new item's id 9 must not be seen, though the count afterwards includes it.
    if (seen.size() == 1) const_cast<platform::List<Item>&>(list).addLast(&extra);
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(list.getCount(), 3u);
}

}  // namespace
