#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/TemporaryNames.h"

namespace platform {
namespace {

// Temporaries to remove from a signal handler: plain pointers to strings
// owned by the AtomicFile objects, set after the string exists and cleared
// before it goes.
constexpr int kCleanupSlots = 16;
const char* volatile cleanupPaths[kCleanupSlots] = {};
// The process that made each temporary: a forked child that inherits the
// table (and the handlers) must not remove its parent's files when it ends.
volatile pid_t cleanupOwners[kCleanupSlots] = {};

int claimSlot(const char* path) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanupPaths[i] == nullptr) {
      cleanupOwners[i] = getpid();
      cleanupPaths[i] = path;
      return i;
    }
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0) cleanupPaths[slot] = nullptr;
}

void unlinkTemporaries() {
  const pid_t self = getpid();
  for (int i = 0; i < kCleanupSlots; ++i)
    if (const char* path = cleanupPaths[i]; path != nullptr && cleanupOwners[i] == self) unlink(path);
}

// The signals whose default action ends the process and that a handler can
// catch: everything but SIGKILL and SIGSTOP, and but the ones that stop or
// are ignored by default (SIGTSTP, SIGCHLD, SIGWINCH...).
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGABRT, SIGBUS,  SIGFPE,
                                       SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                                       SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

sigset_t terminatingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kTerminatingSignals) sigaddset(&set, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&set, signalNumber);
  return set;
}

// Removes the temporaries, then ends the process by the same signal with its
// default action, so that the parent sees what ended it.
extern "C" void removeTemporaries(int signalNumber) {
  const int savedErrno = errno;
  unlinkTemporaries();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  raise(signalNumber);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  errno = savedErrno;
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

// Gives the temporary `fd` the owner and group of the file it replaces
// (`name` in the directory open at `directoryFd`), where this process may
// set them, and returns the mode it is to have: the
// old file's, its set-id bits only with the owner or group they belong to; a
// new file's mode for a new file. The mode is set once the contents are
// written (AtomicFile::finish): a write by a process without the privilege
// to keep them clears the set-id bits, and the temporary stays private
// while it is being written.
mode_t takeOverAttributes(int fd, int directoryFd, const std::string& name) {
  struct stat old {};
  if (fstatat(directoryFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
    return creationMode();
  struct stat now {};
  fstat(fd, &now);
  bool ownerKept = now.st_uid == old.st_uid;
  bool groupKept = now.st_gid == old.st_gid;
  if (!ownerKept || !groupKept) {
    if (fchown(fd, old.st_uid, old.st_gid) == 0) {
      ownerKept = groupKept = true;
    } else if (!groupKept && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
      groupKept = true;
    }
  }
  mode_t mode = old.st_mode & 07777;
  if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

// The longest name the directory open at `directoryFd` takes.
size_t nameMaxOf(int directoryFd) {
  const long limit = fpathconf(directoryFd, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// Six characters of the kind mkstemp puts in place of its XXXXXX.
std::string randomCharacters() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: a clock and a counter, which O_EXCL makes safe enough.
    static std::atomic<unsigned> counter{0};
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 6364136223846793005ull + ++counter + static_cast<uint64_t>(getpid());
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix >> 56);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string out;
  for (const unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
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

// Where an output named `path` ends up: the file it reaches (through links
// and the process's own descriptors), or, for a file yet to be made, its
// place with the directory resolved. False when that cannot be told.
struct Reach {
  bool exists = false;
  bool replaced = false;  // renamed over, not written in place
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;
};

bool reach(const std::string& path, Reach& out) {
  struct stat info {};
  if (const int own = ownDescriptorOf(path); own >= 0) {
    if (fstat(own, &info) != 0) return false;
    out = Reach{true, false, info.st_dev, info.st_ino, {}};
    return true;
  }
  if (stat(path.c_str(), &info) == 0) {
    out = Reach{true, S_ISREG(info.st_mode), info.st_dev, info.st_ino, {}};
    return true;
  }
  std::string destination = path;
  if (!followLinks(destination)) return false;
  char* directory = realpath(directoryOf(destination).c_str(), nullptr);
  if (directory == nullptr) return false;
  out = Reach{false, true, 0, 0, std::string(directory) + "/" + baseNameOf(destination)};
  std::free(directory);
  return true;
}

}  // namespace

TerminatingSignalsHeld::TerminatingSignalsHeld() {
  const sigset_t set = terminatingSignalSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

std::unique_ptr<AtomicFile> AtomicFile::openInPlace(const std::string& target, int fd, std::string& error) {
  std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "w");
  if (stream == nullptr) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    error = describe(target, saved);
    return nullptr;
  }
  return std::unique_ptr<AtomicFile>(new AtomicFile(target, target, std::string(), stream, true));
}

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
    return openInPlace(target, fcntl(own, F_DUPFD_CLOEXEC, 0), error);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device, a pipe or a socket, also behind links (/dev/stdout): it takes
    // the bytes itself; a rename would replace it.
    return openInPlace(target, ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY), error);
  }
  // Through links to the file they name, so that the links survive.
  std::string destination = target;
  if (!followLinks(destination)) {
    error = describe(target, errno);
    return nullptr;
  }
  const std::string directoryName = directoryOf(destination);
  const int directory = ::open(directoryName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    error = describe(target, errno);
    return nullptr;
  }
  const std::string name = baseNameOf(destination);
  return openTemporary(directory, directoryName, name, target, std::move(destination), error);
}

std::unique_ptr<AtomicFile> AtomicFile::openInDirectory(int directoryFd, const std::string& directoryName,
                                                        const std::string& name, std::string& error) {
  const std::string target = directoryName + "/" + name;
  struct stat info {};
  if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    error = "cannot write `" + target + "': " +
            (S_ISLNK(info.st_mode)  ? "it is a symbolic link, which is not followed here"
             : S_ISDIR(info.st_mode) ? "it is a directory"
                                     : "it is not a regular file");
    return nullptr;
  }
  const int directory = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
  if (directory < 0) {
    error = describe(target, errno);
    return nullptr;
  }
  return openTemporary(directory, directoryName, name, target, target, error);
}

