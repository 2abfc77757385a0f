/*
 * Turns a plan's text into runs, one line at a time: the table reader supplies a line, the CSV
 * line reader interprets it, and a row leaves as a run numbered by its place among the rows. The
 * header has to be consumed before any run is asked for, because opening creates the line reader
 * and leaves the table standing just after the header. A refused line sets the shared error_,
 * after which no more runs are given.
 */
#include "experiment/PlanReader.h"

namespace experiment {

bool PlanReader::nextLine(std::string& line) {
  if (!table_.next(line)) {
    // The end of the plan and a failed read both return false; only the failed read sets error_.
    if (!table_.good()) error_ = "cannot read `" + path_ + "': " + table_.error();
    return false;
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  ++lineNumber_;
  return true;
}

bool PlanReader::open(const std::string& path, std::string& error) {
  path_ = path;
  lines_ = std::make_unique<DesignCsvLines>("`" + path + "'", true);
  if (!table_.open(path, error)) return false;
  std::string line;
  while (!lines_->headerSeen() && nextLine(line)) {
    DesignCsvLines::Kind kind;
    uint32_t seed = 0;
    if (!lines_->read(line, lineNumber_, kind, point_, seed, error_)) break;
  }
  if (error_.empty() && !lines_->headerSeen()) error_ = "`" + path + "': no header line";
  // Every plan names its runs' seeds.
  if (error_.empty() && !lines_->shape().seedColumn) error_ = "`" + path + "': no seed column";
  error = error_;
  return error_.empty();
}

bool PlanReader::next(RunPlan& run) {
  if (!error_.empty()) return false;
  std::string line;
  while (nextLine(line)) {
    DesignCsvLines::Kind kind;
    uint32_t seed = 0;
    if (!lines_->read(line, lineNumber_, kind, point_, seed, error_)) return false;
    if (kind != DesignCsvLines::Kind::Row) continue;
    // Tested once a further row has been read, so a plan of exactly kMaxRuns rows passes and the
    // row after it is refused.
    if (runs_ == kMaxRuns) {
      error_ = "`" + path_ + "': the design would have more than " + std::to_string(kMaxRuns) + " runs";
      return false;
    }
    last_ = sharedPoint(last_, std::move(point_));
    run = RunPlan{runs_++, seed, last_};
    return true;
  }
  return false;
}

bool checkPlan(const std::string& path, PlanShape& shape, std::string& error) {
  PlanReader plan;
  if (!plan.open(path, error)) return false;
  RunPlan run;
  shape.runs = 0;
  while (plan.next(run)) ++shape.runs;
  error = plan.error();
  if (error.empty() && shape.runs == 0) error = "`" + path + "': no runs (a row per run follows the header)";
  shape.labelNames = plan.labelNames();
  return error.empty();
}

}  // namespace experiment
