// The frame folder: only names spelt as frames count, a link planted after
// the check is still not followed, and what killed writers left goes.
#include "batch/FrameFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/TemporaryNames.h"
#include "support/TempDirectory.h"

namespace batch {
namespace {

using testsupport::TempDirectory;

// Each tick has one spelling: at least six digits, padded with zeros only up to six. So 12 is
// `frame-000012.png`, and both `frame-12.png` and `frame-0000012.png` are refused. The largest
// 64-bit number still counts; one more overflows and gives no tick.
TEST(FrameFolder, OnlyTheNamesItWritesAreFrames) {
  struct Case {
    const char* name;
    std::optional<uint64_t> ticks;
  } cases[] = {
      {"frame-000000.png", 0},
      {"frame-000012.png", 12},
      {"frame-999999.png", 999999},
      {"frame-1000000.png", 1000000},
      {"frame-18446744073709551615.png", 18446744073709551615ull},
      {"frame-18446744073709551616.png", std::nullopt},
      {"frame-0000012.png", std::nullopt},
      {"frame-12.png", std::nullopt},
      {"frame-00001x.png", std::nullopt},
      {"frame-+00012.png", std::nullopt},
      {"frame-000012.PNG", std::nullopt},
      {"frame-000012.png~", std::nullopt},
      {".frame-000012.png", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameFolder::ticksOf(c.name), c.ticks);
    // Asks whether a tick was read, not whether it is nonzero, so tick 0 is also turned back into
    // its name.
    if (c.ticks) {
      EXPECT_EQ(FrameFolder::nameOf(*c.ticks), c.name);
    }
  }
}

TEST(FrameFolder, ALinkPlantedAfterTheCheckIsRefusedNotFollowed) {
  TempDirectory dir;
  TempDirectory::write(dir.file("outside"), "mine");
  std::string error;
  auto frames = FrameFolder::open(dir.file("frames"), 0, false, error);
  ASSERT_TRUE(frames) << error;
  // Without this call the folder that open made would be removed again when `frames` is destroyed.
  frames->began();
  ASSERT_TRUE(frames->write(2, "png", error)) << error;
  // The link comes after open has looked at the folder, so only the write itself can notice it.
  std::filesystem::create_symlink(dir.file("outside"), dir.file("frames/frame-000004.png"));
  EXPECT_FALSE(frames->write(4, "png", error));
  EXPECT_EQ(error, "cannot write `" + dir.file("frames/frame-000004.png") +
                       "': it is a symbolic link, which is not followed here");
  EXPECT_EQ(TempDirectory::read(dir.file("outside")), "mine");
  // The folder it holds is the one checked, whatever the path names now.
  std::filesystem::rename(dir.file("frames"), dir.file("moved"));
  // A new folder takes the old path, so a write that looked the path up again would succeed but
  // land here instead of in `moved`.
  std::filesystem::create_directory(dir.file("frames"));
  ASSERT_TRUE(frames->write(6, "six", error)) << error;
  EXPECT_EQ(TempDirectory::read(dir.file("moved/frame-000006.png")), "six");
  EXPECT_FALSE(std::filesystem::exists(dir.file("frames/frame-000006.png")));
}

TEST(FrameFolder, TheCheckRemovesTheTemporariesOfKilledWritersAndAFolderItMadeGoesUnlessTheRunBegan) {
  TempDirectory dir;
  std::filesystem::create_directory(dir.file("frames"));
  // The child ends at once and is waited for, which leaves a process id that no longer belongs to
  // a running writer. Unreaped, it would still exist as a zombie.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const platform::TemporaryWriter self = platform::thisWriter();
  // `stale` and `live` differ in their writer's process id, `stale` and `other` in the file they
  // were meant for; only a dead writer's frame may go.
  const std::string stale = platform::temporaryName("frame-000004.png", {dead, self.host, self.program}, 255, "abcdef");
  const std::string live = platform::temporaryName("frame-000006.png", self, 255, "abcdef");
  const std::string other = platform::temporaryName("movie.txt", {dead, self.host, self.program}, 255, "abcdef");
  for (const std::string& name : {stale, live, other}) TempDirectory::write(dir.file("frames/" + name), "x");
  std::string error;
  ASSERT_TRUE(FrameFolder::open(dir.file("frames"), 0, false, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.file("frames/" + stale)));
  EXPECT_TRUE(std::filesystem::exists(dir.file("frames/" + live)));
  EXPECT_TRUE(std::filesystem::exists(dir.file("frames/" + other)));

  // The opened folder is a temporary, destroyed within this statement without began, so the
  // directory it made is gone by the next check.
  ASSERT_TRUE(FrameFolder::open(dir.file("made"), 0, false, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
  auto begun = FrameFolder::open(dir.file("made"), 0, false, error);
  ASSERT_TRUE(begun) << error;
  begun->began();
  // Destroyed here so that the check below sees what is left after the object's end.
  begun.reset();
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("made")));
}

}  // namespace
}  // namespace batch
