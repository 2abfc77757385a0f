// Grids of object references, dense and sparse: empty at creation, get and
// put, the overwrite warning (on at creation, silent when switched off), the
// slotted put that trusts no memo it has not checked, and the listing of the
// occupied cells.
#include "platform/ObjectGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>
#include <string>

namespace {

// Runs the same tests over a dense and a sparse grid; the fixture picks the layout from the test's
// bool parameter, so the bodies never name it. The grids hold pointers to objects that belong to
// the test. Two object classes are defined so that the overwrite warning has different names for
// the old and the new occupant. The longest test compares a grid with a std::map given the same
// random puts.
class Marker : public platform::Object {
 public:
  std::string_view className() const override { return "Marker"; }
};
class Walker : public platform::Object {
 public:
  std::string_view className() const override { return "Walker"; }
};

// The warning names its objects by address, which can differ from run to run, so the expected text
// has to be put together while the test runs.
std::string address(const void* p) { return platform::format("%p", p); }

using Grid = platform::ObjectGrid<platform::Object>;

// Every test runs on both layouts.
class ObjectGridTest : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<Grid> create(int32_t width, int32_t height) const {
    return GetParam() ? Grid::tryCreateSparse(width, height) : Grid::tryCreate(width, height);
  }
};

TEST_P(ObjectGridTest, StartsEmptyAndHoldsWhatIsPut) {
  auto grid = create(4, 6);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getSizeX(), 4);
  EXPECT_EQ(grid->getSizeY(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grid->get(x, y), nullptr) << x << "," << y;
  Marker a, b;
  grid->put(3, 5, &a);
  grid->put(0, 1, &b);
  EXPECT_EQ(grid->get(3, 5), &a);
  EXPECT_EQ(grid->get(0, 1), &b);
  // Slot 0 stands for an empty cell, so an occupied one must have another number.
  EXPECT_NE(grid->slotAt(3, 5), 0u);
  grid->put(3, 5, nullptr);
  EXPECT_EQ(grid->get(3, 5), nullptr);
}

TEST_P(ObjectGridTest, OverwriteWarnsUnlessSwitchedOff) {
  Marker old;
  Walker incoming;
  const std::string warning = "*** event raised for warning: WarningMessage\nCell (2,3) held Marker " + address(&old) +
                              "; replacing it by Walker " + address(&incoming) +
                              ": a grid holds one object per cell\n*** execution continuing...\n";
  struct {
    const char* name;
    bool switchOff;
    // Null leaves the cell empty before the put under test.
    platform::Object* first;
    platform::Object* second;
    std::string expectedWarning;
  } cases[] = {
      {"occupied cell, warning on", false, &old, &incoming, warning},
      {"occupied cell, warning off", true, &old, &incoming, ""},
      {"empty cell", false, nullptr, &incoming, ""},
      {"emptying a cell", false, &old, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = create(5, 5);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->getOverwriteWarnings());
    if (c.first) grid->put(2, 3, c.first);
    if (c.switchOff) grid->setOverwriteWarnings(false);
    // Starts after the first put, so only what the second one writes is compared.
    testing::internal::CaptureStderr();
    grid->put(2, 3, c.second);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectedWarning);
    EXPECT_EQ(grid->get(2, 3), c.second);
  }
}

TEST_P(ObjectGridTest, WarningComesBackWhenSwitchedOnAgain) {
  auto grid = create(3, 3);
  ASSERT_NE(grid, nullptr);
  Marker a, b, c;
  grid->setOverwriteWarnings(false);
  grid->put(1, 1, &a);
  grid->put(1, 1, &b);
  grid->setOverwriteWarnings(true);
  testing::internal::CaptureStderr();
  grid->put(1, 1, &c);
  const std::string text = testing::internal::GetCapturedStderr();
  // The silent put still replaced the occupant, so the warning must name b, not a.
  EXPECT_NE(text.find("Cell (1,1) held Marker " + address(&b)), std::string::npos) << text;
  EXPECT_EQ(grid->get(1, 1), &c);
}

