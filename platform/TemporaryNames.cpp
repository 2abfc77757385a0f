#include "platform/TemporaryNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kMarker = ".tmp-";
constexpr size_t kTagDigits = 8;
constexpr size_t kRandomCharacters = 6;
// The longest pid written (a 32-bit pid_t), so that the cut of NAME does not
// depend on the writer's pid.
constexpr size_t kPidDigits = 10;
// "." NAME ".tmp-" PID "-" HOST "-" PROGRAM "-" XXXXXX, NAME aside.
constexpr size_t kAdded = 1 + kMarker.size() + kPidDigits + 1 + kTagDigits + 1 + kTagDigits + 1 + kRandomCharacters;

uint32_t fnv1a32(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// The program file of the process `pid` names ("self" for this one), without
// the mark of a file replaced since it was started (a rebuild while it runs);
// empty when it cannot be read (errno says why).
std::string programFileOf(const std::string& pid) {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  std::string path(buffer.data(), static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

uint32_t programTag(const std::string& file) { return file.empty() ? 0 : fnv1a32(file) | 1u; }

uint32_t hostTag() {
  std::string identity;
  struct utsname names {};
  if (uname(&names) == 0) identity = names.nodename;
  // Process ids mean one thing only within one pid namespace.
  struct stat ns {};
  identity += stat("/proc/self/ns/pid", &ns) == 0 ? "/" + std::to_string(ns.st_ino) : std::string("/?");
  return fnv1a32(identity);
}

bool isHex(std::string_view word) {
  if (word.size() != kTagDigits) return false;
  for (const char c : word)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

uint32_t hexValue(std::string_view word) {
  uint32_t value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value, 16);
  return value;
}

bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TemporaryWriter thisWriter() {
  // The tags stay for the process's life; a forked child keeps them and has its own pid.
  static const uint32_t host = hostTag();
  static const uint32_t program = programTag(programFileOf("self"));
  return TemporaryWriter{getpid(), host, program};
}

std::string cutBase(std::string_view base, size_t nameMax) {
  return std::string(base.substr(0, nameMax > kAdded ? nameMax - kAdded : 0));
}

std::string temporaryName(std::string_view base, const TemporaryWriter& writer, size_t nameMax,
                          std::string_view random) {
  char tags[64];
  std::snprintf(tags, sizeof tags, "%ld-%08x-%08x-", static_cast<long>(writer.pid), writer.host, writer.program);
  return "." + cutBase(base, nameMax) + std::string(kMarker) + tags + std::string(random);
}

std::optional<ParsedTemporary> parseTemporaryName(std::string_view entry) {
  // Read from the end, which has a fixed shape; NAME may hold anything.
  constexpr size_t kTail = 1 + kTagDigits + 1 + kTagDigits + 1 + kRandomCharacters;
  if (entry.size() < 1 + kMarker.size() + 1 + kTail || entry.front() != '.') return std::nullopt;
  const std::string_view tail = entry.substr(entry.size() - kTail);
  const std::string_view head = entry.substr(0, entry.size() - kTail);
  if (tail[0] != '-' || tail[1 + kTagDigits] != '-' || tail[2 + 2 * kTagDigits] != '-') return std::nullopt;
  const std::string_view host = tail.substr(1, kTagDigits);
  const std::string_view program = tail.substr(2 + kTagDigits, kTagDigits);
  for (const char c : tail.substr(kTail - kRandomCharacters))
    if (!isAlphanumeric(c)) return std::nullopt;
  if (!isHex(host) || !isHex(program)) return std::nullopt;
  const size_t marker = head.rfind(kMarker);
  if (marker == std::string_view::npos || marker < 1) return std::nullopt;
  const std::string_view digits = head.substr(marker + kMarker.size());
  if (digits.empty() || digits.size() > kPidDigits || digits.front() == '0') return std::nullopt;
  long pid = 0;
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (problem != std::errc() || end != digits.data() + digits.size() || pid <= 0 ||
      pid != static_cast<long>(static_cast<pid_t>(pid)))
    return std::nullopt;
  return ParsedTemporary{std::string(head.substr(1, marker - 1)),
                         TemporaryWriter{static_cast<pid_t>(pid), hexValue(host), hexValue(program)}};
}

bool writerIsGone(const TemporaryWriter& writer) {
  const TemporaryWriter self = thisWriter();
  if (writer.pid <= 0 || writer.host != self.host) return false;
  if (kill(writer.pid, 0) != 0 && errno == ESRCH) return true;
  // Alive (or another user's): gone only if it shows another program file.
  if (writer.program == 0 || self.program == 0) return false;
  const std::string file = programFileOf(std::to_string(writer.pid));
  // A process that has just ended, or ended and not yet reaped, shows none.
  if (file.empty()) return errno == ENOENT;
  return programTag(file) != writer.program;
}

size_t removeStaleTemporaries(int directoryFd, const std::function<bool(std::string_view base)>& of) {
  const int listing = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return 0;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(directory)) {
    const std::optional<ParsedTemporary> parsed = parseTemporaryName(entry->d_name);
    if (!parsed || !of(parsed->base)) continue;
    struct stat info {};
    if (fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (writerIsGone(parsed->writer)) stale.emplace_back(entry->d_name);
  }
  closedir(directory);
  size_t removed = 0;
  for (const std::string& name : stale)
    if (unlinkat(directoryFd, name.c_str(), 0) == 0) ++removed;
  return removed;
}

}  // namespace platform
