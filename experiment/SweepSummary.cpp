#include "experiment/SweepSummary.h"

#include <charconv>
#include <cmath>
#include <map>

#include "experiment/TableText.h"
#include "sampling/Summary.h"

namespace experiment {
namespace {

// The numbers of a row after its run: tick, then the statistics.
bool numbersOf(std::string_view row, std::vector<double>& out) {
  out.clear();
  const size_t comma = row.find(',');
  if (comma == std::string_view::npos) return false;
  const char* at = row.data() + comma + 1;
  const char* end = row.data() + row.size();
  while (at < end) {
    double v = 0;
    const auto parsed = std::from_chars(at, end, v);
    if (parsed.ec != std::errc()) return false;
    out.push_back(v);
    at = parsed.ptr;
    if (at < end && *at++ != ',') return false;
  }
  return true;
}

}  // namespace

std::string summaryHeader() {
  std::string out = "point,tick,runs";
  for (const std::string& name : statisticNames())
    for (const char* part : {"_mean", "_sd", "_min", "_max"}) out += "," + name + part;
  return out + "\n";
}

std::string summaryRows(uint64_t point, const std::vector<std::string_view>& replicateRows) {
  const size_t statistics = statisticNames().size();
  // tick -> per statistic, the replicates' values
  std::map<uint64_t, std::vector<std::vector<double>>> ticks;
  std::vector<double> numbers;
  for (std::string_view text : replicateRows)
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      if (numbersOf(text.substr(at, end - at), numbers) && numbers.size() == statistics + 1) {
        auto& values = ticks[static_cast<uint64_t>(numbers[0])];
        values.resize(statistics);
        for (size_t s = 0; s < statistics; ++s) values[s].push_back(numbers[s + 1]);
      }
      at = end + 1;
    }
  std::string out;
  for (const auto& [tick, values] : ticks) {
    out += std::to_string(point) + "," + std::to_string(tick) + "," + std::to_string(values.front().size());
    for (const std::vector<double>& v : values) {
      const sampling::Summary s = sampling::summarize(v);
      out += "," + realField(s.mean) + "," + realField(s.deviation) + "," + realField(s.minimum) + "," + realField(s.maximum);
    }
    out += "\n";
  }
  return out;
}

}  // namespace experiment
