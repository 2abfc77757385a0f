// The sweep's own files read back as written, and damaged ones refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "experiment/MergedRuns.h"
#include "experiment/RunFile.h"
#include "experiment/RunLauncher.h"
#include "experiment/RunResult.h"
#include "experiment/SweepDirectory.h"
#include "experiment/SweepOutputs.h"
#include "experiment/SweepRecord.h"
#include "support/TempDirectory.h"

namespace experiment {
namespace {

TEST(RunResultTest, ReadsBackAsWrittenAndRefusesCutFiles) {
  RunResult r;
  r.run = 12;
  r.seed = 4294967295u;
  r.ok = false;
  r.started = "2026-12-21T13:40:00.123Z";
  r.finished = "2026-12-21T13:40:01.000Z";
  r.seconds = 0.877;
  r.ticks = 2000;
  r.host = "node7";
  r.error = "*** event raised for error: InvalidCombination\nFinSpace was created with an invalid size\n";
  const std::string text = formatResult(r);
  const auto back = parseResult(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->run, 12u);
  EXPECT_EQ(back->seed, 4294967295u);
  EXPECT_EQ(back->ticks, 2000u);
  EXPECT_FALSE(back->ok);
  EXPECT_EQ(back->finalRow, "");
  EXPECT_EQ(back->host, "node7");
  EXPECT_EQ(back->error, r.error);
  EXPECT_EQ(back->slurmJob, "");
  r.ok = true;
  r.slurmJob = "4711";
  r.slurmTask = "5";
  r.error.clear();
  r.finalRow = "50,5904113,3142,0,1,12,20,17,0";
  r.ticksFile = fileSummary(42317, 0x9f3c0e5a12b4d7c8ull);
  const auto ok = parseResult(formatResult(r));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->ok);
  EXPECT_EQ(ok->finalRow, r.finalRow);
  EXPECT_EQ(ok->ticksFile, "42317 9f3c0e5a12b4d7c8");
  EXPECT_EQ(ok->stateFile, "-");
  EXPECT_EQ(ok->slurmJob, "4711");
  EXPECT_EQ(ok->slurmTask, "5");
  // Any cut before the error line leaves no result.
  const std::string whole = formatResult(r);
  for (size_t length = 0; length + 1 < whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(parseResult(whole.substr(0, length)));
  }
  // Results of the format before, which named no Slurm task, are none.
  EXPECT_FALSE(parseResult("finworld-sweep-result 1\n" + whole.substr(whole.find('\n') + 1)));
  EXPECT_FALSE(parseResult("finworld-sweep-result 3\n" + whole.substr(whole.find('\n') + 1)));
  // Its numbers are whole numbers or it is no result.
  for (const auto& [from, to] : {std::pair{"\nrun 12\n", "\nrun 12abc\n"}, std::pair{"\nrun 12\n", "\nrun -12\n"},
                                 std::pair{"\nticks 2000\n", "\nticks abc\n"},
                                 std::pair{"\nticks 2000\n", "\nticks -1\n"},
                                 std::pair{"\nticks 2000\n", "\nticks 2000abc\n"},
                                 std::pair{"\nseed 4294967295\n", "\nseed 4294967296\n"},
                                 std::pair{"\nslurm 4711 5\n", "\nslurm 4711\n"}}) {
    SCOPED_TRACE(to);
    std::string damaged = formatResult(r);
    const size_t at = damaged.find(from);
    ASSERT_NE(at, std::string::npos) << damaged;
    damaged.replace(at, std::string_view(from).size(), to);
    EXPECT_FALSE(parseResult(damaged));
  }
}

// A run's result vouches for its run only when it ran the ticks the sweep gives.
TEST(RunResultTest, AResultOfOtherTicksIsNotTheRunsResult) {
  testsupport::TempDirectory dir;
  const SweepDirectory directory(dir.path().string());
  std::filesystem::create_directories(directory.runFolder(0));
  const std::string rows = "0,0,50,1,2,3,4,5,6,7,0\n";
  testsupport::TempDirectory::write(directory.ticksPath(0), rows);
  RunResult r;
  r.run = 0;
  r.seed = 7;
  r.ok = true;
  r.ticks = 2000;
  r.ticksFile = fileSummary(rows.size(), fnv1a(rows));
  testsupport::TempDirectory::write(directory.resultPath(0), formatResult(r));
  struct {
    uint64_t ticks;
    bool verified;
  } cases[] = {{2000, true}, {0, false}, {1999, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    RunSetup setup;
    setup.ticks = c.ticks;
    EXPECT_EQ(verifiedResult(directory, 0, 7, setup).has_value(), c.verified);
  }
}

TEST(SweepRecordTest, ReadsBackAsWrittenWithAwkwardWords) {
  SweepRecord r;
  r.setup = RunSetup{1000, true, 3, headless::TickSelection{10, false}, 250};
  r.source = "vary";
  r.varyWords = {"eps=0.1,0.2", "bef=0.5:0.9:0.2"};
  r.replicates = 3;
  r.seed = 99;
  r.varied = {"eps", "bef"};
  r.commandLine = {"finworld-sweep", "--out=dir with\ttab", "--vary=a\\b\nc", ""};
  r.backend = "slurm";
  r.build = "0123abc GNU 12.2.0 RelWithDebInfo [-O2] Qt 6.4.2";
  r.resumes = {{"finworld-sweep", "--resume", "--out=x"}, {"finworld-sweep", "--resume"}};
  r.sample = "morris:4:6";
  r.sampleSeed = 18446744073709551615u;
  r.rangeWords = {"eps=0.01:0.05", "numMenAgents=10:40"};
  r.setWords = {"worldXSize=30", "bef=0.5"};
  const auto back = parseRecord(formatRecord(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->setup.ticks, 1000u);
  EXPECT_TRUE(back->setup.states);
  EXPECT_EQ(back->setup.threads, 3);
  EXPECT_EQ(back->setup.record.every, 10u);
  EXPECT_FALSE(back->setup.record.finalOnly);
  EXPECT_EQ(back->setup.checkpointEvery, 250u);
  EXPECT_EQ(back->source, "vary");
  EXPECT_EQ(back->designFile, "");
  EXPECT_EQ(back->sample, r.sample);
  EXPECT_EQ(back->sampleSeed, r.sampleSeed);
  EXPECT_EQ(back->rangeWords, r.rangeWords);
  EXPECT_EQ(back->setWords, r.setWords);
  EXPECT_EQ(back->varyWords, r.varyWords);
  EXPECT_EQ(back->replicates, 3u);
  EXPECT_EQ(back->seed, 99u);
  EXPECT_EQ(back->varied, r.varied);
  EXPECT_EQ(back->commandLine, r.commandLine);
  EXPECT_EQ(back->backend, "slurm");
  EXPECT_EQ(back->build, r.build);
  EXPECT_EQ(back->resumes, r.resumes);
  const std::string text = formatRecord(r);
  EXPECT_FALSE(parseRecord(text.substr(0, text.size() - 1)));
  EXPECT_FALSE(parseRecord(text.substr(text.find('\n') + 1)));

  // A sweep recorded before runs had threads resumes with one a run; a
  // count out of range is no record.
  const size_t threads = text.find("threads\t3\n");
  ASSERT_NE(threads, std::string::npos) << text;
  const auto older = parseRecord(text.substr(0, threads) + text.substr(threads + 10));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->setup.threads, 1);
  EXPECT_EQ(older->commandLine, r.commandLine);
  for (const char* bad : {"threads\t1025\n", "threads\t\n", "threads\t-1\n", "threads\t1\t2\n"})
    EXPECT_FALSE(parseRecord(text.substr(0, threads) + bad + text.substr(threads + 10))) << bad;

  // A record older than the backend line names none; a backend not known is no record.
  const size_t backend = text.find("backend\tslurm\n");
  ASSERT_NE(backend, std::string::npos) << text;
  const auto unnamed = parseRecord(text.substr(0, backend) + text.substr(backend + 14));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->backend, "");
  EXPECT_EQ(unnamed->resumes, r.resumes);
  for (const char* bad : {"backend\tcloud\n", "backend\t\n", "backend\tlocal\tslurm\n"})
    EXPECT_FALSE(parseRecord(text.substr(0, backend) + bad + text.substr(backend + 14))) << bad;

  // A record older than the build line names none; an empty or split id is no record.
  const std::string buildLine = "build\t" + r.build + "\n";
  const size_t build = text.find(buildLine);
  ASSERT_NE(build, std::string::npos) << text;
  const auto anonymous = parseRecord(text.substr(0, build) + text.substr(build + buildLine.size()));
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->build, "");
  EXPECT_EQ(anonymous->resumes, r.resumes);
  for (const char* bad : {"build\t\n", "build\ta\tb\n"})
    EXPECT_FALSE(parseRecord(text.substr(0, build) + bad + text.substr(build + buildLine.size()))) << bad;

