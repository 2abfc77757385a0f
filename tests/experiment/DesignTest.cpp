// Designs: --vary words, the cartesian order, replicates, seeds and design files.
#include "experiment/Design.h"

#include <gtest/gtest.h>

#include <set>

namespace experiment {
namespace {

// The canonical text spells out a double to its last digit, so 0.1 reads 0.10000000000000001 and a
// value off by one rounding step fails the comparison.
std::vector<std::string> texts(const ParameterAxis& axis) {
  std::vector<std::string> out;
  for (const headless::Setting& s : axis.values) out.push_back(s.canonicalText());
  return out;
}

// The value of `name` in a run's settings, as text.
std::string valueOf(const RunPlan& run, const std::string& name) {
  for (const headless::Setting& s : run.settings())
    if (s.name == name) return s.canonicalText();
  // No canonical value reads "?", so a missing name shows up as a plain mismatch in the caller's
  // EXPECT_EQ.
  return "?";
}

// A range stops at the last step that does not pass TO: 10:35:10 ends at 30, since 40 would
// overshoot. In 0:0.3:0.1 the third step is 3*0.1 = 0.30000000000000004, just above TO, and is
// kept by the tolerance. With FROM equal to TO the single value is FROM, whatever the step.
TEST(VaryTest, ListsAndRangesGiveTheirValues) {
  const struct {
    const char* word;
    std::vector<std::string> values;
  } cases[] = {
      {"numMenAgents=10,20,5", {"10", "20", "5"}},
      {"worldXSize=10:30:10", {"10", "20", "30"}},
      {"worldXSize=10:35:10", {"10", "20", "30"}},
      {"worldXSize=30:10:-10", {"30", "20", "10"}},
      {"worldXSize=7:7:3", {"7"}},
      {"eps=0.5", {"0.5"}},
      // k*STEP from FROM, not accumulated; TO reached within 1e-9 of a step.
      {"eps=0:0.3:0.1", {"0", "0.10000000000000001", "0.20000000000000001", "0.30000000000000004"}},
      {"bef=1:0:-0.25", {"1", "0.75", "0.5", "0.25", "0"}},
      {"eps=0:1:0.4", {"0", "0.40000000000000002", "0.80000000000000004"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto axis = parseVary(c.word);
    // The assertion has to come before the dereference below, because a refused word carries an
    // error in place of a value.
    ASSERT_TRUE(axis) << axis.error;
    EXPECT_EQ(texts(*axis.value), c.values);
  }
}

// The count has to be judged before any value is made. 0:2000000000:1 would be 2000000001 values,
// and 1e308 divided by 1e-300 overflows a double to infinity, which has no defined conversion to
// an integer. From -1e308 to 1e308 the span itself overflows, yet the reversed range is still
// reported as a step in the wrong direction.
TEST(VaryTest, RefusedWordsSayWhy) {
  const struct {
    const char* word;
    const char* message;
  } cases[] = {
      {"eps", "expected NAME=V1,V2,... or NAME=FROM:TO:STEP"},
      {"speed=1,2", "unknown parameter `speed'"},
      {"numMenAgents=10,2.5", "`2.5' is not a whole number"},
      {"eps=0.1,,0.2", "the value of eps is empty"},
      {"eps=0:1", "a range is FROM:TO:STEP"},
      {"eps=0:1:0", "the step is 0"},
      {"worldXSize=10:20:-1", "the step leads away from TO"},
      {"eps=1:0:0.1", "the step leads away from TO"},
      {"numMenAgents=0:2000000000:1", "more than 1000000 values"},
      {"eps=0:1:1e-300", "more than 1000000 values"},
      {"eps=0:1e308:1e-300", "more than 1000000 values"},
      {"eps=-1e308:1e308:1", "more than 1000000 values"},
      {"eps=1e308:-1e308:1", "the step leads away from TO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto axis = parseVary(c.word);
    ASSERT_FALSE(axis);
    // The message repeats the word as typed, so that among several --vary options the user can
    // tell which one was refused.
    EXPECT_NE(axis.error.find(std::string("--vary `") + c.word + "': "), std::string::npos) << axis.error;
    EXPECT_NE(axis.error.find(c.message), std::string::npos) << axis.error;
  }
}

// Two eps values, three sizes and two replicates give 12 runs. Run n has eps index n/6, size index
// (n/2)%3 and replicate n%2: run 7 has eps index 1 and size index 0, hence 0.5/10.
TEST(DesignTest, TheLastAxisChangesFastestAndReplicatesFastestOfAll) {
  const auto eps = parseVary("eps=0.25,0.5");
  const auto size = parseVary("worldXSize=10,20,30");
  const auto design = designFromAxes({*eps.value, *size.value}, 2, 1000);
  ASSERT_TRUE(design) << design.error;
  ASSERT_EQ(design.value->runs.size(), 12u);
  EXPECT_EQ(design.value->varied, (std::vector<std::string>{"eps", "worldXSize"}));
  std::vector<std::string> order;
  for (const RunPlan& run : design.value->runs) {
    // At this point order holds one entry per run already visited, so its size is the index the
    // current run must carry.
    EXPECT_EQ(run.run, order.size());
    EXPECT_EQ(run.seed, 1000 + run.run);
    // A run carries the full set of 12 parameters, not just the two that vary, so it can be
    // simulated without looking anything up in the design.
    EXPECT_EQ(run.settings().size(), 12u);
    EXPECT_EQ(valueOf(run, "numMenAgents"), "50");  // not varied: the default
    order.push_back(valueOf(run, "eps") + "/" + valueOf(run, "worldXSize"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0.25/10", "0.25/10", "0.25/20", "0.25/20", "0.25/30", "0.25/30",
                                             "0.5/10", "0.5/10", "0.5/20", "0.5/20", "0.5/30", "0.5/30"}));
}

// The limit applies to the product and not to an axis alone: 1000 values times 1001 values is
// 1001000 runs, and 1000 values times 1001 replicates comes to the same number.
TEST(DesignTest, RefusesRepeatedAxesAndOversizedProducts) {
  const auto a = parseVary("eps=0.1,0.2");
  EXPECT_NE(designFromAxes({*a.value, *a.value}, 1, 1).error.find("eps is varied twice"), std::string::npos);
  const auto big = parseVary("numMenAgents=1:1000:1");
  // This product, 1000*1000*2 runs, is over the limit as well, so the case also fixes the
  // precedence: the repeated name is what gets reported.
  EXPECT_NE(designFromAxes({*big.value, *big.value, *a.value}, 1, 1).error.find("varied twice"), std::string::npos);
  const auto other = parseVary("numFemAgents=1:1001:1");
  EXPECT_NE(designFromAxes({*big.value, *other.value}, 1, 1).error.find("more than 1000000 runs"), std::string::npos);
  EXPECT_NE(designFromAxes({*big.value}, 1001, 1).error.find("more than 1000000 runs"), std::string::npos);
  // With no axes there is still one point, the defaults, so three replicates make three runs
  // rather than none.
  const auto none = designFromAxes({}, 3, 7);
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value->runs.size(), 3u);
}

// The sweep writes a design of axes into its plan without holding it: the
// runs handed out one at a time are those of designFromAxes and withFixed.
TEST(DesignTest, AxesRunOneAtATimeAsTheWholeDesign) {
  const auto eps = parseVary("eps=0.1:0.3:0.1");
  const auto bef = parseVary("bef=0.5,0.6");
  ASSERT_TRUE(eps && bef);
  const auto fixed = headless::parseSetting("worldXSize=9");
  ASSERT_TRUE(fixed);
  // The reference result is built in two steps, axes first and then the fixed setting laid over
  // the runs. Three eps values, two bef values and three replicates make 18 runs to compare
  // against.
  const auto whole = withFixed(*designFromAxes({*eps.value, *bef.value}, 3, 77).value, {*fixed.value});
  ASSERT_TRUE(whole) << whole.error;
  // The callback copies each run, because the design that eachAxesRun returns describes the shape
  // and leaves its run list empty.
  std::vector<RunPlan> runs;
  const auto shape =
      eachAxesRun({*eps.value, *bef.value}, 3, 77, {*fixed.value}, [&](const RunPlan& run) { runs.push_back(run); });
  ASSERT_TRUE(shape) << shape.error;
  EXPECT_TRUE(shape.value->runs.empty());
  EXPECT_EQ(shape.value->varied, whole.value->varied);
  ASSERT_EQ(runs.size(), whole.value->runs.size());
  // Comparing plan rows covers the seed and the settings in one step, in the form in which the
  // plan is written.
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(planCsvRow(runs[i]), planCsvRow(whole.value->runs[i])) << i;
  // Runs 0 to 2 are the three replicates of the first combination, so they share one point number
  // although their seeds differ.
  EXPECT_EQ(runs[0].point, runs[2].point);

  const auto varied = headless::parseSetting("eps=0.2");
  // The callback fails the test if it is called at all: a refusal has to come before the first run
  // is handed out, or a caller would already have written part of a plan.
  const auto refused = eachAxesRun({*eps.value}, 1, 77, {*varied.value}, [](const RunPlan&) { FAIL(); });
  EXPECT_EQ(refused.error, "--set `eps': the design varies eps itself");
  // Three eps values times kMaxRuns replicates exceed the limit, which must be seen from the
  // counts alone.
  EXPECT_FALSE(eachAxesRun({*eps.value}, kMaxRuns, 77, {}, [](const RunPlan&) { FAIL(); }));
}

// The expected seeds follow ((base - 1 + run) mod 4294967295) + 1. For base 4294967294 and run 2
// the sum is 4294967295, the remainder 0 and the seed 1. The sum needs 64 bits, since in 32 bits
// it would wrap at a different place and could yield 0.
TEST(SeedRuleTest, SeedsAreDistinctNeverZeroAndWrapPastTheLargest) {
  const struct {
    uint32_t base;
    uint64_t run;
    uint32_t seed;
  } cases[] = {
      {321654789u, 0, 321654789u},  {321654789u, 5, 321654794u}, {4294967295u, 0, 4294967295u},
      {4294967295u, 1, 1u},         {4294967294u, 2, 1u},        {1u, 4294967294u, 4294967295u},
      {1u, 4294967295u, 1u},  // the cycle has 4294967295 seeds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " run " + std::to_string(c.run));
    EXPECT_EQ(deriveSeed(c.base, c.run), c.seed);
  }
  std::set<uint32_t> seen;
  // The base is chosen so that the loop crosses the wrap: run 495 gets 4294967295, run 496 gets 1
  // and run 999 gets 504.
  for (uint64_t run = 0; run < 1000; ++run) {
    const uint32_t seed = deriveSeed(4294966800u, run);
    EXPECT_NE(seed, 0u);
    seen.insert(seed);
  }
  // A set drops duplicates, so 1000 entries after 1000 runs means that no seed came up twice.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(DesignFileTest, RowsNamedColumnsAndSeeds) {
  // The text mixes CRLF and LF line ends, pads fields with blanks and has an empty line between
  // the rows; none of this may reach the names or values. The base seed 5 goes unused because the
  // file has its own seed column.
  const auto design = designFromCsv(" eps , seed,worldXSize\r\n0.5,17,20\r\n\n  0.25 ,18, 30\n", 1, 5, "d.csv");
  ASSERT_TRUE(design) << design.error;
  ASSERT_EQ(design.value->runs.size(), 2u);
  EXPECT_TRUE(design.value->seedColumn);
  // The seed column sets RunPlan::seed and is not a parameter, so it does not count as varied.
  EXPECT_EQ(design.value->varied, (std::vector<std::string>{"eps", "worldXSize"}));
  EXPECT_EQ(design.value->runs[0].seed, 17u);
  EXPECT_EQ(design.value->runs[1].seed, 18u);
  EXPECT_EQ(valueOf(design.value->runs[1], "eps"), "0.25");
  EXPECT_EQ(valueOf(design.value->runs[1], "worldXSize"), "30");
  EXPECT_EQ(valueOf(design.value->runs[1], "worldYSize"), "75");

  // Quoted fields as R's write.csv writes them, behind a byte-order mark.
  const auto quotedFile = designFromCsv("\xEF\xBB\xBF\"eps\", \"seed\"\r\n \"0.5\" ,17\r\n0.25,\"18\"\r\n", 1, 5, "d.csv");
  ASSERT_TRUE(quotedFile) << quotedFile.error;
  ASSERT_EQ(quotedFile.value->runs.size(), 2u);
  // The byte-order mark and the quotes have to be gone before names are looked up, otherwise the
  // first column would not be recognised as eps.
  EXPECT_EQ(quotedFile.value->varied, (std::vector<std::string>{"eps"}));
  EXPECT_EQ(valueOf(quotedFile.value->runs[0], "eps"), "0.5");
  EXPECT_EQ(quotedFile.value->runs[1].seed, 18u);

  // Without a seed column the rule gives the seeds, replicates one after another.
  const auto replicated = designFromCsv("bef\n0.1\n0.2\n", 2, 100, "d.csv");
  ASSERT_TRUE(replicated) << replicated.error;
  // Two rows with two replicates: runs 0 and 1 come from the first row, runs 2 and 3 from the
  // second, and run 3 gets seed 100 + 3.
  ASSERT_EQ(replicated.value->runs.size(), 4u);
  EXPECT_EQ(valueOf(replicated.value->runs[1], "bef"), "0.10000000000000001");
  EXPECT_EQ(valueOf(replicated.value->runs[2], "bef"), "0.20000000000000001");
  EXPECT_EQ(replicated.value->runs[3].seed, 103u);

  // The plan reads back to the same runs.
  const auto again = designFromCsv(planCsv(*replicated.value), 1, 1, "plan");
  // The plan already lists replicates as separate rows and brings its own seeds, so it must be
  // read with one replicate. Base seed 1 differs from the original 100, which would show if the
  // seeds were derived anew.
  ASSERT_TRUE(again) << again.error;
  ASSERT_EQ(again.value->runs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(again.value->runs[i].seed, replicated.value->runs[i].seed);
    for (size_t p = 0; p < 12; ++p)
      EXPECT_EQ(again.value->runs[i].settings()[p].canonicalText(), replicated.value->runs[i].settings()[p].canonicalText());
  }
}

TEST(DesignFileTest, WholeRealsAreCountsAndLabelsPassThrough) {
  // Counts as pandas writes them in a column of floats; reals stay reals.
  const auto design = designFromCsv("numMenAgents,worldXSize,eps\n100.0,-3.,7.000\n+40.00,12,0.5\n", 1, 5, "d.csv");
  ASSERT_TRUE(design) << design.error;
  // A count may carry a sign, a trailing point or zeros after the point, and its canonical text
  // drops them: 100.0 becomes 100 and -3. becomes -3.
  EXPECT_EQ(valueOf(design.value->runs[0], "numMenAgents"), "100");
  EXPECT_EQ(valueOf(design.value->runs[0], "worldXSize"), "-3");
  EXPECT_EQ(valueOf(design.value->runs[0], "eps"), "7");
  EXPECT_EQ(valueOf(design.value->runs[1], "numMenAgents"), "40");

  const std::string text = "note,eps,\"group, A\"\nfirst run,0.1,x\n\"say \"\"hi\"\"\",0.2, y \n";
  // The last argument turns unknown columns into labels; without it the same header would be
  // refused.
  const auto labelled = designFromCsv(text, 2, 5, "d.csv", true);
  ASSERT_TRUE(labelled) << labelled.error;
  EXPECT_EQ(labelled.value->labelNames, (std::vector<std::string>{"note", "group, A"}));
  EXPECT_EQ(labelled.value->varied, (std::vector<std::string>{"eps"}));
  ASSERT_EQ(labelled.value->runs.size(), 4u);
  // Replicates repeat the labels of their row, so run 1 still belongs to the first row and run 2
  // starts the second. Doubled quotes inside a quoted field stand for one, and blanks around a
  // bare field are trimmed.
  EXPECT_EQ(labelled.value->runs[1].labels(), (std::vector<std::string>{"first run", "x"}));
  EXPECT_EQ(labelled.value->runs[2].labels(), (std::vector<std::string>{"say \"hi\"", "y"}));
  // Accepting unknown names does not lift the rule that a column name appears once.
  EXPECT_FALSE(designFromCsv("note,note\n1,2\n", 1, 5, "d.csv", true));

  // The plan keeps the labels, quoted where a field needs it, for --resume and the array tasks.
  const std::string plan = planCsv(*labelled.value);
  // Label columns close the header line. The name group, A needs its quotes here, or its comma
  // would split it into two columns on reading.
  EXPECT_NE(plan.find(",note,\"group, A\"\n"), std::string::npos) << plan;
  EXPECT_NE(plan.find(",\"say \"\"hi\"\"\",y\n"), std::string::npos) << plan;
  const auto again = designFromCsv(plan, 1, 1, "plan", true);
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(again.value->labelNames, labelled.value->labelNames);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(again.value->runs[i].labels(), labelled.value->runs[i].labels());
}

TEST(DesignFileTest, RefusedFilesSayWhereAndWhy) {
  const struct {
    const char* text;
    uint64_t replicates;
    const char* message;
  } cases[] = {
      {"", 1, "d.csv: no header line"},
      {"eps\n", 1, "d.csv: no runs"},
      {"eps,speed\n1,2\n", 1, "line 1: unknown column `speed'"},
      {"eps,eps\n1,2\n", 1, "line 1: the column `eps' is named twice"},
      {",eps\n0,0.1\n", 1, "line 1: a column has no name (a row index?"},
      {"\"\",\"eps\"\n\"1\",0.1\n", 1, "line 1: a column has no name (a row index?"},
      {"eps,bef\n0.1\n", 1, "line 2: 1 fields where the header names 2"},
      {"eps\n0.1\n\nabc\n", 1, "line 4: `abc' is not a decimal number"},
      {"numMenAgents\n1e3\n", 1, "line 2: `1e3' is not a whole number"},
      {"numMenAgents\n100.5\n", 1, "line 2: `100.5' is not a whole number"},
      {"numMenAgents\n.0\n", 1, "line 2: `.0' is not a whole number"},
      {"numMenAgents\n3000000000.0\n", 1, "line 2: `3000000000' is out of range"},
      {"eps,note\n0.1,x\n", 1, "line 1: unknown column `note' (known: seed and the parameters of --set; --labels"},
      {"seed\n0\n", 1, "line 2: seed `0': a seed is at least 1"},
      {"seed\n4294967296\n", 1, "line 2: seed `4294967296': out of range"},
      {"seed,eps\n1,0.1\n", 2, "a seed column and --replicates above 1 would repeat the same runs"},
      {"eps\n\"0.1\n", 1, "line 2: a quote is left open"},
      {"eps\n\"0.1\"x\n", 1, "line 2: a quote is left open or followed by more text"},
      {"eps\n0\"1\n", 1, "line 2: a quote is left open"},
      {"eps,bef\n\"0.1,0.2\"\n", 1, "line 2: 1 fields where the header names 2"},
      {"\"eps\"\"\"\n0.1\n", 1, "line 1: unknown column `eps\"'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto design = designFromCsv(c.text, c.replicates, 1, "d.csv");
    ASSERT_FALSE(design);
    EXPECT_NE(design.error.find(c.message), std::string::npos) << design.error;
  }
}

// A field of a megabyte, with a terminal's escape sequence and a NUL in it,
// is quoted shortened and written out in the message, never raw or whole.
TEST(DesignFileTest, ARefusedFieldIsQuotedShortAndEscaped) {
  // The NUL is appended as a one-character string, because a literal converted from const char*
  // would end at it. The final x makes the long run of digits an invalid number.
  const std::string field = "\x1b]0;owned\x07" + std::string(1, '\0') + std::string(1 << 20, '9') + "x";
  const auto design = designFromCsv("eps\n" + field + "\n", 1, 1, "d.csv");
  ASSERT_FALSE(design);
  EXPECT_LT(design.error.size(), 400u);
  // The control bytes appear as readable escapes: the NUL is written \0 and the first nines follow
  // directly, which gives \0999.
  EXPECT_NE(design.error.find("`\\x1b]0;owned\\x07\\0999"), std::string::npos) << design.error;
  // The ellipsis sits just before the closing quote mark, showing where the field was cut.
  EXPECT_NE(design.error.find("9\u2026'"), std::string::npos) << design.error;
  for (const char c : design.error) EXPECT_FALSE(c == '\x1b' || c == '\a' || c == '\0') << design.error;
}

}  // namespace
}  // namespace experiment
