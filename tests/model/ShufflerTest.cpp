/*
 * Checks that a shuffler reorders a list in place by a backward Fisher-Yates pass, first with
 * scripted answers and then with a real generator. Letters turns a string into a list and order()
 * reads the list back as a string, so an expected result is a plain word. Two tests run a second
 * random source from the same seed, which stays in step only while both sides draw equally often.
 * The later tests reach the shuffler's methods through their probes, as a window does, and the
 * death tests cover a second source and a missing one.
 */
#include "model/Shuffler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/List.h"
#include "platform/Object.h"
#include "platform/ProbeRegistry.h"
#include "tests/model/ModelTestSupport.h"

namespace model {
namespace {

using testing::ScriptedDraw;

struct Member : platform::Object {
  explicit Member(char n) : name(n) {}
  char name;
};

std::string order(const platform::List<Member>& list) {
  std::string out;
  list.forEach([&](Member* m) { out += m->name; });
  return out;
}

// The list holds pointers into the members vector, so the vector is filled completely before the
// first addLast: growing it afterwards could move the elements and leave the list with dangling
// pointers.
struct Letters {
  explicit Letters(const std::string& names) {
    for (char c : names) members.emplace_back(c);
    for (Member& m : members) list.addLast(&m);
  }
  std::vector<Member> members;
  platform::List<Member> list;
};

// Step i runs from the last index down to 1 and swaps member i with member k, drawn from [0, i].
// With k always 0, abcd becomes dbca, then cbda, then bcda.
TEST(Shuffler, ScriptedDrawsGiveTheirOrders) {
  using Bounds = std::vector<std::pair<int32_t, int32_t>>;
  struct {
    const char* name;
    std::string before;
    int32_t (*answer)(int32_t, int32_t);
    std::string after;
    Bounds bounds;
  } cases[] = {
      {"always the upper bound", "abcd", [](int32_t, int32_t hi) { return hi; }, "abcd", {{0, 3}, {0, 2}, {0, 1}}},
      {"always 0", "abcd", [](int32_t lo, int32_t) { return lo; }, "bcda", {{0, 3}, {0, 2}, {0, 1}}},
      {"two members, 0 swaps", "ab", [](int32_t lo, int32_t) { return lo; }, "ba", {{0, 1}}},
      {"two members, 1 keeps", "ab", [](int32_t, int32_t hi) { return hi; }, "ab", {{0, 1}}},
      {"one member draws nothing", "a", [](int32_t lo, int32_t) { return lo; }, "a", {}},
      {"empty list draws nothing", "", [](int32_t lo, int32_t) { return lo; }, "", {}},
      // k = 2, 2, 1, 1, 0 for i = 5 down to 1, worked by hand.
      {"six members, half the bound", "abcdef", [](int32_t, int32_t hi) { return hi / 2; }, "eadbfc",
       {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source and the shuffler are new for each case: a shuffler takes a source only once, and
    // the recorded bounds must belong to this case alone.
    ScriptedDraw draw(c.answer);
    Shuffler shuffler;
    shuffler.setUniformRandom(&draw)->createEnd();
    Letters letters(c.before);
    EXPECT_EQ(shuffler.shuffleList(&letters.list), &shuffler);
    EXPECT_EQ(order(letters.list), c.after);
    // The order alone would not show a needless last draw from [0, 0], which moves no member but
    // uses up a draw.
    EXPECT_EQ(draw.bounds, c.bounds);
  }
}

TEST(Shuffler, SharedDrawKeepsEveryMemberOnce) {
  platform::RandomSource random(platform::kDefaultSeed);
  Shuffler shuffler;
  shuffler.setUniformRandom(&random.integers)->createEnd();
  Letters letters("abcdefghijklmnop");
  const uint64_t before = random.generator.getDrawsConsumed();
  shuffler.shuffleList(&letters.list);
  std::string shuffled = order(letters.list);
  // The seed is fixed, so the shuffled order is the same on every run and this cannot fail by
  // chance.
  EXPECT_NE(shuffled, "abcdefghijklmnop");
  // Sorting destroys the shuffled order, so it comes after the check above; a lost or doubled
  // letter would still show in the sorted string.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, "abcdefghijklmnop");
  // Sixteen members take 15 picks, for i = 15 down to 1. The check is a lower bound, which leaves
  // room for a pick that consumes more than one generator draw.
  EXPECT_GE(random.generator.getDrawsConsumed() - before, 15u);
}

// Lists shorter and longer than the shuffler's batch of draws, and across
// its boundary; the second shuffle goes on from where the first left the
// generator.
TEST(Shuffler, MatchesABackwardFisherYatesOnTheSameDraws) {
  for (size_t count : {2, 10, 63, 64, 65, 129, 250}) {
    SCOPED_TRACE(count);
    platform::RandomSource random(platform::kDefaultSeed);
    platform::RandomSource reference(platform::kDefaultSeed);
    Shuffler shuffler;
    shuffler.setUniformRandom(&random.integers)->createEnd();
    std::string names;
    // Names are the byte values from 1 up, distinct and never zero. A count above 255 would wrap
    // round to 0 and then repeat names, so that swapped members could look alike.
    for (size_t i = 0; i < count; ++i) names += static_cast<char>(i + 1);
    Letters letters(names);
    std::string expected = names;
    for (int round = 0; round < 2; ++round) {
      shuffler.shuffleList(&letters.list);
      for (auto i = static_cast<int32_t>(count) - 1; i >= 1; --i)
        std::swap(expected[static_cast<size_t>(reference.integers.draw(0, i))], expected[static_cast<size_t>(i)]);
      EXPECT_EQ(order(letters.list), expected);
    }
    // Draws fetched ahead but not used in the last round would leave both orders equal; only the
    // consumed count reveals them.
    EXPECT_EQ(random.generator.getDrawsConsumed(), reference.generator.getDrawsConsumed());
  }
}

TEST(ShufflerProbes, OneFieldAndThreeOperations) {
  Shuffler shuffler;
  const platform::ClassProbe* probe = platform::probeRegistry().find("Shuffler");
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(probe->fields.size(), 1u);
  EXPECT_EQ(probe->fields[0].name, "uniformRandom");
  std::vector<std::string> operations;
  for (const auto& o : probe->operations) operations.push_back(o.name);
  EXPECT_EQ(operations, (std::vector<std::string>{"setUniformRandom:", "createEnd", "shuffleList:"}));
}

// Registers the probes itself, so a test can call it without making a shuffler first. The result
// refers to an entry held by the registry, not to a copy; an unknown name throws, which fails the
// calling test.
const platform::OperationProbe& shufflerOperation(const char* name) {
  Shuffler::registerProbes(platform::probeRegistry());
  for (const platform::OperationProbe& op : platform::probeRegistry().find("Shuffler")->operations)
    if (op.name == name) return op;
  throw std::runtime_error(name);
}

// A second element class beside Member, to show that the probe's shuffle does not depend on what
// the list holds.
struct Digit : platform::Object {
  explicit Digit(int v) : value(v) {}
  int value;
};

// "shuffleList:" from a window takes a list of any class and shuffles it as
// the model's own shuffle does on the same draws.
TEST(ShufflerProbes, ShuffleListTakesAnyListAndShufflesItAsTheModelDoes) {
  platform::RandomSource random(platform::kDefaultSeed);
  platform::RandomSource twin(platform::kDefaultSeed);
  Shuffler shuffler;
  shuffler.setUniformRandom(&random.integers)->createEnd();
  Shuffler reference;
  reference.setUniformRandom(&twin.integers)->createEnd();
  const platform::OperationProbe& shuffle = shufflerOperation("shuffleList:");
  ASSERT_EQ(shuffle.argumentTypes, std::vector<platform::ProbeType>{platform::ProbeType::ObjectRef});

  Letters letters("abcdefghijkl");
  Letters expected("abcdefghijkl");
  std::vector<Digit> digits;
  for (int i = 0; i < 9; ++i) digits.emplace_back(i);
  platform::List<Digit> numbers;
  for (Digit& d : digits) numbers.addLast(&d);
  // The twin list needs its own elements, so the comparison below is by value; the pointers in the
  // two lists differ.
  std::vector<Digit> twinDigits(digits);
  platform::List<Digit> twinNumbers;
  for (Digit& d : twinDigits) twinNumbers.addLast(&d);

  // Letters go first and digits second here and for the reference below. The second shuffle
  // continues from the draws the first one left, so a different sequence on one side would break
  // the match.
  EXPECT_EQ(shuffle.call(shuffler, {{"List", &letters.list}}).text, "Shuffler");
  EXPECT_EQ(shuffle.call(shuffler, {{"List", &numbers}}).text, "Shuffler");
  reference.shuffleList(&expected.list);
  reference.shuffleList(&twinNumbers);
  EXPECT_NE(order(letters.list), "abcdefghijkl");
  EXPECT_EQ(order(letters.list), order(expected.list));
  for (size_t i = 0; i < numbers.getCount(); ++i) EXPECT_EQ(numbers.atOffset(i)->value, twinNumbers.atOffset(i)->value);
  EXPECT_EQ(random.generator.getDrawsConsumed(), twin.generator.getDrawsConsumed());

  // Something that is no list is not passed.
  Member stranger('z');
  EXPECT_TRUE(shuffle.call(shuffler, {{"Object", &stranger}}).refusedArgument.has_value());
}

// From a window a second source is refused with the error's text as a
// warning: the run goes on with the source it has.
TEST(ShufflerProbes, SetUniformRandomFromAWindowWarnsOnceASourceIsSet) {
  platform::RandomSource random(platform::kDefaultSeed);
  platform::RandomSource other(7u);
  const platform::OperationProbe& set = shufflerOperation("setUniformRandom:");
  Shuffler fresh;
  EXPECT_EQ(set.call(fresh, {{"UniformIntegerDraw", &random.integers}}).text, "Shuffler");
  EXPECT_EQ(fresh.getUniformRandom(), &random.integers);
  ::testing::internal::CaptureStderr();
  // The refused call still returns the shuffler, so its text is the same as for the accepted one;
  // only the warning and the unchanged source tell them apart.
  EXPECT_EQ(set.call(fresh, {{"UniformIntegerDraw", &other.integers}}).text, "Shuffler");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "*** event raised for warning: InvalidArgument\nYou can only set the random number\ngenerator of the "
            "shuffler at creation time\n*** execution continuing...\n");
  EXPECT_EQ(fresh.getUniformRandom(), &random.integers);
  EXPECT_EQ(platform::probeRegistry().findField("Shuffler", "uniformRandom")->read(fresh), "UniformIntegerDraw");
}

using ShufflerDeathTest = ::testing::Test;

// A direct call ends the program where the window's call only warns. Passing the very same source
// again is refused too, so the rule depends on a source being set, not on the source changing.
TEST(ShufflerDeathTest, SecondSourceIsRefusedBeforeOrAfterCompletion) {
  platform::RandomSource random(platform::kDefaultSeed);
  for (bool completed : {false, true}) {
    SCOPED_TRACE(completed);
    Shuffler shuffler;
    shuffler.setUniformRandom(&random.integers);
    if (completed) shuffler.createEnd();
    // The statement runs in a child process, so the refusal does not end the test program. The
    // anchors in the pattern require the message to be the whole error output.
    EXPECT_DEATH(shuffler.setUniformRandom(&random.integers),
                 "^\\*\\*\\* event raised for error: InvalidArgument\nYou can only set the random number\ngenerator "
                 "of the shuffler at creation time\n\\*\\*\\* execution terminating due to error\n$");
  }
}

TEST(ShufflerDeathTest, CompletionWithoutASourceIsRefused) {
  Shuffler shuffler;
  EXPECT_DEATH(shuffler.createEnd(),
               "^\\*\\*\\* event raised for error: InvalidCombination\nshuffler was created without a random\nnumber "
               "generator.\n\\*\\*\\* execution terminating due to error\n$");
}

}  // namespace
}  // namespace model
