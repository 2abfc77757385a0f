/*
 * Turns the outcome of a run into text and reads it back. formatResult writes one "key value" line
 * per field in a fixed order and the error text last; parseResult asks for the same keys in the
 * same order and gives nothing at the first line that does not fit. The two therefore change
 * together: a field added, moved or renamed in one must be so in the other.
 */
#include "experiment/RunResult.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "headless/Settings.h"

#include "experiment/RunFile.h"
#include "platform/Errors.h"

namespace experiment {
namespace {
constexpr std::string_view kFormatLine = "finworld-sweep-result 2";
}

// The fields before the error each take one line, so none of them may hold a line feed;
// parseResult would take the rest of such a value for the next field.
std::string formatResult(const RunResult& r) {
  std::string out = std::string(kFormatLine) + "\n";
  out += platform::format("run %llu\nseed %u\n", static_cast<unsigned long long>(r.run), r.seed);
  out += std::string("status ") + (r.ok ? "ok" : "failed") + "\n";
  out += platform::format("ticks %llu\n", static_cast<unsigned long long>(r.ticks));
  out += "final " + r.finalRow + "\n";
  out += "ticks-file " + r.ticksFile + "\nstate-file " + r.stateFile + "\n";
  out += "started " + r.started + "\nfinished " + r.finished + "\n";
  // Six decimals: 0.488 is written as 0.488000, and a result read back is rounded to the
  // microsecond.
  out += platform::format("seconds %.6f\n", r.seconds);
  out += "host " + r.host + "\n";
  out += "slurm " + (r.slurmJob.empty() ? std::string("-") : r.slurmJob + " " + r.slurmTask) + "\n";
  out += "error\n" + r.error;
  return out;
}

std::optional<RunResult> parseResult(std::string_view text) {
  RunResult r;
  size_t at = 0;
  // Takes the line at `at` and moves past it even when it does not fit, so a caller must give up
  // on false. An empty key asks for the format line. The blank after the key is checked by itself:
  // "runs 5" begins with "run" but leaves "s 5" and is refused.
  auto line = [&](std::string_view key, std::string& value) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    std::string_view whole = text.substr(at, end - at);
    at = end + 1;
    if (key.empty()) return whole == kFormatLine;
    if (whole.substr(0, key.size()) != key) return false;
    whole.remove_prefix(key.size());
    if (whole.empty() && key != "error") return false;
    if (key == "error") return whole.empty();
    if (whole.front() != ' ') return false;
    value = std::string(whole.substr(1));
    return true;
  };
  std::string ignored, run, seed, status, ticks, seconds, slurm;
  if (!line("", ignored) || !line("run", run) || !line("seed", seed) || !line("status", status) ||
      !line("ticks", ticks))
    return std::nullopt;
  // "final " may be followed by nothing.
  const size_t end = text.find('\n', at);
  if (end == std::string_view::npos || text.substr(at, 6) != "final ") return std::nullopt;
  // The six characters of "final " hold no line feed, so `end` lies at or after at + 6 and the
  // length cannot go below zero.
  r.finalRow = std::string(text.substr(at + 6, end - at - 6));
  at = end + 1;
  if (!line("ticks-file", r.ticksFile) || !line("state-file", r.stateFile)) return std::nullopt;
  if (!line("started", r.started) || !line("finished", r.finished) || !line("seconds", seconds) ||
      !line("host", r.host) || !line("slurm", slurm) || !line("error", ignored))
    return std::nullopt;
  // "4711 5" gives job 4711 and task 5; with either half empty the whole result is refused.
  if (slurm != "-") {
    const size_t blank = slurm.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == slurm.size()) return std::nullopt;
    r.slurmJob = slurm.substr(0, blank);
    r.slurmTask = slurm.substr(blank + 1);
  }
  if (status != "ok" && status != "failed") return std::nullopt;
  r.ok = status == "ok";
  // Numbers whole or the result is none: "12abc" is not run 12.
  const auto runNumber = headless::parseWholeNumber(run, std::numeric_limits<uint64_t>::max(), "run").value;
  const auto seedNumber = headless::parseWholeNumber(seed, std::numeric_limits<uint32_t>::max(), "seed").value;
  const auto tickCount = headless::parseWholeNumber(ticks, std::numeric_limits<uint64_t>::max(), "ticks").value;
  if (!runNumber || !seedNumber || !tickCount) return std::nullopt;
  r.run = *runNumber;
  r.seed = static_cast<uint32_t>(*seedNumber);
  r.ticks = *tickCount;
  r.seconds = std::strtod(seconds.c_str(), nullptr);
  r.error = std::string(text.substr(at));
  return r;
}

// The hash is padded to 16 digits, so 3a4b becomes 0000000000003a4b.
std::string fileSummary(uint64_t size, uint64_t hash) {
  return platform::format("%llu %016llx", static_cast<unsigned long long>(size), static_cast<unsigned long long>(hash));
}

}  // namespace experiment
