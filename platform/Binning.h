#pragma once
// The counting behind a histogram of equal-width bins over [lower, upper]:
// a value v with lower <= v <= upper falls in the first bin i with
// limit[i] <= v < limit[i+1], and in the last bin when there is none, so the
// last bin is closed at the upper bound; a value above upper or below lower
// (or not a number) counts as an outlier only. Each refresh starts again with
// reset(). No Qt: the histogram window and the headless tool share it.
//
//   Binning bins(5, 0.0, 2000.0);
//   for (double v : values) bins.add(v);
//   bins.outlierText();   // "outliers: 2 (0.2)"
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace platform {

class Binning {
 public:
  Binning(int binCount, double lower, double upper)
      : lower_(lower), upper_(upper), width_((upper - lower) / binCount), counts_(static_cast<size_t>(binCount)) {}

  int getBinCount() const { return static_cast<int>(counts_.size()); }
  double getLowerBound() const { return lower_; }
  double getUpperBound() const { return upper_; }
  double getBinWidth() const { return width_; }
  double limit(int bin) const { return lower_ + bin * width_; }
  double centre(int bin) const { return limit(bin) + width_ / 2; }

  void reset() {
    for (auto& c : counts_) c = 0;
    count_ = 0;
    outliers_ = 0;
  }

  // The bin that `value` falls in, or -1 for an outlier.
  int binOf(double value) const {
    // Written as "not inside" so that a value that is not a number is an
    // outlier too rather than landing in the last bin.
    if (!(value >= lower_ && value <= upper_)) return -1;
    const int last = getBinCount() - 1;
    for (int i = 0; i < last; ++i)
      if (limit(i) <= value && value < limit(i + 1)) return i;
    return last;
  }

  void add(double value) {
    const int bin = binOf(value);
    if (bin < 0) {
      ++outliers_;
      return;
    }
    ++counts_[static_cast<size_t>(bin)];
    ++count_;
  }

  int64_t binCount(int bin) const { return counts_[static_cast<size_t>(bin)]; }
  int64_t getCount() const { return count_; }
  int64_t getOutliers() const { return outliers_; }

  // outliers / (outliers + count); not a number while nothing was added.
  double outlierFraction() const {
    const int64_t total = outliers_ + count_;
    if (total == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(outliers_) / static_cast<double>(total);
  }

  // "outliers: %d (%g)".
  std::string outlierText() const {
    char text[64];
    std::snprintf(text, sizeof text, "outliers: %lld (%g)", static_cast<long long>(outliers_), outlierFraction());
    return text;
  }

 private:
  double lower_;
  double upper_;
  double width_;
  std::vector<int64_t> counts_;
  int64_t count_ = 0;
  int64_t outliers_ = 0;
};

}  // namespace platform
