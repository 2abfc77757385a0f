// finworld-batch's checkpoints, resume, seed report and movie frames as a
// user meets them: the real binary, its files, its exit status, and a run
// killed with SIGKILL between two periodic checkpoints.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "support/Poll.h"
#include "support/TempDirectory.h"
#include "support/ToolProcess.h"
#include "headless/Checkpoint.h"

namespace batch {
namespace {

using namespace headless;

using testsupport::runTool;
using testsupport::TempDirectory;
using testsupport::ToolOutcome;
using testsupport::ToolProcess;

// Runs the real binary inside two temporary directories that gtest makes anew for each test, since
// each test gets its own fixture object. The tests share one pattern: run the tool, check its exit
// status and messages, then compare the files it left with those of an independent run. Exact
// equality of CSV, state and PNG files is what shows that a resumed run matches an uninterrupted
// one. The tests that expect a refusal instead list a directory afterwards, to show that the
// refused run left nothing there.
class CheckpointTool : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return work_.file(name); }
  std::string read(const std::string& name) const { return TempDirectory::read(file(name)); }
  // Puts the program name in front as argv[0]. The list is taken by value, so the insertion never
  // touches a caller's shared vector such as a case's args.
  ToolOutcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "finworld-batch");
    return runTool("finworld-batch", args, streams_.file("run"));
  }

  TempDirectory work_;
  // Kept apart from work_ because the refusal test lists work_ and expects the checkpoint alone;
  // stream files in there would break that.
  TempDirectory streams_;
};

// Given only to runs that start fresh. A resumed run takes its parameters from the checkpoint, and
// --set beside --resume is refused.
const std::vector<std::string> kSmallWorld = {"--set", "worldXSize=13", "--set", "worldYSize=9", "--set",
                                         "numMenAgents=12", "--set", "numFemAgents=10"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The CSV's rows from the one of tick `from` on (the header dropped).
std::string csvRowsFrom(const std::string& csv, uint64_t from) {
  // Rows are counted, not searched by their tick, so the CSV has to start at tick 0 and hold at
  // least `from` rows. Past the last newline find() gives npos, and npos + 1 wraps to 0, back at
  // the header. With from = 120 the loop skips rows 0 to 119.
  size_t at = csv.find('\n') + 1;
  for (uint64_t t = 0; t < from; ++t) at = csv.find('\n', at) + 1;
  return csv.substr(at);
}

// Keeps the newline, so the size of the result is also the offset of the first data row.
std::string headerOf(const std::string& csv) { return csv.substr(0, csv.find('\n') + 1); }

TEST_F(CheckpointTool, ResumedRunEqualsOneUninterruptedRun) {
  const ToolOutcome straight = run({"--ticks=200", "--quiet", "--csv=" + file("full.csv"),
                                    "--state=" + file("full.txt"), "--png=" + file("full.png")});
  ASSERT_EQ(straight.status, 0) << straight.err;
  // Periodic checkpoints at 50 and 100; the one after the last tick replaces them.
  const ToolOutcome first = run({"--ticks=120", "--quiet", "--checkpoint=" + file("ck"), "--checkpoint-every=50"});
  ASSERT_EQ(first.status, 0) << first.err;
  const Reading<Checkpoint> saved = parseCheckpoint(read("ck"));
  ASSERT_TRUE(saved) << saved.error;
  // 120 is no multiple of 50, so this value can only come from the checkpoint written at the end
  // of the run, not from a periodic one.
  EXPECT_EQ(saved.value->tick, 120u);

  // --ticks is the total of the whole run, not an addition: resumed at 120 with --ticks=200, the
  // tool runs 80 more.
  const ToolOutcome resumed = run({"--resume=" + file("ck"), "--ticks=200", "--quiet", "--csv=" + file("rest.csv"),
                                   "--state=" + file("rest.txt"), "--png=" + file("rest.png")});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.err, "");
  const std::string full = read("full.csv");
  const std::string rest = read("rest.csv");
  EXPECT_EQ(headerOf(rest), headerOf(full));
  EXPECT_EQ(rest.substr(headerOf(rest).size()), csvRowsFrom(full, 120));
  // csvRowsFrom only counts lines; this pins the first resumed row to tick 120 itself, with no row
  // repeated or left out.
  EXPECT_EQ(rest.substr(headerOf(rest).size(), 4), "120,");
  EXPECT_EQ(read("rest.txt"), read("full.txt"));
  EXPECT_EQ(read("rest.png"), read("full.png"));
}