TEST_P(ObjectGridTest, SizesThatCannotBeAddressedGiveNull) {
  struct {
    int32_t width, height;
  } cases[] = {{INT32_MAX, INT32_MAX}, {0, 1}, {1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(create(c.width, c.height), nullptr);
  }
}

TEST_P(ObjectGridTest, SlottedPutsKeepTheirOccupantsWhateverTheMemo) {
  auto grid = create(4, 4);
  auto other = create(4, 4);
  ASSERT_NE(grid, nullptr);
  Marker a, b;
  // Each object has a memo of its own, starting at 0, and the same variable is passed to its later
  // slotted puts.
  uint32_t memoA = 0;
  uint32_t memoB = 0;
  grid->put(0, 0, &a, memoA);
  grid->put(1, 0, &a, memoA);  // the same object twice, by its memo
  grid->put(2, 0, &b, memoB);
  EXPECT_EQ(grid->get(0, 0), &a);
  EXPECT_EQ(grid->get(1, 0), &a);
  EXPECT_EQ(grid->get(2, 0), &b);
  // A memo made by another grid, or one that names another object, is not
  // trusted: the occupant is still the object put.
  uint32_t foreign = memoB;
  other->put(3, 3, &a, foreign);
  EXPECT_EQ(other->get(3, 3), &a);
  // A copy, so that memoB remains b's own memo for the put at (0,2).
  uint32_t wrong = memoB;
  grid->put(3, 3, &a, wrong);
  EXPECT_EQ(grid->get(3, 3), &a);
  EXPECT_EQ(grid->get(2, 0), &b);
  // Plain and slotted puts mix.
  grid->put(0, 1, &b);
  grid->put(0, 2, &b, memoB);
  EXPECT_EQ(grid->get(0, 1), &b);
  EXPECT_EQ(grid->get(0, 2), &b);
  // Empties this one cell only: a still stands at (1,0), whose slot must stay non-zero.
  grid->put(0, 0, nullptr, memoA);
  EXPECT_EQ(grid->get(0, 0), nullptr);
  EXPECT_EQ(grid->slotAt(0, 0), 0u);
  EXPECT_NE(grid->slotAt(1, 0), 0u);
}

TEST_P(ObjectGridTest, ManyOccupantsPutAndTakenInAnyOrder) {
  // Enough for a sparse grid to merge its recent cells many times.
  auto grid = create(97, 61);
  std::vector<Marker> objects(300);
  std::map<std::pair<int32_t, int32_t>, platform::Object*> expected;
  std::mt19937 rng(5);
  // 5000 puts over 97 * 61 = 5917 cells hit many cells more than once, which would fill stderr
  // with warnings.
  grid->setOverwriteWarnings(false);
  for (int i = 0; i < 5000; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % 97), y = static_cast<int32_t>(rng() % 61);
    // About one put in seven empties its cell. The generator's fixed seed makes the sequence the
    // same on each run and for both layouts.
    platform::Object* object = rng() % 7 == 0 ? nullptr : &objects[rng() % objects.size()];
    grid->put(x, y, object);
    if (object != nullptr) expected[{x, y}] = object;
    else expected.erase({x, y});
  }
  for (int32_t y = 0; y < 61; ++y)
    for (int32_t x = 0; x < 97; ++x) {
      const auto found = expected.find({x, y});
      ASSERT_EQ(grid->get(x, y), found == expected.end() ? nullptr : found->second) << x << "," << y;
    }
  // The occupants in cell order, row after row; all of them, or the first few
  // and the count of all.
  std::vector<Grid::Occupant> inOrder;
  // Built by scanning, because the map is sorted by x first and would give column order.
  for (int32_t y = 0; y < 61; ++y)
    for (int32_t x = 0; x < 97; ++x)
      if (const auto found = expected.find({x, y}); found != expected.end()) inOrder.push_back({x, y, found->second});
  // One limit above the number of occupants, one below it, and zero, which lists nothing but still
  // returns the full count.
  for (size_t limit : {inOrder.size() + 5, size_t{10}, size_t{0}}) {
    SCOPED_TRACE(limit);
    // Starts with a junk entry, which must be gone afterwards: the listing replaces the vector's
    // contents instead of adding to them.
    std::vector<Grid::Occupant> listed{{-1, -1, nullptr}};
    EXPECT_EQ(grid->occupants(limit, listed), inOrder.size());
    ASSERT_EQ(listed.size(), std::min(limit, inOrder.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].x, inOrder[i].x) << i;
      EXPECT_EQ(listed[i].y, inOrder[i].y) << i;
      EXPECT_EQ(listed[i].object, inOrder[i].object) << i;
    }
  }
}

// The last argument turns the parameter into the end of the test's name, so a failure shows which
// layout it came from.
INSTANTIATE_TEST_SUITE_P(Layouts, ObjectGridTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sparse" : "Dense"; });

}  // namespace
