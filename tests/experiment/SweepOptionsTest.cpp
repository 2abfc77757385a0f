// The command line of finworld-sweep, parsed in this process.
#include "experiment/SweepOptions.h"

#include <gtest/gtest.h>

namespace experiment {
namespace {

// Runs the words through parseSweepCommandLine as a program's main would get them. The program
// name goes in before any pointer is taken, since the insert may move the strings, and `words` is
// a copy that outlives the call, so the pointers in argv stay good throughout it.
SweepParse parse(std::vector<std::string> words) {
  words.insert(words.begin(), "finworld-sweep");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // argv ends in a null pointer as C requires; argc is taken from `words` and so does not count
  // it.
  argv.push_back(nullptr);
  return parseSweepCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(SweepOptionsTest, ReadsEveryOption) {
  // Both spellings of an option are used: its value after `=`, and its value as the next word.
  const auto p = parse({"--vary=eps=0.1,0.2", "--vary", "worldXSize=10:30:10", "--replicates=3", "--seed=42",
                        "--ticks=1000", "--threads=3", "--jobs=4", "--out=d", "--states", "--quiet"});
  // An ASSERT, because the lines below dereference the optional and must not run when the parse
  // was refused.
  ASSERT_TRUE(p.options);
  const SweepOptions& o = *p.options;
  ASSERT_EQ(o.axes.size(), 2u);
  // A range START:END:STEP includes its end: 10:30:10 gives 10, 20 and 30.
  EXPECT_EQ(o.axes[1].values.size(), 3u);
  EXPECT_EQ(o.varyWords, (std::vector<std::string>{"eps=0.1,0.2", "worldXSize=10:30:10"}));
  EXPECT_EQ(o.replicates, 3u);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.setup.ticks, 1000u);
  EXPECT_EQ(o.setup.threads, 3);
  EXPECT_EQ(o.jobs, 4u);
  EXPECT_EQ(o.out, "d");
  EXPECT_TRUE(o.setup.states && o.quiet && !o.resume);
  // The 11 words given and the program name that parse() puts first; `--vary` and its separate
  // value count as two.
  EXPECT_EQ(o.commandLine.size(), 12u);

  // With nothing but the folder given, jobs and checkpointEvery are 0. Both options refuse a typed
  // 0 (see the refused cases below), so that value can only mean the option was not given.
  const auto defaults = parse({"--out=d"});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->seed, 321654789u);
  EXPECT_EQ(defaults.options->replicates, 1u);
  EXPECT_EQ(defaults.options->jobs, 0u);
  EXPECT_EQ(defaults.options->setup.threads, 1);
  // Unlike jobs, a typed 0 is accepted for threads and kept apart from the default of 1. 0 and
  // 1024 are the two ends of the range: -1 and 1025 are among the refused cases.
  EXPECT_EQ(parse({"--out=d", "--threads=0"}).options->setup.threads, 0);
  EXPECT_EQ(parse({"--out=d", "--threads=1024"}).options->setup.threads, 1024);
  EXPECT_EQ(defaults.options->backend, Backend::Local);
  EXPECT_EQ(defaults.options->setup.checkpointEvery, 0u);
  EXPECT_EQ(parse({"--out=d", "--checkpoint-every=250"}).options->setup.checkpointEvery, 250u);

