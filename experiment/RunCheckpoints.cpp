/*
 * Keeps a run's ticks rows, marks and checkpoint in step, so that a later process can go on from
 * them. Resuming picks the mark that fits both the checkpoint and the rows on the disk; opening
 * the rows cuts the ticks file at that mark, and must come after resuming, since without an
 * accepted mark it deletes the checkpoint and empties the file. Writing extends a running size and
 * hash, which each save turns into the next mark.
 */
#include "experiment/RunCheckpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "experiment/RunFile.h"
#include "headless/Checkpoint.h"
#include "headless/Settings.h"
#include "platform/Errors.h"

namespace experiment {
namespace {

// The hash is padded to 16 digits because parseMarks refuses any other length: tick 100, size 2048
// and hash 0xab give "100 2048 00000000000000ab".
std::string markLine(const RowsMark& mark) {
  return platform::format("%" PRIu64 " %" PRIu64 " %016" PRIx64 "\n", mark.tick, mark.size, mark.hash);
}

// The FNV-1a hash of the first `size` bytes of the file at `path`, or
// nothing when it holds fewer.
std::optional<uint64_t> prefixHash(const std::string& path, uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads at most 65536 bytes at a time, so a size of 70000 takes chunks of 65536 and 4464. Size 0
  // gives the hash of no bytes, which is also where an empty ticks file starts.
  uint64_t hash = fnv1a({});
  std::vector<char> chunk(1 << 16);
  for (uint64_t left = size; left > 0;) {
    const auto want = static_cast<std::streamsize>(std::min<uint64_t>(left, chunk.size()));
    in.read(chunk.data(), want);
    if (in.gcount() != want) return std::nullopt;
    hash = fnv1a(std::string_view(chunk.data(), static_cast<size_t>(want)), hash);
    left -= static_cast<uint64_t>(want);
  }
  return hash;
}

}  // namespace

std::string formatMarks(const std::optional<RowsMark>& previous, const RowsMark& latest) {
  return (previous ? markLine(*previous) : std::string()) + markLine(latest);
}

std::vector<RowsMark> parseMarks(std::string_view text) {
  std::vector<RowsMark> marks;
  // Only text ended by a line feed counts as a line, so a tail that was cut off is dropped and the
  // marks before it stay. In "100 2048 00000000000000ab" the spaces are at 3 and 8: the tick is
  // the first 3 characters, the size the 4 from position 4, and the hash starts at 9.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
    const std::string_view line = text.substr(at, end - at);
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) break;
    const std::string_view hash = line.substr(second + 1);
    const auto tick = headless::parseWholeNumber(line.substr(0, first), UINT64_MAX, "tick").value;
    const auto size = headless::parseWholeNumber(line.substr(first + 1, second - first - 1), UINT64_MAX, "size").value;
    if (!tick || !size || hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string_view::npos) break;
    marks.push_back(RowsMark{*tick, *size, std::strtoull(std::string(hash).c_str(), nullptr, 16)});
  }
  return marks;
}

// Holds references to the plan and the directory, so both must outlive this object.
RunCheckpoints::RunCheckpoints(const RunPlan& plan, const SweepDirectory& directory, uint64_t ticks)
    : plan_(plan), directory_(directory), ticks_(ticks), hash_(fnv1a({})) {}

// Closes the stream when closeRows was not reached. The rows stay in the ticks file, where a later
// resume can check them against a mark.
RunCheckpoints::~RunCheckpoints() {
  if (stream_ != nullptr) std::fclose(stream_);
}

// Settings are compared by position, so the same ones in another order are refused too. Values are
// compared by their canonical text.
std::optional<std::string> RunCheckpoints::misfit(const headless::Checkpoint& checkpoint) const {
  if (checkpoint.seed != plan_.seed)
    return platform::format("it holds seed %u, the run's seed is %u", checkpoint.seed, plan_.seed);
  if (checkpoint.parameters.size() != plan_.settings().size()) return std::string("its parameters are not the run's");
  for (size_t i = 0; i < plan_.settings().size(); ++i) {
    const headless::Setting& held = checkpoint.parameters[i];
    const headless::Setting& wanted = plan_.settings()[i];
    if (held.name != wanted.name || held.canonicalText() != wanted.canonicalText())
      return "it holds " + held.name + "=" + held.canonicalText() + ", the run has " + wanted.name + "=" +
             wanted.canonicalText();
  }
  // Checkpoints are kept before the last tick only.
  if (checkpoint.tick >= ticks_)
    return platform::format("it holds %" PRIu64 " ticks, the run has %" PRIu64, checkpoint.tick, ticks_);
  return std::nullopt;
}

