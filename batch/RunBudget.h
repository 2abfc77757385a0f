#pragma once
// What a whole run of finworld-batch needs in memory, known from the command
// line before anything is built: the world's lattices and grids, both
// populations, the stacks of the field update's threads, the picture (when --png or --frames is given: one picture at
// a time) and what reading the checkpoint holds beside the model (with
// --resume). The state and the checkpoint are written in small chunks and
// need nothing worth counting. runBatch compares the sum with the memory the process
// may still take (platform::MemoryLimits) and refuses a run that cannot fit,
// instead of building it and being killed part-way.
//
//   const RunNeeds needs = estimateNeeds(options);
//   if (std::string why = refuseIfTooLarge(needs, MemoryLimits::ofThisProcess()); !why.empty()) ...
//
// The figures are estimates from the sizes of the model's own objects: close
// enough to tell a run that fits from one that cannot, not a byte count.
#include <cstdint>
#include <string>

#include "batch/BatchOptions.h"
#include "platform/MemoryLimits.h"

namespace batch {

struct RunNeeds {
  int32_t worldXSize = 0;
  int32_t worldYSize = 0;
  int32_t numMenAgents = 0;
  int32_t numFemAgents = 0;
  long double world = 0;    // bytes; long double, since a size read from
  long double agents = 0;   // the command line may overflow 64 bits here
  long double picture = 0;
  long double state = 0;  // what reading the checkpoint holds beside the model
  // The stacks of the field update's worker threads: address space that is
  // reserved whole (it counts under ulimit -v and -d) but is touched little.
  int32_t workerThreads = 0;
  long double threadStacks = 0;
  long double total() const { return world + agents + picture + state; }
};

// The model's defaults with the --set values, and what they need.
RunNeeds estimateNeeds(const BatchOptions& options);
// The same for a world of the given size and populations (a run resumed
// from a checkpoint).
RunNeeds estimateNeeds(const BatchOptions& options, int32_t worldXSize, int32_t worldYSize, int32_t numMenAgents,
                       int32_t numFemAgents);

// The address space glibc reserves for a new thread's stack (and its guard).
uint64_t threadStackBytes();

// Empty when the run fits within `limits` (the thread stacks counted against
// the address-space and data limits, which reserve them whole); else the message that refuses it,
// naming the parts, their sizes and the limit that binds.
std::string refuseIfTooLarge(const RunNeeds& needs, const platform::MemoryLimits& limits);

}  // namespace batch
