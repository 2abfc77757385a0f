#pragma once
// DIR/summary.csv: per point of the design and recorded tick, every
// statistic of ticks.csv over the point's replicates that succeeded:
//
//   point,tick,runs,females_mean,females_sd,females_min,females_max,field_sum_mean,...
//
// sd with n - 1, empty for a single run; reals in their shortest exact form.
// The rows come from the runs' ticks rows as ticks.csv holds them.
//
// PointSummary takes one point's replicates as they come, so that a point of
// many replicates is never held in memory: each replicate's rows are folded
// into the tick's sums and extremes at once, and kept for the second pass
// (the deviations from the mean, as sampling::moments takes them, so the
// values are those of the two-pass formula bit for bit) in memory up to
// kSpillBytes, beyond that in an unnamed file. Its memory grows with the
// recorded ticks, not with the replicates. Single-threaded.
//
//   PointSummary summary(directory.work());
//   for (each replicate that succeeded) summary.add(rows);
//   table.write(summary.finish(point));      // and on to the next point
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace experiment {

// The header line, line feed included.
std::string summaryHeader();

class PointSummary {
 public:
  // Replicate rows beyond this many bytes go to an unnamed file in `spillFolder`.
  static constexpr size_t kSpillBytes = size_t{1} << 20;

  explicit PointSummary(std::string spillFolder, size_t spillBytes = kSpillBytes);
  ~PointSummary();
  PointSummary(const PointSummary&) = delete;
  PointSummary& operator=(const PointSummary&) = delete;

  // One replicate's rows ("run,tick,..." lines). Rows that are not numbers
  // are left out. False, with `error` set, when the spill file cannot be
  // made or written.
  bool add(std::string_view replicateRows, std::string& error);
  // The rows of point `point` from what was added since the last finish, and
  // a fresh start; nothing when no rows were added. False with `error` set
  // when the spill file cannot be read back.
  bool finish(uint64_t point, std::string& rows, std::string& error);

  // Bytes of rows held for the second pass in memory now.
  size_t heldBytes() const { return held_.size(); }

 private:
  struct Cell {
    double sum = 0;
    double minimum = 0;
    double maximum = 0;
    double squares = 0;
  };
  struct Tick {
    uint64_t count = 0;
    std::vector<Cell> cells;  // one per statistic
  };
  void firstPass(std::string_view rows);
  void secondPass(std::string_view rows);

  std::string spillFolder_;
  size_t spillBytes_;
  std::map<uint64_t, Tick> ticks_;
  std::string held_;
  std::FILE* spill_ = nullptr;
  std::vector<double> numbers_;
};

// The rows of point `point` from the ticks rows (one text per replicate that
// succeeded; the replicates record the same ticks), held in memory.
std::string summaryRows(uint64_t point, const std::vector<std::string_view>& replicateRows);

}  // namespace experiment
