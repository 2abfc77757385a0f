#pragma once
// The runs of a sweep: for each, its number, its seed and every model
// parameter. A design comes from --vary axes (their cartesian product, the
// last axis changing fastest) or from the rows of a design CSV, each point
// repeated --replicates times (replicates fastest of all).
//
//   auto axis = parseVary("eps=0.01:0.05:0.01");   // 5 values
//   auto design = designFromAxes({*axis.value}, 3, 321654789);   // 15 runs
//   design.value->runs[4].seed == deriveSeed(321654789, 4)
//
// Every value is parsed with the rules of finworld-batch --set, so a run
// takes exactly the value that `--set NAME=VALUE` would give it. Pure
// functions; no I/O.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headless/Settings.h"

namespace experiment {

template <class T>
using Reading = headless::Reading<T>;

// No design may have more runs than this: a mistyped range stops here, not
// in an exhausted memory.
inline constexpr uint64_t kMaxRuns = 1000000;

// Run `run` (from 0) of a sweep seeded with `base` gets seed
// 1 + (base - 1 + run) mod 4294967295: base, base + 1, ..., going on from 1
// after 4294967295. Never 0; distinct for up to 4294967295 runs.
uint32_t deriveSeed(uint32_t base, uint64_t run);

// The defaults of the model's parameters, in their table's order (model::kModelParameters).
const std::vector<headless::Setting>& defaultSettings();

// One --vary: NAME=V1,V2,... or NAME=FROM:TO:STEP. A range holds
// FROM + k*STEP for k = 0, 1, ... while k <= (TO - FROM) / STEP + 1e-9 (so TO
// is reached within a relative 1e-9 of the step); each value is computed
// from k, not accumulated. STEP may be negative, never 0.
struct ParameterAxis {
  std::string name;
  std::vector<headless::Setting> values;
};
Reading<ParameterAxis> parseVary(std::string_view word);

// What the runs of one point share: the replicates of a point hold one
// copy, so a design of many replicates takes a few bytes a run.
struct DesignPoint {
  std::vector<headless::Setting> settings;  // every parameter, in the table's order
  std::vector<std::string> labels;          // the design file's label fields, in Design::labelNames' order
};

struct RunPlan {
  uint64_t run = 0;
  uint32_t seed = 0;
  std::shared_ptr<const DesignPoint> point;  // never null in a design

  const std::vector<headless::Setting>& settings() const { return point->settings; }
  const std::vector<std::string>& labels() const { return point->labels; }
};

struct Design {
  std::vector<std::string> varied;  // the parameters the axes or the CSV header name
  bool seedColumn = false;
  std::vector<RunPlan> runs;
  std::vector<std::string> labelNames;  // label columns of a design file (--labels)
};

// Without axes, one point: the defaults.
Reading<Design> designFromAxes(const std::vector<ParameterAxis>& axes, uint64_t replicates, uint32_t seed);

// The runs of designFromAxes with `fixed` set in every one (as withFixed
// does), handed to `each` in order without a list of them: a design of a
// million runs takes the memory of one point. The design given back holds
// no runs; the errors are those of designFromAxes and withFixed.
Reading<Design> eachAxesRun(const std::vector<ParameterAxis>& axes, uint64_t replicates, uint32_t seed,
                            const std::vector<headless::Setting>& fixed,
                            const std::function<void(const RunPlan&)>& each);

// A header naming any of the model's parameters and optionally `seed`, then
// one row per point; fields separated by commas, optionally in double
// quotes ("" a quote inside), blanks around them, blank lines and a leading
// byte-order mark ignored, CR LF line ends accepted. Messages start with `what`
// ("--design `d.csv'") and give the line.
//
// An integer parameter's field may be written as a real that is whole
// ("100.0", as pandas writes a column of counts with a gap): it is read as
// that integer. With `labels`, columns that name no parameter are labels:
// their fields are kept as text with each run (runs.csv passes them on).
Reading<Design> designFromCsv(std::string_view text, uint64_t replicates, uint32_t seed, std::string_view what,
                              bool labels = false);

// designFromCsv one line at a time, for a table read in pieces: the header,
// then a point a row. A row gives its settings and labels, and its seed (0
// when the table has no seed column).
class DesignCsvLines {
 public:
  enum class Kind { Blank, Header, Row };
  DesignCsvLines(std::string_view what, bool labels);
  // `line` without its line feed, numbered from 1. False, with `error` set
  // as designFromCsv says it, for a line refused.
  bool read(std::string_view line, uint64_t lineNumber, Kind& kind, DesignPoint& point, uint32_t& seed,
            std::string& error);
  bool headerSeen() const { return headerSeen_; }
  // What the header says: varied, seedColumn and labelNames (no runs).
  const Design& shape() const { return shape_; }

 private:
  std::string prefix_;
  bool labels_ = false;
  bool headerSeen_ = false;
  Design shape_;
  std::vector<size_t> columns_;  // parameter index per column, or a mark for the seed or a label
  std::vector<std::string> fields_;
};

// `point`, or `last` when it holds the very same settings and labels: the
// replicates of a point share one copy.
std::shared_ptr<const DesignPoint> sharedPoint(const std::shared_ptr<const DesignPoint>& last, DesignPoint point);

// Why `fixed` (--set) cannot be fixed in a design varying `varied`, or nothing.
std::string fixedProblem(const std::vector<std::string>& varied, const std::vector<headless::Setting>& fixed);

// Fixes the parameters of `fixed` (--set) in every run of the design; a
// parameter the design varies is refused (its message names it).
Reading<Design> withFixed(Design design, const std::vector<headless::Setting>& fixed);

// `text` as one CSV field: in double quotes ("" a quote inside) when it holds
// a comma, a quote, a line end or blanks at either end.
std::string csvField(std::string_view text);

// The design as a CSV that designFromCsv reads back to the same runs:
// `seed` and every parameter, every value as tableText(). planCsvRows gives
// it in pieces (the header, then a run's row a call) to `write`.
std::string planCsv(const Design& design);
void planCsvRows(const Design& design, const std::function<void(std::string_view)>& write);
// The plan's header line with `labelNames`, and one run's row, line feeds included.
std::string planCsvHeader(const std::vector<std::string>& labelNames);
std::string planCsvRow(const RunPlan& run);

// A run as one line of text (no line feed) and back, exactly: its number,
// seed, settings and labels, for handing it to another process.
std::string runText(const RunPlan& run);
Reading<RunPlan> runFromText(std::string_view text);

}  // namespace experiment
