// finworld-batch as a user runs it: the real binary, its exit status, its
// messages and the files it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <sstream>

#include "platform/BuildId.h"
#include "support/TempDirectory.h"
#include "support/Poll.h"
#include "support/ToolProcess.h"
#include "batch/BatchDriver.h"
#include "headless/Simulation.h"
#include "headless/CsvWriter.h"
#include "headless/StateWriter.h"

namespace batch {
namespace {

using namespace headless;

using testsupport::TempDirectory;

using Outcome = testsupport::ToolOutcome;
using testsupport::finishProcess;
using testsupport::linesOf;
using testsupport::startProcess;

// Runs the built tool as a child process and judges it by how it ended, what it printed and which
// files it left. Outputs go to the folder w in one temporary directory and the child's two streams
// to another, so a listing of w is not mixed with them. run and runWith start a child and wait for
// it; after startEndlessRun the test itself must end the child and call finish. Many tests take a
// small world from small, and parseState reads a state file back for comparison with rows and
// pixels.
class BatchTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a tool that was not built
    // gives this one message.
    ASSERT_TRUE(std::filesystem::exists(tool_)) << "finworld-batch not found at " << tool_;
    std::filesystem::create_directory(out_.file("w"));
  }

  Outcome run(std::vector<std::string> args, const std::string& program = "") {
    return runWith(std::move(args), {}, program);
  }
  // prepare sets up what the tool is to inherit: limits, ignored signals, the working directory or
  // its standard output.
  Outcome runWith(std::vector<std::string> args, const std::function<void()>& prepare,
                  const std::string& program = "") {
    // The first word is the name the tool uses for itself in its messages; the path to start is
    // passed separately.
    args.insert(args.begin(), "finworld-batch");
    const pid_t pid =
        startProcess(program.empty() ? tool_ : program, args, streams_.file("out"), streams_.file("err"), prepare);
    return finish(pid);
  }
  // Waits for a run started by startProcess with this fixture's streams.
  Outcome finish(pid_t pid) { return finishProcess(pid, streams_.file("out"), streams_.file("err")); }
  // Starts a run without end writing `more`; returns once its outputs'
  // temporaries are there.
  pid_t startEndlessRun(std::vector<std::string> more, const std::function<void()>& prepare = {},
                        size_t temporaries = 1) {
    // The tick count is the largest uint64_t, which no run gets through during a test, so the
    // child goes on until a signal or a failed write ends it.
    std::vector<std::string> args = {"finworld-batch", "--ticks=18446744073709551615", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    const pid_t pid = startProcess(tool_, args, streams_.file("out"), streams_.file("err"), prepare);
    // The wait ends as soon as the expected number of temporaries is there, so a signal sent
    // afterwards meets a run that has something to remove.
    testsupport::pollUntil([&] { return written().size() >= temporaries; }, std::chrono::seconds(20),
                           std::chrono::milliseconds(5));
    // A wrong count is recorded but the pid is returned all the same, because the caller still has
    // to end the child and wait for it.
    EXPECT_EQ(written().size(), temporaries);
    return pid;
  }
  std::string file(const std::string& name) const { return out_.file("w/" + name); }
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_.file("w"))) names.push_back(e.path().filename());
    // A directory is listed in no fixed order; sorting lets the tests compare with plain lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string tool_ = testsupport::buildPath("finworld-batch");
  TempDirectory out_;
  TempDirectory streams_;
};

// A small world, so that sanitized builds stay quick.
const std::vector<std::string> kSmall = {"--set", "worldXSize=13", "--set", "worldYSize=9", "--set",
                                         "numMenAgents=12", "--set", "numFemAgents=10", "--quiet"};

