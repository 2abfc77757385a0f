/*
 * Reduces one tick's data to plain numbers and prints them as a CSV row. The row's arguments
 * follow the header's column order, so a change to one needs the same change to the other.
 */
#include "batch/CsvWriter.h"

#include <cinttypes>
#include <limits>
#include <tuple>

#include "platform/Binning.h"
#include "platform/Errors.h"

namespace batch {
void WealthBins::add(double value) {
  // The histogram window's own rule, so the CSV and the window never disagree.
  static const platform::Binning rule(static_cast<int>(std::tuple_size_v<decltype(bins)>), 0.0, 2000.0);
  const int bin = rule.binOf(value);
  // Tested before the cast to size_t, which would turn a negative bin into a huge index.
  if (bin < 0) {
    ++outliers;
  } else {
    ++bins[static_cast<size_t>(bin)];
  }
}

std::string csvHeader() { return "tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers\n"; }

std::string csvRow(const TickRecord& r) {
  const auto& b = r.wealth.bins;
  return platform::format("%" PRIu64 ",%" PRIu64 ",%" PRId64 ",%" PRId32 ",%" PRId64 ",%" PRId64 ",%" PRId64
                          ",%" PRId64 ",%" PRId64 ",%" PRId64 "\n",
                          r.tick, r.females, r.fieldSum, r.fieldMax, b[0], b[1], b[2], b[3], b[4],
                          r.wealth.outliers);
}

void summariseField(const int32_t* cells, size_t count, int64_t& sum, int32_t& maximum) {
  int64_t total = 0;
  // Starting at the lowest value lets an all-negative field keep its true maximum: -5, -3 gives
  // -3.
  int32_t highest = std::numeric_limits<int32_t>::min();
  for (size_t i = 0; i < count; ++i) {
    total += cells[i];
    if (cells[i] > highest) highest = cells[i];
  }
  sum = total;
  maximum = count > 0 ? highest : 0;
}

}  // namespace batch
