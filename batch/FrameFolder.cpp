/*
 * Keeps a run's numbered PNG frames in one directory, held open by descriptor from the first check
 * to the last write. Opening makes the directory if needed, then scans it and either refuses it or
 * clears frames that do not belong to the run, so a folder is handed out only after that scan
 * succeeds. Tick counts and file names convert both ways, and the scan relies on this to tell
 * frames from unrelated files, which it leaves alone.
 */
#include "batch/FrameFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/TemporaryNames.h"

namespace batch {

std::string FrameFolder::nameOf(uint64_t ticks) { return platform::format("frame-%06" PRIu64 ".png", ticks); }

std::optional<uint64_t> FrameFolder::ticksOf(std::string_view name) {
  constexpr std::string_view kPrefix = "frame-";
  constexpr std::string_view kSuffix = ".png";
  // The length test comes first so that prefix and suffix cannot overlap and the subtraction below
  // cannot wrap. Six is the least number of digits, not the most: tick 1234567 gives
  // "frame-1234567.png".
  if (name.size() < kPrefix.size() + 6 + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  uint64_t ticks = 0;
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), ticks);
  // Parsing stops at the first non-digit without an error, so "12345x" is caught only by the end
  // test; a number beyond 64 bits is caught by the error code.
  if (problem != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Only the spelling nameOf gives ("frame-0000012.png" is no frame's).
  if (nameOf(ticks) != name) return std::nullopt;
  return ticks;
}

std::unique_ptr<FrameFolder> FrameFolder::open(const std::string& directory, uint64_t startTick, bool overwrite,
                                               std::string& error) {
  const bool made = mkdir(directory.c_str(), 0777) == 0;
  // An existing path passes here even if it is no directory; O_DIRECTORY makes the open below fail
  // for it.
  if (!made && errno != EEXIST) {
    error = "cannot make the frame directory `" + directory + "': " + std::strerror(errno);
    return nullptr;
  }
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write frames into `" + directory + "': " + std::strerror(errno);
    return nullptr;
  }
  // From here the object owns the descriptor, so every early return closes it and removes a
  // directory made by this call.
  std::unique_ptr<FrameFolder> folder(new FrameFolder(directory, fd, made));
  if (faccessat(fd, ".", W_OK | X_OK, 0) != 0) {
    error = "cannot write frames into `" + directory + "': " + std::strerror(errno);
    return nullptr;
  }
  if (std::optional<std::string> refusal = folder->check(startTick, overwrite)) {
    error = std::move(*refusal);
    return nullptr;
  }
  return folder;
}

std::optional<std::string> FrameFolder::check(uint64_t startTick, bool overwrite) {
  // A second descriptor is needed because closedir closes the one given to fdopendir, while fd_
  // must stay open for later writes.
  const int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
  if (entries == nullptr) {
    const int problem = errno;
    if (listing >= 0) close(listing);
    return "cannot read the frame directory `" + directory_ + "': " + std::strerror(problem);
  }
  // Names are only collected during the listing, so a refusal comes before anything is deleted.
  // With startTick 500, frame-000500.png is kept and frame-000600.png is foreign; with startTick 0
  // even frame-000000.png is foreign.
  std::vector<std::string> foreign;
  std::vector<std::string> notFiles;
  while (const dirent* entry = readdir(entries)) {
    const std::optional<uint64_t> ticks = ticksOf(entry->d_name);
    if (!ticks) continue;
    struct stat info {};
    if (fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) {
      notFiles.push_back(platform::format("`%s/%s' is %s", directory_.c_str(), entry->d_name,
                                          S_ISLNK(info.st_mode)   ? "a symbolic link, which a frame is never written through"
                                          : S_ISDIR(info.st_mode) ? "a directory"
                                                                  : "not a regular file"));
      continue;
    }
    // A resumed run's own earlier frames are those up to its checkpoint.
    if (startTick == 0 || *ticks > startTick) foreign.emplace_back(entry->d_name);
  }
  closedir(entries);
  if (!notFiles.empty()) {
    std::sort(notFiles.begin(), notFiles.end());
    return "cannot write frames into `" + directory_ + "': " + notFiles.front();
  }
  if (!foreign.empty()) {
    std::sort(foreign.begin(), foreign.end());
    if (!overwrite) {
      const std::string which = foreign.size() == 1 ? foreign.front() : foreign.front() + " to " + foreign.back();
      return platform::format("cannot write frames into `%s': it holds %zu frame%s of another run (%s); "
                              "--frames-overwrite removes them, or name another folder",
                              directory_.c_str(), foreign.size(), foreign.size() == 1 ? "" : "s", which.c_str());
    }
    for (const std::string& name : foreign)
      if (unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
        return "cannot remove `" + directory_ + "/" + name + "': " + std::strerror(errno);
  }
  // Reached only once the folder is accepted, so a refused run leaves existing temporaries
  // untouched.
  platform::removeStaleTemporaries(fd_, [](std::string_view base) { return ticksOf(base).has_value(); });
  return std::nullopt;
}

FrameFolder::~FrameFolder() {
  close(fd_);
  // A refused run leaves no folder it made; one that holds anything stays.
  if (made_) rmdir(directory_.c_str());
}

std::string FrameFolder::pathOf(uint64_t ticks) const { return directory_ + "/" + nameOf(ticks); }

bool FrameFolder::write(uint64_t ticks, std::string_view png, std::string& error) {
  std::unique_ptr<platform::AtomicFile> file = platform::AtomicFile::openInDirectory(fd_, directory_, nameOf(ticks), error);
  if (!file) return false;
  file->write(png);
  return file->commit(error);
}

}  // namespace batch