  // Every number and flag of the record is whole and in range, or there is no record.
  const struct {
    const char* line;
    const char* bad;
  } damaged[] = {
      {"ticks\t1000\n", "ticks\tabc\n"},        {"ticks\t1000\n", "ticks\t-1\n"},
      {"ticks\t1000\n", "ticks\t2000abc\n"},    {"ticks\t1000\n", "ticks\t\n"},
      {"ticks\t1000\n", "ticks\t1000\t1\n"},    {"states\t1\n", "states\tyes\n"},
      {"replicates\t3\n", "replicates\t0\n"},   {"replicates\t3\n", "replicates\t3x\n"},
      {"seed\t99\n", "seed\t0\n"},              {"seed\t99\n", "seed\t4294967296\n"},
      {"seeded\t0\n", "seeded\t2\n"},           {"source\tvary\n", "source\tsomewhere\n"},
      {"checkpoint-every\t250\n", "checkpoint-every\t0\n"}, {"checkpoint-every\t250\n", "checkpoint-every\tx\n"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.bad);
    const size_t at = text.find(d.line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_FALSE(parseRecord(text.substr(0, at) + d.bad + text.substr(at + std::string_view(d.line).size())));
  }
}

TEST(RunFileTest, HashesWhatItWritesAndAppearsOnlyWhenCommitted) {
  // FNV-1a's published values.
  EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a("foobar"), 0x85944171f73967e8ull);
  testsupport::TempDirectory folder;
  std::string error;
  {
    RunFile file(folder.file("rows"), error);
    ASSERT_TRUE(file.isOpen()) << error;
    file.write("foo");
    file.write("bar");
    EXPECT_EQ(file.size(), 6u);
    EXPECT_EQ(file.hash(), fnv1a("foobar"));
    EXPECT_EQ(folder.entries().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.file("rows")));
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"rows"});
  EXPECT_EQ(testsupport::TempDirectory::read(folder.file("rows")), "foobar");
  {
    RunFile dropped(folder.file("dropped"), error);
    dropped.write("x");
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"rows"});
  RunFile nowhere(folder.file("missing/rows"), error);
  EXPECT_FALSE(nowhere.isOpen());
  EXPECT_NE(error.find("cannot write `" + folder.file("missing/rows") + "': No such file or directory"), std::string::npos);
}

