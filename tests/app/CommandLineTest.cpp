// The command line and the start-up, two ways: the real program run as a
// user runs it (its exact output, diagnostics and exit status, in a
// controlled environment), and the settings that a parse produces.
#include "platform/BuildId.h"
#include "app/CommandLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "platform/gui/GeometryStore.h"
#include "support/ScopedVariable.h"

namespace {

using testsupport::ScopedVariable;

// --- running the program ----------------------------------------------------------

std::string programPath() {
  // An empty FINWORLD_BUILD_DIR counts as unset; otherwise the program would be looked for as
  // /finworld.
  if (const char* dir = std::getenv("FINWORLD_BUILD_DIR"); dir && *dir) return std::string(dir) + "/finworld";
  // Run by hand: the program sits one directory above the test binaries.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "finworld").string();
}

// What one run of the program left behind. A normal exit sets status and leaves signal at 0; a
// death by signal sets signal and leaves status at -1. A run stopped at the deadline has timedOut
// set, besides the signal that killed it.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;       // exit status, or -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if any
  bool timedOut = false;
};

// Runs the program with `argv0` as its first word and exactly `environment`.
Outcome runProgram(const std::string& argv0, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
  Outcome outcome;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the four original descriptors out of the child. The copies that the dup2
  // actions put on 1 and 2 do not inherit the flag, so they are the child's only hold on the
  // pipes, and its exit brings end-of-file here.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // Input comes from /dev/null, so the program cannot wait for the terminal of whoever runs the
  // tests.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> words{argv0};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argvPointers, envPointers;
  // The pointers lead into the strings of words, so that vector must not grow or change between
  // here and the spawn. The same holds for env below, which is a copy because the spawn takes
  // pointers to mutable characters.
  for (std::string& w : words) argvPointers.push_back(w.data());
  argvPointers.push_back(nullptr);
  std::vector<std::string> env = environment;
  for (std::string& e : env) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  const std::string path = programPath();
  pid_t pid = 0;
  // The file to execute and the first word are separate: path names the built program, while argv0
  // may be an invented name such as /x/fin.world.exe. That is how the cases test invocation names
  // without installing anything under them.
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends. While it held them, the reads below would not see
  // end-of-file after the child's exit, and each run would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << path << " (build the finworld target)";
    close(outPipe[0]);
    close(errPipe[0]);
    return outcome;
  }

  // A program that should have ended by itself but waits for windows is
  // stopped after a generous bound rather than hanging the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  // Counts the pipes that have not reached end-of-file. Both are read in one loop, because a child
  // blocked on a full error pipe would not finish its output, and the other way round.
  int open = 2;
  while (open > 0) {
    // The time left is worked out anew on each pass, so the 30 seconds bound the whole run, not
    // each wait. When poll times out, no descriptor is marked, the inner loop does nothing, and
    // the next pass finds the time used up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has fd -1, which poll ignores. POLLHUP is accepted besides POLLIN because a
      // pipe whose writer has gone may report only the hang-up; the read then returns 0 and the
      // pipe is closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // After end-of-file on both pipes nothing is left to close here; this serves the early exits
  // from the loop.
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int wstatus = 0;
  // Waiting comes after the reading: a child that still had more to write than a pipe holds could
  // not exit. The wait also reaps a child killed at the deadline.
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  return outcome;
}

// The second line of a refused command line. The word is the invocation name without its
// directories, even where the line before it shows the full path. The opening backquote and
// closing apostrophe are part of the exact text compared.
std::string tryLine(const std::string& word) {
  return "Try `" + word + " --help' or `" + word + " --usage' for more information.\n";
}

// The two names differ for a dotted invocation: /x/fin.world.exe gives the word fin.world.exe in
// the usage line and the application fin in the report address. A name given with --program-name
// changes the word but not the application.
std::string helpText(const std::string& word, const std::string& application) {
  return "Usage: " + word +
         " [OPTION...]\n"
         "\n"
         "  -s, --varyseed             Run with a random seed\n"
         "  -b, --batch                Run in batch mode\n"
         "  -m, --mode=MODE            Specify mode of use (for archiving)\n"
         "  -t, --show-current-time    Show current time in control panel\n"
         "      --no-init-file         Inhibit loading of ~/.zelmoArchiver\n"
         "  -?, --help                 Give this help list\n"
         "      --usage                Give a short usage message\n"
         "  -V, --version              Print program version\n"
         "\n"
         "Mandatory or optional arguments to long options are also mandatory or optional\n"
         "for any corresponding short options.\n"
         "\n"
         "Report bugs to bug-" +
         application + "@[none set].\n";
}

