// What an output path names decides how it is written: through symbolic
// links to the file at their end (the links stay), and into devices and
// pipes in place (they stay what they are). Renaming a finished file over
// such a target would replace the link or the device node itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TempDirectory.h"
#include "platform/AtomicFile.h"

namespace batch {
using platform::AtomicFile;
namespace {

using testsupport::TempDirectory;

bool isLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(OutputTarget, ALinkLeadsTheOutputToItsFileAndStays) {
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
    std::string target;                                      // the name the output is given
    std::string file;                                        // where the bytes must end up
    bool fileExists;
  } cases[] = {
      {"relative link", {{"state.txt", "real.txt"}}, "state.txt", "real.txt", true},
      {"link into a subdirectory", {{"state.txt", "sub/real.txt"}}, "state.txt", "sub/real.txt", true},
      {"chain of links", {{"state.txt", "middle"}, {"middle", "sub/real.txt"}}, "state.txt", "sub/real.txt", true},
      {"dangling link", {{"state.txt", "sub/new.txt"}}, "state.txt", "sub/new.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    std::filesystem::create_directory(dir.file("sub"));
    if (c.fileExists) TempDirectory::write(dir.file(c.file), "old\n");
    for (const auto& [link, holds] : c.links) ASSERT_EQ(symlink(holds.c_str(), dir.file(link).c_str()), 0);

    std::string error;
    auto file = AtomicFile::open(dir.file(c.target), error);
    ASSERT_TRUE(file) << error;
    file->write("new\n");
    ASSERT_TRUE(file->commit(error)) << error;

    for (const auto& [link, holds] : c.links) {
      EXPECT_TRUE(isLink(dir.file(link))) << link;
      EXPECT_EQ(std::filesystem::read_symlink(dir.file(link)).string(), holds);
    }
    EXPECT_FALSE(isLink(dir.file(c.file)));
    EXPECT_EQ(TempDirectory::read(dir.file(c.file)), "new\n");
    // No temporary left, here or beside the file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST(OutputTarget, ALinkInACircleIsRefused) {
  TempDirectory dir;
  ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
  ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
  std::string error;
  EXPECT_FALSE(AtomicFile::open(dir.file("a"), error));
  EXPECT_EQ(error, "cannot write `" + dir.file("a") + "': Too many levels of symbolic links");
  EXPECT_TRUE(isLink(dir.file("a")));
  EXPECT_TRUE(isLink(dir.file("b")));
}

TEST(OutputTarget, APipeIsWrittenInPlaceAndStaysAPipe) {
  TempDirectory dir;
  const std::string fifo = dir.file("run.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is open first, so that opening the pipe for writing does
  // not wait; what was written is read back without waiting either.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string error;
  {
    auto file = AtomicFile::open(fifo, error);
    ASSERT_TRUE(file) << error;
    file->write("tick,females\n");
    file->write("0,50\n");
    EXPECT_TRUE(file->commit(error)) << error;
  }
  std::string received;
  char buffer[256];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  close(reader);
  EXPECT_EQ(received, "tick,females\n0,50\n");
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"run.csv"});
}

TEST(OutputTarget, ADeviceIsWrittenInPlaceAndStaysADevice) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root; the pipe case covers writing in place";
  // A node of the null device of our own, so that a fault replaces only it.
  TempDirectory dir;
  const std::string device = dir.file("null");
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const std::string link = dir.file("out.png");
  ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0);
  for (const std::string& target : {device, link}) {
    SCOPED_TRACE(target);
    std::string error;
    auto file = AtomicFile::open(target, error);
    ASSERT_TRUE(file) << error;
    file->write("bytes nobody keeps");
    EXPECT_TRUE(file->commit(error)) << error;
    struct stat info {};
    ASSERT_EQ(lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(isLink(link));
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"null", "out.png"}));
}

TEST(OutputTarget, ADescriptorOfTheProcessIsWrittenAtItsPositionAndTheFileStays) {
  // A standard output redirected to a file after other lines: the output goes
  // after them, into the same file, not into a new file renamed over it.
  TempDirectory dir;
  const std::string log = dir.file("log");
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "before\n", 7), 7);
  struct stat before {};
  ASSERT_EQ(fstat(fd, &before), 0);
  ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(fd)).c_str(), dir.file("link").c_str()), 0);
  const std::string n = std::to_string(fd);
  const std::string targets[] = {"/dev/fd/" + n, "/proc/self/fd/" + n,
                                 "/proc/" + std::to_string(getpid()) + "/fd/" + n, dir.file("link")};
  std::string expected = "before\n";
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    std::string error;
    auto file = AtomicFile::open(target, error);
    ASSERT_TRUE(file) << error;
    file->write("new\n");
    ASSERT_TRUE(file->commit(error)) << error;
    expected += "new\n";
    EXPECT_EQ(TempDirectory::read(log), expected);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(expected.size()));
    struct stat now {};
    ASSERT_EQ(stat(log.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);  // the descriptor itself stays open
  }
  ASSERT_EQ(write(fd, "after\n", 6), 6);
  close(fd);
  EXPECT_EQ(TempDirectory::read(log), expected + "after\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "log"}));
}

}  // namespace
}  // namespace batch
