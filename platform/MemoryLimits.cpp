/*
 * Works out how many more bytes the process may take by reading kernel text files and resource
 * limits. Small parsers turn each text into an optional number, and an empty result means unknown
 * or unlimited, so a source that cannot be read drops out instead of counting as zero.
 * ofThisProcess gathers the four figures, smallest picks the tightest with its description, and
 * usableMemoryBytes caps physical memory with it. Nothing is cached: each call reads the system
 * again.
 */
#include "platform/MemoryLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Errors.h"

namespace platform {
namespace {

// A file that cannot be opened gives an empty string, which the parsers below treat as no value.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<uint64_t> wholeNumber(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  // 20 digits is the length of the largest 64-bit value, 18446744073709551615.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 a next digit of 5 still passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// What is left under a resource limit with `inUse` bytes taken already.
std::optional<uint64_t> leftUnder(int resource, std::optional<uint64_t> inUse) {
  rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t used = inUse.value_or(0);
  // Use can exceed a limit that was lowered later; the comparison gives 0 then, where a bare
  // subtraction would wrap to a huge number.
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::optional<uint64_t> kibibyteField(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The length test comes first so that line[key.size()] exists. Requiring the colon stops a key
    // from matching a longer name that begins with it.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
    line.remove_prefix(key.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Stops at the unit: "2048 kB" yields 2048, returned as 2097152 bytes. No digits at all gives
    // an empty piece, which wholeNumber refuses.
    const size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
    const std::optional<uint64_t> kib = wholeNumber(line.substr(0, digits));
    if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
    return *kib * 1024;
  }
  return std::nullopt;
}

std::optional<uint64_t> controlGroupRoom(std::string_view maximum, std::string_view current) {
  const std::optional<uint64_t> limit = wholeNumber(maximum);
  if (!limit) return std::nullopt;  // "max", or nothing readable
  // cgroup v1 writes a page-rounded LONG_MAX for "no limit".
  if (*limit >= (uint64_t{1} << 62)) return std::nullopt;
  // Unreadable usage counts as 0, so the whole limit is reported as room.
  const uint64_t used = wholeNumber(current).value_or(0);
  return *limit > used ? *limit - used : 0;
}

std::vector<ControlGroupPlace> controlGroupPlaces(std::string_view procSelfCgroup) {
  std::vector<ControlGroupPlace> places;
  size_t at = 0;
  while (at < procSelfCgroup.size()) {
    const size_t end = std::min(procSelfCgroup.find('\n', at), procSelfCgroup.size());
    const std::string_view line = procSelfCgroup.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find(':');
    // Only the first two colons split a line, so the path may contain colons itself.
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') continue;
    // The root becomes an empty string so that appending a file name gives no double slash and the
    // upward walk ends there.
    if (path == "/") path = "";
    if (line.substr(0, first) == "0" && controllers.empty()) {
      places.push_back({"/sys/fs/cgroup", std::string(path), true});
      places.push_back({"/sys/fs/cgroup/unified", std::string(path), true});
      continue;
    }
    // Compares whole names between commas, so "cpu,memory" matches on its second turn.
    for (std::string_view rest = controllers; !rest.empty();) {
      const size_t comma = std::min(rest.find(','), rest.size());
      if (rest.substr(0, comma) == "memory") places.push_back({"/sys/fs/cgroup/memory", std::string(path), false});
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return places;
}

MemoryLimits MemoryLimits::ofThisProcess() {
  MemoryLimits limits;
  limits.machineAvailable = kibibyteField(readText("/proc/meminfo"), "MemAvailable");
  // Read once, so that both sizes come from the same snapshot.
  const std::string status = readText("/proc/self/status");
  limits.addressSpaceLeft = leftUnder(RLIMIT_AS, kibibyteField(status, "VmSize"));
  limits.dataLeft = leftUnder(RLIMIT_DATA, kibibyteField(status, "VmData"));
  for (const ControlGroupPlace& place : controlGroupPlaces(readText("/proc/self/cgroup"))) {
    const std::string maximumFile = place.unified ? "/memory.max" : "/memory.limit_in_bytes";
    const std::string currentFile = place.unified ? "/memory.current" : "/memory.usage_in_bytes";
    // A limit on any group above this one binds this one too; in a container
    // the group's own directory may be the mount's root.
    for (std::string group = place.path;; group.resize(group.rfind('/'))) {
      // For "/a/b" the walk visits "/a/b", "/a" and then the mount itself. A non-empty path starts
      // with a slash, so rfind always finds one.
      const std::string directory = place.mount + group;
      if (const auto room = controlGroupRoom(readText(directory + maximumFile), readText(directory + currentFile)))
        limits.controlGroupLeft = std::min(limits.controlGroupLeft.value_or(UINT64_MAX), *room);
      if (group.empty()) break;
    }
  }
  return limits;
}

std::optional<MemoryLimits::Room> MemoryLimits::smallest() const {
  std::optional<Room> tightest;
  auto consider = [&tightest](const std::optional<uint64_t>& bytes, std::string_view what) {
    // The strict comparison keeps the earlier entry on a tie.
    if (bytes && (!tightest || *bytes < tightest->bytes)) tightest = Room{*bytes, what};
  };
  consider(machineAvailable, "the memory available on the machine");
  consider(addressSpaceLeft, "the room left under the address-space limit (ulimit -v)");
  consider(dataLeft, "the room left under the data-segment limit (ulimit -d)");
  consider(controlGroupLeft, "the room left under the control group's memory limit");
  return tightest;
}

std::string describeBytes(uint64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  long double value = static_cast<long double>(bytes);
  size_t unit = 0;
  // Stops at the last unit, so the index stays in the table; 1536 becomes "1.5 KiB".
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return format("%llu bytes", static_cast<unsigned long long>(bytes));
  return format("%.1Lf %s", value, units[unit]);
}

uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which the cast would turn into a huge size.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t usableMemoryBytes() {
  uint64_t usable = physicalMemoryBytes();
  if (const auto room = MemoryLimits::ofThisProcess().smallest())
    usable = usable == 0 ? room->bytes : std::min(usable, room->bytes);
  return usable;
}

}  // namespace platform