  // The text of each --slurm-args is split into words much as a shell would: the quotes hold `a b`
  // together and are then dropped. A repeated option adds its words after the earlier ones, so two
  // options give three words here.
  const auto slurm = parse({"--out=d", "--backend=slurm", "--slurm-args=--partition=short --comment='a b'",
                            "--slurm-args=--time=5"});
  ASSERT_TRUE(slurm.options);
  EXPECT_EQ(slurm.options->backend, Backend::Slurm);
  EXPECT_EQ(slurm.options->slurmArgs, (std::vector<std::string>{"--partition=short", "--comment=a b", "--time=5"}));
  // A resume takes --jobs and --quiet, which say how to run; options that would change the
  // recorded design or its setup, such as --ticks, --vary or --states, are refused with it.
  EXPECT_TRUE(parse({"--resume", "--out=d", "--jobs=2", "--quiet"}).options);
}

TEST(SweepOptionsTest, ReadsSampledDesignsAndTheAnalysis) {
  // The sample is written KIND:SIZE:LEVELS for morris, so morris:6:8 reads as size 6 and 8 levels.
  const auto p = parse({"--sample=morris:6:8", "--range=eps=0.01:0.05", "--range=numMenAgents=10:40",
                        "--sample-seed=7", "--set=worldXSize=30", "--set", "bef=0.6", "--out=d"});
  ASSERT_TRUE(p.options);
  const SweepOptions& o = *p.options;
  ASSERT_TRUE(o.sample);
  EXPECT_EQ(o.sample->kind, SampleKind::Morris);
  EXPECT_EQ(o.sample->size, 6u);
  EXPECT_EQ(o.sample->levels, 8u);
  ASSERT_EQ(o.ranges.size(), 2u);
  EXPECT_EQ(o.ranges[1].name, "numMenAgents");
  EXPECT_EQ(o.ranges[1].high.canonicalText(), "40");
  EXPECT_EQ(o.sampleSeed, 7u);
  EXPECT_EQ(o.setWords, (std::vector<std::string>{"worldXSize=30", "bef=0.6"}));
  ASSERT_EQ(o.fixed.size(), 2u);
  // The value is kept as a double and written with 17 significant digits, which shows the double
  // nearest to 0.6; setWords above still holds the text as it was typed.
  EXPECT_EQ(o.fixed[1].canonicalText(), "0.59999999999999998");

  // --seed may go with --analyze, though it is refused with --resume.
  const auto analysis = parse({"--analyze", "--out=d", "--outcome=field_max@max", "--bootstrap=50", "--seed=9"});
  ASSERT_TRUE(analysis.options);
  EXPECT_TRUE(analysis.options->analyze);
  EXPECT_EQ(analysis.options->outcome, "field_max@max");
  EXPECT_EQ(analysis.options->bootstrap, 50u);
  EXPECT_EQ(analysis.options->seed, 9u);
}

TEST(SweepOptionsTest, RefusesBadCommandLinesWithStatus64) {
  // Apart from the first three, which leave out or empty the folder, every case has a good --out,
  // so the refusal must come from what follows it. Several sit just past a limit, such as seed
  // 4294967296, one more than the largest 32-bit number; others join options that are good alone
  // but not together, such as --design with --vary.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--vary=eps=1,2"},
      {"--out="},
      {"--out=d", "--vary=eps=x"},
      {"--out=d", "--vary=nothing=1"},
      {"--out=d", "--vary=eps=0.1", "--vary=eps=0.2"},
      {"--out=d", "--replicates=0"},
      {"--out=d", "--seed=0"},
      {"--out=d", "--seed=4294967296"},
      {"--out=d", "--ticks=-1"},
      {"--out=d", "--threads=1025"},
      {"--out=d", "--threads=-1"},
      {"--out=d", "--threads=x"},
      {"--out=d", "--threads="},
      {"--out=d", "--resume", "--threads=1"},
      {"--out=d", "--jobs=0"},
      {"--out=d", "--jobs=4097"},
      {"--out=d", "--backend=cloud"},
      {"--out=d", "--slurm-args=--time=5"},
      {"--out=d", "--backend=slurm", "--jobs=2"},
      {"--out=d", "--backend=slurm", "--slurm-args=--array=0-3"},
      {"--out=d", "--backend=slurm", "--slurm-args=-a 1"},
      {"--out=d", "--backend=slurm", "--slurm-args='open"},
      {"--out=d", "--design=a.csv", "--vary=eps=1"},
      {"--out=d", "--resume", "--ticks=5"},
      {"--out=d", "--resume", "--vary=eps=1"},
      {"--out=d", "--resume", "--states"},
      {"--out=d", "--resume", "--checkpoint-every=10"},
      {"--out=d", "--checkpoint-every=0"},
      {"--out=d", "--checkpoint-every=x"},
      {"--out=d", "--labels"},
      {"--out=d", "--sample=sobol:8"},
      {"--out=d", "--range=eps=0:1"},
      {"--out=d", "--sample=sobol:8", "--range=eps=0:1", "--vary=bef=1"},
      {"--out=d", "--sample=sobol:8", "--range=eps=0:1", "--range=eps=0:2"},
      {"--out=d", "--sample=grid:8", "--range=eps=0:1"},
      {"--out=d", "--sample=sobol:1", "--range=eps=0:1"},
      {"--out=d", "--sample=morris:4:3", "--range=eps=0:1"},
      {"--out=d", "--sample=lhs:4", "--range=eps=1:0"},
      {"--out=d", "--sample=lhs:4", "--range=numMenAgents=1.5:4"},
      {"--out=d", "--sample=lhs:4", "--range=eps=0:1", "--sample-seed=x"},
      {"--out=d", "--set=eps"},
      {"--out=d", "--set=eps=1", "--set=eps=2"},
      {"--out=d", "--resume", "--set=eps=1"},
      {"--out=d", "--resume", "--seed=3"},
      {"--out=d", "--analyze"},
      {"--out=d", "--analyze", "--outcome=field_sum", "--vary=eps=1"},
      {"--out=d", "--analyze", "--outcome=field_sum", "--resume"},
      {"--out=d", "--analyze", "--outcome=field_sum", "--bootstrap=0"},
      {"--out=d", "--outcome=field_sum"},
      {"--out=d", "stray"},
      {"--out=d", "--unknown"},
  };
  for (const auto& words : cases) {
    std::string line;
    for (const auto& w : words) line += w + " ";
    SCOPED_TRACE(line);
    ::testing::internal::CaptureStderr();
    const auto p = parse(words);
    // Reading the captured text also ends the capture. It has to happen in every round, before the
    // next one starts its own, because GoogleTest allows one stderr capture at a time.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.status, 64);
    // The message must carry the program's name, so that a refusal without any explanation fails
    // the test too.
    EXPECT_NE(err.find("finworld-sweep: "), std::string::npos) << err;
  }
}

