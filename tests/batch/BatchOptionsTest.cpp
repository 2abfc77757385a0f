// The strict readers of the command line: a value is taken only when the
// whole word is a number of the expected kind and range.
#include "batch/BatchOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace batch {
namespace {

using namespace headless;

// Feeds tables of words to the readers and compares what comes back. A Reading converts to true
// when it holds a value and otherwise carries an error text that names the faulty part, so
// accepted and refused words are checked through the same type. The setting readers are tested in
// both directions: from word to typed value, and from value to text and back.
TEST(ParseSetting, RefusesEveryWordThatIsNotAWholeValueOfTheFieldsKind) {
  // The integer words 2147483648 and -2147483649 lie one step outside int32_t on either side.
  // 1e-999 is refused while 0e-999 is taken in the next test: a nonzero number too small for a
  // double would be lost, a written zero is not.
  struct {
    const char* word;
    const char* mustMention;  // the part of the word the message names
  } cases[] = {
      {"foo=1", "`foo'"},
      {"numMenAgents", "`numMenAgents'"},
      {"numMenAgents=", "numMenAgents"},
      {"=5", "`'"},
      {"numMenAgents=12abc", "`12abc'"},
      {"numMenAgents=2147483648", "`2147483648'"},
      {"numMenAgents=-2147483649", "`-2147483649'"},
      {"numMenAgents=99999999999999999999999", "`99999999999999999999999'"},
      {"numMenAgents=-0.5", "`-0.5'"},
      {"numMenAgents=1.0", "`1.0'"},
      {"numMenAgents=1e3", "`1e3'"},
      {"numMenAgents= 5", "` 5'"},
      {"numMenAgents=5 ", "`5 '"},
      {"numMenAgents=0x10", "`0x10'"},
      {"numMenAgents=+", "`+'"},
      {"eps=1e999", "`1e999'"},
      {"eps=-1e999", "`-1e999'"},
      {"eps=1e-999", "`1e-999'"},
      {"eps=inf", "`inf'"},
      {"eps=nan", "`nan'"},
      {"eps=0x1p3", "`0x1p3'"},
      {"eps=1e", "`1e'"},
      {"eps=.", "`.'"},
      {"eps=0.5x", "`0.5x'"},
      {"eps=--1", "`--1'"},
      {"NumMenAgents=5", "`NumMenAgents'"},
      {"femagentList=1", "`femagentList'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Reading<Setting> reading = parseSetting(c.word);
    EXPECT_FALSE(reading);
    // The quoted part and the whole word are searched for separately. For =5 the name is empty, so
    // the quoted part is just `'.
    EXPECT_NE(reading.error.find(c.mustMention), std::string::npos) << reading.error;
    EXPECT_NE(reading.error.find(c.word), std::string::npos) << reading.error;
  }
}

// The field decides the kind, not the spelling: bef=7 must give the double 7.0 although the word
// looks like an integer.
TEST(ParseSetting, TakesIntegersForIntegerFieldsAndRealsForRealFields) {
  struct {
    const char* word;
    const char* name;
    bool integer;
    int32_t integerValue;
    double realValue;
  } cases[] = {
      {"numMenAgents=200", "numMenAgents", true, 200, 0},
      {"numFemAgents=0", "numFemAgents", true, 0, 0},
      {"minInitialFin=-5", "minInitialFin", true, -5, 0},
      {"maxInitialFin=+7", "maxInitialFin", true, 7, 0},
      {"worldXSize=2147483647", "worldXSize", true, 2147483647, 0},
      {"worldYSize=-2147483648", "worldYSize", true, std::numeric_limits<int32_t>::min(), 0},
      {"eps=0.1", "eps", false, 0, 0.1},
      {"mingam=-0.5", "mingam", false, 0, -0.5},
      {"maxgam=1e-3", "maxgam", false, 0, 0.001},
      {"bef=7", "bef", false, 0, 7.0},
      {"bem=.5", "bem", false, 0, 0.5},
      {"delt=2.", "delt", false, 0, 2.0},
      {"eps=1E+2", "eps", false, 0, 100.0},
      {"eps=1.7976931348623157e308", "eps", false, 0, std::numeric_limits<double>::max()},
      {"eps=4.9406564584124654e-324", "eps", false, 0, std::numeric_limits<double>::denorm_min()},
      {"eps=0e-999", "eps", false, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Reading<Setting> reading = parseSetting(c.word);
    ASSERT_TRUE(reading) << reading.error;
    EXPECT_EQ(reading.value->name, c.name);
    if (c.integer) {
      // This has to stop the test before std::get, which throws when the variant holds the other
      // kind.
      ASSERT_TRUE(std::holds_alternative<int32_t>(reading.value->value));
      EXPECT_EQ(std::get<int32_t>(reading.value->value), c.integerValue);
    } else {
      ASSERT_TRUE(std::holds_alternative<double>(reading.value->value));
      // The comparison is exact, so the reader must reach the same double as the compiler does for
      // the literal, at both ends of the range too.
      EXPECT_EQ(std::get<double>(reading.value->value), c.realValue);
    }
  }
}

TEST(SettingText, ReadsBackToTheSameValue) {
  // These are values that a short format would change: 1.0 / 3.0 loses digits when cut to six, and
  // 1e-310 lies below the normal range.
  const double reals[] = {0.1, 1.0 / 3.0, -0.0, 1e-310, std::numeric_limits<double>::max(), 0.05, 0.0001};
  for (double value : reals) {
    SCOPED_TRACE(value);
    const std::string text = Setting{"eps", value}.canonicalText();
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(back, value);
    // -0.0 compares equal to 0.0, so a lost sign shows only here.
    EXPECT_EQ(std::signbit(back), std::signbit(value));
  }
  EXPECT_EQ((Setting{"worldXSize", int32_t{-2147483647 - 1}}.canonicalText()), "-2147483648");
}

// The maximum itself is allowed: 100 passes with a maximum of 100, 101 does not. One more than
// UINT64_MAX must be refused, not wrapped round to 0, and 007 is read as decimal 7.
TEST(ParseWholeNumber, DigitsOnlyWithinTheMaximum) {
  struct {
    const char* word;
    uint64_t maximum;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", 100, true, 0},
      {"100", 100, true, 100},
      {"101", 100, false, 0},
      {"007", 100, true, 7},
      {"4294967295", 4294967295u, true, 4294967295u},
      {"4294967296", 4294967295u, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"", 100, false, 0},
      {"-1", 100, false, 0},
      {"+1", 100, false, 0},
      {"1.5", 100, false, 0},
      {"12abc", 100, false, 0},
      {" 1", 100, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Reading<uint64_t> reading = parseWholeNumber(c.word, c.maximum, "--ticks");
    ASSERT_EQ(static_cast<bool>(reading), c.ok) << reading.error;
    if (c.ok) {
      EXPECT_EQ(*reading.value, c.value);
    } else {
      EXPECT_NE(reading.error.find("--ticks"), std::string::npos);
      EXPECT_NE(reading.error.find(std::string("`") + c.word + "'"), std::string::npos) << reading.error;
    }
  }
}

// The directory goes first and the dot is looked for afterwards, so a.b/c gives c. The two cuts
// suffice for the quoted path as well: its opening quote lies before the last slash, its closing
// quote after the first dot.
TEST(ApplicationName, LastPathPartCutAtTheFirstDot) {
  struct {
    const char* invocation;
    const char* name;
  } cases[] = {
      {"finworld-batch", "finworld-batch"},
      {"/opt/models/finworld-batch.exe", "finworld-batch"},
      {"./build/finworld-batch", "finworld-batch"},
      {"\"/a b/finworld-batch.x.y\"", "finworld-batch"},
      {"a.b/c", "c"},
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invocation);
    EXPECT_EQ(applicationName(c.invocation), c.name);
  }
}

}  // namespace
}  // namespace batch
