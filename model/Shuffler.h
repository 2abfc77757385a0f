#pragma once
// Puts an ordered list into a uniformly random order, in place: a backward
// Fisher-Yates shuffle drawing k from [0, i] for i = n - 1 down to 1 from the
// integer draw it was given (not owned). Two-phase creation:
//
//   Shuffler shuffler;
//   shuffler.setUniformRandom(&random.integers)->createEnd();
//   shuffler.shuffleList(&females);
//
// Single-threaded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Generator.h"
#include "platform/List.h"
#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace model {

class Shuffler : public platform::Object {
 public:
  Shuffler();
  std::string_view className() const override { return "Shuffler"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // A second call raises "InvalidArgument".
  Shuffler* setUniformRandom(platform::IntegerDraw* draw);
  // Without a source raises "InvalidCombination".
  Shuffler* createEnd();

  template <class T>
  Shuffler* shuffleList(platform::List<T>* list) {
    if (list == nullptr) return this;
    return shuffle(
        list->getCount(), [list](size_t k) { __builtin_prefetch(&*(list->begin() + k)); },
        [list](size_t k, size_t i) { list->swapMembers(k, i); });
  }
  // The same shuffle of any list, whatever its members' class (the form a
  // window calls with a dropped list).
  Shuffler* shuffleList(platform::ListBase* list);

  platform::IntegerDraw* getUniformRandom() const { return uniformRandom; }

 private:
  static constexpr size_t kBatch = 64;
  // The shuffle of `count` members: ask(k) before swap(k, i) of the members
  // at offsets k and i. The draws come kBatch at a time, in the order of the
  // steps, and the members they pick are asked for before the swaps: the same
  // draws and the same swaps in the same order as one draw and one swap a step.
  template <class Ask, class Swap>
  Shuffler* shuffle(size_t count, const Ask& ask, const Swap& swap) {
    if (uniformRandom == nullptr) createEnd();  // refuses a shuffler without a source
    if (count <= 1) return this;
    uint32_t picked[kBatch];
    for (size_t i = count - 1; i >= 1;) {
      const size_t steps = i < kBatch ? i : kBatch;
      uniformRandom->drawDescending(static_cast<int32_t>(i), steps, picked);
      for (size_t j = 0; j < steps; ++j) ask(picked[j]);
      for (size_t j = 0; j < steps; ++j, --i) swap(picked[j], i);
    }
    return this;
  }
  platform::IntegerDraw* uniformRandom = nullptr;
};

}  // namespace model
