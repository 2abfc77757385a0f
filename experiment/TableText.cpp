#include "experiment/TableText.h"

#include <charconv>
#include <cmath>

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

}  // namespace experiment
