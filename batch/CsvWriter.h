#pragma once
// The per-tick CSV of finworld-batch, on plain data.
//
//   tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers
//   0,50,123456,2000,0,0,13,20,17,0
//
// One row per tick, after the model's step of that tick: the tick, the number
// of females, the 64-bit sum and the maximum of the field over all cells, and
// the males' recorded values binned as the wealth histogram bins them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace batch {

// The wealth histogram's binning: five bins of width 400 from 0 to 2000,
// [0, 400), [400, 800), [800, 1200), [1200, 1600), [1600, 2000], the last one
// closed; a value above 2000 or below 0 (or not a number) is an outlier and
// in no bin.
struct WealthBins {
  std::array<int64_t, 5> bins{};
  int64_t outliers = 0;

  void add(double value);
};

struct TickRecord {
  uint64_t tick = 0;
  uint64_t females = 0;
  int64_t fieldSum = 0;
  int32_t fieldMax = 0;
  WealthBins wealth;
};

// The header line, line feed included.
std::string csvHeader();
// One row, line feed included.
std::string csvRow(const TickRecord& record);

// Sum and maximum of a field given as its cells (at least one).
void summariseField(const int32_t* cells, size_t count, int64_t& sum, int32_t& maximum);

}  // namespace batch
