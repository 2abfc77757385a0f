#pragma once
// The analysis of a finished sampled sweep (finworld-sweep --analyze): one
// outcome per run, taken from its ticks.csv rows (the statistic at the last
// recorded tick, or its mean or maximum over the recorded ticks), averaged
// over the replicates of each point (the runs of a point that succeeded),
// then
//
//   Sobol   first-order and total indices per ranged parameter
//   Morris  mu, mu* and sigma per ranged parameter (per unit of its range)
//
// with percentile bootstrap intervals of 95% (`resamples` draws seeded with
// `seed`). A Sobol base point or a Morris trajectory with a point whose runs
// all failed is left out whole. A Latin hypercube, and a design of --vary or
// a design file, give the point table only (the varied parameters).
//
// Tables, tidy, reals in their shortest exact form, NaN as an empty field:
//   sensitivity.csv  outcome,method,parameter,measure,value,low,high
//                    (measure first_order, total; mu, mu_star, sigma)
//   points.csv       point, the ranged parameters, runs, mean, sd, low, high:
//                    the outcome over a point's replicates (Student's t
//                    interval of the mean; sd and interval empty for one run)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/Design.h"
#include "experiment/SampledDesign.h"

namespace experiment {

enum class OutcomeReduction { Final, Mean, Max };

struct OutcomeChoice {
  std::string statistic;  // a column of ticks.csv after run,tick
  OutcomeReduction reduction = OutcomeReduction::Final;
  std::string word;  // as given
};

// NAME[@final|@mean|@max], NAME a statistic of ticks.csv.
Reading<OutcomeChoice> parseOutcome(std::string_view word);

struct SensitivityRow {
  std::string method;     // sobol or morris
  std::string parameter;
  std::string measure;
  double value = 0;
  double low = 0;
  double high = 0;
};

struct PointRow {
  uint64_t point = 0;
  std::vector<std::string> values;  // the ranged parameters' values, as text
  size_t runs = 0;                  // replicates that succeeded
  double mean = 0, deviation = 0, low = 0, high = 0;
};

struct SensitivityTables {
  std::vector<SensitivityRow> indices;
  std::vector<PointRow> points;
  uint64_t groupsUsed = 0;   // base points or trajectories in the indices
  uint64_t groupsTotal = 0;
};

// `outcomes[run]` empty for a failed run; runs in design order, `replicates`
// per point. The design of the points is remade from the sample, the ranges
// and the sample seed. Refused (with a message) when too few base points or
// trajectories are whole.
Reading<SensitivityTables> analyzeOutcomes(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                                           uint64_t sampleSeed, uint64_t replicates,
                                           const std::vector<std::optional<double>>& outcomes, uint64_t resamples,
                                           uint64_t seed);

std::string sensitivityCsv(const SensitivityTables& tables, const std::string& outcome);
// The outcome per point over its replicates: point p's parameters from
// runs[p * stride], its replicates' outcomes outcomes[p * replicates ...];
// `names` the parameters shown.
std::vector<PointRow> pointOutcomes(const std::vector<RunPlan>& runs, uint64_t stride, const std::vector<std::string>& names,
                                    uint64_t replicates, const std::vector<std::optional<double>>& outcomes);

// points.csv's text, `names` the parameters' columns.
std::string pointsCsv(const std::vector<PointRow>& points, const std::vector<std::string>& names);

// Each run's outcome from the text of ticks.csv (rows of a run together, in
// tick order); runs without rows are empty. `runs` runs are expected.
Reading<std::vector<std::optional<double>>> outcomesFromTicks(std::string_view ticksCsv, const OutcomeChoice& outcome,
                                                              uint64_t runs);

// finworld-sweep --analyze --out=DIR --outcome=... : the tables and the
// picture into DIR. The exit status: 0, or 1 with the reason on standard error.
int runAnalysis(const std::string& out, const std::string& outcome, uint64_t resamples, uint64_t seed,
                const std::string& programWord);

}  // namespace experiment
