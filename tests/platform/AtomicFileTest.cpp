// Output files appear whole or not at all.
#include "platform/AtomicFile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/TempDirectory.h"

namespace platform {
namespace {

using testsupport::TempDirectory;

// Walks through the steps one at a time: write() fills a temporary, finish() completes it without
// showing it, and publish() puts it under the target's name. The later tests use commit(), which
// does the last two together.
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
  // The listing also shows that the temporary's name is gone once the file is published.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"run.csv"});
}

TEST(AtomicFile, ReplacesAnOldFileOnlyOnPublish) {
  TempDirectory dir;
  const std::string target = dir.file("state.txt");
  TempDirectory::write(target, "old\n");
  std::string error;
  {
    // The scope ends without a commit, so the destructor has to drop the temporary and leave the
    // old file alone.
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
  const std::string temporary = file->getTemporaryPath();
  EXPECT_TRUE(std::filesystem::exists(temporary));
  // Beside its target the temporary is on the same file system, which a rename onto the target
  // requires.
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
  file->discard();
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFile, UnwritableTargetsAreRefusedWithTheirName) {
  TempDirectory dir;
  TempDirectory::write(dir.file("plain"), "x");
  std::filesystem::create_directory(dir.file("folder"));
  // Each target is refused by open(), before any content is produced, and the message carries both
  // the name as given and the system's reason. A trailing slash asks for a directory even where
  // nothing of that name exists.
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
  // Only the two entries made above remain: a refusal leaves no temporary and creates no missing
  // directories.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "plain"}));
}

TEST(AtomicFile, PublishedFileHasTheModeOfANewFile) {
  TempDirectory dir;
  // The umask belongs to the whole process, so it is fixed for the expected result, 0666 without
  // 022 = 0644, and put back after the commit.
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

TEST(AtomicFile, AReplacedFileKeepsItsModeAndOwner) {
  TempDirectory dir;
  // With this umask a new file could not get the group write bit of 0660, so that case shows that
  // the mode comes from the old file and not from the umask.
  const mode_t old = umask(022);
  // The set-id and sticky bits too: the process keeps the owner and group here.
  const mode_t modes[] = {0600, 0444, 0640, 0755, 0660, 04755, 02750, 01644, 06711};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    const std::string target = dir.file("run.csv");
    TempDirectory::write(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    std::string error;
    auto file = AtomicFile::open(target, error);
    ASSERT_TRUE(file) << error;
    file->write("new\n");
    ASSERT_TRUE(file->commit(error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits, which 0777 would hide.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(TempDirectory::read(target), "new\n");
  }
  umask(old);
  if (geteuid() != 0) return;  // only root may give a file to someone else
  const std::string target = dir.file("theirs.txt");
  TempDirectory::write(target, "old\n");
  // chown takes any number, so these ids need no entry in the user database.
  ASSERT_EQ(chown(target.c_str(), 12345, 54321), 0);
  // Set after chown, which clears the set-id bits.
  ASSERT_EQ(chmod(target.c_str(), 06750), 0);
  std::string error;
  auto file = AtomicFile::open(target, error);
  ASSERT_TRUE(file) << error;
  // Nothing was written, so the old text gives way to an empty file; only owner, group and mode
  // matter here.
  ASSERT_TRUE(file->commit(error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 54321u);
  EXPECT_EQ(info.st_mode & 07777, 06750u) << "the owner and group are kept, so are their set-id bits";
}

// A process that may not give the replacement the old file's owner (or
// group) must not give it that owner's set-user-id (or set-group-id) bit:
// the new file is its own, and a set-id bit would run it as its writer. Its
// own file keeps them, although its writes clear them.
TEST(AtomicFile, SetIdBitsAreKeptOnlyWithTheOwnerOrGroupTheyBelongTo) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user is made by root";
  constexpr uid_t kWriter = 12345;
  constexpr uid_t kOwner = 54321;
  // In the first case both 04000 and 02000 go, so 06666 becomes 0666. In the second the group
  // matches the writer's, so 06676 loses only 04000 and becomes 02676. The sticky bit in 01664
  // belongs to neither and stays.
  const struct {
    const char* name;
    uid_t oldOwner;
    gid_t oldGroup;
    mode_t oldMode;
    mode_t expected;
  } cases[] = {
      {"neither owner nor group kept", kOwner, kOwner, 06666, 0666},
      {"the writer's own group kept", kOwner, kWriter, 06676, 02676},
      {"no set-id bits to drop", kOwner, kOwner, 01664, 01664},
      {"the writer's own file", kWriter, kWriter, 06775, 06775},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    // The child runs as another user and must be able to create its temporary here and replace the
    // target.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string target = dir.file("run.csv");
    TempDirectory::write(target, "old\n");
    ASSERT_EQ(chown(target.c_str(), c.oldOwner, c.oldGroup), 0);
    ASSERT_EQ(chmod(target.c_str(), c.oldMode), 0);
    // Giving up root cannot be undone, so a child does it and the parent stays root for the next
    // case.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The groups go first, since after setuid() the process may no longer change them. Dropping
      // the supplementary groups keeps an inherited one from letting the writer hand the file to
      // the old group.
      if (setgroups(0, nullptr) != 0 || setgid(kWriter) != 0 || setuid(kWriter) != 0) _exit(2);
      std::string error;
      auto file = AtomicFile::open(target, error);
      if (!file) _exit(3);
      file->write("new\n");
      // The exit status names the step that failed: 2 for changing user, 3 for open, 4 for commit.
      // _exit() skips the exit handlers and stdio buffers copied from the parent.
      _exit(file->commit(error) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The replacement belongs to the writer even where the old file was someone else's.
    EXPECT_EQ(info.st_uid, kWriter);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(TempDirectory::read(target), "new\n");
  }
}

TEST(AtomicFile, ANameAtTheFileSystemsLimitGetsAShorterTemporary) {
  // A file name may have 255 bytes on the usual Linux file systems. The leading dot alone would
  // bring a name of 255 to 256, so the temporary cannot simply extend the target's name.
  for (const size_t length : {size_t{240}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    TempDirectory dir;
    const std::string name(length, 'n');
    std::string error;
    auto file = AtomicFile::open(dir.file(name), error);
    ASSERT_TRUE(file) << error;
    const std::filesystem::path temporary = file->getTemporaryPath();
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_LE(temporary.filename().string().size(), 255u);
    EXPECT_EQ(temporary.filename().string().front(), '.');
    file->write("x");
    ASSERT_TRUE(file->commit(error)) << error;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
  }
}

TEST(AtomicFile, SameFileComparesWhatTheNamesReachNotTheirSpelling) {
  TempDirectory dir;
  TempDirectory::write(dir.file("t.txt"), "x");
  TempDirectory::write(dir.file("other.txt"), "x");
  std::filesystem::create_directory(dir.file("d"));
  std::filesystem::create_symlink("t.txt", dir.file("link"));
  // The link's target does not exist yet, so this name and d/new.txt can only be matched by
  // following the link, not by comparing existing files.
  std::filesystem::create_symlink("d/new.txt", dir.file("dangling"));
  std::filesystem::create_hard_link(dir.file("t.txt"), dir.file("hard"));
  const std::string d = dir.path().string();
  // Equal content does not make two files the same, nor does an equal last name in another
  // directory. /dev/null and the names of standard output count as different even from themselves,
  // while a path in a missing directory still equals itself.
  struct {
    std::string first;
    std::string second;
    bool same;
  } cases[] = {
      {d + "/t.txt", d + "/./t.txt", true},
      {d + "/t.txt", d + "/d/../t.txt", true},
      {d + "/t.txt", d + "/link", true},
      {d + "/t.txt", d + "/hard", true},
      {d + "/d/new.txt", d + "/dangling", true},
      {d + "/d/new.txt", d + "/d/../d/new.txt", true},
      {d + "/t.txt", d + "/other.txt", false},
      {d + "/t.txt", d + "/d/t.txt", false},
      {"/dev/null", "/dev/null", false},
      {"/dev/stdout", "/dev/fd/1", false},
      {d + "/missing/a", d + "/missing/a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " and " + c.second);
    EXPECT_EQ(AtomicFile::sameFile(c.first, c.second), c.same);
    // The answer must not depend on the order of the names.
    EXPECT_EQ(AtomicFile::sameFile(c.second, c.first), c.same);
  }
}

TEST(AtomicFile, ASignalAtAnyMomentOfOpeningOrDroppingLeavesNoTemporary) {
  // A child opens and drops temporaries without pause; a signal lands at an
  // arbitrary point of that. Without the signals held back between creating
  // a temporary and registering it, some runs leave one behind.
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    TempDirectory dir;
    int ready[2];
    // The pipe tells the parent when the child is well into its loop, so that the signal does not
    // land before the handlers are installed.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      AtomicFile::installCleanupHandlers();
      close(ready[0]);
      const std::string target = dir.file("run.csv");
      std::string error;
      // Only a signal ends this loop. Each pass destroys `file` at its end, which drops the
      // temporary just opened.
      for (int i = 0;; ++i) {
        auto file = AtomicFile::open(target, error);
        // The byte is sent on the 51st pass, and the loop goes on while the parent wakes up and
        // sends its signal.
        if (i == 50 && write(ready[1], "r", 1) != 1) _exit(1);
      }
    }
    // With its own write end closed, the parent reads end of file instead of waiting for ever if
    // the child dies early.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // Even rounds use SIGTERM and odd ones SIGINT, 30 of each.
    kill(pid, round % 2 == 0 ? SIGTERM : SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // After the cleanup the process must still end by the signal, not by a normal exit, so that
    // its parent sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const std::string& name : dir.entries()) EXPECT_EQ(name, "run.csv");
  }
}

TEST(AtomicFile, AForkedChildThatEndsBySignalLeavesItsParentsTemporaries) {
  TempDirectory dir;
  AtomicFile::installCleanupHandlers();
  std::string error;
  auto file = AtomicFile::open(dir.file("run.csv"), error);
  ASSERT_TRUE(file) << error;
  // The child inherits the handlers and the record of the open temporary, so its cleanup has to
  // tell that the file belongs to another process.
  const pid_t pid = fork();
  if (pid == 0) {
    // A worker of the parent's, ending by a signal its handler takes.
    raise(SIGTERM);
    // Reached only if the signal did not end the child; the parent then sees a normal exit and the
    // check fails.
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::exists(file->getTemporaryPath()));
  // The parent's file has to stay usable to the end, not merely present.
  file->write("x");
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"run.csv"});
}

}  // namespace
}  // namespace platform