// The checkpoint that a killed run leaves is its last whole one; resumed, it
// goes on as the run that was never killed. The run is killed while it
// writes checkpoints as fast as it can, so the kill often falls in a write.
TEST_F(CheckpointTool, ResumesExactlyAfterSigkillBetweenPeriodicCheckpoints) {
  constexpr uint64_t kEvery = 50;
  // The tick count is far too large to be reached, so the run can end only by the kill below.
  ToolProcess victim("finworld-batch",
                     with(with({"finworld-batch"}, kSmallWorld),
                          {"--ticks=1000000000", "--quiet", "--checkpoint=" + file("ck"),
                           "--checkpoint-every=" + std::to_string(kEvery), "--csv=" + file("victim.csv")}),
                     streams_.file("victim"));
  // Until the checkpoint has been replaced a few times.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  uint64_t seen = 0;
  // Polls until a checkpoint of tick 150 or later is read. While nothing parses, as before the
  // first checkpoint exists, it waits 2 ms and tries again; the deadline keeps a tool that never
  // writes one from hanging the test.
  while (seen < 3 * kEvery && std::chrono::steady_clock::now() < deadline) {
    const Reading<Checkpoint> now = parseCheckpoint(read("ck"));
    if (now) seen = now.value->tick;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(seen, 3 * kEvery) << "no checkpoint appeared in time";
  // SIGKILL cannot be caught, so the tool gets no chance to write a last checkpoint or tidy up.
  ASSERT_EQ(kill(victim.pid(), SIGKILL), 0);
  const ToolOutcome killed = victim.finish();
  // For a process ended by a signal, exited is false and status holds the signal number.
  ASSERT_FALSE(killed.exited);
  ASSERT_EQ(killed.status, SIGKILL);

  // Read again, since the run may have replaced the checkpoint between the last poll and the kill.
  // That is also why the tick may be larger than seen.
  const Reading<Checkpoint> left = parseCheckpoint(read("ck"));
  ASSERT_TRUE(left) << left.error;
  const uint64_t tick = left.value->tick;
  EXPECT_GE(tick, seen);
  // The run never reached its end, so what is left has to be a periodic checkpoint.
  EXPECT_EQ(tick % kEvery, 0u);
  // 60 more ticks pass one period and stop short of the next. Left at 150, the run goes to 210,
  // with a periodic checkpoint at 200 and the final one at 210.
  const std::string total = "--ticks=" + std::to_string(tick + 60);

  const ToolOutcome straight =
      run(with(kSmallWorld, {total, "--quiet", "--csv=" + file("full.csv"), "--state=" + file("full.txt")}));
  ASSERT_EQ(straight.status, 0) << straight.err;
  // Resumed into the file it resumes from, as a job restarted by a script would be.
  const ToolOutcome resumed = run({"--resume=" + file("ck"), total, "--quiet", "--checkpoint=" + file("ck"),
                                   "--checkpoint-every=" + std::to_string(kEvery), "--csv=" + file("rest.csv"),
                                   "--state=" + file("rest.txt")});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const std::string rest = read("rest.csv");
  EXPECT_EQ(rest.substr(headerOf(rest).size()), csvRowsFrom(read("full.csv"), tick));
  EXPECT_EQ(read("rest.txt"), read("full.txt"));
  const Reading<Checkpoint> after = parseCheckpoint(read("ck"));
  ASSERT_TRUE(after) << after.error;
  EXPECT_EQ(after.value->tick, tick + 60);
}

// The hidden temporaries of the process `pid` in `folder`.
std::vector<std::string> temporariesOf(const TempDirectory& folder, pid_t pid) {
  std::vector<std::string> names;
  for (const std::string& name : folder.entries())
    if (name[0] == '.' && name.find(".tmp-" + std::to_string(pid) + "-") != std::string::npos) names.push_back(name);
  return names;
}

// A run killed in the middle of its writes leaves its temporaries; the next
// run with the same outputs removes them, but not those of a run that is
// still writing the same files.
TEST_F(CheckpointTool, ARerunRemovesWhatAKilledRunLeftAndKeepsALiveWritersTemporaries) {
  const std::vector<std::string> outputs =
      with(kSmallWorld, {"--quiet", "--checkpoint=" + file("ck"), "--checkpoint-every=1", "--csv=" + file("run.csv"),
                         "--state=" + file("s.txt")});
  const std::vector<std::string> endless = with(with({"finworld-batch"}, outputs), {"--ticks=1000000000"});
  auto startWriting = [&](const std::string& scratch, size_t temporaries) {
    auto writer = std::make_unique<ToolProcess>("finworld-batch", endless, streams_.file(scratch));
    const pid_t pid = writer->pid();
    EXPECT_TRUE(testsupport::pollUntil([&] { return temporariesOf(work_, pid).size() >= temporaries; },
                                       std::chrono::seconds(60), std::chrono::milliseconds(1)))
        << "the run wrote no temporaries in time";
    return writer;
  };
  // Killed while a periodic checkpoint is being written: beside the CSV's,
  // the state's and the last checkpoint's temporaries, which a run keeps open
  // to its end, one more of the checkpoint.
  std::unique_ptr<ToolProcess> killed = startWriting("killed", 4);
  ASSERT_EQ(kill(killed->pid(), SIGKILL), 0);
  const pid_t killedPid = killed->pid();
  ASSERT_EQ(killed->finish().status, SIGKILL);
  ASSERT_GE(temporariesOf(work_, killedPid).size(), 3u);

  std::unique_ptr<ToolProcess> live = startWriting("live", 3);
  ASSERT_EQ(kill(live->pid(), SIGSTOP), 0);
  const std::vector<std::string> liveTemporaries = temporariesOf(work_, live->pid());
  ASSERT_GE(liveTemporaries.size(), 3u);

  const ToolOutcome rerun = run(with(outputs, {"--ticks=5"}));
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(temporariesOf(work_, killedPid), std::vector<std::string>{});
  EXPECT_EQ(temporariesOf(work_, live->pid()), liveTemporaries);

  // Once that writer is gone too, nothing is left but the outputs.
  ASSERT_EQ(kill(live->pid(), SIGKILL), 0);
  live->finish();
  ASSERT_EQ(run(with(outputs, {"--ticks=5"})).status, 0);
  EXPECT_EQ(work_.entries(), (std::vector<std::string>{"ck", "run.csv", "s.txt"}));
}

TEST_F(CheckpointTool, RefusesResumeWithSeedOrParametersAndPeriodsWithoutTheirOutput) {
  ASSERT_EQ(run({"--ticks=3", "--quiet", "--checkpoint=" + file("ck")}).status, 0);
  const std::string resume = "--resume=" + file("ck");
  const std::string state = "--state=" + file("never.txt");
  const std::string kHeld = " cannot go with --resume: the checkpoint holds the run's seed and parameters";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{resume, "--seed=5", state}, "--seed" + kHeld},
      {{resume, "-s", state}, "--varyseed (-s)" + kHeld},
      {{"--varyseed", resume, state}, "--varyseed (-s)" + kHeld},
      {{resume, "--set", "eps=0.1", state}, "--set" + kHeld},
      {{"--checkpoint-every=10", state}, "--checkpoint-every needs --checkpoint=FILE"},
      {{"--frame-every=10", state}, "--frame-every needs --frames=DIR"},
      {{"--checkpoint=" + file("c2"), "--checkpoint-every=0", state},
       "--checkpoint-every `0': the period must be at least 1 tick"},
      {{"--frames=" + file("f"), "--frame-every=0", state}, "--frame-every `0': the period must be at least 1 tick"},
      {{"--frames-overwrite", state}, "--frames-overwrite needs --frames=DIR"},
      {{"--checkpoint=" + file("never.txt"), state}, "`" + file("never.txt") + "' is named for two outputs"},
      // Only the next checkpoint may replace the one resumed from.
      {{resume, "--ticks=5", "--csv=" + file("ck")},
       "`" + file("ck") + "' is the checkpoint resumed from; name another file for this output"},
      {{resume, "--ticks=5", "--state=" + file("./ck")},
       "`" + file("./ck") + "' is the checkpoint resumed from; name another file for this output"},
      {{"--checkpoint=-", state}, "--checkpoint `-': only the CSV goes to standard output; name a file"},
      {{"--resume=-", state}, "--resume `-': only the CSV goes to standard output; name a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolOutcome o = run(c.args);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 64);
    EXPECT_NE(o.err.find("finworld-batch: " + c.message + "\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Try `finworld-batch --help'"), std::string::npos) << o.err;
  }
  EXPECT_EQ(work_.entries(), std::vector<std::string>{"ck"});
  EXPECT_EQ(run({resume, "--ticks=5", "--quiet", "--checkpoint=" + file("ck")}).status, 0);
}

