/*
 * Works out from the ticks table of a sweep how a chosen statistic depends on the parameters.
 * runAnalysis reads the sweep's record, reduces the rows of each run to one number, averages the
 * replicates into points and writes the tables; for a Sobol or Morris sample, analyzeOutcomes also
 * makes indices from the point means. Outcomes and points are matched by position alone, so the
 * design rebuilt from the record must be the one the sweep was run with. A run without rows
 * travels as an empty optional, and a point without outcomes as a NaN mean.
 */
#include "experiment/SensitivityAnalysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "experiment/SensitivityPicture.h"
#include "experiment/SweepDirectory.h"
#include "experiment/SweepOutputs.h"
#include "experiment/SweepRecord.h"
#include "experiment/TableReader.h"
#include "experiment/TableText.h"
#include "platform/AtomicFile.h"
#include "sampling/MorrisIndices.h"
#include "sampling/SobolIndices.h"
#include "sampling/Summary.h"

namespace experiment {
namespace {

// The names must stay those parseOutcome accepts, as they make up the word stored in
// OutcomeChoice.
const char* reductionName(OutcomeReduction r) {
  return r == OutcomeReduction::Final ? "final" : r == OutcomeReduction::Mean ? "mean" : "max";
}

}  // namespace

Reading<OutcomeChoice> parseOutcome(std::string_view word) {
  Reading<OutcomeChoice> out;
  OutcomeChoice chosen;
  const size_t at = word.find('@');
  chosen.statistic = std::string(word.substr(0, at));
  // Without an "@" the last value is taken; a word ending in "@" has an empty reduction and is
  // refused.
  const std::string_view reduction = at == std::string_view::npos ? "final" : word.substr(at + 1);
  if (reduction == "final") chosen.reduction = OutcomeReduction::Final;
  else if (reduction == "mean") chosen.reduction = OutcomeReduction::Mean;
  else if (reduction == "max") chosen.reduction = OutcomeReduction::Max;
  else {
    out.error = "--outcome `" + std::string(word) + "': expected NAME@final, NAME@mean or NAME@max";
    return out;
  }
  const auto names = statisticNames();
  if (std::find(names.begin(), names.end(), chosen.statistic) == names.end()) {
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
    out.error = "--outcome `" + std::string(word) + "': " + chosen.statistic + " is not a statistic of ticks.csv (" +
                known + ")";
    return out;
  }
  // The word is built anew, so that the tables and the picture's title name the reduction even
  // when it was left out.
  chosen.word = chosen.statistic + "@" + reductionName(chosen.reduction);
  out.value = std::move(chosen);
  return out;
}

namespace {

// The outcomes from the lines of a ticks table as `next` gives them (each
// with its line feed, the last one perhaps without), one at a time.
template <class NextLine>
Reading<std::vector<std::optional<double>>> outcomesFromLines(NextLine&& next, const OutcomeChoice& outcome,
                                                              uint64_t runs) {
  // A view from `next` may last only until the next call, as outcomesFromTable reuses one buffer.
  // The header is therefore done with before the first row is asked for.
  Reading<std::vector<std::optional<double>>> out;
  std::string_view header;
  const bool headerRead = next(header);
  // A header without its line feed counts as cut short and is refused, even if the statistic's
  // name is in it.
  const bool headerEnded = headerRead && !header.empty() && header.back() == '\n';
  if (headerEnded) header.remove_suffix(1);
  // The column of the statistic: run,tick, then the statistics.
  size_t column = 0, from = 0;
  bool found = false;
  while (headerRead) {
    const size_t comma = header.find(',', from);
    // Whole names are compared between commas, so a statistic whose name begins another's is not
    // mistaken for it. In "run,tick,a,b" the column of b is 3.
    if (header.substr(from, comma == std::string_view::npos ? comma : comma - from) == outcome.statistic) {
      found = true;
      break;
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
    ++column;
  }
  if (!found || !headerEnded) {
    out.error = "ticks.csv has no column " + outcome.statistic;
    return out;
  }
  // A run that has no row keeps an empty value, and pointOutcomes leaves it out.
  std::vector<std::optional<double>> values(runs);
  std::vector<uint64_t> counts(runs, 0);
  uint64_t line = 1;
  std::string_view row;
  while (next(row)) {
    if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
    ++line;
    if (row.empty()) continue;
    uint64_t run = 0;
    const auto parsed = std::from_chars(row.data(), row.data() + row.size(), run);
    size_t field = 0, start = 0;
    // Steps over `column` commas. For column 3 of "4,100,50,7" `start` goes 0, 2, 6, 9 and the
    // value read is 7; a row with too few commas ends with `start` at npos.
    for (size_t i = 0; i < column && start != std::string_view::npos; ++i) {
      start = row.find(',', start);
      if (start != std::string_view::npos) ++start;
      field = i + 1;
    }
    double value = 0;
    // The order matters: `start` is known to be a position before it is added to the row's
    // address, and `run` is below `runs` before it is used as an index further down.
    const bool good = parsed.ec == std::errc() && run < runs && field == column && start != std::string_view::npos &&
                      std::from_chars(row.data() + start, row.data() + row.size(), value).ec == std::errc();
    if (!good) {
      out.error = "ticks.csv: line " + std::to_string(line) + " is not a row of a run of this sweep";
      return out;
    }
    std::optional<double>& v = values[run];
    // Rows of 2, 9 and 4 give final 4, max 9 and mean 5. The final value is simply the last one
    // met, so the rows of a run must come in tick order, though different runs may be mixed. For
    // the mean, `v` holds the sum until all rows are read.
    switch (outcome.reduction) {
      case OutcomeReduction::Final: v = value; break;
      case OutcomeReduction::Max: v = v ? std::max(*v, value) : value; break;
      case OutcomeReduction::Mean: v = (v ? *v : 0.0) + value; break;
    }
    ++counts[run];
  }
  // A value is set and its count raised for the same row, so the count is at least 1 wherever
  // there is a value. The mean is over the rows the table keeps, which need not be all ticks of
  // the run.
  if (outcome.reduction == OutcomeReduction::Mean)
    for (uint64_t r = 0; r < runs; ++r)
      if (values[r]) *values[r] /= static_cast<double>(counts[r]);
  out.value = std::move(values);
  return out;
}

// The outcomes from the ticks table at `path` (plain or compressed), read a line at a time.
Reading<std::vector<std::optional<double>>> outcomesFromTable(const std::string& path, const OutcomeChoice& outcome,
                                                              uint64_t runs) {
  Reading<std::vector<std::optional<double>>> out;
  TableReader table;
  if (!table.open(path, out.error)) {
    out.error += " (is the sweep finished?)";
    return out;
  }
  std::string line;
  out = outcomesFromLines(
      [&](std::string_view& view) {
        if (!table.next(line)) return false;
        view = line;
        return true;
      },
      outcome, runs);
  // `next` gives false at the end of the table and after a read error alike. Without this question
  // the rows before the error would pass for the whole table.
  if (out && !table.good()) {
    out.value.reset();
    out.error = table.error();
  }
  return out;
}

}  // namespace

Reading<std::vector<std::optional<double>>> outcomesFromTicks(std::string_view text, const OutcomeChoice& outcome,
                                                              uint64_t runs) {
  size_t at = 0;
  return outcomesFromLines(
      [&](std::string_view& view) {
        if (at >= text.size()) return false;
        const size_t end = text.find('\n', at);
        // The line feed stays in the view, since the header is accepted only with it; a last row
        // without one is handed out up to the end of the text.
        const size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        view = text.substr(at, stop - at);
        at = stop;
        return true;
      },
      outcome, runs);
}

// `stride` is the distance in `runs` between the first runs of two neighbouring points: 1 for a
// list with one run per point, `replicates` for a list of all runs. With 3 replicates and stride
// 3, point 2 takes its settings from runs[6] and its outcomes from 6 to 8. `runs` must not be
// empty when there are names.
std::vector<PointRow> pointOutcomes(const std::vector<RunPlan>& runs, uint64_t stride, const std::vector<std::string>& names,
                                    uint64_t replicates, const std::vector<std::optional<double>>& outcomes) {
  std::vector<size_t> columns;
  // A name that no setting has adds no column, and the rows would then be shorter than the heading
  // pointsCsv writes; the names must be those of settings.
  for (const std::string& name : names)
    for (size_t i = 0; i < runs[0].settings().size(); ++i)
      if (runs[0].settings()[i].name == name) columns.push_back(i);
  std::vector<PointRow> rows;
  for (uint64_t p = 0; p < outcomes.size() / replicates; ++p) {
    PointRow row;
    row.point = p;
    for (size_t c : columns) row.values.push_back(runs[p * stride].settings()[c].tableText());
    std::vector<double> values;
    for (uint64_t r = 0; r < replicates; ++r)
      if (outcomes[p * replicates + r]) values.push_back(*outcomes[p * replicates + r]);
    // The count of outcomes the mean rests on: 1, none and 3 give a mean of 2 over 2 runs.
    row.runs = values.size();
    if (values.empty()) {
      // The NaN mean is also the sign by which analyzeOutcomes knows a point without outcomes.
      row.mean = row.deviation = row.low = row.high = std::numeric_limits<double>::quiet_NaN();
    } else {
      const sampling::Summary s = sampling::summarize(values);
      row.mean = s.mean;
      row.deviation = s.deviation;
      row.low = s.low;
      row.high = s.high;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Reading<SensitivityTables> analyzeOutcomes(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                                           uint64_t sampleSeed, uint64_t replicates,
                                           const std::vector<std::optional<double>>& outcomes, uint64_t resamples,
                                           uint64_t seed) {
  Reading<SensitivityTables> out;
  const unsigned k = static_cast<unsigned>(ranges.size());
  // Made with one replicate, seed 1 and the default settings because just the ranged values of the
  // points are read from it; these depend on the sample, the ranges and the sample seed.
  const auto design = designFromSample(sample, ranges, defaultSettings(), 1, 1, sampleSeed);
  if (!design) {
    out.error = design.error;
    return out;
  }
  const uint64_t points = design.value->runs.size();
  // From here on p * replicates + r is a valid index for each point p and replicate r.
  if (replicates == 0 || outcomes.size() != points * replicates) {
    out.error = "the sweep has " + std::to_string(outcomes.size()) + " runs where its design has " +
                std::to_string(points * replicates);
    return out;
  }
  SensitivityTables tables;
  std::vector<std::string> names;
  for (const RangeChoice& range : ranges) names.push_back(range.name);
  tables.points = pointOutcomes(design.value->runs, 1, names, replicates, outcomes);
  std::vector<double> means;
  for (const PointRow& row : tables.points) means.push_back(row.mean);
  if (sample.kind == SampleKind::LatinHypercube) {
    out.value = std::move(tables);
    return out;
  }
  // Whole groups only: a base point's k + 2 points, a trajectory's k + 1.
  const uint64_t group = sample.kind == SampleKind::Sobol ? uint64_t{k} + 2 : uint64_t{k} + 1;
  tables.groupsTotal = points / group;
  std::vector<uint64_t> whole;
  // The points of a group are compared with each other, so one missing point costs the whole
  // group. For Sobol over 2 ranges a group has 4 points: with no outcome for point 6, base point 1
  // (points 4 to 7) is left out and `y` is 4 values shorter.
  for (uint64_t g = 0; g < tables.groupsTotal; ++g) {
    bool complete = true;
    for (uint64_t i = 0; i < group; ++i) complete = complete && !std::isnan(means[g * group + i]);
    if (complete) whole.push_back(g);
  }
  tables.groupsUsed = whole.size();
  if (whole.size() < 2) {
    out.error = "only " + std::to_string(whole.size()) + " of " + std::to_string(tables.groupsTotal) +
                (sample.kind == SampleKind::Sobol ? " base points" : " trajectories") +
                " have every point's runs: too few for the indices";
    return out;
  }
  std::vector<double> y;
  // The groups are packed together but keep their inner order, because sobolIndices is given no
  // points and can tell the members of a group by position alone.
  for (uint64_t g : whole)
    for (uint64_t i = 0; i < group; ++i) y.push_back(means[g * group + i]);
  if (sample.kind == SampleKind::Sobol) {
    const auto indices = sampling::sobolIndices(y, k, resamples, seed);
    for (unsigned i = 0; i < k; ++i) {
      tables.indices.push_back({"sobol", ranges[i].name, "first_order", indices[i].first.value, indices[i].first.low,
                                indices[i].first.high});
      tables.indices.push_back({"sobol", ranges[i].name, "total", indices[i].total.value, indices[i].total.low,
                                indices[i].total.high});
    }
  } else {
    // Morris effects are changes of the outcome per step of a parameter, so the points are needed
    // too. They are taken in unit coordinates, which makes the effects of parameters with
    // different ranges comparable, and picked as `y` was, so that row n of `kept` belongs to y[n].
    const sampling::Points unit = unitDesign(sample, k, sampleSeed);
    sampling::Points kept(whole.size() * group, k);
    for (size_t w = 0; w < whole.size(); ++w)
      for (uint64_t i = 0; i < group; ++i)
        for (unsigned c = 0; c < k; ++c) kept.at(w * group + i, c) = unit.at(whole[w] * group + i, c);
    const auto indices = sampling::morrisIndices(kept, y, resamples, seed);
    // NaN as low and high marks a measure that comes without an interval.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < k; ++i) {
      tables.indices.push_back({"morris", ranges[i].name, "mu", indices[i].mu, kNaN, kNaN});
      tables.indices.push_back(
          {"morris", ranges[i].name, "mu_star", indices[i].muStar.value, indices[i].muStar.low, indices[i].muStar.high});
      tables.indices.push_back({"morris", ranges[i].name, "sigma", indices[i].sigma, kNaN, kNaN});
    }
  }
  out.value = std::move(tables);
  return out;
}

// Fields are joined as they are, without quotes, so the names of outcomes and parameters must hold
// no comma.
std::string sensitivityCsv(const SensitivityTables& tables, const std::string& outcome) {
  std::string out = "outcome,method,parameter,measure,value,low,high\n";
  for (const SensitivityRow& r : tables.indices)
    out += outcome + "," + r.method + "," + r.parameter + "," + r.measure + "," + realField(r.value) + "," + realField(r.low) +
           "," + realField(r.high) + "\n";
  return out;
}

// `names` must be the list, in the same order, that pointOutcomes was given; the heading and the
// values are matched by nothing else.
std::string pointsCsv(const std::vector<PointRow>& points, const std::vector<std::string>& names) {
  std::string out = "point";
  for (const std::string& name : names) out += "," + name;
  out += ",runs,mean,sd,low,high\n";
  for (const PointRow& p : points) {
    out += std::to_string(p.point);
    for (const std::string& v : p.values) out += "," + v;
    out += "," + std::to_string(p.runs) + "," + realField(p.mean) + "," + realField(p.deviation) + "," + realField(p.low) + "," +
           realField(p.high) + "\n";
  }
  return out;
}

// Gives 0, or 1 after a message on standard error that opens with `programWord`. The outcome word
// is checked first, so a misspelt one is told before the sweep is read.
int runAnalysis(const std::string& outDir, const std::string& outcomeWord, uint64_t resamples, uint64_t seed,
                const std::string& programWord) {
  auto problem = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programWord.c_str(), message.c_str());
    return 1;
  };
  const auto outcome = parseOutcome(outcomeWord);
  if (!outcome) return problem(outcome.error);
  const SweepDirectory directory(outDir);
  const auto recordText = readWholeFile(directory.recordPath());
  const auto record = recordText ? parseRecord(*recordText) : std::nullopt;
  if (!record) return problem("`" + outDir + "' holds no sweep (no readable " + directory.recordPath() + ")");
  const std::string ticksPath = ticksTablePath(directory, *record);
  std::string error;
  if (record->sample.empty()) {
    // Any other design: the outcome per point over its replicates, no indices.
    const auto planText = readWholeFile(directory.planPath());
    const auto plan = planText ? designFromCsv(*planText, 1, record->seed, directory.planPath(), true) : Reading<Design>{};
    if (!plan) return problem("cannot read the plan of `" + outDir + "'");
    // A record with 0 replicates is taken as 1, which makes each run its own point and keeps
    // pointOutcomes from dividing by zero.
    const uint64_t replicates = record->replicates ? record->replicates : 1;
    const auto outcomes = outcomesFromTable(ticksPath, *outcome.value, plan.value->runs.size());
    if (!outcomes) return problem(outcomes.error);
    // The plan's list has the replicates as runs of their own, so the stride is `replicates` here,
    // not 1 as in analyzeOutcomes.
    const std::string text = pointsCsv(pointOutcomes(plan.value->runs, replicates, record->varied, replicates, *outcomes.value),
                                       record->varied);
    if (!writeWholeFile(outDir + "/points.csv", text, error)) return problem(error);
    return 0;
  }
  const auto sample = parseSample(record->sample);
  if (!sample) return problem(sample.error);
  std::vector<RangeChoice> ranges;
  for (const std::string& word : record->rangeWords) {
    auto range = parseRange(word);
    if (!range) return problem(range.error);
    ranges.push_back(std::move(*range.value));
  }
  // The count comes from the record, not from the table: a row whose run number is not below it
  // stops the analysis.
  const uint64_t runs = samplePoints(*sample.value, static_cast<unsigned>(ranges.size())) * record->replicates;
  const auto outcomes = outcomesFromTable(ticksPath, *outcome.value, runs);
  if (!outcomes) return problem(outcomes.error);
  const auto tables =
      analyzeOutcomes(*sample.value, ranges, record->sampleSeed, record->replicates, *outcomes.value, resamples, seed);
  if (!tables) return problem(tables.error);
  // Groups left out are told but are no failure: with 62 of 64 base points used, the message says
  // 2 of 64 and the tables are still written.
  if (tables.value->groupsUsed < tables.value->groupsTotal)
    std::fprintf(stderr, "%s: %llu of %llu %s left out: a point of each has no successful run\n", programWord.c_str(),
                 static_cast<unsigned long long>(tables.value->groupsTotal - tables.value->groupsUsed),
                 static_cast<unsigned long long>(tables.value->groupsTotal),
                 sample.value->kind == SampleKind::Sobol ? "base points" : "trajectories");

  std::vector<std::string> names;
  for (const RangeChoice& range : ranges) names.push_back(range.name);
  std::vector<std::pair<std::string, std::string>> files = {{outDir + "/points.csv", pointsCsv(tables.value->points, names)}};
  if (sample.value->kind != SampleKind::LatinHypercube) {
    files.emplace_back(outDir + "/sensitivity.csv", sensitivityCsv(*tables.value, outcome.value->word));
    const std::string title = std::string(sample.value->kind == SampleKind::Sobol ? "Sobol indices" : "Morris mu*") +
                              " of " + outcome.value->word + " (" + record->sample + ")";
    files.emplace_back(outDir + "/sensitivity.png", sensitivityPng(*tables.value, title));
  }
  // Three passes: all files are opened and written, then all finished, then all published. An
  // error in the first two returns before any file has been published, so a new points.csv is not
  // put beside an older sensitivity.csv because the latter could not be written.
  std::vector<std::unique_ptr<platform::AtomicFile>> written;
  for (const auto& [path, bytes] : files) {
    auto file = platform::AtomicFile::open(path, error);
    if (!file) return problem(error);
    file->write(bytes);
    written.push_back(std::move(file));
  }
  for (auto& file : written)
    if (!file->finish(error)) return problem(error);
  for (auto& file : written)
    if (!file->publish(error)) return problem(error);
  return 0;
}

}  // namespace experiment
