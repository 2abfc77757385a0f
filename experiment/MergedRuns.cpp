/*
 * Finds a run's result and tick rows in its own files or in the merged pack and table, and hands
 * them out only when they match the recorded facts. Pack and table are each read forwards once
 * with one entry held ahead, so one MergedRuns must be asked for runs in ascending order.
 * verifiedResult takes the result text first, because the parsed result holds the summaries that
 * the rows and the state file are checked against.
 */
#include "experiment/MergedRuns.h"

#include <charconv>

#include "experiment/RunFile.h"

namespace experiment {
namespace {

constexpr std::string_view kPackLine = "finworld-sweep-results 1\n";

// The run a ticks row belongs to, or nothing for the header and other lines.
std::optional<uint64_t> runOf(const std::string& line) {
  uint64_t run = 0;
  // "17,0.5" gives 17; a line that does not start with a number, or has no comma right after it,
  // gives nothing.
  const auto parsed = std::from_chars(line.data(), line.data() + line.size(), run);
  if (parsed.ec != std::errc() || parsed.ptr == line.data() + line.size() || *parsed.ptr != ',') return std::nullopt;
  return run;
}

}  // namespace

std::string resultsPackHeader() { return std::string(kPackLine); }

// Run 7 with the text "ok" and a line feed becomes "7 3", a line feed, then those 3 bytes. The
// byte count lets the text hold line feeds of its own.
std::string resultsPackEntry(uint64_t run, const std::string& resultText) {
  return std::to_string(run) + " " + std::to_string(resultText.size()) + "\n" + resultText;
}

MergedRuns::MergedRuns(const SweepDirectory& directory, std::string table)
    : directory_(directory), tablePath_(std::move(table)) {}

std::string MergedRuns::tableRows(uint64_t run) {
  std::string rows;
  if (!tableOpened_) {
    tableOpened_ = true;
    std::string ignored;
    // A table that cannot be opened is treated like no table: every run then gets empty rows.
    if (!tablePath_.empty() && !table_.open(tablePath_, ignored)) tablePath_.clear();
  }
  if (tablePath_.empty()) return rows;
  while (true) {
    if (!hasPending_) {
      if (!table_.next(pending_)) return rows;
      const auto owner = runOf(pending_);
      if (!owner) continue;
      pendingRun_ = *owner;
      hasPending_ = true;
    }
    // A row of a later run stays pending for a later call. Asked for run 3 with run 5 pending,
    // this returns nothing and keeps the row; rows of runs below the one asked for are dropped.
    if (pendingRun_ > run) return rows;
    if (pendingRun_ == run) rows += pending_;
    hasPending_ = false;
  }
}

std::optional<std::string> MergedRuns::packedResult(uint64_t run) {
  if (!packOpened_) {
    packOpened_ = true;
    std::string ignored, first;
    packGood_ = pack_.open(directory_.resultsPackPath(), ignored) && pack_.next(first) && first == kPackLine;
  }
  while (packGood_) {
    if (!packHasEntry_) {
      std::string line;
      uint64_t size = 0;
      // A malformed or cut-off entry ends the use of the pack for good, as the start of the next
      // entry is then unknown.
      packGood_ = pack_.next(line) && line.size() > 1 && line.back() == '\n';
      if (!packGood_) break;
      const char* end = line.data() + line.size() - 1;
      const auto parsedRun = std::from_chars(line.data(), end, packRun_);
      packGood_ = parsedRun.ec == std::errc() && parsedRun.ptr < end && *parsedRun.ptr == ' ' &&
                  std::from_chars(parsedRun.ptr + 1, end, size).ptr == end && pack_.read(size, packText_);
      if (!packGood_) break;
      packHasEntry_ = true;
    }
    if (packRun_ > run) return std::nullopt;
    packHasEntry_ = false;
    if (packRun_ == run) return packText_;
  }
  return std::nullopt;
}

std::optional<std::string> MergedRuns::resultText(uint64_t run) {
  // The pack is read past this run in any case, so that later runs find theirs.
  auto packed = packedResult(run);
  // The run's own file wins over its pack entry.
  if (auto own = readWholeFile(directory_.resultPath(run))) return own;
  return packed;
}

std::optional<std::string> MergedRuns::rows(uint64_t run, const std::string& summary) {
  const auto own = readWholeFile(directory_.ticksPath(run));
  std::string fromTable = tableRows(run);
  // An own file that does not match the summary is passed over for the table's rows, which must
  // match it too. Without rows in either place, only the summary of an empty text passes.
  if (own && fileSummary(own->size(), fnv1a(*own)) == summary) return own;
  if (fileSummary(fromTable.size(), fnv1a(fromTable)) != summary) return std::nullopt;
  return fromTable;
}

std::optional<RunResult> verifiedResult(const SweepDirectory& directory, uint64_t run, uint32_t seed,
                                        const RunSetup& setup, MergedRuns& runs, std::string* rows, std::string* text) {
  auto resultText = runs.resultText(run);
  auto result = resultText ? parseResult(*resultText) : std::nullopt;
  if (!result || result->run != run || result->seed != seed) return std::nullopt;
  // A failed run is returned without looking at ticks or state, and `rows` is left untouched.
  if (result->ok) {
    if (result->ticks != setup.ticks) return std::nullopt;
    auto ticksRows = runs.rows(run, result->ticksFile);
    if (!ticksRows) return std::nullopt;
    if (setup.states) {
      const auto bytes = readWholeFile(directory.statePath(run));
      if (!bytes || fileSummary(bytes->size(), fnv1a(*bytes)) != result->stateFile) return std::nullopt;
    }
    if (rows != nullptr) *rows = std::move(*ticksRows);
  }
  if (text != nullptr) *text = std::move(*resultText);
  return result;
}

std::optional<RunResult> verifiedResult(const SweepDirectory& directory, uint64_t run, uint32_t seed,
                                        const RunSetup& setup) {
  // A fresh reader starts at the head of the pack, so calls may come in any order, each reading
  // the pack anew. Without a table, tick rows can come only from the run's own file.
  MergedRuns own(directory, "");
  return verifiedResult(directory, run, seed, setup, own);
}

}  // namespace experiment
