#pragma once
// The summary of one sample: count, mean, standard deviation (with n - 1),
// minimum, maximum and the two-sided confidence interval of the mean from
// Student's t, mean -/+ t_{(1+level)/2, n-1} sd / sqrt(n). With one value
// the deviation and the interval are NaN (nothing measures the spread).
// Pure.
#include <cstddef>
#include <vector>

namespace sampling {

struct Summary {
  size_t count = 0;
  double mean = 0;
  double deviation = 0;
  double minimum = 0;
  double maximum = 0;
  double low = 0;   // confidence interval of the mean
  double high = 0;
};

// values not empty and 0 < level < 1, else std::invalid_argument.
Summary summarize(const std::vector<double>& values, double level = 0.95);

// The mean and the variance with n - 1 (NaN for one value); values not empty.
struct Moments {
  double mean = 0;
  double variance = 0;
};
Moments moments(const double* values, size_t count);

// The quantile p of Student's t with `freedom` degrees of freedom (>= 1),
// 0 < p < 1; accurate to about 1e-12.
double studentQuantile(double p, double freedom);

// The quantile p (0 <= p <= 1) of sorted values by linear interpolation
// between order statistics: position p (n - 1).
double sortedQuantile(const std::vector<double>& sorted, double p);

}  // namespace sampling
