#pragma once
// The outcome of one run, as its result file holds it: a line per field,
// the error text (which may have several lines) last.
//
//   finworld-sweep-result 1
//   run 5
//   seed 321654794
//   status ok
//   final 50,5904113,3142,0,1,12,20,17,0     (the last tick's row without the tick)
//   started 2026-12-21T13:40:00.123Z
//   finished 2026-12-21T13:40:00.611Z
//   seconds 0.488
//   host node7
//   error
//   ...                                       (to the end of the file)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sweep {

struct RunResult {
  uint64_t run = 0;
  uint32_t seed = 0;
  bool ok = false;
  std::string finalRow;  // empty after 0 ticks or a failure
  std::string started;
  std::string finished;
  double seconds = 0;
  std::string host;
  std::string error;  // empty when ok
};

std::string formatResult(const RunResult& result);
// Nothing when the text is no whole result.
std::optional<RunResult> parseResult(std::string_view text);

}  // namespace sweep
