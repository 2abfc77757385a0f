#include "experiment/SweepSummary.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "experiment/TableText.h"
#include "model/TickStatistics.h"

namespace experiment {
namespace {

// The numbers of a row after its run: tick, then the statistics.
bool numbersOf(std::string_view row, std::vector<double>& out) {
  out.clear();
  const size_t comma = row.find(',');
  if (comma == std::string_view::npos) return false;
  const char* at = row.data() + comma + 1;
  const char* end = row.data() + row.size();
  while (at < end) {
    double v = 0;
    const char* next = readReal(at, end, v);
    if (next == nullptr) return false;
    out.push_back(v);
    at = next;
    if (at < end && *at++ != ',') return false;
  }
  return true;
}

// Calls `each` with every line of `text` (without its line feed).
template <class Each>
void forEachLine(std::string_view text, Each&& each) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(at, end - at));
    at = end + 1;
  }
}

// An unnamed file in `folder`, gone when closed.
std::FILE* unnamedFile(const std::string& folder, std::string& error) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without O_TMPFILE: a named one, unlinked at once.
    std::string pattern = folder + "/.summary.tmpXXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
  }
  std::FILE* file = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (file == nullptr) {
    error = "cannot make a file for the summary in `" + folder + "': " + std::strerror(errno);
    if (fd >= 0) close(fd);
  }
  return file;
}

}  // namespace

std::string summaryHeader() {
  std::string out = "point,tick,runs";
  for (const std::string& name : statisticNames())
    for (const char* part : {"_mean", "_sd", "_min", "_max"}) out += "," + name + part;
  return out + "\n";
}

PointSummary::PointSummary(std::string spillFolder, size_t spillBytes)
    : spillFolder_(std::move(spillFolder)), spillBytes_(spillBytes) {}

PointSummary::~PointSummary() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void PointSummary::firstPass(std::string_view rows) {
  const size_t statistics = model::kTickStatisticCount;
  forEachLine(rows, [&](std::string_view row) {
    if (!numbersOf(row, numbers_) || numbers_.size() != statistics + 1) return;
    Tick& tick = ticks_[static_cast<uint64_t>(numbers_[0])];
    tick.cells.resize(statistics);
    for (size_t s = 0; s < statistics; ++s) {
      Cell& cell = tick.cells[s];
      const double v = numbers_[s + 1];
      // The first value as min_element and max_element keep it: replaced only by a strictly smaller or larger one.
      if (tick.count == 0) {
        cell.minimum = cell.maximum = v;
      } else {
        if (v < cell.minimum) cell.minimum = v;
        if (cell.maximum < v) cell.maximum = v;
      }
      cell.sum += v;
    }
    ++tick.count;
  });
}

void PointSummary::secondPass(std::string_view rows) {
  const size_t statistics = model::kTickStatisticCount;
  forEachLine(rows, [&](std::string_view row) {
    if (!numbersOf(row, numbers_) || numbers_.size() != statistics + 1) return;
    Tick& tick = ticks_[static_cast<uint64_t>(numbers_[0])];
    const double count = static_cast<double>(tick.count);
    for (size_t s = 0; s < statistics; ++s) {
      Cell& cell = tick.cells[s];
      const double mean = cell.sum / count;
      const double deviation = numbers_[s + 1] - mean;
      cell.squares += deviation * deviation;
    }
  });
}

bool PointSummary::add(std::string_view replicateRows, std::string& error) {
  firstPass(replicateRows);
  // Whole replicates only, each ending in a line feed, so that the second pass sees the same lines.
  const bool needsEnd = !replicateRows.empty() && replicateRows.back() != '\n';
  if (spill_ == nullptr && held_.size() + replicateRows.size() + 1 > spillBytes_) {
    spill_ = unnamedFile(spillFolder_, error);
    if (spill_ == nullptr) return false;
    if (std::fwrite(held_.data(), 1, held_.size(), spill_) != held_.size()) {
      error = "cannot write the summary's file in `" + spillFolder_ + "': " + std::strerror(errno);
      return false;
    }
    std::string().swap(held_);
  }
  if (spill_ == nullptr) {
    // Room for the spill size at once (a large block, whose pages count
    // only once written): the string is never copied to grow, and the
    // memory held stays below spillBytes_ whatever the number of replicates.
    if (held_.capacity() < spillBytes_) held_.reserve(spillBytes_);
    held_.append(replicateRows);
    if (needsEnd) held_ += '\n';
    return true;
  }
  if (std::fwrite(replicateRows.data(), 1, replicateRows.size(), spill_) != replicateRows.size() ||
      (needsEnd && std::fputc('\n', spill_) == EOF)) {
    error = "cannot write the summary's file in `" + spillFolder_ + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool PointSummary::finish(uint64_t point, std::string& rows, std::string& error) {
  rows.clear();
  bool ok = true;
  if (spill_ == nullptr) {
    secondPass(held_);
  } else {
    // Read back in pieces of whole lines.
    ok = std::fflush(spill_) == 0 && std::fseek(spill_, 0, SEEK_SET) == 0;
    std::string piece;
    char chunk[1 << 16];
    while (ok) {
      const size_t got = std::fread(chunk, 1, sizeof chunk, spill_);
      if (got == 0) break;
      piece.append(chunk, got);
      const size_t lastEnd = piece.rfind('\n');
      if (lastEnd == std::string::npos) continue;
      secondPass(std::string_view(piece).substr(0, lastEnd + 1));
      piece.erase(0, lastEnd + 1);
    }
    if (ok && std::ferror(spill_)) ok = false;
    if (ok) secondPass(piece);
    if (!ok) error = "cannot read back the summary's file in `" + spillFolder_ + "': " + std::strerror(errno);
    std::fclose(spill_);
    spill_ = nullptr;
  }
  if (ok)
    for (const auto& [tick, values] : ticks_) {
      rows += std::to_string(point) + "," + std::to_string(tick) + "," + std::to_string(values.count);
      const double count = static_cast<double>(values.count);
      for (const Cell& cell : values.cells) {
        const double deviation = values.count < 2 ? std::numeric_limits<double>::quiet_NaN()
                                                  : std::sqrt(cell.squares / static_cast<double>(values.count - 1));
        rows += "," + realField(cell.sum / count) + "," + realField(deviation) + "," + realField(cell.minimum) + "," +
                realField(cell.maximum);
      }
      rows += "\n";
    }
  ticks_.clear();
  held_.clear();  // its room kept for the next point
  return ok;
}

std::string summaryRows(uint64_t point, const std::vector<std::string_view>& replicateRows) {
  PointSummary summary("/tmp");
  std::string rows, error;
  for (std::string_view text : replicateRows) summary.add(text, error);
  summary.finish(point, rows, error);
  return rows;
}

}  // namespace experiment
