// The temporaries' names tell their writer; only those of writers known to
// be gone are removed, and only regular files named for the file asked.
#include "platform/TemporaryNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "support/TempDirectory.h"

namespace platform {
namespace {

using testsupport::TempDirectory;

// A child process that ran and was reaped: its pid names no process now.
pid_t deadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A child that runs another program until the test kills it.
class OtherProgram {
 public:
  OtherProgram() {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the exec has happened, the child still runs this test's program.
    const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
    std::error_code ignored;
    for (int i = 0; i < 2000 && std::filesystem::read_symlink(exe, ignored).filename() != "sleep"; ++i) usleep(1000);
  }
  ~OtherProgram() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(TemporaryNames, ANameTellsItsFileAndWriterAndNothingElseIsTakenForOne) {
  const TemporaryWriter self = thisWriter();
  EXPECT_EQ(self.pid, getpid());
  EXPECT_NE(self.program, 0u);
  const std::string longName(300, 'n');
  struct Case {
    std::string base;
    size_t nameMax;
    std::string cut;
  } made[] = {
      {"run.csv", 255, "run.csv"},
      {"a.tmp-12-00000000-00000000-abcdef", 255, "a.tmp-12-00000000-00000000-abcdef"},
      {"-", 255, "-"},
      {longName, 255, longName.substr(0, 255 - 41)},
  };
  for (const Case& c : made) {
    SCOPED_TRACE(c.base.substr(0, 40));
    const std::string name = temporaryName(c.base, self, c.nameMax, "Ab12Cd");
    EXPECT_LE(name.size(), c.nameMax);
    const std::optional<ParsedTemporary> parsed = parseTemporaryName(name);
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->base, c.cut);
    EXPECT_EQ(parsed->base, cutBase(c.base, c.nameMax));
    EXPECT_EQ(parsed->writer.pid, self.pid);
    EXPECT_EQ(parsed->writer.host, self.host);
    EXPECT_EQ(parsed->writer.program, self.program);
  }
  EXPECT_EQ(temporaryName("run.csv", TemporaryWriter{4711, 0x3fa2c1d0, 0x9be07a11}, 255, "Ab12Cd"),
            ".run.csv.tmp-4711-3fa2c1d0-9be07a11-Ab12Cd");
  for (const char* other : {
           ".run.csv.tmpAb12Cd",                            // the names of an older build: no writer named
           "run.csv.tmp-4711-3fa2c1d0-9be07a11-Ab12Cd",     // not hidden
           ".run.csv.tmp-0-3fa2c1d0-9be07a11-Ab12Cd",       // no such pid
           ".run.csv.tmp-04711-3fa2c1d0-9be07a11-Ab12Cd",   // not written so
           ".run.csv.tmp--3fa2c1d0-9be07a11-Ab12Cd",
           ".run.csv.tmp-4711-3FA2C1D0-9be07a11-Ab12Cd",
           ".run.csv.tmp-4711-3fa2c1d0-9be07a11-Ab12C",
           ".run.csv.tmp-4711-3fa2c1d0-9be07a11-Ab1.Cd",
           ".run.csv.tmp-99999999999-3fa2c1d0-9be07a11-Ab12Cd",
           ".tmp-4711-3fa2c1d0-9be07a11-Ab12Cd",
           "run.csv",
       }) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(parseTemporaryName(other));
  }
}

TEST(TemporaryNames, AWriterIsGoneOnlyWhenItsPidIsFreeOrRunsAnotherProgramHere) {
  const TemporaryWriter self = thisWriter();
  const OtherProgram sleeper;
  const pid_t dead = deadPid();
  struct Case {
    const char* name;
    TemporaryWriter writer;
    bool gone;
  } cases[] = {
      {"this process", self, false},
      {"a pid that no process has", {dead, self.host, self.program}, true},
      {"a pid taken by another program", {sleeper.pid(), self.host, self.program}, true},
      {"a dead pid of another machine", {dead, self.host ^ 1u, self.program}, false},
      {"a live pid, the program unknown", {sleeper.pid(), self.host, 0}, false},
      {"a dead pid, the program unknown", {dead, self.host, 0}, true},
      {"no pid", {0, self.host, self.program}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writerIsGone(c.writer), c.gone);
  }
}

// Only the temporaries of the file asked for whose writers are gone, and
// only regular files; everything else in the folder stays.
TEST(TemporaryNames, AnOpenedFileRemovesTheStaleTemporariesOfItsDestinationAlone) {
  TempDirectory dir;
  const TemporaryWriter self = thisWriter();
  const OtherProgram sleeper;
  const TemporaryWriter dead{deadPid(), self.host, self.program};
  const TemporaryWriter reused{sleeper.pid(), self.host, self.program};
  const TemporaryWriter elsewhere{dead.pid, self.host ^ 1u, self.program};
  auto nameOf = [](const std::string& base, const TemporaryWriter& w, const char* random) {
    return temporaryName(base, w, 255, random);
  };
  const std::vector<std::string> stale = {nameOf("ck", dead, "aaaaaa"), nameOf("ck", reused, "bbbbbb")};
  const std::vector<std::string> kept = {nameOf("ck", self, "cccccc"),      nameOf("ck", elsewhere, "dddddd"),
                                         nameOf("ck2", dead, "eeeeee"),     nameOf("c", dead, "ffffff"),
                                         ".ck.tmpAb12Cd",                   "ck.tmp-1-00000000-00000000-gggggg",
                                         "ck"};
  for (const std::string& name : stale) TempDirectory::write(dir.file(name), "left");
  for (const std::string& name : kept) TempDirectory::write(dir.file(name), "kept");
  // Named as stale ones, but a link (to a file that stays) and a folder.
  const std::string link = nameOf("ck", dead, "hhhhhh");
  const std::string folder = nameOf("ck", dead, "iiiiii");
  std::filesystem::create_symlink(dir.file("ck2"), dir.file(link));
  std::filesystem::create_directory(dir.file(folder));

  std::string error;
  // Through a link to it: the temporaries lie beside the file it names.
  std::filesystem::create_symlink("ck", dir.file("to-ck"));
  auto file = AtomicFile::open(dir.file("to-ck"), error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->removeStaleTemporaries(), stale.size());
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {link, folder, "to-ck", std::filesystem::path(file->getTemporaryPath()).filename()});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
  // Its own temporary is one of a live writer.
  EXPECT_EQ(file->removeStaleTemporaries(), 0u);
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(TempDirectory::read(dir.file("ck")), "");
}

}  // namespace
}  // namespace platform