std::unique_ptr<headless::Simulation> RunCheckpoints::resume(std::string& note) {
  const std::string path = directory_.checkpointPath(plan_.run);
  if (!hasCheckpoint(plan_.run, directory_)) return nullptr;
  auto refuse = [&](const std::string& why) -> std::unique_ptr<headless::Simulation> {
    note = "the checkpoint `" + path + "' is not taken (" + why + "): run " + std::to_string(plan_.run) +
           " starts again from tick 0";
    return nullptr;
  };
  // The lattices are checked here and read again, straight into the model.
  headless::Reading<headless::Checkpoint> read =
      headless::parseCheckpointFile(path, headless::CheckpointParts{false, nullptr, nullptr, true});
  if (!read) return refuse(read.error);
  const headless::Checkpoint& checkpoint = *read.value;
  if (const auto why = misfit(checkpoint)) return refuse(*why);
  std::optional<RowsMark> mark;
  // A missing marks file reads as empty text, gives no mark and so refuses the checkpoint.
  for (const RowsMark& m : parseMarks(readWholeFile(directory_.marksPath(plan_.run)).value_or("")))
    if (m.tick == checkpoint.tick) mark = m;
  if (!mark) return refuse(platform::format("no mark says where the ticks rows stood at tick %" PRIu64, checkpoint.tick));
  const std::optional<uint64_t> rowsHash = prefixHash(directory_.ticksPath(plan_.run), mark->size);
  if (!rowsHash || *rowsHash != mark->hash)
    return refuse(platform::format("the ticks rows before tick %" PRIu64 " are not those it was kept with", checkpoint.tick));
  std::string error;
  std::unique_ptr<headless::Simulation> simulation =
      headless::Simulation::resume(checkpoint, headless::latticesFromFile(path, checkpoint), error);
  if (!simulation) return refuse(error);
  // Set only when every check has passed, as openRows relies on it. previous_ takes the same mark,
  // so that the next save still lists the checkpoint that stands on the disk until it is replaced.
  resumedAt_ = mark;
  previous_ = mark;
  return simulation;
}

bool RunCheckpoints::openRows(std::string& error) {
  const std::string path = directory_.ticksPath(plan_.run);
  // A checkpoint not taken would only be refused again.
  if (!resumedAt_) removeCheckpoint(plan_.run, directory_);
  const uint64_t keep = resumedAt_ ? resumedAt_->size : 0;
  // Opened without O_TRUNC, since the rows before the mark must survive. ftruncate cuts off those
  // after it, which the resumed run writes again, and the seek puts the first new row at the end;
  // fdopen with "w" does not truncate.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(keep)) != 0 || lseek(fd, 0, SEEK_END) < 0 ||
      (stream_ = fdopen(fd, "w")) == nullptr) {
    error = "cannot write `" + path + "': " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  // Size and hash go on from the mark, so they describe the whole file and not only the rows of
  // this process.
  size_ = keep;
  hash_ = resumedAt_ ? resumedAt_->hash : fnv1a({});
  return true;
}

void RunCheckpoints::write(std::string_view rows) {
  if (stream_ == nullptr) return;
  // A failed write is not reported here: the stream's error flag keeps it, and save and closeRows
  // test that flag.
  std::fwrite(rows.data(), 1, rows.size(), stream_);
  size_ += rows.size();
  hash_ = fnv1a(rows, hash_);
}

bool RunCheckpoints::save(const headless::Simulation& simulation, std::string& error) {
  const std::string rowsPath = directory_.ticksPath(plan_.run);
  // fflush hands the buffered rows to the system and fdatasync puts them on the disk, before any
  // mark names them.
  if (stream_ == nullptr || std::fflush(stream_) != 0 || std::ferror(stream_) != 0 || fdatasync(fileno(stream_)) != 0) {
    error = "cannot write `" + rowsPath + "': " + std::strerror(errno);
    return false;
  }
  const RowsMark now{simulation.getTicksRun(), size_, hash_};
  {
    // Durable: the checkpoint must not stand on the disk before its mark.
    RunFile marks(directory_.marksPath(plan_.run), error);
    if (!marks.isOpen()) return false;
    // Both marks are needed because a stop before the checkpoint below is replaced leaves the
    // older one. With a checkpoint every 100 ticks, the save at 200 writes marks for 100 and 200;
    // killed here, the run still finds the mark of its checkpoint at 100.
    marks.write(formatMarks(previous_, now));
    if (!marks.commitDurably(error)) return false;
  }
  RunFile checkpoint(directory_.checkpointPath(plan_.run), error);
  if (!checkpoint.isOpen()) return false;
  headless::writeCheckpoint(simulation.checkpointSource(), [&checkpoint](std::string_view chunk) { checkpoint.write(chunk); });
  if (!checkpoint.commitDurably(error)) return false;
  // Moves on only once the new checkpoint is committed; the next save writes this mark beside its
  // own.
  previous_ = now;
  return true;
}

bool RunCheckpoints::closeRows(std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write `" + directory_.ticksPath(plan_.run) + "'";
    return false;
  }
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // Kept now because fclose, which runs even after a failed flush, may change errno.
  const int problem = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && closed) return true;
  error = "cannot write `" + directory_.ticksPath(plan_.run) + "': " + std::strerror(written ? errno : problem);
  return false;
}

bool hasCheckpoint(uint64_t run, const SweepDirectory& directory) {
  struct stat info {};
  return stat(directory.checkpointPath(run).c_str(), &info) == 0;
}

// The checkpoint goes first: a stop between the two leaves marks alone, which resume ignores,
// while the other order would leave a checkpoint without its mark.
void removeCheckpoint(uint64_t run, const SweepDirectory& directory) {
  unlink(directory.checkpointPath(run).c_str());
  unlink(directory.marksPath(run).c_str());
}

}  // namespace experiment
