// The build id: what this build says of itself, and the script that writes
// it run on a small git checkout of its own, step by step (a commit, changes,
// other changes, the changes undone, an untracked file, no checkout at all).
#include "platform/BuildId.h"

#include <QtGlobal>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/TempDirectory.h"

namespace {

using testsupport::TempDirectory;

// What `command` printed on standard output, its last line feed dropped.
std::string outputOf(const std::string& command) {
  std::string out;
  // If the command cannot be started the result is empty, and its exit status is dropped, so
  // callers judge by the text alone.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Quotes a word for the shell; the word itself must not contain a single quote.
std::string quoted(const std::string& word) { return "'" + word + "'"; }

TEST(BuildId, NamesTheCommitTheCompilerTheArithmeticFlagsAndQt) {
  const std::string id = platform::buildId();
  const std::string tree = platform::buildTree();
  EXPECT_EQ(id.substr(0, tree.size() + 1), tree + " ");
  // The tree is a full commit hash or "unknown", with 16 more hex digits when there are changes.
  EXPECT_TRUE(std::regex_match(tree, std::regex("([0-9a-f]{40}|unknown)(\\+changes\\.[0-9a-f]{16})?"))) << tree;
#if defined(__GNUC__) && !defined(__clang__)
  EXPECT_NE(id.find(std::string(" GNU ") + __VERSION__ + " "), std::string::npos) << id;
#endif
  EXPECT_NE(id.find("-ffp-contract=off -fno-fast-math -msse3"), std::string::npos) << id;
  EXPECT_EQ(id.substr(id.size() - std::string(" Qt " QT_VERSION_STR).size()), " Qt " QT_VERSION_STR);
  EXPECT_EQ(platform::versionText("fwb"), "fwb [no application version] (Zelmo 1.4.1)\nbuild " + id);
}

class BuildIdScript : public ::testing::Test {
 protected:
  // Runs the script on `checkout` and returns the id it wrote.
  std::string idOf(const std::string& checkout) {
    // Found from the path this source was compiled under, so the source tree must still be there
    // when the test runs.
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "../../cmake/BuildId.cmake").string();
    // cmake needs its -D settings ahead of -P. Error output is joined to standard output, so a
    // mere warning from the script fails the check for silence below.
    const std::string command = "cmake -DSOURCE_DIR=" + quoted(checkout) + " -DOUTPUT=" + quoted(output()) +
                                " '-DCOMPILER=GNU 1.2' -DBUILD_TYPE=Release '-DFLAGS=-O2 -msse3' -DQT=6.1 -P " +
                                quoted(script) + " 2>&1";
    const std::string said = outputOf(command);
    EXPECT_EQ(said, "");
    const std::string text = TempDirectory::read(output());
    // The match points into `text`, which therefore has to be a named string that outlives it.
    const std::smatch found = [&] {
      std::smatch m;
      std::regex_search(text, m, std::regex("buildId\\(\\) \\{ return \"([^\"]*)\"; \\}"));
      return m;
    }();
    return found.empty() ? std::string() : found[1].str();
  }
  // The identity is passed on the command line, so that a commit works on a machine where git has
  // none configured.
  std::string git(const std::string& words) {
    return outputOf("git -C " + quoted(repo()) + " -c user.name=t -c user.email=t@example.org " + words + " 2>/dev/null");
  }
  std::string repo() const { return folder_.file("repo"); }
  std::string output() const { return folder_.file("out/BuildIdText.cpp"); }

  TempDirectory folder_;
};

TEST_F(BuildIdScript, FollowsTheTreeAndRewritesOnlyWhatChanged) {
  std::filesystem::create_directories(repo());
  TempDirectory::write(repo() + "/a.cpp", "int a;\n");
  git("init -q");
  git("add a.cpp");
  git("commit -q -m first");
  const std::string commit = git("rev-parse HEAD");
  // Also stops the test if git is missing or the commit failed, as the text is then not a hash.
  ASSERT_EQ(commit.size(), 40u);
  const std::string rest = " GNU 1.2 Release [-O2 -msse3] Qt 6.1";

  EXPECT_EQ(idOf(repo()), commit + rest);
  // The same tree again leaves the unit as it was: nothing is recompiled.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // The file is dated far in the past. Any rewrite, even with the same text, would move its time
  // to the present, so an unchanged time proves that it was left alone.
  ASSERT_EQ(utimensat(AT_FDCWD, output().c_str(), old, 0), 0);
  EXPECT_EQ(idOf(repo()), commit + rest);
  struct stat seen {};
  ASSERT_EQ(stat(output().c_str(), &seen), 0);
  EXPECT_EQ(seen.st_mtim.tv_sec, 1000000000);

  // The brackets and dots in `rest` mean something in a regular expression, so each gets a
  // backslash: "1.2" becomes "1\.2" and "[-O2" becomes "\[-O2".
  const std::regex changed(commit + "\\+changes\\.([0-9a-f]{16})" + std::regex_replace(rest, std::regex("[\\[\\]+.]"), "\\$&"));
  // Returns the 16 digits that stand for the changes, after checking that the commit and the rest
  // of the id are as before.
  auto changesOf = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::string id = idOf(repo());
    std::smatch m;
    EXPECT_TRUE(std::regex_match(id, m, changed)) << id;
    return m.empty() ? std::string() : m[1].str();
  };
  TempDirectory::write(repo() + "/a.cpp", "int a = 1;\n");
  const std::string first = changesOf("a change");
  TempDirectory::write(repo() + "/a.cpp", "int a = 2;\n");
  const std::string second = changesOf("another change");
  EXPECT_NE(first, second);
  TempDirectory::write(repo() + "/a.cpp", "int a = 1;\n");
  // The digits depend on the content and not on the time of writing, so the same edit gives the
  // same id again.
  EXPECT_EQ(changesOf("the first change again"), first);
  TempDirectory::write(repo() + "/a.cpp", "int a;\n");
  // Back at the committed text the id carries no mark of changes, although the file was written
  // again.
  EXPECT_EQ(idOf(repo()), commit + rest);

  TempDirectory::write(repo() + "/b.cpp", "int b;\n");
  const std::string untracked = changesOf("an untracked file");
  TempDirectory::write(repo() + "/b.cpp", "int b = 1;\n");
  // The content of an untracked file counts, not just its presence.
  EXPECT_NE(changesOf("the untracked file changed"), untracked);
  std::filesystem::remove(repo() + "/b.cpp");

  // This directory lies beside the checkout and not inside it, so git finds no commit for it.
  std::filesystem::create_directories(folder_.file("plain"));
  EXPECT_EQ(idOf(folder_.file("plain")), "unknown" + rest);
}

}  // namespace
