// Sampled designs: the --sample and --range words, the runs they make (the
// integer rule, replicates, seeds), and --set over any design.
#include "experiment/SampledDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "sampling/SaltelliDesign.h"

namespace experiment {
namespace {

// Yields "?" when the run has no such parameter, so a comparison with an expected number fails,
// and std::stoi throws, instead of the gap passing unseen.
std::string settingOf(const RunPlan& run, const std::string& name) {
  for (const headless::Setting& s : run.settings())
    if (s.name == name) return s.canonicalText();
  return "?";
}

// Gives the settings in the run's own order. Run number, seed and labels stay out, which lets the
// replicates of one point compare equal.
std::vector<std::string> textsOf(const RunPlan& run) {
  std::vector<std::string> out;
  for (const headless::Setting& s : run.settings()) out.push_back(s.name + "=" + s.canonicalText());
  return out;
}

struct RefusedWord {
  const char* word;
  const char* message;
};

// Each word is refused by `parse` with a message holding its text.
template <class Parse>
void expectRefused(Parse parse, const std::vector<RefusedWord>& cases) {
  for (const RefusedWord& c : cases) {
    SCOPED_TRACE(c.word);
    const auto reading = parse(c.word);
    EXPECT_FALSE(reading);
    EXPECT_NE(reading.error.find(c.message), std::string::npos) << reading.error;
  }
}

TEST(SampleWords, ReadKindsSizesAndLevels) {
  const struct {
    const char* word;
    SampleKind kind;
    uint64_t size;
    unsigned levels;
  } good[] = {
      {"lhs:1", SampleKind::LatinHypercube, 1, 4},
      {"sobol:64", SampleKind::Sobol, 64, 4},
      {"morris:10", SampleKind::Morris, 10, 4},
      {"morris:10:6", SampleKind::Morris, 10, 6},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.word);
    const auto s = parseSample(c.word);
    ASSERT_TRUE(s) << s.error;
    EXPECT_EQ(s.value->kind, c.kind);
    EXPECT_EQ(s.value->size, c.size);
    EXPECT_EQ(s.value->levels, c.levels);
  }
  // The least size depends on the kind: lhs takes 1 point, sobol and morris need 2. A third part
  // belongs to morris alone, so lhs:4:4 is refused although morris:2:4 is a good word.
  expectRefused(parseSample, {
      {"grid:4", "expected lhs:N, sobol:N or morris:R[:LEVELS]"},
      {"sobol", "the number of points is missing"},
      {"sobol:x", "--sample `sobol:x'"},
      {"lhs:0", "at least 1 points"},
      {"sobol:1", "at least 2 points"},
      {"morris:1", "at least 2 trajectories"},
      {"morris:4:5", "an even number"},
      {"morris:4:", "--sample `morris:4:'"},
      {"lhs:4:4", "--sample `lhs:4:4'"},
      {"sobol:1000001", "--sample `sobol:1000001'"},
  });
}

TEST(RangeWords, ReadAsSetReadsValues) {
  const auto eps = parseRange("eps=0.01:0.05");
  ASSERT_TRUE(eps) << eps.error;
  EXPECT_EQ(eps.value->name, "eps");
  EXPECT_EQ(eps.value->low.canonicalText(), "0.01");
  // Seventeen significant digits, enough to bring back the same double: 0.05 shows its last digit
  // there, while 0.01 rounds to its short text.
  EXPECT_EQ(eps.value->high.canonicalText(), "0.050000000000000003");
  // Both ends go by the parameter's type, so 1.5 is refused for the integer numMenAgents. LO equal
  // to HI is refused like a reversed range.
  expectRefused(parseRange, {
      {"eps", "expected NAME=LO:HI"},
      {"eps=0.1", "expected NAME=LO:HI"},
      {"eps=0:1:2", "expected NAME=LO:HI"},
      {"nothing=0:1", "--range `nothing=0:1'"},
      {"numMenAgents=1.5:4", "--range `numMenAgents=1.5:4'"},
      {"eps=0.5:0.5", "LO must be below HI"},
      {"worldXSize=9:3", "LO must be below HI"},
  });
}

std::vector<RangeChoice> ranges(const std::vector<std::string>& words) {
  std::vector<RangeChoice> out;
  // Takes only words known to parse, as the value is used without a look at the reading's error.
  for (const std::string& w : words) out.push_back(*parseRange(w).value);
  return out;
}

TEST(SampledDesign, MapsTheUnitPointsOntoTheRanges) {
  // Sobol base point 0 is the centre (0.5, ...): eps 0.03, and the integers
  // 10..40 in 31 equal shares, 0.5 falling into 10 + floor(15.5) = 25.
  const auto sample = parseSample("sobol:8").value;
  const auto design = designFromSample(*sample, ranges({"eps=0.01:0.05", "numMenAgents=10:40"}), defaultSettings(), 3,
                                       100, 1);
  ASSERT_TRUE(design) << design.error;
  // A Saltelli design has N * (k + 2) points, here 8 * (2 + 2) = 32, and three replicates of each
  // make 96 runs.
  ASSERT_EQ(design.value->runs.size(), 8u * (2 + 2) * 3);
  EXPECT_EQ(design.value->varied, (std::vector<std::string>{"eps", "numMenAgents"}));
  EXPECT_EQ(settingOf(design.value->runs[0], "eps"), "0.029999999999999999");
  EXPECT_EQ(settingOf(design.value->runs[0], "numMenAgents"), "25");
  // The unit points are made again, apart from the design under test, with the same 8 base points
  // and 2 parameters, so that row p here belongs to point p there.
  const sampling::Points unit = sampling::saltelliDesign(8, 2);
  std::set<std::string> menValues;
  for (const RunPlan& run : design.value->runs) {
    SCOPED_TRACE(::testing::Message() << "run " << run.run);
    // Replicates of a point stand together: runs 6, 7 and 8 give point 2, whose first run is 6.
    const uint64_t point = run.run / 3;
    // Replicates of a point share its parameters; seeds go on run by run.
    EXPECT_EQ(textsOf(run), textsOf(design.value->runs[point * 3]));
    EXPECT_EQ(run.seed, deriveSeed(100, run.run));
    // The comparison is of 17-digit texts, so the value must agree to the last bit: the order of
    // these operations matters, not just their algebra.
    const double eps = 0.01 + unit.at(point, 0) * (0.05 - 0.01);
    EXPECT_EQ(settingOf(run, "eps"), headless::Setting({"eps", eps}).canonicalText());
    const int men = std::stoi(settingOf(run, "numMenAgents"));
    // 31 counts both ends, 40 - 10 + 1. A coordinate of 0.99 gives floor(30.69) = 30 and so 40;
    // min holds the top, where a coordinate of 1 would give 41.
    EXPECT_EQ(men, std::min(40, 10 + static_cast<int>(std::floor(unit.at(point, 1) * 31))));
    menValues.insert(settingOf(run, "numMenAgents"));
    // Parameters not ranged keep their defaults.
    EXPECT_EQ(settingOf(run, "bef"), settingOf(design.value->runs[0], "bef"));
  }
  EXPECT_GT(menValues.size(), 4u);
}

TEST(SampledDesign, IsAFunctionOfItsOptions) {
  for (const char* word : {"lhs:20", "morris:5", "sobol:4"}) {
    SCOPED_TRACE(word);
    const auto sample = *parseSample(word).value;
    const auto r = ranges({"bef=0.5:0.9", "worldXSize=20:60"});
    // Sample seed 11 is used twice here and 12 below, with all other options equal, so a
    // difference can come from the sample seed alone.
    const auto a = designFromSample(sample, r, defaultSettings(), 1, 5, 11);
    const auto b = designFromSample(sample, r, defaultSettings(), 1, 5, 11);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a.value->runs.size(), samplePoints(sample, 2));
    for (size_t i = 0; i < a.value->runs.size(); ++i) EXPECT_EQ(textsOf(a.value->runs[i]), textsOf(b.value->runs[i]));
    const auto other = designFromSample(sample, r, defaultSettings(), 1, 5, 12);
    bool differs = false;
    for (size_t i = 0; i < a.value->runs.size(); ++i) differs = differs || textsOf(a.value->runs[i]) != textsOf(other.value->runs[i]);
    // The sample seed moves the random designs only: Sobol points are fixed.
    EXPECT_EQ(differs, sample.kind != SampleKind::Sobol);
  }
}

