#pragma once
// The interactive run's settings as a finworld-batch command line: the seed,
// every model parameter whose value in force differs from its default (in
// the parameter table's order), and the ticks run so far:
//
//   finworld-batch --seed=321654789 --set=numMenAgents=30 --set=bem=0.25 --ticks=120
//
// Run with --state, that line gives the state the interactive model holds
// after those ticks, bit for bit, as long as nothing was edited after the
// run was built. Reals are written in the shortest form that reads back to
// the same double. Pure; no windows.
#include <cstdint>
#include <string>
#include <vector>

#include "model/ModelSwarm.h"

namespace observer {

// The words after the program's name.
std::vector<std::string> batchArguments(const model::ModelSwarm& model, uint32_t seed, uint64_t ticks);
// The whole line, the program's name first, words joined by blanks (no word
// needs quoting).
std::string batchCommandLine(const model::ModelSwarm& model, uint32_t seed, uint64_t ticks);

}  // namespace observer
