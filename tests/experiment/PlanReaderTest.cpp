// The plan read as a stream: the same runs as the whole file read at once,
// the replicates of a point sharing it, refused plans said with their line;
// and a run passed to a worker as text and back.
#include "experiment/PlanReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "experiment/Design.h"
#include "support/TempDirectory.h"

namespace experiment {
namespace {

// Same number, seed, settings (bit for bit) and labels.
void expectSameRun(const RunPlan& a, const RunPlan& b) {
  EXPECT_EQ(a.run, b.run);
  EXPECT_EQ(a.seed, b.seed);
  ASSERT_EQ(a.settings().size(), b.settings().size());
  for (size_t p = 0; p < a.settings().size(); ++p) {
    EXPECT_EQ(a.settings()[p].name, b.settings()[p].name);
    EXPECT_EQ(a.settings()[p].value.index(), b.settings()[p].value.index());
    if (const double* x = std::get_if<double>(&a.settings()[p].value)) {
      const double y = std::get<double>(b.settings()[p].value);
      EXPECT_EQ(std::memcmp(x, &y, sizeof y), 0) << a.settings()[p].name << " of run " << a.run;
    } else {
      EXPECT_EQ(a.settings()[p].value, b.settings()[p].value) << a.settings()[p].name;
    }
  }
  EXPECT_EQ(a.labels(), b.labels());
}

TEST(PlanReaderTest, ReadsThePlansRunsOneAfterAnother) {
  const TempDirectory folder;
  // Labels that need quotes, reals without a short form, a negative zero, replicates.
  const std::string text = "note,eps,bef,\"group, A\"\nfirst run,0.1,-0,x\n\"say \"\"hi\"\"\",0.30000000000000004,0.7,y\n";
  const auto design = designFromCsv(text, 3, 11, "d.csv", true);
  ASSERT_TRUE(design) << design.error;
  const std::string path = folder.file("plan.csv");
  // Written as the sweep writes it, with a blank line and CR LF ends that a hand-edited plan may have.
  std::string plan = planCsv(*design.value);
  plan.insert(plan.find('\n') + 1, "\r\n");
  TempDirectory::write(path, plan);

  PlanReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(path, error)) << error;
  EXPECT_EQ(reader.labelNames(), design.value->labelNames);
  RunPlan run;
  std::vector<RunPlan> read;
  while (reader.next(run)) read.push_back(run);
  EXPECT_EQ(reader.error(), "");
  ASSERT_EQ(read.size(), design.value->runs.size());
  for (size_t i = 0; i < read.size(); ++i) expectSameRun(read[i], design.value->runs[i]);
  // The replicates of a point share one copy of it; the next point has its own.
  EXPECT_EQ(read[0].point, read[2].point);
  EXPECT_NE(read[2].point, read[3].point);

  PlanShape shape;
  ASSERT_TRUE(checkPlan(path, shape, error)) << error;
  EXPECT_EQ(shape.runs, 6u);
  EXPECT_EQ(shape.labelNames, design.value->labelNames);
}

TEST(PlanReaderTest, RefusedPlansSayWhereAndWhy) {
  const TempDirectory folder;
  const std::string header = planCsvHeader({});
  const std::string row = planCsvRow(designFromAxes({}, 1, 5).value->runs[0]);
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "no header line"},
      {header, "no runs"},
      {"eps\n0.1\n", "no seed column"},
      {header + row + "7,1\n", "line 3: 2 fields where the header names"},
      {header + row + "0" + row.substr(row.find(',')), "line 3: seed `0'"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.file("plan.csv");
    TempDirectory::write(path, c.text);
    PlanShape shape;
    std::string error;
    EXPECT_FALSE(checkPlan(path, shape, error)) << c.text;
    EXPECT_NE(error.find("`" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  PlanShape shape;
  std::string error;
  EXPECT_FALSE(checkPlan(folder.file("none.csv"), shape, error));
  EXPECT_NE(error, "");
}

TEST(RunTextTest, ARunGoesThroughTextExactly) {
  const std::string text = "note,eps,bef,\"group, A\"\n\" a, \"\"b\"\" \",0.1,-0,\n";
  const auto design = designFromCsv(text, 2, 4294967295u, "d.csv", true);
  ASSERT_TRUE(design) << design.error;
  for (const RunPlan& run : design.value->runs) {
    const Reading<RunPlan> back = runFromText(runText(run));
    ASSERT_TRUE(back) << back.error;
    expectSameRun(*back.value, run);
  }
  for (const char* refused : {"", "1,0", "x,0,5", "1,2,5,0.1", "1,0,5,not-a-number,1,1,1,1,1,1,1,1,1,1,1"})
    EXPECT_FALSE(runFromText(refused)) << refused;
}

}  // namespace
}  // namespace experiment