TEST(SampledDesign, RefusesDesignsItCannotMake) {
  const auto sobol = *parseSample("sobol:8").value;
  EXPECT_NE(designFromSample(sobol, {}, defaultSettings(), 1, 1, 1).error.find("at least one --range"), std::string::npos);
  EXPECT_NE(designFromSample(sobol, ranges({"eps=0:1", "eps=1:2"}), defaultSettings(), 1, 1, 1).error.find("ranged twice"),
            std::string::npos);
  // The size is still within the limit for a word, but the design is not: one range makes 1000000
  // * (1 + 2) = 3000000 runs.
  const auto big = *parseSample("sobol:1000000").value;
  EXPECT_NE(designFromSample(big, ranges({"eps=0:1"}), defaultSettings(), 1, 1, 1).error.find("more than 1000000 runs"),
            std::string::npos);
}

TEST(FixedSettings, HoldInEveryRunUnlessTheDesignVariesThem) {
  const auto axis = parseVary("eps=0.1,0.2");
  // Two values by two replicates give four runs: 0 and 1 have eps 0.1, 2 and 3 have 0.2, hence the
  // value expected of run 3 below.
  const auto design = designFromAxes({*axis.value}, 2, 1);
  const headless::Setting world{"worldXSize", int32_t{30}};
  const auto fixed = withFixed(*design.value, {world});
  ASSERT_TRUE(fixed) << fixed.error;
  for (const RunPlan& run : fixed.value->runs) EXPECT_EQ(settingOf(run, "worldXSize"), "30");
  EXPECT_EQ(settingOf(fixed.value->runs[3], "eps"), "0.20000000000000001");
  const auto clash = withFixed(*design.value, {headless::Setting{"eps", 0.5}});
  EXPECT_FALSE(clash);
  EXPECT_NE(clash.error.find("the design varies eps itself"), std::string::npos) << clash.error;
  // A parameter fixed twice is refused even when both values agree.
  EXPECT_FALSE(withFixed(*design.value, {world, world}));
}