// The words of kSmall come first and already hold --quiet, so a successful run can be expected to
// leave the error stream empty.
std::vector<std::string> small(std::vector<std::string> more) {
  std::vector<std::string> args = kSmall;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// std::stoll throws on a word that does not begin with a number, so an empty field fails the test
// instead of counting as 0.
std::vector<int64_t> numbers(const std::string& line, char separator) {
  std::vector<int64_t> out;
  std::istringstream in(line);
  for (std::string word; std::getline(in, word, separator);) out.push_back(std::stoll(word));
  return out;
}

// The state file read back.
struct ParsedState {
  uint64_t tick = 0;
  int width = 0, height = 0;
  // Cells are stored row by row: cell x, y is at y * width + x.
  std::vector<int32_t> field;
  std::vector<MaleState> men;
  std::vector<FemaleState> women;
  uint64_t draws = 0;
};

// Reads in the order of the text: tick, width and height, the cells, then the men and the women,
// each list after its count, and last the draws. The labels between them go into word and are not
// compared. Width, height and counts must be read before the lists, since they give the sizes to
// reserve.
ParsedState parseState(const std::string& text) {
  ParsedState s;
  std::istringstream in(text);
  std::string word;
  size_t count = 0;
  in >> word >> s.tick >> word >> s.width >> s.height >> word;
  // Both sizes are converted before the product, so that it is worked out in size_t and not in
  // int.
  s.field.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (int32_t& v : s.field) in >> v;
  in >> word >> count;
  s.men.resize(count);
  for (MaleState& m : s.men) in >> m.x >> m.y >> m.menFin >> m.menGam;
  in >> word >> count;
  s.women.resize(count);
  for (FemaleState& f : s.women) in >> f.x >> f.y;
  in >> word >> s.draws;
  return s;
}

TEST_F(BatchTool, RefusedSettingsEndWithStatus64AndNameTheWord) {
  const char* words[] = {"foo=1",         "numMenAgents",          "numMenAgents=", "numMenAgents=12abc",
                         "eps=1e999",     "worldXSize=2147483648", "numFemAgents=-0.5"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    // A state file is asked for along with the bad word, so an output opened too early would show
    // up in the listing below.
    const Outcome o = run({"--set", word, "--state=" + file("s.txt")});
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 64);
    EXPECT_NE(o.err.find(std::string("`") + word + "'"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Try `finworld-batch --help'"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_TRUE(written().empty());
  }
}

// Some of these words are refused only for their company: --record=final needs a --csv, and
// --csv=x with --png=x names one file twice. --threads=1025 is one too many, while --threads=1024
// passes the parser and is stopped for its memory in a later test.
TEST_F(BatchTool, OtherCommandLineErrorsEndWithStatus64) {
  const std::vector<std::string> cases[] = {
      {"--ticks=-1"}, {"--ticks=ten"}, {"--seed=4294967296"}, {"--zoom=0"},
      {"stray"},      {"--bogus"},     {"--seed=5", "-s"},    {"--csv=x", "--png=x"}, {"--seed=0"},
      {"--threads=-1"}, {"--threads=two"}, {"--threads=1025"},
      {"--record=final"}, {"--csv=x", "--record-every=0"}, {"--csv=x", "--record=some"},
      {"--csv=x", "--record=final", "--record-every=2"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const Outcome o = run(args);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 64) << o.err;
  }
}

TEST_F(BatchTool, VersionLineUsesTheApplicationNameOfTheInvocation) {
  Outcome o = run({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string("finworld-batch [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n");

  const std::string alias = out_.file("fwb.tool");
  std::filesystem::create_symlink(tool_, alias);
  // Started directly and not through run, which would put finworld-batch as the first word; the
  // tool has to see the alias there, and fwb.tool cut at its dot gives fwb.
  const pid_t pid = startProcess(alias, {alias, "--version"}, streams_.file("out"), streams_.file("err"));
  o = finish(pid);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string("fwb [no application version] (Zelmo 1.4.1)\nbuild ") + platform::buildId() + "\n");
}

TEST_F(BatchTool, CsvRowsAgreeWithTheStateFile) {
  const Outcome o = run(small({"--ticks=1", "--csv=" + file("run.csv"), "--state=" + file("s.txt")}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.err.empty()) << o.err;
  const std::vector<std::string> csv = linesOf(TempDirectory::read(file("run.csv")));
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[0], "tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers");
  const std::vector<int64_t> row = numbers(csv[1], ',');
  ASSERT_EQ(row.size(), 10u);

  const ParsedState s = parseState(TempDirectory::read(file("s.txt")));
  EXPECT_EQ(s.tick, 1u);
  EXPECT_EQ(s.width, 13);
  EXPECT_EQ(s.height, 9);
  // The row bears the number of the tick it was taken in, counted from 0, while the state file
  // gives the number of ticks done. After one tick they say 0 and 1 for the same world.
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], static_cast<int64_t>(s.women.size()));
  // The int64_t start value makes the whole sum run in 64 bits.
  EXPECT_EQ(row[2], std::accumulate(s.field.begin(), s.field.end(), int64_t{0}));
  EXPECT_EQ(row[3], *std::max_element(s.field.begin(), s.field.end()));
  model::WealthBins bins;
  for (const MaleState& m : s.men) bins.add(m.menFin);
  // Columns 4 to 8 hold the five bins, and column 9 the men that fall outside them.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(row[4 + i], bins.bins[i]) << "bin " << i;
  EXPECT_EQ(row[9], bins.outliers);
}

TEST_F(BatchTool, CsvToStandardOutputHasOneRowPerTick) {
  const Outcome o = run(small({"--ticks=7", "--csv=-"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> csv = linesOf(o.out);
  ASSERT_EQ(csv.size(), 8u);
  for (size_t t = 0; t < 7; ++t) EXPECT_EQ(numbers(csv[t + 1], ',').front(), static_cast<int64_t>(t));
  EXPECT_TRUE(written().empty());
}

// 23 ticks are numbered 0 to 22. An interval keeps its multiples and the last tick as well: 5
// gives 0, 5, 10, 15, 20 and then 22. With 11 the last tick is itself a multiple and must appear
// once, not twice.
TEST_F(BatchTool, RecordingOptionsKeepTheFullRecordsRowsAtTheirTicks) {
  ASSERT_EQ(run(small({"--ticks=23", "--csv=" + file("all.csv")})).status, 0);
  const std::vector<std::string> all = linesOf(TempDirectory::read(file("all.csv")));
  ASSERT_EQ(all.size(), 24u);
  const struct {
    const char* option;
    std::vector<size_t> ticks;
  } cases[] = {
      {"--record-every=5", {0, 5, 10, 15, 20, 22}},
      {"--record-every=11", {0, 11, 22}},
      {"--record-every=100", {0, 22}},
      {"--record=final", {22}},
      {"--record=all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(run(small({"--ticks=23", "--csv=" + file("kept.csv"), c.option})).status, 0);
    std::vector<std::string> expected = {all[0]};
    for (size_t tick : c.ticks) expected.push_back(all[tick + 1]);
    EXPECT_EQ(linesOf(TempDirectory::read(file("kept.csv"))), expected);
  }
}

TEST_F(BatchTool, StateOnARedirectedStandardOutputFollowsTheCsvRows) {
  // Standard output is a regular file here, as after "> log".
  ASSERT_EQ(run(small({"--ticks=3", "--csv=" + file("run.csv"), "--state=" + file("s.txt")})).status, 0);
  // The expected text comes from a run with separate files. It can be compared byte by byte
  // because both runs use the default seed and the same settings.
  const std::string expected = TempDirectory::read(file("run.csv")) + TempDirectory::read(file("s.txt"));
  for (const char* stateTarget : {"--state=/dev/stdout", "--state=/dev/fd/1"}) {
    SCOPED_TRACE(stateTarget);
    const Outcome o = run(small({"--ticks=3", "--csv=-", stateTarget}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, expected);
    // A temporary made beside the redirected stream would show up as a third entry.
    EXPECT_EQ(streams_.entries(), (std::vector<std::string>{"err", "out"}));
  }
}

TEST_F(BatchTool, ZeroTicksWritesTheStateRightAfterTheBuild) {
  const Outcome o = run(small({"--ticks=0", "--csv=" + file("run.csv"), "--state=" + file("s.txt")}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(TempDirectory::read(file("run.csv")), csvHeader());
  // The same world is built inside the test, and its text must match the file exactly. These four
  // settings repeat those of kSmall and have to change with them.
  Simulation built(platform::kDefaultSeed, {{"worldXSize", int32_t{13}}, {"worldYSize", int32_t{9}},
                                                 {"numMenAgents", int32_t{12}}, {"numFemAgents", int32_t{10}}});
  EXPECT_EQ(TempDirectory::read(file("s.txt")), formatState(built.state()));
}

TEST_F(BatchTool, SameSeedSameStateOtherSeedOtherState) {
  ASSERT_EQ(run(small({"--ticks=25", "--state=" + file("a.txt")})).status, 0);
  // This is the default seed written out, so the run must equal the one without --seed.
  ASSERT_EQ(run(small({"--ticks=25", "--seed=321654789", "--state=" + file("b.txt")})).status, 0);
  ASSERT_EQ(run(small({"--ticks=25", "--seed=7", "--state=" + file("c.txt")})).status, 0);
  const std::string a = TempDirectory::read(file("a.txt"));
  EXPECT_EQ(a.rfind("tick 25\n", 0), 0u);
  EXPECT_EQ(a, TempDirectory::read(file("b.txt")));
  EXPECT_NE(a, TempDirectory::read(file("c.txt")));
}

// The result must not depend on how the work is split. The worlds include one a single cell wide,
// and one whose sides, 513 and 257, divide evenly by neither 2 nor 8.
TEST_F(BatchTool, EveryThreadCountGivesTheSameState) {
  struct {
    const char* name;
    std::vector<std::string> args;
    bool small;
  } worlds[] = {
      {"13 x 9", small({"--ticks=40"}), true},
      {"1 x 9", {"--set", "worldXSize=1", "--set", "worldYSize=9", "--set", "numMenAgents=3", "--set",
                 "numFemAgents=4", "--ticks=40", "--quiet"}, true},
      {"513 x 257", {"--set", "worldXSize=513", "--set", "worldYSize=257", "--set", "numMenAgents=2000", "--set",
                     "numFemAgents=4000", "--ticks=12", "--quiet"}, false},
  };
  const char* sanitized = std::getenv("FINWORLD_SANITIZED");
  for (const auto& world : worlds) {
    // The large world is left out when the variable is set; an empty value counts as not set.
    if (!world.small && sanitized != nullptr && *sanitized != '\0') continue;
    SCOPED_TRACE(world.name);
    std::string single;
    for (const char* threads : {"--threads=1", "--threads=2", "--threads=3", "--threads=8", "--threads=0"}) {
      SCOPED_TRACE(threads);
      std::vector<std::string> args = world.args;
      args.push_back(threads);
      args.push_back("--state=" + file("s.txt"));
      ASSERT_EQ(run(args).status, 0);
      const std::string state = TempDirectory::read(file("s.txt"));
      // The run with one thread comes first and becomes the measure for the other thread counts.
      if (single.empty()) single = state;
      EXPECT_EQ(state, single);
    }
  }
}

TEST_F(BatchTool, UnwritableOutputEndsWithStatus1AndLeavesNoFileAtAll) {
  TempDirectory::write(file("plain"), "x");
  const std::string missing = file("no/such/run.csv");
  const std::string underFile = file("plain/s.txt");
  const std::string directory = out_.file("w");
  // Each kind of output meets a different obstacle: a directory that is missing, a parent that is
  // a plain file, and a target that is itself a directory.
  struct {
    std::string option;
    std::string path;
  } cases[] = {
      {"--csv=", missing},
      {"--state=", underFile},
      {"--png=", directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + c.path);
    // A writable output beside the bad one must not appear either.
    const std::string good = c.option == "--csv=" ? "--state=" + file("good") : "--csv=" + file("good");
    const Outcome o = run(small({"--ticks=3", good, c.option + c.path}));
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("`" + c.path + "'"), std::string::npos) << o.err;
    EXPECT_EQ(written(), std::vector<std::string>{"plain"});
  }
}

TEST_F(BatchTool, APictureTooLargeToMakeIsRefusedBeforeTheRun) {
  // 13 x 9 cells at zoom 100000: about 4.7e12 bytes of pixels.
  const Outcome o = run(small({"--zoom=100000", "--png=" + file("w.png"), "--state=" + file("s.txt")}));
  EXPECT_TRUE(o.exited);
  // The size makes this an output that cannot be written, hence status 1. The 22.5 GB picture in
  // the test with a memory limit ends with kOutOfMemoryStatus instead.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("`" + file("w.png") + "'"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("1300000 x 900000 pixels"), std::string::npos) << o.err;
  EXPECT_TRUE(written().empty());
}

TEST_F(BatchTool, PngShowsTheStateCellByCell) {
  const Outcome o = run(small({"--ticks=5", "--zoom=4", "--png=" + file("w.png"), "--state=" + file("s.txt")}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string bytes = TempDirectory::read(file("w.png"));
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG"));
  const ParsedState s = parseState(TempDirectory::read(file("s.txt")));
  ASSERT_EQ(image.width(), 13 * 4);
  ASSERT_EQ(image.height(), 9 * 4);
  std::vector<int> occupant(s.field.size(), 0);
  for (const MaleState& m : s.men) occupant[static_cast<size_t>(m.y * 13 + m.x)] = 1;
  // Women are entered after men, so a cell that held both would be expected in the women's colour.
  for (const FemaleState& f : s.women) occupant[static_cast<size_t>(f.y * 13 + f.x)] = 2;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 13; ++x) {
      const size_t i = static_cast<size_t>(y * 13 + x);
      const int display = std::min(5 * s.field[i], 249);
      // A field value of 10 gives display 50 and level 256 * 50 / 249 = 51, so the empty cell is
      // 0xff3333ff. From 50 upwards display stays at 249, which gives 256, cut to 255: white.
      const uint32_t level = std::min(255u, static_cast<uint32_t>(256 * display / 249));
      const uint32_t expected = occupant[i] == 2   ? 0xff00ff00u
                                : occupant[i] == 1 ? 0xffff0000u
                                                   : (0xff0000ffu | (level << 16) | (level << 8));
      // The four corners of a 4 x 4 square are probed at offsets 0 and 3, so a picture shifted by
      // one pixel, or a square of the wrong size, is noticed where neighbouring colours differ.
      for (int corner = 0; corner < 4; ++corner) {
        const int px = x * 4 + (corner & 1) * 3;
        const int py = y * 4 + (corner >> 1) * 3;
        // The alpha byte is forced to ff, so that only the colours are compared.
        ASSERT_EQ(image.pixel(px, py) | 0xff000000u, expected) << "cell " << x << "," << y;
      }
    }
  }
}

// 0 and -3 are whole int32_t values, so the command line accepts them and the refusal comes from
// the model. That is why the tool ends by a signal here and not with status 64.
TEST_F(BatchTool, ErrorsRaisedByTheModelEndTheToolAbnormally) {
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--set", "worldXSize=0"}, "FinSpace was created with an invalid size"},
      {{"--set", "worldYSize=-3"}, "FinSpace was created with an invalid size"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    c.args.push_back("--state=" + file("s.txt"));
    const Outcome o = run(c.args);
    EXPECT_FALSE(o.exited);
    // For a child that did not exit, status holds the number of the signal that ended it.
    EXPECT_EQ(o.status, SIGABRT);
    EXPECT_NE(o.err.find("*** event raised for error: InvalidCombination\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("*** execution terminating due to error\n"), std::string::npos) << o.err;
    EXPECT_TRUE(written().empty());
  }
}

TEST_F(BatchTool, ATerminatedRunLeavesNoTemporaryFile) {
  const pid_t pid = startProcess(tool_, {"finworld-batch", "--ticks=18446744073709551615", "--quiet", "--csv=" + file("run.csv")},
                          streams_.file("out"), streams_.file("err"));
  // The temporary file beside the target shows that the run has begun.
  testsupport::pollUntil([&] { return !written().empty(); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
  ASSERT_EQ(written().size(), 1u);
  // The signal is sent only once the temporary exists; an earlier one would find nothing to
  // remove, and the test would prove nothing.
  kill(pid, SIGTERM);
  const Outcome o = finish(pid);
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGTERM);
  EXPECT_TRUE(written().empty());
}

#if defined(__SANITIZE_ADDRESS__)
// This is settled when the test is compiled, unlike FINWORLD_SANITIZED, which the thread test
// reads from the environment.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kGibibyte = rlim_t{1} << 30;

// Soft and hard limit are set alike, so an unprivileged child cannot raise its own again. The call
// acts on the process that makes it and therefore belongs in a prepare callback, never in the test
// body.
void setLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

TEST_F(BatchTool, ARunTooLargeForTheMemoryItMayTakeIsRefusedBeforeAnythingIsBuilt) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory cannot live under an address-space limit";
  // In each case a single part of the need is far too large, and the message must name that part.
  // For 1024 threads it counts 1023 stacks, one fewer than the threads asked for.
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string part;  // the part of the need that the message names
  } cases[] = {
      {"a 22.5 GB picture", {"--zoom=1000", "--png=" + file("z.png")}, "picture: "},
      {"a 30000 x 30000 world", {"--set", "worldXSize=30000", "--set", "worldYSize=30000"}, "world 30000 x 30000: "},
      {"10^8 males", {"--set", "numMenAgents=100000000", "--csv=" + file("c.csv")}, "100000000 + 50 agents: "},
      {"2.5 10^8 females", {"--set", "numFemAgents=250000000", "--state=" + file("s.txt")}, "50 + 250000000 agents: "},
      // Each thread reserves its whole stack under the limit.
      {"1024 threads", {"--threads=1024", "--csv=" + file("c.csv")}, "stacks of 1023 threads: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = runWith(c.args, [] { setLimit(RLIMIT_AS, kGibibyte); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, kOutOfMemoryStatus) << o.err;
    EXPECT_EQ(o.err.rfind("finworld-batch: the run needs about ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.part), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("address-space limit"), std::string::npos) << o.err;
    EXPECT_TRUE(written().empty());
    // 300 * 1024 kilobytes are 300 MiB, well below the limit of 1024 MiB. A run that had filled
    // its world until an allocation failed could pass the checks above but not this one.
    EXPECT_LT(o.peakKilobytes, 300 * 1024) << "the run was built before it was refused";
  }
  // The same limit holds a run at the defaults.
  const Outcome o = runWith({"--quiet", "--ticks=3", "--state=" + file("s.txt")},
                            [] { setLimit(RLIMIT_AS, kGibibyte); });
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(BatchTool, AWorldLargerThanAnyMachineIsRefusedWithoutALimitToo) {
  // 10^10 cells: some 250 GB.
  const Outcome o = run({"--set", "worldXSize=100000", "--set", "worldYSize=100000", "--state=" + file("s.txt")});
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, kOutOfMemoryStatus);
  // No limit is set here, so the message need not speak of one and only its opening words are
  // checked.
  EXPECT_NE(o.err.find("the run needs about "), std::string::npos) << o.err;
  EXPECT_TRUE(written().empty());
}

TEST_F(BatchTool, AnUnwritableOutputIsReportedBeforeTheWorldIsBuilt) {
  // 8000 x 8000 cells would take some 1.5 GB once built.
  const Outcome o = run({"--set", "worldXSize=8000", "--set", "worldYSize=8000", "--quiet", "--csv=" + file("good.csv"),
                         "--state=" + file("no/such/s.txt")});
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("`" + file("no/such/s.txt") + "'"), std::string::npos) << o.err;
  // good.csv could be opened before the bad name was met, so its temporary has to be gone too.
  EXPECT_TRUE(written().empty());
  EXPECT_LT(o.peakKilobytes, 300 * 1024) << "the world was built before the output was checked";
}

TEST_F(BatchTool, OutputNamesUpToTheFileSystemsLimitAreWritten) {
  // Usual Linux file systems stop at 255 bytes for a name. A temporary named after the target plus
  // an ending would not fit beside the longer name, and hardly beside this one.
  const std::string state(250, 's');
  const std::string csv(255, 'c');
  const Outcome o = run(small({"--ticks=2", "--state=" + file(state), "--csv=" + file(csv)}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(written(), (std::vector<std::string>{csv, state}));
  EXPECT_EQ(TempDirectory::read(file(state)).rfind("tick 2\n", 0), 0u);
}

TEST_F(BatchTool, OneFileNamedTwiceInOtherSpellingsIsRefused) {
  const std::string directory = out_.file("w");
  TempDirectory::write(file("t.txt"), "kept\n");
  std::filesystem::create_directory(file("d"));
  // The target of a relative link is looked up from the folder that holds the link, so both links
  // point into w.
  std::filesystem::create_symlink("t.txt", file("link"));
  std::filesystem::create_symlink("new.txt", file("dangling"));
  const std::vector<std::string> before = written();
  struct {
    std::string first;
    std::string second;
  } cases[] = {
      {"t.txt", "./t.txt"}, {"t.txt", directory + "/t.txt"}, {"t.txt", "d/../t.txt"},
      {"t.txt", "link"},    {"new.txt", "./new.txt"},        {"new.txt", "dangling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " and " + c.second);
    const Outcome o = runWith(small({"--csv=" + c.first, "--state=" + c.second}), [directory] {
      // The names in the table are relative, so the child moves into w while the test stays where
      // it is. _exit leaves without flushing buffers copied from the test, and 126 cannot be taken
      // for the expected 64.
      if (chdir(directory.c_str()) != 0) _exit(126);
    });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 64) << o.err;
    EXPECT_NE(o.err.find("named for two outputs"), std::string::npos) << o.err;
    // The refusal comes before any output is touched: the listing is unchanged, with no new.txt,
    // and t.txt keeps its content.
    EXPECT_EQ(written(), before);
    EXPECT_EQ(TempDirectory::read(file("t.txt")), "kept\n");
  }
}

TEST_F(BatchTool, OutputsIntoDevicesOrAStandardOutputMayMeet) {
  // The null device takes any number of outputs; so does standard output.
  Outcome o = run(small({"--csv=/dev/null", "--state=/dev/null", "--png=/dev/null"}));
  EXPECT_EQ(o.status, 0) << o.err;
  o = run(small({"--csv=-", "--state=/dev/stdout"}));
  EXPECT_EQ(o.status, 0) << o.err;
  // A standard output redirected to the file that another output replaces is one file.
  const std::string log = file("log.txt");
  o = runWith(small({"--csv=-", "--state=" + log}), [log] {
    // log.txt becomes the child's standard output before the tool starts, so - and the path given
    // to --state lead to the same file.
    if (!freopen(log.c_str(), "w", stdout)) _exit(126);
  });
  EXPECT_EQ(o.status, 64) << o.err;
  EXPECT_NE(o.err.find("named for two outputs"), std::string::npos) << o.err;
}

// Several of the signals used below, such as SIGQUIT and SIGABRT, write a core file by default; a
// limit of 0 prevents it.
void noCoreFile() { setLimit(RLIMIT_CORE, 0); }

TEST_F(BatchTool, EverySignalThatEndsTheRunRemovesItsTemporaries) {
  // SIGKILL cannot be caught, so no program could clean up after it, and it has no place in this
  // list.
  const int endingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGPIPE,      SIGXFSZ, SIGUSR1,
                         SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGRTMIN + 3, SIGXCPU, SIGABRT};
  for (int signalNumber : endingSignals) {
    SCOPED_TRACE(strsignal(signalNumber));
    const pid_t pid = startEndlessRun({"--csv=" + file("run.csv"), "--state=" + file("s.txt")}, noCoreFile, 2);
    kill(pid, signalNumber);
    const Outcome o = finish(pid);
    EXPECT_FALSE(o.exited);
    // The tool must remove its files and still die by the signal it received, so that its parent
    // sees the real cause and not an ordinary exit status.
    EXPECT_EQ(o.status, signalNumber);
    EXPECT_TRUE(written().empty());
  }
}

// An ignored signal stays ignored across exec, while a handler does not. This is how the setting
// made in prepare reaches the tool.
TEST_F(BatchTool, AnInheritedIgnoreStays) {
  // Under nohup SIGHUP is ignored. Of two pending signals the lower one
  // (SIGHUP) would be taken first, so a run that ends by SIGTERM ignored it.
  const pid_t pid = startEndlessRun({"--csv=" + file("run.csv")}, [] { signal(SIGHUP, SIG_IGN); });
  // SIGHUP is sent first. A tool that had put its own handler in place of the inherited ignore
  // would end by it, and the status below would differ.
  kill(pid, SIGHUP);
  kill(pid, SIGTERM);
  const Outcome o = finish(pid);
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGTERM);
  EXPECT_TRUE(written().empty());
}

TEST_F(BatchTool, AFileSizeLimitEndsTheRunByItsSignalWithoutTemporaries) {
  const Outcome o = runWith(small({"--ticks=50", "--csv=" + file("run.csv")}), [] {
    noCoreFile();
    // The limit is in bytes. The header takes 67 with its line end and a row at least 20, so the
    // second row goes past 100 at the latest, long before 50 ticks are over.
    setLimit(RLIMIT_FSIZE, 100);
  });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGXFSZ);
  EXPECT_TRUE(written().empty());
}

TEST_F(BatchTool, AClosedPipeOnStandardOutputEndsTheRunWithoutTemporaries) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = startEndlessRun({"--csv=-", "--state=" + file("s.txt")}, [&ends, ignored] {
      // Descriptor 1 now leads into the pipe. Both original ends are closed after it, because a
      // read end kept open in the child would stop the pipe from ever counting as broken.
      dup2(ends[1], STDOUT_FILENO);
      close(ends[0]);
      close(ends[1]);
      if (ignored) signal(SIGPIPE, SIG_IGN);
    });
    close(ends[1]);
    char header[16];
    // The read waits until the tool has written something, so the pipe breaks in the middle of a
    // run and not before it.
    EXPECT_EQ(read(ends[0], header, sizeof header), static_cast<ssize_t>(sizeof header));
    // This closes the last read end. The next write then raises SIGPIPE or, where that is ignored,
    // fails with a broken pipe error, which the tool has to report itself.
    close(ends[0]);
    const Outcome o = finish(pid);
    if (ignored) {
      EXPECT_TRUE(o.exited);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, "finworld-batch: cannot write standard output: Broken pipe\n");
    } else {
      EXPECT_FALSE(o.exited);
      EXPECT_EQ(o.status, SIGPIPE);
    }
    EXPECT_TRUE(written().empty());
  }
}

// With descriptor 1 closed, the next file opened could receive that number and take in the rows
// meant for standard output. The tool therefore has to notice the closed stream and end with
// status 1.
TEST_F(BatchTool, AClosedStandardOutputIsRefusedBeforeTheRun) {
  const Outcome o = runWith(small({"--csv=-", "--state=" + file("s.txt")}), [] { close(STDOUT_FILENO); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "finworld-batch: cannot write standard output: Bad file descriptor\n");
  EXPECT_TRUE(written().empty());
}

}  // namespace
}  // namespace batch