TEST(JsonStringTest, EscapesWhatJsonMust) {
  EXPECT_EQ(jsonString("plain"), "\"plain\"");
  EXPECT_EQ(jsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
}

// A run's files are in folders of 100 runs in folders of 100 of those, so
// that no folder of work/ holds more than a thousand entries for the million
// runs a design may have.
TEST(SweepDirectoryTest, RunFilesAreInFoldersOfAHundredRuns) {
  const SweepDirectory directory("/sweep");
  const struct {
    uint64_t run;
    const char* result;
  } cases[] = {
      {0, "/sweep/work/runs/00/0000/000000.result"},      {99, "/sweep/work/runs/00/0000/000099.result"},
      {100, "/sweep/work/runs/00/0001/000100.result"},    {9999, "/sweep/work/runs/00/0099/009999.result"},
      {10000, "/sweep/work/runs/01/0100/010000.result"},  {123456, "/sweep/work/runs/12/1234/123456.result"},
      {999999, "/sweep/work/runs/99/9999/999999.result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    EXPECT_EQ(directory.resultPath(c.run), c.result);
    const std::string folder = std::string(c.result).substr(0, std::string(c.result).rfind('/'));
    EXPECT_EQ(directory.runFolder(c.run), folder);
    EXPECT_EQ(directory.ticksPath(c.run), folder + "/" + SweepDirectory::number(c.run) + ".ticks");
    EXPECT_EQ(directory.logPath(c.run), folder + "/" + SweepDirectory::number(c.run) + ".log");
  }
  // An array's list, plan and output folder: 300 submissions a folder, each array of at most 1,000 tasks.
  EXPECT_EQ(directory.submissionRunsPath(0), "/sweep/work/slurm/000/0.runs");
  EXPECT_EQ(directory.submissionPlanPath(0), "/sweep/work/slurm/000/0.plan");
  EXPECT_EQ(directory.submissionOutputFolder(299), "/sweep/work/slurm/000/299");
  EXPECT_EQ(directory.submissionRunsPath(300), "/sweep/work/slurm/001/300.runs");
  TempDirectory scratch;
  const SweepDirectory made(scratch.path().string());
  std::filesystem::create_directories(made.runsDirectory());
  std::string error;
  ASSERT_TRUE(made.makeRunFolder(123456, error)) << error;
  ASSERT_TRUE(made.makeRunFolder(123456, error)) << "a folder that is there is no failure: " << error;
  EXPECT_TRUE(std::filesystem::is_directory(made.runFolder(123456)));
  TempDirectory::write(made.runsDirectory() + "/13", "a file where a folder belongs");
  EXPECT_FALSE(made.makeRunFolder(130000, error));
  EXPECT_NE(error.find(made.runsDirectory() + "/13"), std::string::npos) << error;
}

// A run stopped by a signal is forgotten whole: the rows and state it had
// published before its result go with its temporaries, while a run whose
// result was written keeps every file.
TEST(ForgetRunTest, FilesNoResultVouchesForGoAndAFinishedRunKeepsItsOwn) {
  TempDirectory scratch;
  const SweepDirectory directory(scratch.path().string());
  std::filesystem::create_directories(directory.runFolder(3));
  std::filesystem::create_directories(directory.statesDirectory());
  const auto put = [](const std::string& path) { TempDirectory::write(path, "x"); };
  // Run 3 stopped between its rows and its result; run 4 had finished.
  put(directory.ticksPath(3));
  put(directory.statePath(3));
  put(directory.runFolder(3) + "/." + SweepDirectory::number(3) + ".ticks.tmp123");
  put(directory.ticksPath(4));
  put(directory.statePath(4));
  put(directory.resultPath(4));
  // Run 5 kept a checkpoint and was stopped while writing the next: its rows
  // stay for the checkpoint to go on from, its state and temporaries go.
  put(directory.ticksPath(5));
  put(directory.statePath(5));
  put(directory.checkpointPath(5));
  put(directory.marksPath(5));
  put(directory.runFolder(5) + "/." + SweepDirectory::number(5) + ".checkpoint.tmp123");
  for (uint64_t run : {3, 4, 5}) forgetRun(run, directory);
  EXPECT_FALSE(std::filesystem::exists(directory.ticksPath(3)));
  EXPECT_FALSE(std::filesystem::exists(directory.statePath(3)));
  EXPECT_FALSE(std::filesystem::exists(directory.runFolder(3) + "/." + SweepDirectory::number(3) + ".ticks.tmp123"));
  for (const std::string& kept : {directory.ticksPath(4), directory.statePath(4), directory.resultPath(4)})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  for (const std::string& kept : {directory.ticksPath(5), directory.checkpointPath(5), directory.marksPath(5)})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_FALSE(std::filesystem::exists(directory.statePath(5)));
  EXPECT_FALSE(std::filesystem::exists(directory.runFolder(5) + "/." + SweepDirectory::number(5) + ".checkpoint.tmp123"));
}

}  // namespace
}  // namespace experiment