// Both words of the wrapped usage line fit the same breaks: the first line
// ends before --show-current-time, the second before --version.
std::string usageText(const std::string& word) {
  return "Usage: " + word +
         " [-sbt?V] [-m MODE] [--varyseed] [--batch] [--mode=MODE]\n"
         "            [--show-current-time] [--no-init-file] [--help] [--usage]\n"
         "            [--version]\n";
}

// Both messages begin at the colon, so that a case can put its own program word in front.
const std::string kBatchRefusal =
    ": batch mode has no windowless observer; use finworld-batch for runs without windows\n";
const std::string kNoDisplay =
    ": a display is needed to open the windows, but neither DISPLAY nor WAYLAND_DISPLAY is set\n";

// Gives each test a scratch home directory and builds the complete environment of the child.
// Nothing is inherited from the test's own environment, so a DISPLAY or POSIXLY_CORRECT set there
// cannot change a result.
class ProgramRunTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.isValid()); }
  // No display, no parser switches: each case adds what it needs.
  std::vector<std::string> environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env{"HOME=" + home_.path().toStdString(), "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  QTemporaryDir home_;
};

// Runs the real program once per case and compares both streams and the status exactly. Printed
// information ends with 0, a refused command line or batch mode with 64, and a missing or
// unreachable display with 1. Complaints about a single option begin with the first word as given,
// such as /x/fin.world.exe, while those about stray words, batch mode and the display use the name
// without directories, fin.world.exe.
TEST_F(ProgramRunTest, OutputsDiagnosticsAndStatuses) {
  // Two dots and a directory make the three forms of the name distinct: the full path, the word
  // fin.world.exe and the application fin.
  const std::string fin = "/x/fin.world.exe";
  const std::string posix = "POSIXLY_CORRECT=1";
  // The order of the words matters in many cases. Options are normally found behind a stray word,
  // so "stray --help" prints the help, but under POSIXLY_CORRECT the scan stops at "stray" and the
  // line is refused. The first deciding option wins: "--help --bogus" is help, "--bogus --help" a
  // refusal. A prefix must fit one option: --he is help, while --v fits both --varyseed and
  // --version. An unwanted argument is reported under the full name, --batch for --bat=1, but a
  // missing one under the prefix typed, --mo.
  struct {
    const char* name;
    std::string argv0;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      // What the parser prints itself.
      {"help", "finworld", {"--help"}, {}, helpText("finworld", "finworld"), "", 0},
      {"help, short form", "finworld", {"-?"}, {}, helpText("finworld", "finworld"), "", 0},
      {"help, abbreviated", "finworld", {"--he"}, {}, helpText("finworld", "finworld"), "", 0},
      {"help of an invocation path", fin, {"--help"}, {}, helpText("fin.world.exe", "fin"), "", 0},
      {"usage", "finworld", {"--usage"}, {}, usageText("finworld"), "", 0},
      {"usage of an invocation path", fin, {"--usage"}, {}, usageText("fin.world.exe"), "", 0},
      {"version", "finworld", {"--version"}, {}, std::string("finworld [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n", "", 0},
      {"version, short form", "/opt/models/finworld.exe", {"-V"}, {},
       std::string("finworld [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n", "", 0},
      {"version of an invocation path", fin, {"--version"}, {}, std::string("fin [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n", "", 0},
      {"version of a quoted invocation name", "\"/x/fin.world.exe\"", {"--version"}, {},
       std::string("fin [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n", "", 0},
      {"help before a bad option wins", "finworld", {"--help", "--bogus"}, {}, helpText("finworld", "finworld"), "",
       0},
      {"help after a stray word, words permuted", "finworld", {"stray", "--help"}, {},
       helpText("finworld", "finworld"), "", 0},
      {"version after other options", "finworld", {"-s", "-m", "x", "--version"}, {},
       std::string("finworld [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n", "", 0},
      {"help under a program name given", "finworld", {"--program-name=/a/other", "--help"}, {},
       helpText("other", "finworld"), "", 0},

      // Refused command lines, in the program's own words.
      {"unknown long option", "finworld", {"--bogus"}, {}, "", "finworld: unrecognized option `--bogus'\n" +
       tryLine("finworld"), 64},
      {"unknown long option with an argument", "finworld", {"--mode=a/b.c", "--zz=4"}, {}, "",
       "finworld: unrecognized option `--zz=4'\n" + tryLine("finworld"), 64},
      {"unknown long option of an invocation path", fin, {"--bogus"}, {}, "",
       "/x/fin.world.exe: unrecognized option `--bogus'\n" + tryLine("fin.world.exe"), 64},
      {"unknown short option", "finworld", {"-x"}, {}, "", "finworld: invalid option -- x\n" + tryLine("finworld"),
       64},
      {"unknown short option under POSIXLY_CORRECT", "finworld", {"-x"}, {posix}, "",
       "finworld: illegal option -- x\n" + tryLine("finworld"), 64},
      {"unknown letter after a good one", fin, {"-sx"}, {}, "",
       "/x/fin.world.exe: invalid option -- x\n" + tryLine("fin.world.exe"), 64},
      {"unknown letter before a good one", "finworld", {"-s", "-xs"}, {}, "",
       "finworld: invalid option -- x\n" + tryLine("finworld"), 64},
      {"ambiguous prefix", "finworld", {"--v"}, {}, "", "finworld: option `--v' is ambiguous\n" + tryLine("finworld"),
       64},
      {"ambiguous prefix with an argument", "finworld", {"--v=1"}, {}, "",
       "finworld: option `--v=1' is ambiguous\n" + tryLine("finworld"), 64},
      {"-m without its argument", "finworld", {"-m"}, {}, "",
       "finworld: option requires an argument -- m\n" + tryLine("finworld"), 64},
      {"--mode without its argument", "finworld", {"--mode"}, {}, "",
       "finworld: option `--mode' requires an argument\n" + tryLine("finworld"), 64},
      {"abbreviated --mode without its argument", "finworld", {"-s", "--mo"}, {}, "",
       "finworld: option `--mo' requires an argument\n" + tryLine("finworld"), 64},
      {"argument on an option without one", "finworld", {"--batch=1"}, {}, "",
       "finworld: option `--batch' doesn't allow an argument\n" + tryLine("finworld"), 64},
      {"argument on an abbreviated option without one", "finworld", {"--bat=1"}, {}, "",
       "finworld: option `--batch' doesn't allow an argument\n" + tryLine("finworld"), 64},
      {"stray word", "finworld", {"stray"}, {}, "", "finworld: Too many arguments\n" + tryLine("finworld"), 64},
      {"stray word of an invocation path", fin, {"-s", "stray"}, {}, "",
       "fin.world.exe: Too many arguments\n" + tryLine("fin.world.exe"), 64},
      {"word after the end of the options", "finworld", {"--", "-s"}, {}, "",
       "finworld: Too many arguments\n" + tryLine("finworld"), 64},
      {"bad option before a stray word is named first", "finworld", {"stray", "--bogus"}, {}, "",
       "finworld: unrecognized option `--bogus'\n" + tryLine("finworld"), 64},
      {"POSIXLY_CORRECT stops at the stray word", "finworld", {"stray", "--bogus"}, {posix}, "",
       "finworld: Too many arguments\n" + tryLine("finworld"), 64},
      {"POSIXLY_CORRECT stops before help", "finworld", {"stray", "--help"}, {posix}, "",
       "finworld: Too many arguments\n" + tryLine("finworld"), 64},
      {"bad option before help", "finworld", {"--bogus", "--help"}, {}, "",
       "finworld: unrecognized option `--bogus'\n" + tryLine("finworld"), 64},
      {"the mode argument may look like an option", "finworld", {"-m", "--bogus", "stray"}, {}, "",
       "finworld: Too many arguments\n" + tryLine("finworld"), 64},
      {"a program name given renames the Try line", "finworld", {"--program-name=/a/other", "--bogus"}, {}, "",
       "finworld: unrecognized option `--bogus'\n" + tryLine("other"), 64},

      // The batch flag is refused before any window opens; the options
      // before it were accepted.
      {"batch", "finworld", {"-b"}, {}, "", "finworld" + kBatchRefusal, 64},
      {"batch, long form", fin, {"--batch"}, {}, "", "fin.world.exe" + kBatchRefusal, 64},
      {"batch after an accepted prefix", "finworld", {"--vary", "--bat"}, {}, "", "finworld" + kBatchRefusal, 64},
      {"batch among letters", "finworld", {"-stb", "-ma/b.c", "--no-init-file", "--"}, {}, "",
       "finworld" + kBatchRefusal, 64},

      // Without a display: one line, no toolkit abort.
      {"no display", "finworld", {}, {}, "", "finworld" + kNoDisplay, 1},
      {"no display after accepted options", fin, {"--vary", "--show", "--mode", "a/b.c", "--"}, {}, "",
       "fin.world.exe" + kNoDisplay, 1},
      {"no display, empty variables", "finworld", {"-s"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, "",
       "finworld" + kNoDisplay, 1},
      {"display that cannot be reached", "finworld", {}, {"DISPLAY=:9873"}, "",
       "finworld: cannot start the windowing system: the display cannot be reached\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runProgram(c.argv0, c.args, environment(c.env));
    // A timed-out run has been killed, so its status and output would say nothing more; the test
    // ends here.
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// --- the settings of a parse ------------------------------------------------------


std::optional<int> parse(std::vector<std::string> words, app::StartupSettings& settings) {
  // The words are taken by value because the parser wants pointers to mutable characters. The
  // closing null follows the argv convention and is not counted in the size passed on.
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return app::parseCommandLine(static_cast<int>(words.size()), pointers.data(), settings);
}

// Parses lines that are accepted and checks the settings they leave. No value from the parse means
// that start-up may go on; a value would be the exit status.
TEST(CommandLineTest, AcceptedCommandLinesGiveTheirSettings) {
  // The defaults describe a plain "finworld", so a case names only what differs from it.
  // Designated initializers must keep the order of these members.
  struct Expected {
    std::string application = "finworld";
    std::string word = "finworld";
    std::string mode = "default";
    bool batch = false, vary = false, time = false, noInit = false;
  };
  // Names and modes are shortened alike: -m a/b.c gives the mode b, just as /x/fin.world.exe gives
  // the application fin. The program word loses only its directories, so the quoted invocation
  // keeps its closing quote there while the application name has none.
  struct {
    const char* name;
    std::vector<std::string> words;
    Expected expected;
  } cases[] = {
      {"no options", {"finworld"}, {}},
      {"invocation path", {"/opt/models/finworld.exe"}, {.word = "finworld.exe"}},
      {"dotted invocation name", {"/x/fin.world.exe"}, {.application = "fin", .word = "fin.world.exe"}},
      {"quoted invocation name", {"\"/x/fin.world.exe\""}, {.application = "fin", .word = "fin.world.exe\""}},
      {"relative invocation", {"./build/finworld"}, {}},
      {"mode with a path", {"finworld", "-m", "a/b.c"}, {.mode = "b"}},
      {"mode attached", {"finworld", "-mruns/test.cfg"}, {.mode = "test"}},
      {"mode long form", {"finworld", "--mode=runs/test.cfg"}, {.mode = "test"}},
      {"mode abbreviated, separate argument", {"finworld", "--mo", "plain"}, {.mode = "plain"}},
      {"mode quoted", {"finworld", "-m", "\"x/y.z\""}, {.mode = "y"}},
      {"last mode wins", {"finworld", "-m", "one", "-m", "two"}, {.mode = "two"}},
      {"flags", {"finworld", "-s", "-t", "--no-init-file"}, {.vary = true, .time = true, .noInit = true}},
      {"flags in one word", {"finworld", "-ts"}, {.vary = true, .time = true}},
      {"long forms abbreviated", {"finworld", "--vary", "--show", "--no"}, {.vary = true, .time = true, .noInit = true}},
      {"batch is parsed (and refused later)", {"finworld", "--batch"}, {.batch = true}},
      {"end of options", {"finworld", "-s", "--"}, {.vary = true}},
      {"hidden program name", {"finworld", "--program-name=other", "-t"}, {.time = true}},
  };
  // With the variable out of the environment, loadGeometryFile depends on --no-init-file alone, as
  // the check below assumes.
  ScopedVariable inhibit("ZELMO_INHIBIT_ARCHIVER_LOAD", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each case, so that a flag set by one line cannot show up in the next.
    app::StartupSettings settings;
    ASSERT_EQ(parse(c.words, settings), std::nullopt);
    EXPECT_EQ(settings.applicationName, c.expected.application);
    EXPECT_EQ(settings.programWord, c.expected.word);
    EXPECT_EQ(settings.modeString, c.expected.mode);
    EXPECT_EQ(settings.batch, c.expected.batch);
    EXPECT_EQ(settings.varySeed, c.expected.vary);
    EXPECT_EQ(settings.showCurrentTime, c.expected.time);
    EXPECT_EQ(settings.noInitFile, c.expected.noInit);
    EXPECT_EQ(settings.loadGeometryFile(), !c.expected.noInit);
    // This is the first line that --version prints; the build line that follows it in the
    // program's output is not part of the setting.
    EXPECT_EQ(settings.versionLine, c.expected.application + " [no application version] (Zelmo 1.4.1)");
    EXPECT_EQ(settings.reportAddress, "bug-" + c.expected.application + "@[none set]");
  }
}

// The presence of the variable decides, not its value: an empty string and "0" stop the load just
// as "1" does.
TEST(CommandLineTest, InhibitingVariableStopsTheGeometryLoad) {
  struct {
    const char* value;  // null: not in the environment
    std::vector<std::string> words;
    bool load;
  } cases[] = {
      {nullptr, {"finworld"}, true},
      {"", {"finworld"}, false},
      {"0", {"finworld"}, false},
      {nullptr, {"finworld", "--no-init-file"}, false},
      {"1", {"finworld", "--no-init-file"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedVariable inhibit("ZELMO_INHIBIT_ARCHIVER_LOAD", c.value);
    app::StartupSettings settings;
    ASSERT_EQ(parse(c.words, settings), std::nullopt);
    // inhibitArchiverLoad reflects the variable alone, whereas loadGeometryFile also takes
    // --no-init-file into account. In the fourth case the first is false and the load is still
    // off.
    EXPECT_EQ(settings.inhibitArchiverLoad, c.value != nullptr);
    EXPECT_EQ(settings.loadGeometryFile(), c.load);
  }
}

// Passes a stream of its own to the parser, where the parse helper above relies on the default,
// and expects the same text that the real program prints for this line.
TEST(CommandLineTest, RefusalIsReportedOnTheGivenStream) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* errors = open_memstream(&buffer, &size);
  ASSERT_NE(errors, nullptr);
  std::vector<std::string> words{"/x/fin.world.exe", "--bogus"};
  std::vector<char*> pointers{words[0].data(), words[1].data(), nullptr};
  app::StartupSettings settings;
  EXPECT_EQ(app::parseCommandLine(2, pointers.data(), settings, errors), 64);
  // open_memstream brings buffer and size up to date on a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller, who frees it.
  std::fclose(errors);
  EXPECT_EQ(std::string(buffer, size), "/x/fin.world.exe: unrecognized option `--bogus'\n" + tryLine("fin.world.exe"));
  std::free(buffer);
}

// The rule drops quotes and directories, then cuts at the first dot: "/x/fin.world.exe" in quotes
// becomes fin.world.exe and then fin. Directories go first, or dir.d/name would end at the dot of
// dir.d. Nothing remains of .hidden, whose first character is the dot, or of trailing/, which has
// no text after the slash.
TEST(CommandLineTest, ShortenedNameRule) {
  struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"finworld", "finworld"},          {"/opt/models/finworld.exe", "finworld"}, {"runs/test.cfg", "test"},
      {"a/b.c", "b"},                    {"\"/x/fin.world.exe\"", "fin"},          {"\"quoted", "quoted"},
      {"dir.d/name", "name"},            {".hidden", ""},                          {"trailing/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(app::shortenedName(c.word), c.expected);
  }
  // programWordOf removes the directories and keeps the suffixes.
  EXPECT_EQ(app::programWordOf("/x/fin.world.exe"), "fin.world.exe");
  EXPECT_EQ(app::programWordOf("finworld"), "finworld");
}

// --- the start-up sequence in this process (Qt already runs here) ---------------------

class StartupTest : public testing::Test {
 protected:
  // Leaves a geometry file in the scratch home that holds one known position, so that the tests
  // can tell from the store whether a start has read it.
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    // A saved position for ("finworld", "default"), written by the store itself.
    auto& store = platform::gui::GeometryStore::instance();
    // The store is one instance shared by the whole process, so what an earlier test left in it
    // goes first.
    store.reset();
    store.configure("finworld", "default", home_.filePath(".zelmoArchiver"), false);
    QWidget window;
    // The position (40, 50) and the name panelWidget are what GeometryFileIsReadUnlessInhibited
    // looks for later.
    window.move(40, 50);
    window.show();
    store.track(&window, "panelWidget");
    store.saveOpenWindows();
    // Without this reset the position could still come from memory, and finding it would not prove
    // that the file was read.
    store.reset();
  }
  void TearDown() override { platform::gui::GeometryStore::instance().reset(); }

  // The counterpart of parse for a whole start-up: it builds the same kind of argument array but
  // hands it to Program::start, which goes on from the settings to the geometry store and the
  // generator.
  std::optional<int> start(app::Program& program, std::vector<std::string> words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return program.start(static_cast<int>(words.size()), pointers.data());
  }

  QTemporaryDir home_;
};

// A position is found only under the application and mode it was saved with, here finworld and
// default. Mode "other" and application fin therefore miss it although the file is there, while -m
// x/default.cfg shortens to default and finds it.
TEST_F(StartupTest, GeometryFileIsReadUnlessInhibited) {
  struct {
    const char* name;
    std::vector<std::string> words;
    const char* inhibit;
    bool positionKnown;
  } cases[] = {
      {"read by default", {"finworld"}, nullptr, true},
      {"--no-init-file", {"finworld", "--no-init-file"}, nullptr, false},
      {"inhibiting variable", {"finworld"}, "", false},
      {"other mode", {"finworld", "-m", "other"}, nullptr, false},
      {"same mode by path", {"finworld", "-m", "x/default.cfg"}, nullptr, true},
      {"other application", {"/x/fin.world.exe"}, nullptr, false},
  };
  // The start-up finds its geometry file through HOME, so this points it at the file written by
  // SetUp.
  ScopedVariable home("HOME", home_.path().toLocal8Bit().constData());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariable inhibit("ZELMO_INHIBIT_ARCHIVER_LOAD", c.inhibit);
    app::Program program;
    ASSERT_EQ(start(program, c.words), std::nullopt);
    const auto recorded = platform::gui::GeometryStore::instance().recorded("panelWidget");
    // This must stop the test on a mismatch; the block below would otherwise skip the position
    // check without a word.
    ASSERT_EQ(recorded.has_value(), c.positionKnown);
    if (recorded) {
      EXPECT_EQ(recorded->position, QPoint(40, 50));
    }
  }
}

// SetUp has written a file, but without HOME nothing leads to it. The start must still succeed,
// with no position known.
TEST_F(StartupTest, NoHomeMeansNoSavedPositions) {
  ScopedVariable home("HOME", nullptr);
  app::Program program;
  ASSERT_EQ(start(program, {"finworld"}), std::nullopt);
  EXPECT_FALSE(platform::gui::GeometryStore::instance().recorded("panelWidget").has_value());
}

// Checks that a started program can be reached through currentProgram until it is destroyed, and
// how its generator is seeded with and without -s.
TEST_F(StartupTest, ProgramOwnsTheSeededGeneratorWhileItLives) {
  ScopedVariable home("HOME", home_.path().toLocal8Bit().constData());
  {
    // The inner block ends the program's life, so that the check after it sees currentProgram
    // cleared.
    app::Program program;
    ASSERT_EQ(start(program, {"finworld", "-t"}), std::nullopt);
    EXPECT_EQ(app::currentProgram(), &program);
    EXPECT_TRUE(program.isInteractive());
    EXPECT_TRUE(program.settings().showCurrentTime);
    EXPECT_EQ(program.random().generator.getSeed(), 321654789u);
    // Starting must not draw from the generator: a draw here would shift the numbers of a run that
    // relies on the fixed seed.
    EXPECT_EQ(program.random().generator.getDrawsConsumed(), 0u);
    // The test process already has a Qt application, and the program must take that one.
    EXPECT_EQ(program.application(), qApp);
  }
  EXPECT_EQ(app::currentProgram(), nullptr);

  app::Program varied;
  // The clock is read on both sides of the start because the seed depends on the second in which
  // it was taken, which may be either one.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(start(varied, {"finworld", "-s"}), std::nullopt);
  const std::time_t after = std::time(nullptr);
  const auto seedAt = [](std::time_t t) {
    // The process id times the time, cut to the low 32 bits. With id 1000 and time 1700000000 the
    // product is 1700000000000, which leaves 3487918080.
    return static_cast<uint32_t>(static_cast<uint64_t>(getpid()) * static_cast<uint64_t>(t));
  };
  const uint32_t seed = varied.random().generator.getSeed();
  EXPECT_TRUE(seed == seedAt(before) || seed == seedAt(after)) << seed;
}

// The refusal comes back as a return value, so it can be tested without a child process. The
// program object exists at the end, yet currentProgram is null: a refused start does not register
// it.
TEST_F(StartupTest, BatchIsRefusedBeforeAnythingStarts) {
  app::Program program;
  testing::internal::CaptureStderr();
  EXPECT_EQ(start(program, {"/x/fin.world.exe", "-b"}), 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fin.world.exe" + kBatchRefusal);
  EXPECT_EQ(app::currentProgram(), nullptr);
}

}  // namespace
