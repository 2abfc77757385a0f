/*
 * Turns the words of the command line into a SweepOptions or an exit status, without ending the
 * process. argp hands the options one at a time to parseOption, which reads a value and either
 * refuses it or stores it in the ParseState shared by the whole parse. Rules on one value are
 * checked as it arrives; rules between options wait for ARGP_KEY_END, so the order of the words
 * does not matter to them. Help text goes to a capture stream, which parseSweepCommandLine asks
 * before it looks at argp's own status.
 */
#include "experiment/SweepOptions.h"

#include <argp.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "experiment/ArgumentWords.h"
#include "model/ModelParameters.h"
#include "platform/ArgpFrontEnd.h"
#include "platform/ProgramNames.h"

namespace experiment {
namespace {

// Keys start at 256 because argp also takes a key that is a printable character as a one-letter
// option. Above that range an option has its long name alone.
enum OptionKey : int {
  kKeyDesign = 256,
  kKeyVary,
  kKeyReplicates,
  kKeySeed,
  kKeyTicks,
  kKeyThreads,
  kKeyJobs,
  kKeyOut,
  kKeyStates,
  kKeyCompress,
  kKeyQuiet,
  kKeyResume,
  kKeyBackend,
  kKeySlurmArgs,
  kKeySlurmTask,
  kKeySample,
  kKeyRange,
  kKeySampleSeed,
  kKeySet,
  kKeyAnalyze,
  kKeyOutcome,
  kKeyBootstrap,
  kKeyRecord,
  kKeyRecordEvery,
  kKeyLabels,
  kKeyCheckpointEvery,
};

// argp orders the help by the group number at the end of a row, not by the place in the table, so
// group 3 is printed before group 4. A row with a text but no name is a group's heading, and the
// row of nulls and zeros ends the table. A new option needs a key in OptionKey and a case in
// parseOption too, since the default case there refuses a key it does not know.
const argp_option kOptions[] = {
    {nullptr, 0, nullptr, 0, "The design:", 1},
    {"design", kKeyDesign, "FILE", 0, "One run per row of the CSV FILE (a header naming parameters, optionally seed)", 1},
    {"vary", kKeyVary, "NAME=V1,V2,...", 0,
     "Vary a parameter over values, or over FROM:TO:STEP (repeatable; the cartesian product, the last --vary "
     "changing fastest)", 1},
    {"labels", kKeyLabels, nullptr, 0,
     "With --design: columns that name no parameter are labels, passed through to runs.csv", 1},
    {"sample", kKeySample, "KIND:N", 0,
     "Sample the --range parameters: lhs:N (a Latin hypercube of N points), sobol:N (N base points of "
     "Saltelli's Sobol sample, N*(k+2) points for k ranges), morris:R[:LEVELS] (R trajectories on a grid of "
     "LEVELS levels, default 4; R*(k+1) points)", 1},
    {"range", kKeyRange, "NAME=LO:HI", 0, "Sample NAME between LO and HI (repeatable; with --sample)", 1},
    {"sample-seed", kKeySampleSeed, "S", 0,
     "Seed the Latin hypercube's and the Morris trajectories' draws (default 321654789)", 1},
    {"set", kKeySet, "NAME=VALUE", 0, "Fix a parameter for every run of the design (repeatable)", 1},
    {"replicates", kKeyReplicates, "R", 0, "Run every point R times (default 1)", 1},
    {"seed", kKeySeed, "S", 0, "Derive the runs' seeds from S (default 321654789; see below)", 1},
    {"ticks", kKeyTicks, "N", 0, "Run N ticks per run, 0, 1, ..., N-1 (default 100)", 1},
    {"threads", kKeyThreads, "N", 0,
     "Split each run's field update over N threads; the results are the same for every N (default 1, since the "
     "runs already fill the cores; 0: automatic, as in finworld-batch)", 1},
    {nullptr, 0, nullptr, 0, "Outputs:", 2},
    {"out", kKeyOut, "DIR", 0, "Write the sweep into DIR (required; created when missing)", 2},
    {"states", kKeyStates, nullptr, 0, "Each run's final state file in DIR/states/", 2},
    {"compress", kKeyCompress, nullptr, 0,
     "Write ticks.csv.gz and summary.csv.gz, gzip-compressed, instead of ticks.csv and summary.csv", 2},
    {"record-every", kKeyRecordEvery, "N", 0, "Keep ticks 0, N, 2N, ... and the last of each run in ticks.csv", 2},
    {"record", kKeyRecord, "all|final", 0, "Keep every tick (default) or the last alone in ticks.csv", 2},
    {"quiet", kKeyQuiet, nullptr, 0, "Show no progress line", 2},
    {"checkpoint-every", kKeyCheckpointEvery, "N", 0,
     "Keep each run's checkpoint in DIR/work/ after every N ticks: a run killed in the middle goes on from it on "
     "--resume (see below)", 2},
    {"resume", kKeyResume, nullptr, 0, "Finish the interrupted sweep in DIR (with --out only, and --jobs, "
                                       "--quiet, --backend, --slurm-args)", 2},
    {nullptr, 0, nullptr, 0, "Analysis of a finished sweep:", 4},
    {"analyze", kKeyAnalyze, nullptr, 0,
     "Write DIR/points.csv (the --outcome per point) and, for a Sobol or Morris sample, DIR/sensitivity.csv and "
     "DIR/sensitivity.png (with --out, --outcome, --bootstrap and --seed, which seeds the bootstrap)", 4},
    {"outcome", kKeyOutcome, "NAME[@final|@mean|@max]", 0,
     "The statistic of ticks.csv to analyse, at the last recorded tick (default), its mean or its maximum over "
     "the recorded ticks", 4},
    {"bootstrap", kKeyBootstrap, "B", 0, "Resample B times for the confidence intervals (default 1000)", 4},
    {nullptr, 0, nullptr, 0, "Where the runs execute:", 3},
    {"jobs", kKeyJobs, "N", 0, "Run N runs at once on this machine (default one per core)", 3},
    {"backend", kKeyBackend, "local|slurm", 0, "Run on this machine (default) or as Slurm job arrays", 3},
    {"slurm-args", kKeySlurmArgs, "ARGS", 0,
     "Pass ARGS to sbatch (split at blanks, quotes as in a shell, nothing expanded; repeatable)", 3},
    {"slurm-task", kKeySlurmTask, "K", OPTION_HIDDEN, "Run this array task of submission K", 3},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// Printed above the option list; kDetails is printed below it. Defaults and limits quoted in these
// texts and in kOptions are plain words, not taken from the code: a change of
// SweepOptions::bootstrap from 1000, say, must be repeated in the text of --bootstrap.
const char kSummary[] =
    "Runs a design of model runs, in parallel here or on a Slurm cluster, and writes tidy tables with their "
    "provenance: DIR/runs.csv (a row per run), DIR/ticks.csv (a row per run and tick, the finworld-batch --csv "
    "rows behind the run's number), DIR/summary.csv (every statistic per point and tick over its replicates), "
    "DIR/runs-details.csv (each run's host, times, Slurm job and task, and error) and DIR/manifest.json.";
// Follows the list of the parameters' names.
const char kDetails[] =
    "; values are read as --set reads them. A range "
    "FROM:TO:STEP holds FROM + k*STEP, k = 0, 1, ..., up to and including TO within a relative 1e-9 of the step. "
    "Runs are numbered from 0 in design order, the replicates of a point one after another. A run without a seed "
    "column gets seed 1 + (S - 1 + RUN) mod 4294967295: S for run 0, S + 1 for run 1, and so on, never 0 and "
    "distinct for every run. At most 1000000 runs.\n\n"
    "A sampled design (--sample with --range) is a pure function of the options: the same command gives the "
    "same runs. Sobol: points 1 to N of the unscrambled 2k-dimensional Sobol sequence (Joe-Kuo direction "
    "numbers), A its first k coordinates and B its last k, each base point giving the runs A, AB_1, ..., AB_k, B "
    "(AB_i: A with parameter i from B). A unit coordinate u becomes LO + u*(HI-LO); an integer parameter takes "
    "LO + floor(u*(HI-LO+1)), at most HI, so each of LO..HI gets an equal share. --analyze averages the "
    "replicates of each point before the indices (Sobol first-order by Saltelli 2010, total by Jansen; Morris "
    "mu, mu* and sigma per unit of the range), with percentile bootstrap intervals of 95%.\n\n"
    "Every run equals finworld-batch --seed=SEED --set ... --ticks=N with its seed and parameters, bit for bit, "
    "whatever the --threads of either. "
    "Each run's result is written on its own, atomically: after an interruption, --resume --out=DIR keeps the "
    "finished runs and redoes the others (failed ones included), on the --backend the sweep began with. Ctrl-C "
    "or SIGTERM stops the runs under way and removes their temporary files. With --checkpoint-every=N each run "
    "keeps a checkpoint after every N ticks (durably, with where its ticks rows stood), so that a run killed by "
    "anything (a time limit, scancel, SIGKILL, a reboot) goes on from its last checkpoint on --resume instead of "
    "starting again, with the very rows and state of a run never stopped; a run's checkpoint is removed once the "
    "run is done.\n\n"
    "With --backend=slurm the runs are job arrays (sbatch --array=0-(N-1)), as many as the cluster's "
    "MaxArraySize asks for; each array task runs "
    "finworld-sweep itself and writes into DIR, so DIR and this program must lie on a file system that the "
    "submitting machine and the nodes share. The sweep waits for the array and merges its results; cancelled or "
    "failed tasks count as failed runs. A task of --threads=N uses N cores: ask for them with "
    "--slurm-args=--cpus-per-task=N.\n\n"
    "Exit status: 0 when every run succeeded, 2 when some failed (see DIR/runs-details.csv), 1 when the sweep "
    "could not be done, 64 after a command-line error.";

// What parseOption keeps from one call to the next. The flags are needed because a value in
// `options` cannot tell whether it was given: --replicates=1 leaves the same 1 as no option at
// all, yet --resume must refuse the first and accept the second.
struct ParseState {
  SweepOptions options;
  bool designGiven = false;  // any of --design, --vary, --replicates, --seed, --ticks, --states, --threads, ...
  // Refused with --analyze and with the Slurm backend.
  bool jobsGiven = false;
  bool slurmArgsGiven = false;
  // Kept apart from designGiven because --analyze accepts --seed, for its bootstrap, while
  // --resume refuses it.
  bool seedGiven = false;
  // Shared by --record and --record-every, which write the same field of the setup.
  bool recordGiven = false;
  bool analysisGiven = false;  // --outcome or --bootstrap
  platform::HelpCapture* help = nullptr;  // takes the help, usage and version texts
};


// argp calls this for each option and also for the start, for stray words and for the end of the
// line. argp_error comes back here instead of exiting, since the parse runs with ARGP_NO_EXIT, so
// each refusal must also return EINVAL to stop the parse. Where takeReading gives nothing, the
// case returns EINVAL and adds no message of its own.
error_t parseOption(int key, char* arg, argp_state* state) {
  auto& parse = *static_cast<ParseState*>(state->input);
  auto& options = parse.options;
  switch (key) {
    case ARGP_KEY_INIT:
      // Done at the start, before an option is read, so that the text of --help, --usage or
      // --version lands in the capture. The error stream is left alone, and messages of argp_error
      // still go to standard error.
      state->out_stream = parse.help->stream();
      return 0;
    case kKeyDesign:
      options.designPath = arg;
      parse.designGiven = true;
      return 0;
    case kKeyVary: {
      // The reading is not const, as the others of single numbers are, because the axis is moved
      // into the options below.
      auto axis = headless::takeReading(state, parseVary(arg));
      if (!axis) return EINVAL;
      // Two axes of one name would give a run two values for the same parameter. The names are
      // compared, so --vary=x=1,2 followed by --vary=x=3 is refused even though the values differ.
      for (const ParameterAxis& other : options.axes)
        if (other.name == axis->name) {
          argp_error(state, "--vary `%s': %s is varied twice", arg, axis->name.c_str());
          return EINVAL;
        }
      // The order of the axes is the order on the command line and has a meaning: the last one
      // changes fastest. The word as typed goes into varyWords beside it, so the two lists keep
      // the same length and order.
      options.axes.push_back(std::move(*axis));
      options.varyWords.push_back(arg);
      parse.designGiven = true;
      return 0;
    }
    case kKeyReplicates: {
      // The limit kMaxRuns bounds the replicates of one point alone; the product with the number
      // of points is not known yet at this stage.
      const auto replicates = headless::takeReading(state, headless::parseWholeNumber(arg, kMaxRuns, "--replicates"));
      if (!replicates) return EINVAL;
      if (*replicates == 0) {
        argp_error(state, "--replicates `%s': at least 1", arg);
        return EINVAL;
      }
      options.replicates = *replicates;
      parse.designGiven = true;
      return 0;
    }
    case kKeySeed: {
      // The upper limit is that of 32 bits, which makes the cast below exact. Zero is refused
      // separately, as the seed rule gives runs seeds from 1 to 4294967295.
      const auto seed = headless::takeReading(state, headless::parseWholeNumber(arg, std::numeric_limits<uint32_t>::max(), "--seed"));
      if (!seed) return EINVAL;
      if (*seed == 0) {
        argp_error(state, "--seed `%s': a seed is at least 1", arg);
        return EINVAL;
      }
      options.seed = static_cast<uint32_t>(*seed);
      // Not marked as part of the design: ARGP_KEY_END decides whether the seed fits the rest. A
      // second --seed replaces the first.
      parse.seedGiven = true;
      return 0;
    }
    case kKeySample: {
      auto sample = headless::takeReading(state, parseSample(arg));
      if (!sample) return EINVAL;
      // A later --sample replaces an earlier one, since there is a single choice; its ranges are
      // gathered by --range and matched with it only at the end.
      options.sample = std::move(*sample);
      parse.designGiven = true;
      return 0;
    }
    case kKeyRange: {
      auto range = headless::takeReading(state, parseRange(arg));
      if (!range) return EINVAL;
      // As with --vary, a name may appear once: it is one coordinate of the sample, and the number
      // of ranges decides the number of points. With sobol:100 and 3 ranges there are 100*(3+2) =
      // 500 points.
      for (const RangeChoice& other : options.ranges)
        if (other.name == range->name) {
          argp_error(state, "--range `%s': %s is ranged twice", arg, range->name.c_str());
          return EINVAL;
        }
      options.ranges.push_back(std::move(*range));
      parse.designGiven = true;
      return 0;
    }
    case kKeySampleSeed: {
      // Unlike --seed this takes all 64 bits and accepts 0, because it seeds the sample's draws
      // and not a run.
      const auto seed = headless::takeReading(state, headless::parseWholeNumber(arg, std::numeric_limits<uint64_t>::max(), "--sample-seed"));
      if (!seed) return EINVAL;
      options.sampleSeed = *seed;
      parse.designGiven = true;
      return 0;
    }
    case kKeySet: {
      auto setting = headless::takeReading(state, headless::parseSetting(arg));
      if (!setting) return EINVAL;
      // Compares with other --set options only. Whether the name is also varied or ranged is not
      // looked at here.
      for (const headless::Setting& other : options.fixed)
        if (other.name == setting->name) {
          argp_error(state, "--set `%s': %s is set twice", arg, setting->name.c_str());
          return EINVAL;
        }
      options.fixed.push_back(std::move(*setting));
      options.setWords.push_back(arg);
      parse.designGiven = true;
      return 0;
    }
    case kKeyRecord:
    // Both options end in one record selection, so they share this case and differ only in the
    // reader that `key` picks. The value is read before the check for a second use, so a malformed
    // second option gets the message about its value.
    case kKeyRecordEvery: {
      const auto selection =
          headless::takeReading(state, key == kKeyRecord ? headless::parseRecordWord(arg) : headless::parseRecordEvery(arg));
      if (!selection) return EINVAL;
      // A repeat is refused even when it is the same option with the same value, where --ticks or
      // --seed would let the last one win.
      if (parse.recordGiven) {
        argp_error(state, "--record and --record-every are given once, and not together");
        return EINVAL;
      }
      options.setup.record = *selection;
      parse.recordGiven = true;
      parse.designGiven = true;
      return 0;
    }
    case kKeyCheckpointEvery: {
      const auto every = headless::takeReading(
          state, headless::parseWholeNumber(arg, std::numeric_limits<uint64_t>::max(), "--checkpoint-every"));
      if (!every) return EINVAL;
      // A period of 0 ticks names no tick to keep a checkpoint after, so it is refused instead of
      // being read as "off".
      if (*every == 0) {
        argp_error(state, "--checkpoint-every `%s': the period must be at least 1 tick", arg);
        return EINVAL;
      }
      options.setup.checkpointEvery = *every;
      parse.designGiven = true;
      return 0;
    }
    case kKeyLabels:
      options.labels = true;
      parse.designGiven = true;
      return 0;
    case kKeyAnalyze:
      // Does not mark the design as given: it is the mode itself, and ARGP_KEY_END tests the other
      // flags against it.
      options.analyze = true;
      return 0;
    case kKeyOutcome:
      // Stored as typed. Only its presence is checked in this parser, not the statistic's name or
      // the part behind the @.
      options.outcome = arg;
      parse.analysisGiven = true;
      return 0;
    case kKeyBootstrap: {
      // At most a million resamples, and at least one, since an interval needs something to take
      // percentiles of.
      const auto resamples = headless::takeReading(state, headless::parseWholeNumber(arg, 1000000, "--bootstrap"));
      if (!resamples) return EINVAL;
      if (*resamples == 0) {
        argp_error(state, "--bootstrap `%s': at least 1", arg);
        return EINVAL;
      }
      options.bootstrap = *resamples;
      parse.analysisGiven = true;
      return 0;
    }
    case kKeyTicks: {
      // Zero passes here, unlike for --replicates, --jobs and --checkpoint-every.
      const auto ticks = headless::takeReading(state, headless::parseWholeNumber(arg, std::numeric_limits<uint64_t>::max(), "--ticks"));
      if (!ticks) return EINVAL;
      options.setup.ticks = *ticks;
      parse.designGiven = true;
      return 0;
    }
    case kKeyThreads: {
      const auto threads = headless::takeReading(state, headless::parseWholeNumber(arg, headless::kMaxThreads, "--threads"));
      if (!threads) return EINVAL;
      // The cast to int relies on kMaxThreads having bounded the value. Zero is let through
      // because it asks for the automatic choice.
      options.setup.threads = static_cast<int>(*threads);
      parse.designGiven = true;
      return 0;
    }
    case kKeyJobs: {
      const auto jobs = headless::takeReading(state, headless::parseWholeNumber(arg, 4096, "--jobs"));
      if (!jobs) return EINVAL;
      // In SweepOptions a 0 means one run per core, which is what leaving the option out gives;
      // typed as a value it is refused.
      if (*jobs == 0) {
        argp_error(state, "--jobs `%s': at least 1", arg);
        return EINVAL;
      }
      options.jobs = static_cast<uint32_t>(*jobs);
      parse.jobsGiven = true;
      return 0;
    }
    case kKeyOut:
      // Caught here so that --out= with nothing behind it gets a message of its own; at the end an
      // empty `out` can then only mean that the option was not given.
      if (*arg == '\0') {
        argp_error(state, "--out: the directory name is empty");
        return EINVAL;
      }
      options.out = arg;
      return 0;
    case kKeyStates:
      options.setup.states = true;
      parse.designGiven = true;
      return 0;
    case kKeyCompress:
      options.compress = true;
      parse.designGiven = true;
      return 0;
    case kKeyQuiet:
      options.quiet = true;
      return 0;
    case kKeyResume:
      options.resume = true;
      return 0;
    case kKeyBackend:
      // Backend::Threads has no word here, so a command line cannot select it. No flag records
      // that the option was given: an explicit --backend=local looks the same as the default.
      if (std::string_view(arg) == "local") options.backend = Backend::Local;
      else if (std::string_view(arg) == "slurm") options.backend = Backend::Slurm;
      else {
        argp_error(state, "--backend `%s': expected local or slurm", arg);
        return EINVAL;
      }
      return 0;
    case kKeySlurmArgs: {
      // One option may hold several words, and repeated options add to the same list, so
      // "--slurm-args=-p x" leaves the two words -p and x.
      auto words = headless::takeReading(state, splitArguments(arg));
      if (!words) return EINVAL;
      // The test is on the start of the word, to catch a value joined to its option: -a0-3 and
      // --array=0-3 are both refused. --account=x passes, as its second character is a dash and
      // not an a.
      for (const std::string& word : *words) {
        // The array is the sweep's own: another --array would run other runs.
        if (word.rfind("-a", 0) == 0 || word.rfind("--array", 0) == 0) {
          argp_error(state, "--slurm-args: %s: the sweep sets the job array itself", word.c_str());
          return EINVAL;
        }
        options.slurmArgs.push_back(word);
      }
      parse.slurmArgsGiven = true;
      return 0;
    }
    case kKeySlurmTask: {
      const auto task = headless::takeReading(state, headless::parseWholeNumber(arg, std::numeric_limits<uint32_t>::max(), "--slurm-task"));
      if (!task) return EINVAL;
      // Sets none of the Given flags, so a task can be started with --resume or without it and the
      // rules at the end judge only the other options.
      options.slurmTask = *task;
      return 0;
    }
    // The program takes options alone. A value list broken by a blank, as in --vary=x=1, 2, ends
    // here with the word 2.
    case ARGP_KEY_ARG:
      argp_error(state, "unexpected word `%s'", arg);
      return EINVAL;
    // All options have been read, so rules that involve more than one of them can be decided. The
    // first rule broken gives the only message. The analysis is settled first and returns early;
    // what follows concerns sweeps that run or resume.
    case ARGP_KEY_END:
      // After --help, --usage or --version the program ends: nothing is missing then.
      if (parse.help->printedSize() > 0) return 0;
      if (options.out.empty()) {
        argp_error(state, "--out=DIR names where the sweep goes");
        return EINVAL;
      }
      if (options.analyze) {
        // --seed is left out of this test on purpose, as the bootstrap uses it.
        if (parse.designGiven || options.resume || parse.jobsGiven || parse.slurmArgsGiven ||
            options.backend != Backend::Local) {
          argp_error(state, "--analyze reads the sweep in DIR: it takes --out, --outcome, --bootstrap and --seed only");
          return EINVAL;
        }
        if (options.outcome.empty()) {
          argp_error(state, "--analyze needs --outcome=NAME[@final|@mean|@max]");
          return EINVAL;
        }
        return 0;
      }
      if (parse.analysisGiven) {
        argp_error(state, "--outcome and --bootstrap go with --analyze");
        return EINVAL;
      }
      // The seed has its own flag and must be named beside designGiven; without it --resume
      // --seed=5 would be accepted though the sweep in DIR already has its seeds.
      if (options.resume && (parse.designGiven || parse.seedGiven)) {
        argp_error(state, "--resume takes the sweep from DIR: --design, --vary, --sample, --range, --sample-seed, "
                          "--set, --replicates, --seed, --ticks, --record, --record-every, --states, --compress, "
                          "--threads and --checkpoint-every are not given with it");
        return EINVAL;
      }
      // Counts the kinds of design, not the options: three --vary make one kind and pass, --design
      // with one --vary makes 1 + 1 + 0 = 2 and is refused. A count of 0 passes too.
      if (int(options.designPath.has_value()) + int(!options.axes.empty()) + int(options.sample.has_value()) > 1) {
        argp_error(state, "--design, --vary and --sample exclude each other");
        return EINVAL;
      }
      if (options.sample && options.ranges.empty()) {
        argp_error(state, "--sample needs at least one --range=NAME=LO:HI");
        return EINVAL;
      }
      if (options.labels && !options.designPath) {
        argp_error(state, "--labels goes with --design=FILE");
        return EINVAL;
      }
      if (!options.sample && !options.ranges.empty()) {
        argp_error(state, "--range goes with --sample");
        return EINVAL;
      }
      // Uses the flag and not options.jobs, and comes after the whole line is read, so --jobs=4
      // --backend=slurm is refused in either order.
      if (options.backend == Backend::Slurm && parse.jobsGiven) {
        argp_error(state, "--jobs is for the local backend; the cluster decides how many runs go at once");
        return EINVAL;
      }
      if (options.backend != Backend::Slurm && parse.slurmArgsGiven) {
        argp_error(state, "--slurm-args needs --backend=slurm");
        return EINVAL;
      }
      return 0;
    // The usual answer to argp for keys a parser does not handle, among them the notices argp
    // sends besides the ones above.
    default:
      return ARGP_ERR_UNKNOWN;
  }
}

}  // namespace

// The three outcomes are told apart in order: informational text gives 0, then a failed parse
// gives the command-line status, then the options are handed over. A capture that has no stream
// ends with EXIT_FAILURE before anything is parsed.
SweepParse parseSweepCommandLine(int argc, char** argv) {
  platform::withProgramName(argc, argv, "finworld-sweep");
  // No address for bug reports exists: the help names none, as finworld-batch's does.
  platform::setParserVersion(platform::shortenedName(argv[0]));
  // Static because the parser below keeps only a pointer to its characters. The vertical tab is
  // argp's mark between the text before the options and the text after them; the parameter names
  // complete the sentence that kDetails continues with its semicolon.
  static const std::string documentation = std::string(kSummary) + "\vNAME is a parameter of finworld-batch --set: " +
                                            model::parameterNames() + kDetails;
  static const argp parser = {kOptions, parseOption, nullptr, documentation.c_str(), nullptr, nullptr, nullptr};

  platform::HelpCapture help;
  if (help.stream() == nullptr) return SweepParse{std::nullopt, EXIT_FAILURE};
  ParseState parse;
  parse.help = &help;
  // ARGP_NO_EXIT makes argp return after a help text or an error. Parsing therefore goes on after
  // --help, which is why ARGP_KEY_END has to look at the size of the captured text.
  const error_t status = argp_parse(&parser, argc, argv, ARGP_NO_EXIT, nullptr, &parse);
  const bool informational = help.release();
  // Tested before `status`, so when it is true the program ends with 0 whatever argp returned.
  if (informational) return SweepParse{std::nullopt, 0};
  if (status != 0) return SweepParse{std::nullopt, headless::kCommandLineErrorStatus};
  // Copied only after a successful parse, with the program's own name as the first word.
  for (int i = 0; i < argc; ++i) parse.options.commandLine.push_back(argv[i]);
  return SweepParse{std::move(parse.options), 0};
}

}  // namespace experiment