std::unique_ptr<AtomicFile> AtomicFile::openTemporary(int directoryFd, const std::string& directoryName,
                                                      const std::string& name, const std::string& target,
                                                      std::string destination, std::string& error) {
  const size_t nameMax = nameMaxOf(directoryFd);
  const TemporaryWriter writer = thisWriter();
  // From its creation the temporary is known to the signal handlers: the
  // signals wait while it is created and registered (a signal in between
  // would leave a file that no handler knows of).
  TerminatingSignalsHeld held;
  std::string temporaryName;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporaryName = platform::temporaryName(name, writer, nameMax, randomCharacters());
    fd = openat(directoryFd, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = describe(target, errno);
    close(directoryFd);
    return nullptr;
  }
  // The file is private while it is written; it gets the mode of the file it
  // replaces when it is finished.
  const mode_t mode = takeOverAttributes(fd, directoryFd, name);
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    const int saved = errno;
    close(fd);
    unlinkat(directoryFd, temporaryName.c_str(), 0);
    close(directoryFd);
    error = describe(target, saved);
    return nullptr;
  }
  auto file = std::unique_ptr<AtomicFile>(
      new AtomicFile(target, std::move(destination), directoryName + "/" + temporaryName, stream, false));
  file->mode_ = mode;
  file->directoryFd_ = directoryFd;
  file->temporaryName_ = std::move(temporaryName);
  file->destinationName_ = name;
  return file;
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

AtomicFile::~AtomicFile() {
  discard();
  if (directoryFd_ >= 0) close(directoryFd_);
}

size_t AtomicFile::removeStaleTemporaries() const {
  if (directoryFd_ < 0) return 0;
  const std::string base = cutBase(destinationName_, nameMaxOf(directoryFd_));
  return platform::removeStaleTemporaries(directoryFd_, [&base](std::string_view of) { return of == base; });
}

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
  // A file system without modes refuses this; the file is written all the same.
  if (problem == 0 && !inPlace_) fchmod(fileno(stream_), static_cast<mode_t>(mode_));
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
  {
    TerminatingSignalsHeld held;
    if (renameat(directoryFd_, temporaryName_.c_str(), directoryFd_, destinationName_.c_str()) != 0) {
      const int problem = errno;
      discard();
      error = failure(problem);
      return false;
    }
    releaseSlot(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  finished_ = false;
  // Make the rename itself durable.
  const int directory = openat(directoryFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    TerminatingSignalsHeld held;
    unlinkat(directoryFd_, temporaryName_.c_str(), 0);
    releaseSlot(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  finished_ = false;
}

void AtomicFile::installCleanupHandlers() {
  struct sigaction cleanup {};
  cleanup.sa_handler = removeTemporaries;
  // One handler at a time: a second signal waits until the first has ended the process.
  cleanup.sa_mask = terminatingSignalSet();
  auto install = [&cleanup](int signalNumber) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) return;
    // An inherited "ignore" (nohup's SIGHUP) stays, and so does a handler
    // someone else installed (a sanitizer's, for the faults).
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    sigaction(signalNumber, &cleanup, nullptr);
  };
  for (int signalNumber : kTerminatingSignals) install(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) install(signalNumber);
}

bool AtomicFile::sameFile(const std::string& first, const std::string& second) {
  Reach a;
  Reach b;
  if (!reach(first, a) || !reach(second, b)) return first == second;
  // A device, a pipe or a descriptor takes both outputs' bytes as they come.
  if (!a.replaced && !b.replaced) return false;
  if (a.exists != b.exists) return false;
  return a.exists ? a.device == b.device && a.inode == b.inode : a.place == b.place;
}

void AtomicFile::removeOpenTemporaries() {
  TerminatingSignalsHeld held;
  unlinkTemporaries();
}

bool AtomicFile::writeWhole(const std::string& target, std::string_view bytes, std::string& error) {
  std::unique_ptr<AtomicFile> file = open(target, error);
  if (!file) return false;
  file->write(bytes);
  return file->commit(error);
}

}  // namespace platform
