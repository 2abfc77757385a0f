/*
 * Builds CSV text from the model's statistics table and a row's values. Names go in table order
 * and values by index, so the two orders must agree for the columns to line up.
 */
#include "headless/CsvWriter.h"

#include <cinttypes>

#include "platform/Errors.h"

namespace headless {

std::string csvHeader() {
  std::string out = "tick";
  for (const model::TickStatistic& s : model::kTickStatistics) {
    out += ',';
    out += s.name;
  }
  return out + "\n";
}

std::string statisticsFields(const model::StatisticsRow& row) {
  std::string out;
  for (size_t i = 0; i < row.values.size(); ++i) {
    if (i > 0) out += ',';
    if (const int64_t* integer = std::get_if<int64_t>(&row.values[i]))
      out += platform::format("%" PRId64, *integer);
    else
      out += platform::format("%.17g", std::get<double>(row.values[i]));
  }
  return out;
}

std::string csvRow(const model::StatisticsRow& row) {
  return platform::format("%" PRIu64 ",", row.tick) + statisticsFields(row) + "\n";
}

// N empty fields are N - 1 commas: nine statistics give eight.
std::string emptyStatisticsFields() { return std::string(model::kTickStatisticCount - 1, ','); }

}  // namespace headless
