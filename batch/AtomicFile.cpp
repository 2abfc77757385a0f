#include "batch/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace batch {
namespace {

// Temporaries to remove from a signal handler: plain pointers to strings
// owned by the AtomicFile objects, set after the string exists and cleared
// before it goes.
constexpr int kCleanupSlots = 16;
const char* volatile cleanupPaths[kCleanupSlots] = {};

int claimSlot(const char* path) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanupPaths[i] == nullptr) {
      cleanupPaths[i] = path;
      return i;
    }
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0) cleanupPaths[slot] = nullptr;
}

extern "C" void removeTemporaries(int signalNumber) {
  for (int i = 0; i < kCleanupSlots; ++i)
    if (const char* path = cleanupPaths[i]) unlink(path);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666) & ~mask;
}

std::string describe(const std::string& target, int errorNumber) {
  return "cannot write `" + target + "': " + std::strerror(errorNumber);
}

// The path at the end of the chain of symbolic links that starts at `path`
// (the path itself when it is no link); relative link contents count from the
// directory of the link. False with errno ELOOP after too many links.
bool followLinks(std::string& path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::vector<char> contents(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = readlink(path.c_str(), contents.data(), contents.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= contents.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(contents.data(), static_cast<size_t>(length));
    path = !next.empty() && next.front() == '/' ? next : directoryOf(path) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// The number of this process's own descriptor that `path` names through its
// chain of links (/dev/stdout, /dev/fd/N, /proc/self/fd/N), or -1. Such a
// link names an open descriptor, not a place for a new file: renaming a file
// over what it leads to, or opening that anew at offset 0, would cut or
// overwrite what the descriptor's other writers put there.
int ownDescriptorOf(std::string path) {
  const std::string ownTable = "/proc/" + std::to_string(getpid()) + "/fd";
  for (int depth = 0; depth < 40; ++depth) {
    const std::string base = baseNameOf(path);
    if (!base.empty() && base.size() < 10 && base.find_first_not_of("0123456789") == std::string::npos) {
      char* directory = realpath(directoryOf(path).c_str(), nullptr);
      const bool own = directory != nullptr && ownTable == directory;
      std::free(directory);
      if (own) return std::stoi(base);
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
    std::vector<char> contents(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = readlink(path.c_str(), contents.data(), contents.size());
    if (length < 0 || static_cast<size_t>(length) >= contents.size()) return -1;
    std::string next(contents.data(), static_cast<size_t>(length));
    path = !next.empty() && next.front() == '/' ? next : directoryOf(path) + "/" + next;
  }
  return -1;
}

}  // namespace

std::unique_ptr<AtomicFile> AtomicFile::open(const std::string& target, std::string& error) {
  if (target.empty()) {
    error = describe(target, ENOENT);
    return nullptr;
  }
  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if ((exists && S_ISDIR(info.st_mode)) || target.back() == '/') {
    error = describe(target, EISDIR);
    return nullptr;
  }
  if (const int own = ownDescriptorOf(target); own >= 0) {
    // One of this process's descriptors: written in place, at its position.
    const int fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "w");
    if (stream == nullptr) {
      const int saved = errno;
      if (fd >= 0) close(fd);
      error = describe(target, saved);
      return nullptr;
    }
    return std::unique_ptr<AtomicFile>(new AtomicFile(target, target, std::string(), stream, true));
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device, a pipe or a socket, also behind links (/dev/stdout): it takes
    // the bytes itself; a rename would replace it.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "w");
    if (stream == nullptr) {
      const int saved = errno;
      if (fd >= 0) close(fd);
      error = describe(target, saved);
      return nullptr;
    }
    return std::unique_ptr<AtomicFile>(new AtomicFile(target, target, std::string(), stream, true));
  }
  // Through links to the file they name, so that the links survive.
  std::string destination = target;
  if (!followLinks(destination)) {
    error = describe(target, errno);
    return nullptr;
  }
  std::string pattern = directoryOf(destination) + "/." + baseNameOf(destination) + ".tmpXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    error = describe(target, errno);
    return nullptr;
  }
  // mkstemp makes the file private; give it the mode a newly created file gets.
  fchmod(fd, creationMode());
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    const int saved = errno;
    close(fd);
    unlink(buffer.data());
    error = describe(target, saved);
    return nullptr;
  }
  return std::unique_ptr<AtomicFile>(
      new AtomicFile(target, std::move(destination), std::string(buffer.data()), stream, false));
}

AtomicFile::AtomicFile(std::string target, std::string destination, std::string temporary, std::FILE* stream,
                       bool inPlace)
    : target_(std::move(target)),
      destination_(std::move(destination)),
      temporary_(std::move(temporary)),
      stream_(stream),
      inPlace_(inPlace) {
  if (!temporary_.empty()) slot_ = claimSlot(temporary_.c_str());
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(std::string_view bytes) {
  if (stream_ == nullptr || firstErrno_ != 0 || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) firstErrno_ = errno ? errno : EIO;
}

std::string AtomicFile::failure(int errorNumber) const { return describe(target_, errorNumber); }

bool AtomicFile::finish(std::string& error) {
  if (stream_ == nullptr) {
    error = failure(EBADF);
    return false;
  }
  int problem = firstErrno_;
  if (problem == 0 && std::fflush(stream_) != 0) problem = errno ? errno : EIO;
  // A pipe or a terminal has nothing to sync.
  if (problem == 0 && !inPlace_ && fsync(fileno(stream_)) != 0) problem = errno;
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (problem == 0 && closed != 0) problem = errno ? errno : EIO;
  if (problem != 0) {
    discard();
    error = failure(problem);
    return false;
  }
  finished_ = true;
  return true;
}

bool AtomicFile::publish(std::string& error) {
  if (finished_ && inPlace_) {
    finished_ = false;
    return true;
  }
  if (!finished_ || temporary_.empty()) {
    error = failure(EBADF);
    return false;
  }
  if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    const int problem = errno;
    discard();
    error = failure(problem);
    return false;
  }
  releaseSlot(slot_);
  slot_ = -1;
  temporary_.clear();
  finished_ = false;
  // Make the rename itself durable.
  const int directory = ::open(directoryOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    releaseSlot(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  finished_ = false;
}

void AtomicFile::installCleanupHandlers() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) std::signal(signalNumber, removeTemporaries);
}

}  // namespace batch
