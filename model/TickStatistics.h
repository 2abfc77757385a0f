#pragma once
// The statistics of a tick, written once: finworld-batch --csv, the sweep's
// ticks.csv, the last-tick columns of runs.csv (and the empty fields of a
// failed run) and any other caller take their columns from this table.
//
// A statistic is one row: its column name, its type and how it is computed
// from a TickView, which gives the model after its step and the two passes
// that several rows share (the field's sum and maximum, the males' wealth
// counted into the wealth bins). Adding a statistic is adding its row.
//
//   const model::StatisticsRow row = model::measureTick(model, tick);
//   for (size_t i = 0; i < model::kTickStatisticCount; ++i)
//     use(model::kTickStatistics[i].name, row.values[i]);
//
// The wealth bins are the histogram's: five bins of width 400 from 0 to
// 2000, [0, 400), [400, 800), [800, 1200), [1200, 1600), [1600, 2000], the
// last one closed; a value above 2000 or below 0 (or not a number) is an
// outlier and in no bin. The observer's histogram window is made with the
// same bounds. Pure functions of a model; no I/O.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <variant>

#include "model/ModelSwarm.h"

namespace model {

inline constexpr int kWealthBinCount = 5;
inline constexpr double kWealthLowest = 0.0;
inline constexpr double kWealthHighest = 2000.0;

// Values counted into the wealth bins, as the histogram counts them.
struct WealthBins {
  std::array<int64_t, kWealthBinCount> bins{};
  int64_t outliers = 0;

  void add(double value);
};

// Sum and maximum of a field given as its cells (the maximum of none is 0).
void summariseField(const int32_t* cells, size_t count, int64_t& sum, int32_t& maximum);

// What a statistic is computed from: the model after the tick's step and the
// passes that several statistics share.
struct TickView {
  const ModelSwarm& model;
  int64_t fieldSum = 0;
  int32_t fieldMax = 0;
  WealthBins wealth;
};

enum class StatisticType { Integer, Real };
// An int64_t for StatisticType::Integer, a double for Real.
using StatisticValue = std::variant<int64_t, double>;

struct TickStatistic {
  std::string_view name;
  StatisticType type;
  StatisticValue (*compute)(const TickView&);
  std::string_view description;
};

namespace detail {
template <int Bin>
StatisticValue wealthBin(const TickView& view) {
  return view.wealth.bins[Bin];
}
}  // namespace detail

// In the order of the columns.
inline constexpr TickStatistic kTickStatistics[] = {
    {"females", StatisticType::Integer,
     [](const TickView& v) -> StatisticValue { return static_cast<int64_t>(v.model.getFemAgentList()->getCount()); },
     "number of female agents"},
    {"field_sum", StatisticType::Integer, [](const TickView& v) -> StatisticValue { return v.fieldSum; },
     "sum of the field over all cells (64 bits)"},
    {"field_max", StatisticType::Integer,
     [](const TickView& v) -> StatisticValue { return static_cast<int64_t>(v.fieldMax); },
     "largest value of the field"},
    {"bin0", StatisticType::Integer, detail::wealthBin<0>, "males whose menFin is in [0, 400)"},
    {"bin1", StatisticType::Integer, detail::wealthBin<1>, "males whose menFin is in [400, 800)"},
    {"bin2", StatisticType::Integer, detail::wealthBin<2>, "males whose menFin is in [800, 1200)"},
    {"bin3", StatisticType::Integer, detail::wealthBin<3>, "males whose menFin is in [1200, 1600)"},
    {"bin4", StatisticType::Integer, detail::wealthBin<4>, "males whose menFin is in [1600, 2000]"},
    {"outliers", StatisticType::Integer, [](const TickView& v) -> StatisticValue { return v.wealth.outliers; },
     "males whose menFin is in no bin"},
};

inline constexpr size_t kTickStatisticCount = std::size(kTickStatistics);

// The index of the statistic of that name, or kTickStatisticCount.
size_t findTickStatistic(std::string_view name);

// One tick's statistics, in the table's order.
struct StatisticsRow {
  uint64_t tick = 0;
  std::array<StatisticValue, kTickStatisticCount> values{};
};

// The statistics of tick `tick` from the model as it stands.
StatisticsRow measureTick(const ModelSwarm& model, uint64_t tick);

}  // namespace model
