/*
 * Computes the figures that describe a sample, and the quantiles its intervals need. The t
 * quantile is found by searching the t distribution, which rests on the incomplete beta and its
 * continued fraction. The summary joins the two-pass moments with that quantile, while the
 * quantile of sorted data stands apart and relies on the caller to have sorted it.
 */
#include "sampling/Summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sampling {

namespace {

// The regularized incomplete beta I_x(a, b) by its continued fraction
// (modified Lentz), on the side of x where it converges fast.
double incompleteBeta(double x, double a, double b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // Uses I_x(a, b) = 1 - I_{1-x}(b, a). The two thresholds sum to 1, so 1 - x falls below the
  // swapped one instead of being flipped back.
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(1 - x, b, a);
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x)) / a;
  constexpr double kTiny = 1e-300;
  double f = 1, c = 1, d = 0;
  for (int i = 0; i <= 400; ++i) {
    const int m = i / 2;
    double numerator;
    // Term 0 makes f converge to 1 plus the wanted fraction, hence the f - 1 in the result.
    if (i == 0)
      numerator = 1;
    else if (i % 2 == 0)
      numerator = (m * (b - m) * x) / ((a + 2.0 * m - 1) * (a + 2.0 * m));
    else
      numerator = -((a + m) * (a + b + m) * x) / ((a + 2.0 * m) * (a + 2.0 * m + 1));
    d = 1 + numerator * d;
    // d is inverted next and c is divided by in the next pass, so neither may be zero.
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    c = 1 + numerator / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    const double delta = c * d;
    f *= delta;
    if (std::fabs(1 - delta) < 1e-15) break;
  }
  return front * (f - 1);
}

// P(T <= t) for Student's t.
double studentDistribution(double t, double freedom) {
  // The incomplete beta gives the probability beyond |t| on both sides, so half of it is one tail;
  // at t = 0 its argument is 1 and the tail 0.5.
  const double tail = 0.5 * incompleteBeta(freedom / (freedom + t * t), freedom / 2, 0.5);
  return t >= 0 ? 1 - tail : tail;
}

}  // namespace

double studentQuantile(double p, double freedom) {
  if (!(p > 0 && p < 1) || !(freedom >= 1)) throw std::invalid_argument("a t quantile takes 0 < p < 1 and freedom >= 1");
  // The distribution is symmetric about 0, so the search only has to cover quantiles from 0
  // upward.
  if (p < 0.5) return -studentQuantile(1 - p, freedom);
  // Bracket, then bisect: the distribution is monotone.
  double low = 0, high = 1;
  while (studentDistribution(high, freedom) < p) high *= 2;
  // For p = 0.5 low stays at 0 and the relative width never shrinks; the cap of 200 halvings ends
  // the loop.
  for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
    const double middle = 0.5 * (low + high);
    (studentDistribution(middle, freedom) < p ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

Moments moments(const double* values, size_t count) {
  if (count == 0) throw std::invalid_argument("the moments of no values");
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += values[i];
  Moments m;
  m.mean = sum / static_cast<double>(count);
  if (count < 2) {
    m.variance = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  // Two passes: the squares of the deviations, not of the values.
  double squares = 0;
  for (size_t i = 0; i < count; ++i) squares += (values[i] - m.mean) * (values[i] - m.mean);
  m.variance = squares / static_cast<double>(count - 1);
  return m;
}

double sortedQuantile(const std::vector<double>& sorted, double p) {
  if (sorted.empty() || !(p >= 0 && p <= 1)) throw std::invalid_argument("a quantile of no values");
  const double position = p * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<size_t>(std::floor(position));
  // p = 1 and a single value land on the last element, which has no right neighbour. Otherwise
  // {10, 20, 40} at p = 0.75 gives position 1.5, hence 20 + 0.5 * 20 = 30.
  if (below + 1 >= sorted.size()) return sorted.back();
  const double fraction = position - static_cast<double>(below);
  return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

Summary summarize(const std::vector<double>& values, double level) {
  if (values.empty()) throw std::invalid_argument("a summary of no values");
  if (!(level > 0 && level < 1)) throw std::invalid_argument("a confidence level lies between 0 and 1");
  const Moments m = moments(values.data(), values.size());
  Summary s;
  s.count = values.size();
  s.mean = m.mean;
  s.deviation = std::sqrt(m.variance);
  s.minimum = *std::min_element(values.begin(), values.end());
  s.maximum = *std::max_element(values.begin(), values.end());
  if (s.count < 2) {
    s.low = s.high = std::numeric_limits<double>::quiet_NaN();
  } else {
    // Half of the excluded probability goes to each tail: level 0.95 asks for the 0.975 quantile.
    const double half = studentQuantile((1 + level) / 2, static_cast<double>(s.count - 1)) * s.deviation /
                        std::sqrt(static_cast<double>(s.count));
    s.low = s.mean - half;
    s.high = s.mean + half;
  }
  return s;
}

}  // namespace sampling
