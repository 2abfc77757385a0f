#pragma once
// finworld-batch after its command line: the outputs checked and opened
// before the first tick, the run, the outputs written whole or not at all,
// and the process's guard against memory or threads that fail anyway.
#include <functional>
#include <string>

#include "batch/BatchOptions.h"

namespace batch {

// The whole tool after the command line: returns the exit status (0; 1 after
// a file or standard output that cannot be written; kOutOfMemoryStatus for a
// run too large for the memory the process may take), the reason reported on
// standard error prefixed with `programWord`.
int runBatch(const BatchOptions& options, const std::string& programWord);

// runBatch with an allocation or a thread that fails anyway turned into the tool's own
// message and kOutOfMemoryStatus, the temporaries removed, instead of an
// uncaught exception.
int runBatchGuarded(const std::function<int()>& run, const std::string& programWord);

}  // namespace batch