// The sweep writes a sampled design into its plan a run at a time, fixed
// parameters set: the runs are those of the whole design with them fixed.
TEST(FixedSettings, ASampleHandedOutRunByRunIsTheWholeDesignFixed) {
  const headless::Setting world{"worldXSize", int32_t{30}};
  for (const char* word : {"sobol:4", "lhs:5", "morris:2:4"}) {
    SCOPED_TRACE(word);
    const auto sample = parseSample(word);
    const auto chosen = ranges({"eps=0.01:0.05", "numMenAgents=10:20"});
    const auto whole = withFixed(*designFromSample(*sample.value, chosen, defaultSettings(), 2, 7, 99).value, {world});
    ASSERT_TRUE(whole) << whole.error;
    std::vector<RunPlan> runs;
    // Same replicates (2), run seed (7) and sample seed (99) as the whole design above; the fixed
    // setting goes in directly here instead of through withFixed.
    const auto shape = eachSampleRun(*sample.value, chosen, defaultSettings(), 2, 7, 99, {world},
                                     [&](const RunPlan& run) { runs.push_back(run); });
    ASSERT_TRUE(shape) << shape.error;
    EXPECT_EQ(shape.value->varied, whole.value->varied);
    ASSERT_EQ(runs.size(), whole.value->runs.size());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(planCsvRow(runs[i]), planCsvRow(whole.value->runs[i])) << i;
  }
  // The clash must show before the first run is handed out: FAIL in the callback fails the test if
  // even one arrives, so a plan written run by run gets no rows of a refused design.
  const auto clash = eachSampleRun(*parseSample("lhs:3").value, ranges({"eps=0.01:0.05"}), defaultSettings(), 1, 7, 99,
                                   {headless::Setting{"eps", 0.5}}, [](const RunPlan&) { FAIL(); });
  EXPECT_EQ(clash.error, "--set `eps': the design varies eps itself");
}

}  // namespace
}  // namespace experiment