TEST(SweepOptionsTest, HelpStatesTheSeedRuleAndTheSharedFileSystem) {
  ::testing::internal::CaptureStdout();
  const auto p = parse({"--help"});
  // argp wraps the text: compare it with its blanks and line ends made one blank.
  std::string help;
  // A blank is added only after a non-blank, so a line end and the indent after it become one
  // blank and leading blanks vanish: "last\n    checkpoint" becomes "last checkpoint".
  for (char c : ::testing::internal::GetCapturedStdout()) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!help.empty() && help.back() != ' ')) help += blank ? ' ' : c;
  }
  // Help gives no options either, so a caller tells it from a refused command line by the status:
  // 0 here, 64 there.
  EXPECT_FALSE(p.options);
  EXPECT_EQ(p.status, 0);
  // The seed rule wraps without reaching 0: with S = 4294967295, run 0 gets 4294967295 and run 1
  // gets 1 + 4294967295 mod 4294967295 = 1.
  for (const char* text : {"--design=FILE", "--vary=NAME=V1,V2,...", "--replicates=R", "--seed=S", "--ticks=N",
                           "--threads=N", "--jobs=N", "--out=DIR", "--states", "--quiet", "--resume", "--backend=local|slurm",
                           "--slurm-args=ARGS", "--checkpoint-every=N", "goes on from its last checkpoint on --resume",
                           "1 + (S - 1 + RUN) mod 4294967295", "never 0", "share"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(help.find(text), std::string::npos);
  }
  // The help must not mention slurm-task, nor carry the "Report bugs" line that argp prints when a
  // bug address is set.
  EXPECT_EQ(help.find("slurm-task"), std::string::npos);
  EXPECT_EQ(help.find("Report bugs"), std::string::npos) << help;
}

}  // namespace
}  // namespace experiment
