#include "experiment/TableText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "model/TickStatistics.h"

namespace experiment {

std::vector<std::string> statisticNames() {
  std::vector<std::string> names;
  for (const model::TickStatistic& s : model::kTickStatistics) names.emplace_back(s.name);
  return names;
}

std::string realField(double value) {
  if (std::isnan(value)) return "";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

const char* readReal(const char* at, const char* end, double& value) {
  // An optional minus and up to 15 digits, followed by the end or a comma:
  // the number is below 10^15 < 2^53, so its double is exact and equal to
  // the correctly rounded one from_chars gives (a minus zero included).
  // Anything else (a point, an exponent, more digits, inf, nan) is left to
  // from_chars.
  const char* p = at;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  int64_t whole = 0;
  while (p < end && p - digits < 16 && *p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
  if (p > digits && p - digits <= 15 && (p == end || *p == ',')) {
    const double magnitude = static_cast<double>(whole);
    value = negative ? -magnitude : magnitude;
    return p;
  }
  const auto parsed = std::from_chars(at, end, value);
  return parsed.ec == std::errc() ? parsed.ptr : nullptr;
}

}  // namespace experiment
