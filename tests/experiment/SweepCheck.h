#pragma once
// Checks shared by the local and the cluster sweep tests: a sweep's runs
// against finworld-batch, and two sweeps against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "experiment/SweepDirectory.h"
#include "headless/Settings.h"
#include "support/ToolProcess.h"

namespace experiment::testing {

using testsupport::fieldsOf;
using testsupport::linesOf;
using testsupport::runTool;
using testsupport::TempDirectory;
using testsupport::ToolOutcome;

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The manifest without what may differ between two executions of one
// design: times, the backend, its jobs and the command lines.
inline std::string manifestWithoutCircumstances(const std::string& text) {
  static const std::regex times("\"(started|finished)\": (\"[^\"]*\"|[0-9.]+|null)");
  static const std::regex commands("\"(command|resumed|backend|slurm_jobs)\": .*\n");
  return std::regex_replace(std::regex_replace(text, times, "\"$1\": _"), commands, "");
}

// The most threads seen in a process whose command line names `word` (a
// sweep's workers and a Slurm task's run carry the sweep's --out=DIR).
inline size_t mostThreadsNaming(const std::string& word) {
  size_t most = 0;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ignored)) {
    if (TempDirectory::read(e.path().string() + "/cmdline").find(word) == std::string::npos) continue;
    size_t threads = 0;
    for (auto t = std::filesystem::directory_iterator(e.path() / "task", ignored); t != std::filesystem::directory_iterator();
         t.increment(ignored))
      ++threads;
    most = std::max(most, threads);
  }
  return most;
}

// Every ok run of the sweep in `out` against finworld-batch run with its
// seed and parameters (as runs.csv gives them): its ticks rows, its final
// statistics and, with `states`, its state file.
inline void expectRunsEqualBatch(const std::string& out, uint64_t ticks, bool states, const TempDirectory& scratch) {
  const auto rows = linesOf(TempDirectory::read(out + "/runs.csv"));
  ASSERT_GE(rows.size(), 2u);
  std::map<std::string, std::string> tickRows;  // run -> its ticks.csv rows
  const auto tickLines = linesOf(TempDirectory::read(out + "/ticks.csv"));
  ASSERT_FALSE(tickLines.empty());
  EXPECT_EQ(tickLines[0], "run,tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers");
  for (size_t i = 1; i < tickLines.size(); ++i)
    tickRows[tickLines[i].substr(0, tickLines[i].find(','))] += tickLines[i] + "\n";
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto fields = fieldsOf(rows[r]);
    ASSERT_EQ(fields.size(), 4u + model::kModelParameterCount + model::kTickStatisticCount + 1u) << rows[r];
    if (fields.back() != "ok") continue;
    SCOPED_TRACE("run " + fields[0]);
    std::vector<std::string> args = {"finworld-batch", "--quiet", "--seed=" + fields[3], "--ticks=" + std::to_string(ticks),
                                     "--csv=" + scratch.file("batch.csv"), "--state=" + scratch.file("batch.state")};
    size_t column = 4;
    for (const model::ModelParameter& p : model::kModelParameters) args.push_back("--set=" + std::string(p.name) + "=" + fields[column++]);
    const ToolOutcome o = runTool("finworld-batch", args, scratch.file("batch"));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto batchRows = linesOf(TempDirectory::read(scratch.file("batch.csv")));
    std::string expected;
    for (size_t i = 1; i < batchRows.size(); ++i) expected += fields[0] + "," + batchRows[i] + "\n";
    EXPECT_EQ(tickRows[fields[0]], expected);
    std::string last;
    for (size_t f = 16; f < 25; ++f) last += (f > 16 ? "," : "") + fields[f];
    if (batchRows.size() > 1) {
      EXPECT_EQ(last, batchRows.back().substr(batchRows.back().find(',') + 1));
    }
    if (states) {
      EXPECT_EQ(TempDirectory::read(out + "/states/run-" + SweepDirectory::number(std::stoull(fields[0])) + ".state"),
                TempDirectory::read(scratch.file("batch.state")));
    }
  }
}

// Two sweeps of one design: the same tables, states and manifest but for the
// circumstances.
inline void expectSameSweep(const std::string& expected, const std::string& actual) {
  EXPECT_EQ(TempDirectory::read(actual + "/runs.csv"), TempDirectory::read(expected + "/runs.csv"));
  EXPECT_EQ(TempDirectory::read(actual + "/ticks.csv"), TempDirectory::read(expected + "/ticks.csv"));
  EXPECT_EQ(TempDirectory::read(actual + "/summary.csv"), TempDirectory::read(expected + "/summary.csv"));
  EXPECT_EQ(manifestWithoutCircumstances(TempDirectory::read(actual + "/manifest.json")),
            manifestWithoutCircumstances(TempDirectory::read(expected + "/manifest.json")));
  std::error_code none;
  for (const auto& e : std::filesystem::directory_iterator(expected + "/states", none))
    EXPECT_EQ(TempDirectory::read(actual + "/states/" + e.path().filename().string()),
              TempDirectory::read(e.path().string()))
        << e.path();
}

}  // namespace experiment::testing