// The tool's refusal of a bad checkpoint: a clear message, status 1, and no
// output of the run that never ran.
TEST_F(CheckpointTool, RefusesABadCheckpointBeforeWritingAnything) {
  ASSERT_EQ(run({"--ticks=30", "--quiet", "--checkpoint=" + file("ck"), "--state=" + file("state.txt")}).status, 0);
  const std::string good = read("ck");
  // Loses its last 10 bytes, so the beginning is still that of a real checkpoint and only the end
  // is missing.
  TempDirectory::write(file("cut"), good.substr(0, good.size() - 10));
  struct Case {
    std::string checkpoint;
    std::vector<std::string> more;
    const char* message;
  } cases[] = {
      {file("cut"), {}, "truncated"},
      {file("state.txt"), {}, "not a finworld-batch checkpoint"},
      {file("missing"), {}, "No such file"},
      {file("ck"), {"--ticks=29"}, "it holds 30 ticks, more than --ticks=29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // New for each case, so an empty listing shows that this very run made neither a file nor the
    // frames directory.
    TempDirectory outputs;
    const ToolOutcome o = run(with({"--resume=" + c.checkpoint, "--quiet", "--csv=" + outputs.file("run.csv"),
                                    "--state=" + outputs.file("s.txt"), "--frames=" + outputs.file("frames")},
                                   c.more));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("finworld-batch: cannot resume from `" + c.checkpoint + "': "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(outputs.entries(), std::vector<std::string>{});
  }
}

TEST_F(CheckpointTool, VarySeedTellsTheSeedOnOneLineAndItRepeatsTheRun) {
  const ToolOutcome varied = run(with(kSmallWorld, {"-s", "--ticks=20", "--quiet", "--state=" + file("a.txt")}));
  ASSERT_EQ(varied.status, 0) << varied.err;
  const std::string prefix = "finworld-batch: seed ";
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(varied.err.rfind(prefix, 0), 0u) << varied.err;
  // The extra 1 drops the final newline: after the 21 characters of the prefix, "42\n" gives "42".
  // The character is dropped unseen, so the next check puts the line together again to prove that
  // it was a newline.
  const std::string digits = varied.err.substr(prefix.size(), varied.err.size() - prefix.size() - 1);
  ASSERT_EQ(varied.err, prefix + digits + "\n");
  // Needed because the digit check below would pass on an empty string.
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;

  const ToolOutcome repeated =
      run(with(kSmallWorld, {"--seed=" + digits, "--ticks=20", "--quiet", "--state=" + file("b.txt")}));
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.err, "");  // a seed given is not reported
  EXPECT_EQ(read("a.txt"), read("b.txt"));
}

// Every frame is the --png picture of a run that ends at its tick, also in a
// resumed run, whose frames go on with the same numbers.
TEST_F(CheckpointTool, FramesAreThePicturesOfRunsEndingThere) {
  const ToolOutcome framed = run(
      with(kSmallWorld, {"--ticks=12", "--quiet", "--zoom=3", "--frames=" + file("frames"), "--frame-every=4"}));
  ASSERT_EQ(framed.status, 0) << framed.err;
  const std::vector<std::string> expected = {"frame-000004.png", "frame-000008.png", "frame-000012.png"};
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(file("frames"))) names.push_back(e.path().filename());
  // directory_iterator gives entries in no specified order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  for (const int ticks : {4, 8, 12}) {
    SCOPED_TRACE(ticks);
    const std::string png = file("end-" + std::to_string(ticks) + ".png");
    ASSERT_EQ(run(with(kSmallWorld, {"--ticks=" + std::to_string(ticks), "--quiet", "--zoom=3", "--png=" + png})).status,
              0);
    // Maps the tick to its place in the list: 8 / 4 - 1 = 1, which is frame-000008.png.
    EXPECT_EQ(TempDirectory::read(file("frames/" + expected[static_cast<size_t>(ticks / 4 - 1)])),
              TempDirectory::read(png));
  }

  // Tick 6 lies between two frames on purpose. Frames follow the run's own ticks, so the resumed
  // run writes 8 and 12; counted from the resume, the first would fall on 10.
  ASSERT_EQ(run(with(kSmallWorld, {"--ticks=6", "--quiet", "--checkpoint=" + file("ck")})).status, 0);
  const ToolOutcome resumed =
      run({"--resume=" + file("ck"), "--ticks=12", "--quiet", "--zoom=3", "--frames=" + file("later"),
           "--frame-every=4"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  for (const char* name : {"frame-000008.png", "frame-000012.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read(std::string("later/") + name), read(std::string("frames/") + name));
  }
  // Tick 4 was over before the checkpoint, so the resumed run has no picture of it to write.
  EXPECT_FALSE(std::filesystem::exists(file("later/frame-000004.png")));

  // A frame directory that is a file is refused before the run.
  TempDirectory::write(file("plain"), "x");
  const ToolOutcome refused = run({"--ticks=4", "--quiet", "--frames=" + file("plain")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cannot write frames into `" + file("plain") + "'"), std::string::npos) << refused.err;
}

// The frame files in `folder`, sorted, with what else is there.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder is checked before the first tick: a frame's name that is a link
// or a folder is refused at once (a link is never followed), and the run's
// other outputs are not lost to a late refusal.
TEST_F(CheckpointTool, AFrameNameThatIsALinkOrAFolderIsRefusedBeforeTheRun) {
  TempDirectory::write(file("outside.txt"), "mine\n");
  TempDirectory::write(file("run.csv"), "old\n");
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> plant;
    std::string refusal;
  } cases[] = {
      {"a link to a file outside",
       [&](const std::string& folder) {
         std::filesystem::create_symlink(file("outside.txt"), folder + "/frame-000002.png");
       },
       "/frame-000002.png' is a symbolic link, which a frame is never written through"},
      {"a dangling link",
       [&](const std::string& folder) { std::filesystem::create_symlink(file("nowhere"), folder + "/frame-000004.png"); },
       "/frame-000004.png' is a symbolic link"},
      {"a folder named like a late frame",
       [](const std::string& folder) { std::filesystem::create_directory(folder + "/frame-1000000.png"); },
       "/frame-1000000.png' is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = file(std::string("frames-") + std::to_string(&c - cases));
    std::filesystem::create_directory(folder);
    c.plant(folder);
    const ToolOutcome o = run(with(kSmallWorld, {"--ticks=1000000", "--frame-every=2", "--quiet", "--zoom=1",
                                                 "--frames=" + folder, "--csv=" + file("run.csv")}));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("finworld-batch: cannot write frames into `" + folder + "': `" + folder + c.refusal),
              std::string::npos)
        << o.err;
    EXPECT_EQ(entriesOf(folder).size(), 1u);
  }
  EXPECT_EQ(read("outside.txt"), "mine\n");
  EXPECT_FALSE(std::filesystem::exists(file("nowhere")));
  EXPECT_EQ(read("run.csv"), "old\n");
}

// Frames of another run are refused, or removed with --frames-overwrite
// (only files named as frames); a resumed run takes those up to its
// checkpoint as its own earlier frames.
TEST_F(CheckpointTool, FramesOfAnotherRunAreRefusedOrRemovedOnRequest) {
  const std::string frames = "--frames=" + file("frames");
  const std::vector<std::string> framed = with(kSmallWorld, {"--quiet", "--zoom=1", frames, "--frame-every=2"});
  ASSERT_EQ(run(with(framed, {"--ticks=10"})).status, 0);
  const std::string longerRunsLast = read("frames/frame-000010.png");
  TempDirectory::write(file("frames/notes.txt"), "n");
  TempDirectory::write(file("frames/frame-1.png"), "not a frame's name");

  const ToolOutcome refused = run(with(framed, {"--ticks=6", "--csv=" + file("run.csv")}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cannot write frames into `" + file("frames") +
                             "': it holds 5 frames of another run (frame-000002.png to frame-000010.png); "
                             "--frames-overwrite removes them, or name another folder"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(file("run.csv")));
  EXPECT_EQ(read("frames/frame-000010.png"), longerRunsLast);

  const ToolOutcome overwritten = run(with(framed, {"--ticks=6", "--frames-overwrite"}));
  ASSERT_EQ(overwritten.status, 0) << overwritten.err;
  EXPECT_EQ(entriesOf(file("frames")), (std::vector<std::string>{"frame-000002.png", "frame-000004.png",
                                                                 "frame-000006.png", "frame-1.png", "notes.txt"}));

  // Stopped at tick 6 and resumed into the same folder: one movie, the
  // frames of the run that never stopped.
  ASSERT_EQ(run(with(framed, {"--ticks=6", "--frames-overwrite", "--checkpoint=" + file("ck")})).status, 0);
  const std::vector<std::string> resume = {"--resume=" + file("ck"), "--quiet", "--zoom=1", frames, "--frame-every=2"};
  const ToolOutcome resumed = run(with(resume, {"--ticks=10"}));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(read("frames/frame-000010.png"), longerRunsLast);
  // Resumed again from tick 6, frames 8 and 10 are another run's.
  const ToolOutcome again = run(with(resume, {"--ticks=8"}));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("it holds 2 frames of another run (frame-000008.png to frame-000010.png)"),
            std::string::npos)
      << again.err;
}

// A run refused after its frame folder was made leaves no folder behind; a
// folder that was there stays.
TEST_F(CheckpointTool, ARefusedRunLeavesNoFrameFolderItMade) {
  const std::vector<std::string> refusedLater = {"--ticks=4", "--quiet", "--csv=" + file("missing/run.csv")};
  const ToolOutcome made = run(with(refusedLater, {"--frames=" + file("new")}));
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("missing/run.csv"), std::string::npos) << made.err;
  EXPECT_FALSE(std::filesystem::exists(file("new")));
  std::filesystem::create_directory(file("old"));
  EXPECT_EQ(run(with(refusedLater, {"--frames=" + file("old")})).status, 1);
  EXPECT_TRUE(std::filesystem::is_directory(file("old")));
}

}  // namespace
}  // namespace batch
