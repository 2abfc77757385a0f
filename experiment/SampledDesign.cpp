/*
 * Turns the words of --sample and --range into the runs of a sampled design. parseSample and
 * parseRange check each word by itself; eachSampleRun makes the checks that need them together,
 * maps the unit points onto the ranges and hands on one run after the other, which
 * designFromSample collects. Runs are numbered point by point, so replicate r of point p is run p
 * * replicates + r, and the sensitivity analysis finds a point's outcomes by that rule.
 */
#include "experiment/SampledDesign.h"

#include <cmath>
#include <limits>

#include "sampling/LatinHypercube.h"
#include "sampling/MorrisDesign.h"
#include "sampling/ParameterRange.h"
#include "sampling/SaltelliDesign.h"
#include "sampling/SobolSequence.h"

namespace experiment {
namespace {

std::string quoted(std::string_view word) { return "`" + std::string(word) + "'"; }

// A double holds each int32_t exactly, so integer limits can be compared and mapped this way
// without loss.
double asDouble(const headless::Setting& s) {
  return std::holds_alternative<int32_t>(s.value) ? std::get<int32_t>(s.value) : std::get<double>(s.value);
}

}  // namespace

Reading<SampleChoice> parseSample(std::string_view word) {
  Reading<SampleChoice> out;
  const std::string prefix = "--sample " + quoted(word) + ": ";
  SampleChoice chosen;
  chosen.word = std::string(word);
  const size_t colon = word.find(':');
  const std::string_view kind = word.substr(0, colon);
  if (kind == "lhs") chosen.kind = SampleKind::LatinHypercube;
  else if (kind == "sobol") chosen.kind = SampleKind::Sobol;
  else if (kind == "morris") chosen.kind = SampleKind::Morris;
  else {
    out.error = prefix + "expected lhs:N, sobol:N or morris:R[:LEVELS]";
    return out;
  }
  if (colon == std::string_view::npos) {
    out.error = prefix + "the number of points is missing";
    return out;
  }
  std::string_view rest = word.substr(colon + 1);
  std::string_view levels;
  // "morris:10:6" is split into size "10" and levels "6". For the other kinds a second colon stays
  // in `rest`, where the number reading meets it.
  if (chosen.kind == SampleKind::Morris && rest.find(':') != std::string_view::npos) {
    levels = rest.substr(rest.find(':') + 1);
    rest = rest.substr(0, rest.find(':'));
  }
  const auto size = headless::parseWholeNumber(rest, kMaxRuns, "--sample " + quoted(word));
  if (!size) {
    out.error = size.error;
    return out;
  }
  chosen.size = *size.value;
  // A Latin hypercube of one point is still a table of points, but indices are estimated across
  // base points or trajectories, and analyzeOutcomes refuses fewer than two.
  const uint64_t least = chosen.kind == SampleKind::LatinHypercube ? 1 : 2;
  if (chosen.size < least) {
    out.error = prefix + "at least " + std::to_string(least) + (chosen.kind == SampleKind::Morris ? " trajectories" : " points");
    return out;
  }
  // "morris:10:" leaves `levels` as empty as "morris:10" does. The look at the last character
  // tells them apart, so the empty number goes to the parser instead of passing for the default of
  // 4.
  if (!levels.empty() || (chosen.kind == SampleKind::Morris && word.back() == ':')) {
    const auto count = headless::parseWholeNumber(levels, 1000, "--sample " + quoted(word));
    if (!count) {
      out.error = count.error;
      return out;
    }
    if (*count.value < 2 || *count.value % 2 != 0) {
      out.error = prefix + "the levels are an even number, at least 2";
      return out;
    }
    chosen.levels = static_cast<unsigned>(*count.value);
  }
  out.value = std::move(chosen);
  return out;
}

Reading<RangeChoice> parseRange(std::string_view word) {
  Reading<RangeChoice> out;
  const std::string prefix = "--range " + quoted(word) + ": ";
  const size_t equals = word.find('=');
  // The colon is looked for after the equals sign, and a second one is refused:
  // "eps=0.01:0.03:0.05" is no range.
  const size_t colon = word.find(':', equals == std::string_view::npos ? 0 : equals);
  if (equals == std::string_view::npos || colon == std::string_view::npos ||
      word.find(':', colon + 1) != std::string_view::npos) {
    out.error = prefix + "expected NAME=LO:HI";
    return out;
  }
  RangeChoice range;
  range.word = std::string(word);
  range.name = std::string(word.substr(0, equals));
  // Each end is read as a --set word of its own: "eps=0.01:0.05" becomes "eps=0.01" and
  // "eps=0.05", so a range takes the names and values that parseSetting takes.
  for (auto [text, setting] : {std::pair{word.substr(equals + 1, colon - equals - 1), &range.low},
                               std::pair{word.substr(colon + 1), &range.high}}) {
    const std::string item = range.name + "=" + std::string(text);
    const auto reading = headless::parseSetting(item);
    if (!reading) {
      // parseSetting's message, opened with this option's word.
      const std::string opening = "--set " + quoted(item) + ": ";
      out.error = prefix + (reading.error.rfind(opening, 0) == 0 ? reading.error.substr(opening.size()) : reading.error);
      return out;
    }
    *setting = *reading.value;
  }
  // Written as a negated "less than" so that a NaN at either end is refused too; `low >= high`
  // would let it through.
  if (!(asDouble(range.low) < asDouble(range.high))) {
    out.error = prefix + "LO must be below HI";
    return out;
  }
  out.value = std::move(range);
  return out;
}

// 64 Sobol base points over 2 ranges make 64 * 4 = 256 points; 10 Morris trajectories over 3
// ranges make 10 * 4 = 40. The product is not held against kMaxRuns here; eachSampleRun does that.
uint64_t samplePoints(const SampleChoice& sample, unsigned parameters) {
  switch (sample.kind) {
    case SampleKind::Sobol: return sample.size * sampling::saltelliRowsPerPoint(parameters);
    case SampleKind::Morris: return sample.size * (uint64_t{parameters} + 1);
    case SampleKind::LatinHypercube: break;
  }
  return sample.size;
}

// The sample seed has no part in a Sobol design, which is the same for each seed. analyzeOutcomes
// calls this again for a Morris sample and needs the very points the sweep was run with, so equal
// arguments must go on giving equal points.
sampling::Points unitDesign(const SampleChoice& sample, unsigned parameters, uint64_t sampleSeed) {
  switch (sample.kind) {
    case SampleKind::Sobol: return sampling::saltelliDesign(sample.size, parameters);
    case SampleKind::Morris: return sampling::morrisDesign(sample.size, parameters, sample.levels, sampleSeed);
    case SampleKind::LatinHypercube: break;
  }
  return sampling::latinHypercube(sample.size, parameters, sampleSeed);
}

// All checks come before the first call of `each`, so a design given back with an error has handed
// out no run.
Reading<Design> eachSampleRun(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                              const std::vector<headless::Setting>& base, uint64_t replicates, uint32_t seed,
                              uint64_t sampleSeed, const std::vector<headless::Setting>& fixed,
                              const std::function<void(const RunPlan&)>& each) {
  Reading<Design> out;
  const unsigned k = static_cast<unsigned>(ranges.size());
  if (k == 0) {
    out.error = "--sample needs at least one --range=NAME=LO:HI";
    return out;
  }
  // Saltelli's sample cuts each Sobol point into two points of k coordinates, so every range takes
  // two dimensions of the sequence.
  if (sample.kind == SampleKind::Sobol && 2 * k > sampling::SobolSequence::kMaxDimensions) {
    out.error = "a Sobol sample takes at most " + std::to_string(sampling::SobolSequence::kMaxDimensions / 2) + " ranges";
    return out;
  }
  // Two ranges of one name would share a column of the settings, and the later one would overwrite
  // the value of the earlier.
  for (size_t i = 0; i < ranges.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (ranges[i].name == ranges[j].name) {
        out.error = "--range: " + ranges[i].name + " is ranged twice";
        return out;
      }
  // Points of a sample below kMaxRuns have no overflow: size <= kMaxRuns, k <= 12.
  const uint64_t points = samplePoints(sample, k);
  // Divides instead of multiplying so that a huge replicate count cannot overflow: for 256 points,
  // replicates is compared with kMaxRuns / 256. The division needs at least one point, which a
  // size from parseSample gives.
  if (replicates == 0 || points > kMaxRuns || replicates > kMaxRuns / points) {
    out.error = replicates == 0 ? "--replicates must be at least 1"
                                : "the design would have more than " + std::to_string(kMaxRuns) + " runs";
    return out;
  }
  std::vector<size_t> columns;
  std::vector<sampling::ParameterRange> mapped;
  for (const RangeChoice& range : ranges) {
    // The place of each range's parameter in `base`. Each one must be there, since the index is
    // used below without another check.
    size_t index = 0;
    while (index < base.size() && base[index].name != range.name) ++index;
    columns.push_back(index);
    // The type of the low end decides whether the whole column is of integers.
    mapped.push_back({asDouble(range.low), asDouble(range.high), std::holds_alternative<int32_t>(range.low.value)});
  }
  Design design;
  for (const RangeChoice& range : ranges) design.varied.push_back(range.name);
  out.error = fixedProblem(design.varied, fixed);
  if (!out.error.empty()) return out;
  // The parameters not ranged, the fixed ones set.
  std::vector<headless::Setting> fixedBase = base;
  for (const headless::Setting& f : fixed)
    for (headless::Setting& s : fixedBase)
      if (s.name == f.name) s = f;
  const sampling::Points unit = unitDesign(sample, k, sampleSeed);
  uint64_t run = 0;
  for (uint64_t p = 0; p < unit.rows; ++p) {
    // Starting from a full copy keeps the settings in the order of `base`; just the ranged columns
    // are overwritten.
    std::vector<headless::Setting> settings = fixedBase;
    for (unsigned c = 0; c < k; ++c) {
      const double value = sampling::valueAt(unit.at(p, c), mapped[c]);
      headless::Setting& s = settings[columns[c]];
      // The number must go in as the type its parameter has, as asDouble and the other readers of
      // a setting go by the type it holds.
      if (mapped[c].integer) s.value = static_cast<int32_t>(value);
      else s.value = value;
    }
    // The replicates of a point share one set of settings, and each draws its seed from its own
    // run number: with 3 replicates, point 2 is runs 6, 7 and 8.
    const auto point = std::make_shared<const DesignPoint>(DesignPoint{std::move(settings), {}});
    for (uint64_t r = 0; r < replicates; ++r, ++run) each(RunPlan{run, deriveSeed(seed, run), point});
  }
  out.value = std::move(design);
  return out;
}

Reading<Design> designFromSample(const SampleChoice& sample, const std::vector<RangeChoice>& ranges,
                                 const std::vector<headless::Setting>& base, uint64_t replicates, uint32_t seed,
                                 uint64_t sampleSeed) {
  std::vector<RunPlan> runs;
  auto out = eachSampleRun(sample, ranges, base, replicates, seed, sampleSeed, {},
                           [&runs](const RunPlan& run) { runs.push_back(run); });
  // `each` fills a list outside the design, which is moved in only on success.
  if (out) out.value->runs = std::move(runs);
  return out;
}

}  // namespace experiment
