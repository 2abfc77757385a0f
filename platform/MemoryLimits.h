#pragma once
// How much more memory this process may take before the kernel refuses it or
// kills it: the least of what the machine has available (MemAvailable), what
// is left under the process's address-space and data limits (RLIMIT_AS,
// RLIMIT_DATA) and what is left under the memory limit of its control group
// and of every group above it (memory.max minus memory.current). A program
// that knows what a run needs compares it with this before building
// anything, so that a run too large is refused at once instead of being
// killed part-way.
//
//   const platform::MemoryLimits limits = platform::MemoryLimits::ofThisProcess();
//   if (const auto room = limits.smallest(); room && need > room->bytes) ...  // room->what names it
//
// No Qt. Reads /proc and /sys; single-threaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MemoryLimits {
  std::optional<uint64_t> machineAvailable;  // MemAvailable of /proc/meminfo
  std::optional<uint64_t> addressSpaceLeft;  // RLIMIT_AS minus the address space in use
  std::optional<uint64_t> dataLeft;          // RLIMIT_DATA minus the data segment in use
  std::optional<uint64_t> controlGroupLeft;  // the tightest memory.max minus memory.current

  static MemoryLimits ofThisProcess();

  struct Room {
    uint64_t bytes = 0;
    std::string_view what;  // "the memory available on the machine", ...
  };
  // The tightest of the four, or nothing when none is known.
  std::optional<Room> smallest() const;
};

// The value of the line "key: N kB" of a /proc file such as meminfo or
// status, in bytes.
std::optional<uint64_t> kibibyteField(std::string_view text, std::string_view key);
// What a cgroup leaves: `maximum` is the text of memory.max ("max" for no
// limit) or memory.limit_in_bytes, `current` that of memory.current or
// memory.usage_in_bytes. Nothing when there is no limit or the texts are not
// numbers.
std::optional<uint64_t> controlGroupRoom(std::string_view maximum, std::string_view current);
// Where the process's memory control group may be, from the text of
// /proc/self/cgroup: the path of the v1 line that names the memory
// controller under /sys/fs/cgroup/memory, and that of the unified ("0::")
// line under /sys/fs/cgroup and /sys/fs/cgroup/unified (a hybrid mount).
struct ControlGroupPlace {
  std::string mount;  // the hierarchy's root directory
  std::string path;   // the group below it, "" for the root itself
  bool unified = true;
};
std::vector<ControlGroupPlace> controlGroupPlaces(std::string_view procSelfCgroup);

// Bytes of physical memory of the machine (0 when unknown).
uint64_t physicalMemoryBytes();
// Bytes this process may still take: the least of the physical memory and
// MemoryLimits::ofThisProcess().smallest(); 0 when none is known.
uint64_t usableMemoryBytes();

// "12.3 MiB", "22.5 GiB": bytes for a message.
std::string describeBytes(uint64_t bytes);

}  // namespace platform
