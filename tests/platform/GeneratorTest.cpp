// The generator against an independent MT19937 (the standard library's engine
// loaded with the program's seeded state), and the two uniform draws against
// the draw rules applied to that reference stream.
#include "platform/Generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <random>
#include <sstream>
#include <vector>

#include "support/LiteralRegex.h"

namespace {

using platform::MersenneTwister;

// seed * 69069^e mod 2^32, by square and multiply (independent of the
// generator's own repeated multiplication).
uint32_t seedTimesPower(uint32_t seed, unsigned exponent) {
  uint32_t result = 1;
  uint32_t base = 69069u;
  // Goes through the exponent's bits from the lowest: base holds 69069^(2^i) at bit i and is
  // multiplied in where the bit is set. For 17, binary 10001, that gives 69069^1 * 69069^16. The
  // wrap of unsigned arithmetic does the reduction modulo 2^32.
  for (unsigned e = exponent; e != 0; e >>= 1) {
    if (e & 1u) result *= base;
    base *= base;
  }
  return seed * result;
}

// A standard MT19937 holding the program's seeded state: state word k is
// seed * 69069^(17 + k) and the next output is taken from word 1. The
// engine's stream extractor reads the 624 words, then the output position.
std::mt19937 referenceFor(uint32_t seed) {
  std::stringstream state;
  for (unsigned k = 0; k < 624; ++k) state << seedTimesPower(seed, 17 + k) << ' ';
  // Position 1 skips word 0, so the first block yields 623 outputs before the engine regenerates.
  state << 1;
  std::mt19937 reference;
  state >> reference;
  // Without this check a failed extraction would go unnoticed here and show up later as a wrong
  // output of the generator under test.
  EXPECT_FALSE(state.fail());
  return reference;
}

TEST(MersenneTwisterTest, SeedingFillsEveryStateWordAndStartsAtWordOne) {
  // 1 and 0xFFFFFFFF are the smallest and largest seeds accepted, since zero is refused.
  for (const uint32_t seed : {321654789u, 1u, 0xFFFFFFFFu, 69069u}) {
    SCOPED_TRACE(seed);
    const MersenneTwister generator(seed);
    EXPECT_EQ(generator.getSeed(), seed);
    EXPECT_EQ(generator.getPosition(), 1);
    EXPECT_EQ(generator.getDrawsConsumed(), 0u);
    for (unsigned k = 0; k < 624; ++k) {
      ASSERT_EQ(generator.getState()[k], seedTimesPower(seed, 17 + k)) << "state word " << k;
    }
  }
}

TEST(MersenneTwisterTest, OutputsMatchTheReferenceAcrossSeveralRegenerations) {
  // 623 outputs of the seeded block, then three whole regenerated blocks.
  constexpr int kOutputs = 623 + 3 * 624;
  for (const uint32_t seed : {321654789u, 1u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(seed);
    MersenneTwister generator(seed);
    std::mt19937 reference = referenceFor(seed);
    for (int i = 0; i < kOutputs; ++i) {
      ASSERT_EQ(generator.next(), reference()) << "output " << i;
    }
    EXPECT_EQ(generator.getDrawsConsumed(), static_cast<uint64_t>(kOutputs));
  }
}

// The standard engine fills its state from the same seed in another way, so a seed of this program
// gives a different stream when handed to a plain std::mt19937. That is why the reference has to
// be loaded word by word.
TEST(MersenneTwisterTest, DiffersFromTheUsualSeeding) {
  MersenneTwister generator(platform::kDefaultSeed);
  std::mt19937 usual(platform::kDefaultSeed);
  std::vector<uint32_t> ours, theirs;
  for (int i = 0; i < 8; ++i) {
    ours.push_back(generator.next());
    theirs.push_back(usual());
  }
  EXPECT_NE(ours, theirs);
}

TEST(MersenneTwisterDeathTest, ZeroSeedIsRefused) {
  // The pattern fixes the first and last lines and leaves the wording of the message free, apart
  // from "seed" followed by "cannot be zero" on one line.
  EXPECT_EXIT(MersenneTwister{0u}, testing::KilledBySignal(SIGABRT),
              "^" + testsupport::literal("*** event raised for error: InvalidCombination\n") +
                  "[^\n]*seed[^\n]*cannot be zero\n" +
                  testsupport::literal("*** execution terminating due to error\n") + "$");
}

// A generator restored into a fresh one (seeded otherwise) goes on with the
// same outputs, at every position: inside a block, at its end (the next
// output regenerates) and right after a regeneration.
TEST(MersenneTwisterTest, RestoredStateContinuesTheSameStream) {
  // Counted from position 1: 622 outputs leave one word of the seeded block, 623 use it up, 624 is
  // one output into the next block, and 1247 = 623 + 624 uses that one up too.
  for (const int taken : {0, 5, 622, 623, 624, 1247}) {
    SCOPED_TRACE(taken);
    MersenneTwister original(platform::kDefaultSeed);
    for (int i = 0; i < taken; ++i) original.next();
    MersenneTwister copy(12345u);
    copy.restore(original.getState(), original.getPosition(), original.getDrawsConsumed());
    // restore takes over the state, position and draw count but not the seed, so getSeed still
    // gives the value the object was built with.
    EXPECT_EQ(copy.getSeed(), 12345u);
    // 700 is more than the 624 words of a block, so each starting point also passes through at
    // least one regeneration of the restored state.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(copy.next(), original.next()) << "output " << i;
    EXPECT_EQ(copy.getDrawsConsumed(), original.getDrawsConsumed());
  }
}

TEST(MersenneTwisterDeathTest, RestoreRefusesAPositionOutsideTheState) {
  for (const int position : {-1, 625}) {
    MersenneTwister generator(platform::kDefaultSeed);
    EXPECT_EXIT(generator.restore(generator.getState(), position, 0), testing::KilledBySignal(SIGABRT),
                "InvalidArgument\n[^\n]*position of " + std::to_string(position));
  }
}

// The integer draw rule applied to the reference stream.
struct ExpectedIntegerDraw {
  int32_t value;
  // Outputs taken from the stream, refused ones included.
  uint64_t consumed;
  bool rejectedOne;
};
ExpectedIntegerDraw integerDrawFrom(std::mt19937& reference, int32_t a, int32_t b) {
  if (a == b) return {a, 0, false};
  // Widened to 64 bits because hi - lo + 1 can exceed the 32-bit range: INT32_MIN to INT32_MAX - 1
  // holds 2^32 - 1 values.
  const int64_t lo = std::min(a, b);
  const int64_t hi = std::max(a, b);
  const uint64_t n = static_cast<uint64_t>(hi - lo + 1);
  // The largest multiple of n that is not above 2^32 - 1; refusing outputs from there on makes
  // every remainder equally likely. For n = 10 the limit is 4294967290, so 4294967290 to
  // 4294967295 are drawn again. With n = 2^32 it would be 0 and the loop below would never end, so
  // such a range must not come here.
  const uint64_t limit = 4294967295ull - (4294967295ull % n);
  ExpectedIntegerDraw expected{0, 0, false};
  uint64_t u = 0;
  do {
    u = reference();
    ++expected.consumed;
    if (u >= limit) expected.rejectedOne = true;
  } while (u >= limit);
  // u % n is at most hi - lo, so the 64-bit sum lies between lo and hi and the narrowing loses
  // nothing.
  expected.value = static_cast<int32_t>(lo + static_cast<int64_t>(u % n));
  return expected;
}

TEST(UniformIntegerDrawTest, DrawsFollowTheRuleOnTheReferenceStream) {
  // With n = 2^31 + 1 the limit is n itself: about every second output is
  // rejected, so a few draws are sure to meet a rejected top value.
  constexpr int32_t kHalf = 1073741824;
  struct {
    const char* name;
    int32_t a, b;
    int draws;
  } cases[] = {
      {"equal bounds", -5, -5, 3},
      {"equal at the top", INT32_MAX, INT32_MAX, 2},
      {"small range", 0, 9, 40},
      {"small range reversed", 9, 0, 40},
      {"negative range", -20, -11, 40},
      {"two values", 0, 1, 40},
      {"half the outputs rejected", -kHalf, kHalf, 30},
      {"half the outputs rejected, reversed", kHalf, -kHalf, 30},
      {"widest allowed range", INT32_MIN, INT32_MAX - 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource source(platform::kDefaultSeed);
    // Runs in step with the source: both start from the same seeded state, so one wrong count of
    // outputs taken would put all later draws out of line.
    std::mt19937 reference = referenceFor(platform::kDefaultSeed);
    uint64_t consumed = 0;
    bool rejected = false;
    for (int i = 0; i < c.draws; ++i) {
      const int positionBefore = source.generator.getPosition();
      const ExpectedIntegerDraw expected = integerDrawFrom(reference, c.a, c.b);
      ASSERT_EQ(source.integers.draw(c.a, c.b), expected.value) << "draw " << i;
      consumed += expected.consumed;
      rejected = rejected || expected.rejectedOne;
      ASSERT_EQ(source.generator.getDrawsConsumed(), consumed) << "draw " << i;
      if (c.a == c.b) {
        EXPECT_EQ(source.generator.getPosition(), positionBefore);
      }
    }
    // Chosen by the start of the case's name, so a renamed case would lose this check without any
    // failure.
    if (std::string_view(c.name).starts_with("half")) {
      EXPECT_TRUE(rejected) << "the case must meet at least one rejected output";
    }
  }
}

TEST(UniformIntegerDrawTest, ValuesStayInsideTheRange) {
  platform::RandomSource source(platform::kDefaultSeed);
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const int32_t v = source.integers.draw(3, -3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    // v + 3 maps -3..3 to the slots 0..6; the two assertions above must come first, as they keep
    // the index inside the vector.
    ++seen[static_cast<size_t>(v + 3)];
  }
  // 7000 draws over 7 values average 1000 each, so 800 leaves a wide margin, and the fixed seed
  // gives the same counts on every run.
  for (const int count : seen) EXPECT_GT(count, 800);
}

// The batch of a shuffle's draws against one draw a bound: the same numbers
// and the same outputs taken, with ranges whose refusals are frequent (a
// range of 2^31 + 1 values refuses almost half the outputs) as well as rare.
TEST(UniformIntegerDrawTest, DescendingBatchGivesTheDrawsOneByOne) {
  struct Batch {
    // The first draw is from 0..top, and each later one has an upper bound lower by one.
    int32_t top;
    // May be as large as top + 1: with {5, 6} the last range is 0..0, which takes no output.
    size_t count;
  };
  // With top 2147483647 only the first range, 2^31 values, refuses half the outputs; the next ones
  // fit twice into the outputs with almost nothing left over. With 1610612736 each range fits
  // twice and leaves about a quarter over, so refusals keep coming through the whole batch.
  for (const Batch b : {Batch{1, 1}, Batch{9, 9}, Batch{100000, 700}, Batch{2147483647, 300},
                        Batch{1610612736, 300}, Batch{5, 6}}) {
    SCOPED_TRACE(b.top);
    platform::RandomSource batched(platform::kDefaultSeed);
    platform::RandomSource single(platform::kDefaultSeed);
    std::vector<uint32_t> out(b.count);
    batched.integers.drawDescending(b.top, b.count, out.data());
    for (size_t j = 0; j < b.count; ++j)
      ASSERT_EQ(out[j], static_cast<uint32_t>(single.integers.draw(0, b.top - static_cast<int32_t>(j)))) << j;
    EXPECT_EQ(batched.generator.getDrawsConsumed(), single.generator.getDrawsConsumed());
  }
}

TEST(UniformIntegerDrawDeathTest, RangeWiderThanTheGeneratorIsRefused) {
  const std::string pattern = "^" + testsupport::literal("*** event raised for error: InvalidCombination\n") +
                              "[^\n]+\n" + testsupport::literal("*** execution terminating due to error\n") + "$";
  struct {
    int32_t a, b;
  } cases[] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  // Both orders of the bounds span 2^32 values, one more than the widest range allowed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EXIT(
        {
          platform::RandomSource source(platform::kDefaultSeed);
          source.integers.draw(c.a, c.b);
        },
        testing::KilledBySignal(SIGABRT), pattern);
  }
}

TEST(UniformRealDrawTest, DrawsFollowTheRuleOnTheReferenceStream) {
  struct {
    const char* name;
    double a, b;
  } cases[] = {
      {"unit interval", 0.0, 1.0},
      {"unit interval reversed", 1.0, 0.0},
      {"straddling zero", -3.5, 2.25},
      {"straddling zero reversed", 2.25, -3.5},
      {"tiny width", 1.0, 1.0 + 0x1p-40},
      {"equal bounds", 2.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource source(platform::kDefaultSeed);
    std::mt19937 reference = referenceFor(platform::kDefaultSeed);
    const long double lo = std::min(c.a, c.b);
    const long double hi = std::max(c.a, c.b);
    for (int i = 0; i < 700; ++i) {
      double expected = c.a;
      uint64_t consumed = 0;
      if (c.a != c.b) {
        // Two separate statements fix the order: the first output gives the high part of the
        // fraction, the second the low part.
        const long double u1 = reference();
        const long double u2 = reference();
        // A fraction of 64 bits, more than a double's 53, so it is worked out in long double and
        // rounded once at the end. The comparison below is for exact equality, and rounding at
        // another point could change the last bit.
        const long double f = u1 / 4294967296.0L + u2 / 18446744073709551616.0L;
        expected = static_cast<double>(lo + f * (hi - lo));
        consumed = 2;
      }
      const uint64_t before = source.generator.getDrawsConsumed();
      const double value = source.reals.draw(c.a, c.b);
      ASSERT_EQ(value, expected) << "draw " << i;
      ASSERT_EQ(source.generator.getDrawsConsumed() - before, consumed) << "draw " << i;
      ASSERT_GE(value, static_cast<double>(lo));
      // The upper bound itself is allowed: f stays below 1, but a value such as 1 - 2^-64 becomes
      // 1.0 when rounded to double.
      ASSERT_LE(value, static_cast<double>(hi));
    }
  }
}

TEST(UniformRealDrawTest, EqualBoundsLeaveTheStreamWhereItWas) {
  platform::RandomSource source(platform::kDefaultSeed);
  MersenneTwister untouched(platform::kDefaultSeed);
  EXPECT_EQ(source.reals.draw(-1.25, -1.25), -1.25);
  EXPECT_EQ(source.integers.draw(42, 42), 42);
  EXPECT_EQ(source.generator.getPosition(), 1);
  EXPECT_EQ(source.generator.getDrawsConsumed(), 0u);
  EXPECT_EQ(source.generator.next(), untouched.next());
}

TEST(ChooseSeedTest, DefaultOrProcessTimesClock) {
  EXPECT_EQ(platform::chooseSeed(false), 321654789u);
  EXPECT_EQ(platform::kDefaultSeed, 0x132C1005u);
  const auto expectedAt = [](std::time_t t) {
    // Multiplied in 64 bits, then cut to the low 32.
    return static_cast<uint32_t>(static_cast<uint64_t>(getpid()) * static_cast<uint64_t>(t));
  };
  // The second may change during the call, so the clock is read on both sides and the seed may
  // match either reading.
  const std::time_t before = std::time(nullptr);
  const uint32_t seed = platform::chooseSeed(true);
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(seed == expectedAt(before) || seed == expectedAt(after)) << seed;
}

}  // namespace
