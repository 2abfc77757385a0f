#pragma once
// The runs of a sweep's plan (DIR/work/plan.csv, or an array's share of
// it) read one after another, as designFromCsv would read the whole file
// but in a bounded memory: a line at a time, the replicates of a point
// sharing one copy of it. Run k is the plan's k-th row, from 0.
//
//   PlanReader plan;
//   if (!plan.open(path, error)) ...
//   RunPlan run;
//   while (plan.next(run)) ...
//   if (!plan.error().empty()) ...   // a row refused, or the file unreadable
//
// Single-threaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/TableReader.h"

namespace experiment {

class PlanReader {
 public:
  // Reads the plan's header. False, with `error` set, when `path` cannot be
  // opened or holds no header.
  bool open(const std::string& path, std::string& error);
  // The next run; false at the end or on a row refused, error() then saying why.
  bool next(RunPlan& run);
  const std::string& error() const { return error_; }
  // The plan's label columns.
  const std::vector<std::string>& labelNames() const { return lines_->shape().labelNames; }

 private:
  // The next line without its line feed; false at the end or on a read error.
  bool nextLine(std::string& line);

  std::string path_;
  TableReader table_;
  std::unique_ptr<DesignCsvLines> lines_;
  uint64_t lineNumber_ = 0;
  uint64_t runs_ = 0;
  std::shared_ptr<const DesignPoint> last_;
  DesignPoint point_;
  std::string error_;
};

// What the sweep keeps of its design while the plan holds the runs.
struct PlanShape {
  uint64_t runs = 0;
  std::vector<std::string> labelNames;
};

// Reads the whole plan at `path` once for its shape, or false with `error`
// set as designFromCsv says it (a plan of no runs, or of more than
// kMaxRuns, is refused).
bool checkPlan(const std::string& path, PlanShape& shape, std::string& error);

}  // namespace experiment
