// The analysis of a sampled sweep, from ticks rows to indices: outcomes per
// run, replicates averaged, incomplete groups left out, the tables' text.
#include "experiment/SensitivityAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sampling/MorrisDesign.h"

namespace experiment {
namespace {

TEST(OutcomeWords, NameAStatisticAndAReduction) {
  const struct {
    const char* word;
    const char* normal;
  } good[] = {{"field_sum", "field_sum@final"}, {"field_max@max", "field_max@max"}, {"females@mean", "females@mean"}};
  // A word without a reduction comes back with @final added, so the reading's word names both
  // parts.
  for (const auto& c : good) {
    const auto o = parseOutcome(c.word);
    ASSERT_TRUE(o) << o.error;
    EXPECT_EQ(o.value->word, c.normal);
  }
  EXPECT_NE(parseOutcome("field_sum@median").error.find("expected NAME@final"), std::string::npos);
  EXPECT_NE(parseOutcome("wealth").error.find("wealth is not a statistic of ticks.csv (females, field_sum"),
            std::string::npos);
  EXPECT_FALSE(parseOutcome("tick"));
}

TEST(OutcomesFromTicks, ReduceEachRunsRows) {
  const std::string ticks =
      "run,tick,females,field_sum,field_max\n"
      "0,0,5,10,3\n0,1,5,30,9\n0,2,5,20,4\n"
      "2,0,5,7,1\n";
  // Run 0 tells the reductions apart: field_sum 10, 30, 20 ends on 20, not on its largest, and
  // field_max 3, 9, 4 has the mean 16/3. Run 2 has one row, so each reduction gives that row's
  // value.
  const struct {
    const char* outcome;
    double run0, run2;
  } cases[] = {{"field_sum@final", 20, 7}, {"field_sum@mean", 20, 7}, {"field_max@max", 9, 1}, {"field_max@mean", 16.0 / 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    // The 3 is the number of runs, which the rows alone cannot tell: run 1 has none and still gets
    // its place, empty, so that index and run number stay the same.
    const auto values = outcomesFromTicks(ticks, *parseOutcome(c.outcome).value, 3);
    ASSERT_TRUE(values) << values.error;
    ASSERT_EQ(values.value->size(), 3u);
    EXPECT_DOUBLE_EQ(*(*values.value)[0], c.run0);
    EXPECT_FALSE((*values.value)[1]) << "a run without rows failed";
    EXPECT_DOUBLE_EQ(*(*values.value)[2], c.run2);
  }
  const auto outcome = *parseOutcome("field_sum").value;
  EXPECT_NE(outcomesFromTicks(ticks, outcome, 2).error.find("line 5"), std::string::npos) << "run 2 of 2 runs";
  EXPECT_NE(outcomesFromTicks("run,tick,females,field_sum\n0,1,x,y\n", outcome, 1).error.find("line 2"),
            std::string::npos);
  EXPECT_FALSE(outcomesFromTicks("run,tick,females\n0,0,5\n", outcome, 1));
}

// A Morris sweep of two real parameters with replicates, its outcome a known
// linear function of the parameters plus replicate noise that averages out.
struct MorrisSweep {
  // Six trajectories of 2 + 1 points make 18 points, and two replicates 36 runs. These members are
  // set before the constructor's body uses them to fill outcomes.
  SampleChoice sample = *parseSample("morris:6").value;
  std::vector<RangeChoice> ranges = {*parseRange("eps=0:0.5").value, *parseRange("bef=0.2:1").value};
  uint64_t replicates = 2;
  std::vector<std::optional<double>> outcomes;
  MorrisSweep() {
    const auto design = designFromSample(sample, ranges, defaultSettings(), replicates, 1, 3);
    for (const RunPlan& run : design.value->runs) {
      double eps = 0, bef = 0;
      for (const headless::Setting& s : run.settings()) {
        if (s.name == "eps") eps = std::get<double>(s.value);
        if (s.name == "bef") bef = std::get<double>(s.value);
      }
      // The replicates of point p are runs 2p and 2p + 1, one even and one odd, so the noise
      // cancels in their mean. This needs an even number of replicates.
      const double noise = run.run % 2 ? 1.5 : -1.5;
      outcomes.push_back(1000 + 40 * eps - 10 * bef + noise);
    }
  }
};

TEST(AnalyzeOutcomes, AveragesReplicatesBeforeTheMorrisMeasures) {
  MorrisSweep sweep;
  // The 3 is the sample seed the design was made with. Outcomes come without their points, so
  // sample, ranges and seed must be those of the design.
  const auto tables = analyzeOutcomes(sweep.sample, sweep.ranges, 3, sweep.replicates, sweep.outcomes, 100, 1);
  ASSERT_TRUE(tables) << tables.error;
  ASSERT_EQ(tables.value->indices.size(), 6u);
  // Per unit of the range: 40 * 0.5 and -10 * 0.8.
  const struct {
    size_t row;
    const char* parameter;
    const char* measure;
    double value;
  } expected[] = {{0, "eps", "mu", 20}, {1, "eps", "mu_star", 20}, {2, "eps", "sigma", 0},
                  {3, "bef", "mu", -8}, {4, "bef", "mu_star", 8},  {5, "bef", "sigma", 0}};
  // A linear outcome has the same effect in each trajectory, so sigma is 0 and mu is the slope
  // times the range's width; mu_star drops the sign, turning -8 into 8.
  for (const auto& e : expected) {
    const SensitivityRow& row = tables.value->indices[e.row];
    SCOPED_TRACE(::testing::Message() << row.parameter << " " << row.measure);
    EXPECT_EQ(row.method, "morris");
    EXPECT_EQ(row.parameter, e.parameter);
    EXPECT_EQ(row.measure, e.measure);
    EXPECT_NEAR(row.value, e.value, 1e-9);
  }
  // Per point: the two replicates 3 apart.
  ASSERT_EQ(tables.value->points.size(), 6u * 3);
  const PointRow& p = tables.value->points[4];
  EXPECT_EQ(p.runs, 2u);
  EXPECT_NEAR(p.deviation, 3 / std::sqrt(2.0), 1e-9);
  // 12.706 is Student's t at 97.5 % for the one degree of freedom two runs leave. The standard
  // error is (3 / sqrt 2) / sqrt 2 = 1.5, so the 95 % interval reaches about 19.06 to each side.
  EXPECT_NEAR(p.high - p.mean, 12.706204736 * 1.5, 1e-6);
  EXPECT_EQ(tables.value->groupsUsed, 6u);
}

TEST(AnalyzeOutcomes, LeavesOutGroupsWithAPointOfNoRuns) {
  MorrisSweep sweep;
  sweep.outcomes[2 * 4] = std::nullopt;      // trajectory 1, point 1: one replicate lost, the mean of the other
  sweep.outcomes[2 * 7] = std::nullopt;      // trajectory 2, point 1: both lost
  sweep.outcomes[2 * 7 + 1] = std::nullopt;
  const auto tables = analyzeOutcomes(sweep.sample, sweep.ranges, 3, sweep.replicates, sweep.outcomes, 100, 1);
  ASSERT_TRUE(tables) << tables.error;
  // Only trajectory 2 falls out; trajectory 1 still has a value at point 4 from the replicate that
  // is left.
  EXPECT_EQ(tables.value->groupsUsed, 5u);
  EXPECT_EQ(tables.value->groupsTotal, 6u);
  EXPECT_EQ(tables.value->points[4].runs, 1u);
  EXPECT_TRUE(std::isnan(tables.value->points[4].deviation));
  EXPECT_EQ(tables.value->points[7].runs, 0u);
  const std::string points = pointsCsv(tables.value->points, {"eps", "bef"});
  EXPECT_EQ(points.substr(0, points.find('\n')), "point,eps,bef,runs,mean,sd,low,high");
  EXPECT_NE(points.find("\n7,"), std::string::npos);
  EXPECT_NE(points.find(",0,,,,\n"), std::string::npos) << "a point without runs has empty statistics";

  // Six runs make a trajectory (3 points by 2 replicates), so this step empties the first point of
  // each one and no group is left to use.
  for (size_t r = 0; r < sweep.outcomes.size(); r += 6) sweep.outcomes[r] = sweep.outcomes[r + 1] = std::nullopt;
  EXPECT_NE(analyzeOutcomes(sweep.sample, sweep.ranges, 3, sweep.replicates, sweep.outcomes, 100, 1).error.find("too few"),
            std::string::npos);
  sweep.outcomes.pop_back();
  EXPECT_FALSE(analyzeOutcomes(sweep.sample, sweep.ranges, 3, sweep.replicates, sweep.outcomes, 100, 1));
}

TEST(AnalyzeOutcomes, WritesSobolIndicesAsATidyTable) {
  // y = 7 eps: all of the variance is eps's, none bef's.
  const SampleChoice sample = *parseSample("sobol:512").value;
  const std::vector<RangeChoice> ranges = {*parseRange("eps=0:1").value, *parseRange("bef=0:1").value};
  const auto design = designFromSample(sample, ranges, defaultSettings(), 1, 1, 1);
  std::vector<std::optional<double>> outcomes;
  // Index 4 is where eps stands in a run's settings, so this line depends on the order of the
  // parameters.
  for (const RunPlan& run : design.value->runs) outcomes.push_back(7 * std::get<double>(run.settings()[4].value));
  const auto tables = analyzeOutcomes(sample, ranges, 1, 1, outcomes, 50, 1);
  ASSERT_TRUE(tables) << tables.error;
  const std::string csv = sensitivityCsv(*tables.value, "field_sum@final");
  const auto lines = [&] {
    std::vector<std::string> out;
    // Needs a text that ends in a newline: without one, find gives npos, end + 1 wraps to 0 and
    // the split starts over.
    for (size_t at = 0; at < csv.size();) {
      const size_t end = csv.find('\n', at);
      out.push_back(csv.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "outcome,method,parameter,measure,value,low,high");
  EXPECT_EQ(lines[1].rfind("field_sum@final,sobol,eps,first_order,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("field_sum@final,sobol,eps,total,", 0), 0u);
  // Exactly 0, not just near it: points that differ in bef alone have the same y to the last bit,
  // so their differences vanish and the interval closes on 0 as well.
  EXPECT_EQ(lines[3], "field_sum@final,sobol,bef,first_order,0,0,0");
  EXPECT_EQ(lines[4], "field_sum@final,sobol,bef,total,0,0,0");
  // Rows 0 and 1 are eps's first_order and total. Both are 1 in truth, as nothing interacts; the
  // estimates may stray by 0.05, but their intervals must hold 1.
  for (size_t i : {0, 1}) {
    EXPECT_NEAR(tables.value->indices[i].value, 1, 0.05);
    EXPECT_LE(tables.value->indices[i].low, 1);
    EXPECT_GE(tables.value->indices[i].high, 1);
  }
}

}  // namespace
}  // namespace experiment
