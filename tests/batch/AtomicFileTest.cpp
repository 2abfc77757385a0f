// Output files appear whole or not at all.
#include "batch/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TempDirectory.h"

namespace batch {
namespace {

using testing::TempDirectory;

// Drives AtomicFile on real temporary directories and looks at the directory before and after each
// step that may change it. open gives back a file or fills error; written text collects in a
// temporary beside the target, and finish followed by publish, or commit alone, puts it under the
// target's name. A file that is discarded, or destroyed without either, must leave the directory
// as it was. The listings are compared whole, so a leftover temporary fails a test too.
TEST(AtomicFile, NothingAppearsUntilPublishedThenTheWholeContent) {
  TempDirectory dir;
  const std::string target = dir.file("run.csv");
  std::string error;
  auto file = AtomicFile::open(target, error);
  ASSERT_TRUE(file) << error;
  file->write("a,b\n");
  file->write("1,2\n");
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_TRUE(file->finish(error)) << error;
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_TRUE(file->publish(error)) << error;
  EXPECT_EQ(TempDirectory::read(target), "a,b\n1,2\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"run.csv"});
}

TEST(AtomicFile, ReplacesAnOldFileOnlyOnPublish) {
  TempDirectory dir;
  const std::string target = dir.file("state.txt");
  TempDirectory::write(target, "old\n");
  std::string error;
  {
    // The block ends without commit or publish, so the destructor has to remove the temporary and
    // leave the old content alone.
    auto abandoned = AtomicFile::open(target, error);
    ASSERT_TRUE(abandoned) << error;
    abandoned->write("half of a new");
  }
  EXPECT_EQ(TempDirectory::read(target), "old\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.txt"});

  auto file = AtomicFile::open(target, error);
  ASSERT_TRUE(file) << error;
  file->write("new\n");
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(TempDirectory::read(target), "new\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.txt"});
}

TEST(AtomicFile, DiscardLeavesNoTemporaryBehind) {
  TempDirectory dir;
  std::string error;
  auto file = AtomicFile::open(dir.file("x.png"), error);
  ASSERT_TRUE(file) << error;
  // The path is taken before discard, so the later check looks for the very file that was there.
  const std::string temporary = file->getTemporaryPath();
  EXPECT_TRUE(std::filesystem::exists(temporary));
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
  file->discard();
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFile, UnwritableTargetsAreRefusedWithTheirName) {
  TempDirectory dir;
  TempDirectory::write(dir.file("plain"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  struct {
    const char* name;
    std::string target;
    const char* reason;
  } cases[] = {
      {"missing directory", dir.file("no/such/dir/run.csv"), "No such file or directory"},
      {"parent is a file", dir.file("plain/run.csv"), "Not a directory"},
      {"target is a directory", dir.file("folder"), "Is a directory"},
      {"trailing slash", dir.file("nothing/"), "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(AtomicFile::open(c.target, error));
    EXPECT_NE(error.find("`" + c.target + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // No refusal may leave a temporary: just the two entries made above remain.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "plain"}));
}

TEST(AtomicFile, PublishedFileHasTheModeOfANewFile) {
  TempDirectory dir;
  // The mask belongs to the whole process. With 022 the usual creation mode 0666 becomes 0644,
  // whatever mask the tests were started under.
  const mode_t old = umask(022);
  std::string error;
  auto file = AtomicFile::open(dir.file("run.csv"), error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->commit(error)) << error;
  umask(old);
  struct stat info {};
  ASSERT_EQ(stat(dir.file("run.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace batch
