/*
 * Measures a model in two passes, over the field's cells and over the males, collected in one
 * TickView; each row of the table then computes its value from that view. The model must be built.
 */
#include "model/TickStatistics.h"

#include <limits>

#include "platform/Binning.h"

namespace model {

void WealthBins::add(double value) {
  // The histogram window's own rule, so the CSV and the window never disagree.
  static const platform::Binning rule(kWealthBinCount, kWealthLowest, kWealthHighest);
  // 400 goes to bin 1, 2000 to bin 4, and 2001 to none, which comes back as a negative index.
  const int bin = rule.binOf(value);
  if (bin < 0) {
    ++outliers;
  } else {
    ++bins[static_cast<size_t>(bin)];
  }
}

void summariseField(const int32_t* cells, size_t count, int64_t& sum, int32_t& maximum) {
  int64_t total = 0;
  // Starting at the lowest int32_t lets an all-negative field report its own maximum: -7 and -3
  // give -3.
  int32_t highest = std::numeric_limits<int32_t>::min();
  for (size_t i = 0; i < count; ++i) {
    total += cells[i];
    if (cells[i] > highest) highest = cells[i];
  }
  sum = total;
  maximum = count > 0 ? highest : 0;
}

size_t findTickStatistic(std::string_view name) {
  for (size_t i = 0; i < kTickStatisticCount; ++i)
    if (kTickStatistics[i].name == name) return i;
  return kTickStatisticCount;
}

StatisticsRow measureTick(const ModelSwarm& model, uint64_t tick) {
  TickView view{model, 0, 0, {}};
  const platform::IntLattice* field = model.getFinSpace()->getFinLattice();
  summariseField(field->data(), field->cellCount(), view.fieldSum, view.fieldMax);
  model.getMenAgentList()->forEach([&view](Menagent* m) { view.wealth.add(m->getMenFin()); });
  StatisticsRow row;
  row.tick = tick;
  for (size_t i = 0; i < kTickStatisticCount; ++i) row.values[i] = kTickStatistics[i].compute(view);
  return row;
}

}  // namespace model
