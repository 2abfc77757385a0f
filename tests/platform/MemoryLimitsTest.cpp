// Reading what the machine, the process's limits and its control group leave.
#include "platform/MemoryLimits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Feeds sample texts in the form of the kernel's files to the parsers, then reads the real limits
// of a process. The parsers take text instead of reading files themselves, so their cases come out
// the same on any machine, and a figure that is absent or unreadable is nullopt, not zero. The
// address-space test works in a forked child, which reports back through its exit code.
TEST(MemoryLimits, ProcFieldsAreReadInKibibytes) {
  const std::string meminfo = "MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:   13000000 kB\n";
  EXPECT_EQ(kibibyteField(meminfo, "MemAvailable"), uint64_t{13000000} * 1024);
  EXPECT_EQ(kibibyteField(meminfo, "MemFree"), uint64_t{100} * 1024);
  EXPECT_EQ(kibibyteField(meminfo, "Mem"), std::nullopt) << "a key is matched whole";
  EXPECT_EQ(kibibyteField("VmSize:\t  204800 kB\n", "VmSize"), uint64_t{204800} * 1024);
  EXPECT_EQ(kibibyteField("VmSize: lots\n", "VmSize"), std::nullopt);
  EXPECT_EQ(kibibyteField("", "VmSize"), std::nullopt);
}

TEST(MemoryLimits, AControlGroupLeavesItsLimitLessItsUse) {
  struct {
    const char* maximum;
    const char* current;
    // No value means no limit, while 0 means nothing is left: 1073741824 - 73741824 leaves
    // 1000000000, but a use of 5000 against a limit of 1000 gives 0 where a plain unsigned
    // subtraction would wrap around.
    std::optional<uint64_t> room;
  } cases[] = {
      {"max\n", "1000\n", std::nullopt},
      {"1073741824\n", "73741824\n", uint64_t{1000000000}},
      {"1000\n", "5000\n", uint64_t{0}},
      {"9223372036854771712\n", "12894195712\n", std::nullopt},  // cgroup v1's "no limit"
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    EXPECT_EQ(controlGroupRoom(c.maximum, c.current), c.room);
  }
}

TEST(MemoryLimits, ControlGroupPlacesComeFromTheProcessesLines) {
  const auto places = controlGroupPlaces("9:name=systemd:/\n4:memory:/jobs/42\n1:cpu:/\n0::/user.slice/run\n");
  // The systemd and cpu lines give nothing and the memory line gives one place, but the "0::" line
  // gives two, since the unified tree may be mounted at either of two directories.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].mount, "/sys/fs/cgroup/memory");
  EXPECT_EQ(places[0].path, "/jobs/42");
  EXPECT_FALSE(places[0].unified);
  EXPECT_EQ(places[1].mount, "/sys/fs/cgroup");
  EXPECT_EQ(places[1].path, "/user.slice/run");
  EXPECT_TRUE(places[1].unified);
  EXPECT_EQ(places[2].mount, "/sys/fs/cgroup/unified");
  // The root group's "/" turns into an empty path.
  EXPECT_TRUE(controlGroupPlaces("0::/\n").front().path.empty());
  EXPECT_TRUE(controlGroupPlaces("garbage").empty());
}

TEST(MemoryLimits, AnAddressSpaceLimitIsSeenAndIsTheTightest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
#endif
  // In a child, so that the limit does not stay on the test process.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{rlim_t{4} << 30, rlim_t{4} << 30};
    // Each failed step has its own exit code, 2 to 6, which the parent's check prints. _exit
    // leaves without running the exit handlers the child inherited from the test process.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const MemoryLimits limits = MemoryLimits::ofThisProcess();
    if (!limits.addressSpaceLeft || *limits.addressSpaceLeft >= (uint64_t{4} << 30)) _exit(3);
    const auto room = limits.smallest();
    if (!room || room->bytes > *limits.addressSpaceLeft) _exit(4);
    // What a world may take is bounded by the limit and by the machine.
    const uint64_t usable = usableMemoryBytes();
    if (usable == 0 || usable > (uint64_t{4} << 30)) _exit(5);
    // A physical size of 0 means it is not known, and then it sets no bound.
    if (physicalMemoryBytes() != 0 && usable > physicalMemoryBytes()) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(MemoryLimits::ofThisProcess().machineAvailable.has_value());
}

TEST(MemoryLimits, BytesAreDescribedInBinaryUnits) {
  EXPECT_EQ(describeBytes(512), "512 bytes");
  EXPECT_EQ(describeBytes(uint64_t{3} << 19), "1.5 MiB");
  // 22500000000 / 2^30 is 20.95, rounded to one decimal.
  EXPECT_EQ(describeBytes(uint64_t{22500} * 1000 * 1000), "21.0 GiB");
}

}  // namespace
}  // namespace platform
