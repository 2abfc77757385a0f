/*
 * Turns raw engine words into bounded integers, and those into shuffles; every draw advances the
 * one engine, so results depend on the order of calls.
 */
#include "sampling/SampleRandom.h"

#include <limits>
#include <numeric>
#include <utility>

namespace sampling {

uint64_t SampleRandom::below(uint64_t count) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // 2^64 does not fit the type, so its remainder is built from max; when count divides 2^64 the
  // outer modulo turns count into 0 and no draw is rejected.
  const uint64_t limit = max - (max % count + 1) % count;  // the largest multiple of count, less 1
  uint64_t draw = engine_();
  while (draw > limit) draw = engine_();
  return draw % count;
}

std::vector<uint64_t> SampleRandom::permutation(uint64_t count) {
  std::vector<uint64_t> order(count);
  std::iota(order.begin(), order.end(), uint64_t{0});
  for (uint64_t i = count; i > 1; --i) std::swap(order[i - 1], order[below(i)]);
  return order;
}

}  // namespace sampling
