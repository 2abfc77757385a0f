/*
 * Carries out the runs of a sweep as Slurm array jobs, and holds both ends of that work. The
 * submitting side cuts the runs into arrays, writes a runs list and a plan for each, submits them
 * with sbatch, polls squeue and counts the result files as tasks end; a task that left none gets a
 * failed result written for it. The other end runs inside an array task, where it finds its run by
 * submission number and task index and executes it in a child process. The two sides meet only in
 * files of the sweep directory, so line i of the runs list, row i of the plan and array index i
 * must stay the same run. Interrupts are noticed through InterruptWatch, which has to exist before
 * the waiting starts.
 */
#include "experiment/SlurmRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "experiment/InterruptWatch.h"
#include "experiment/PlanReader.h"
#include "experiment/RunFile.h"
#include "experiment/RunLauncher.h"

namespace experiment {
namespace {

// Counted in a row, with a pause after each failure but the last: when squeue fails from the first
// poll on, the wait gives up after about 65 seconds of pauses.
constexpr int kSqueueFailureLimit = 20;
// Both limits are in seconds; waitForJobs lengthens its pause by half each round between them.
constexpr double kFirstPoll = 0.2;
constexpr double kLongestPoll = 5.0;

// `started` false means the program could not be run and only `failure` counts. Otherwise `status`
// is the exit code, or 128 plus the signal number.
struct CommandOutcome {
  bool started = false;
  int status = -1;
  std::string out;
  std::string err;
  std::string failure;  // why it did not start
};

// Runs `words` (the program looked up on PATH) with its standard output and
// error in files beside the sweep's other Slurm files.
CommandOutcome runCommand(const std::vector<std::string>& words, const SweepDirectory& directory) {
  // Forks, lets the child point its output at two files, and reads these once the child has ended.
  // The file names are fixed, so each command overwrites the output of the one before and two must
  // not run at once in the same directory.
  CommandOutcome outcome;
  const std::string outPath = directory.slurmDirectory() + "/.command.out";
  const std::string errPath = directory.slurmDirectory() + "/.command.err";
  // Flushed before the fork so that the child does not start with a copy of text still waiting in
  // the parent's buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.failure = std::string("cannot start ") + words.front() + ": " + strerror(errno);
    return outcome;
  }
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    // execvp takes pointers to non-const char but does not change the words. The strings belong to
    // `words`, which stays alive in the child.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. Standard error is the file by now, so the reason gets to
    // the parent through `err`.
    std::fprintf(stderr, "%s\n", strerror(errno));
    // _exit leaves without running the exit handlers and buffer flushes inherited from the parent.
    _exit(127);
  }
  int status = 0;
  // A caught signal can cut waitpid short; without the retry `status` would be read before the
  // child had ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.out = readWholeFile(outPath).value_or("");
  outcome.err = readWholeFile(errPath).value_or("");
  // 127 is the child's sign that the program did not run; the text it left becomes the reason,
  // less its line end.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    outcome.failure = "cannot run " + words.front() + ": " + outcome.err;
    while (!outcome.failure.empty() && outcome.failure.back() == '\n') outcome.failure.pop_back();
    return outcome;
  }
  outcome.started = true;
  // A command killed by SIGKILL, signal 9, gives 137, as in a shell.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

void pause(double seconds) {
  // Splits the time into whole seconds and nanoseconds: 1.5 becomes 1 and 500000000.
  timespec wait{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
  nanosleep(&wait, nullptr);  // cut short by a signal, which the caller then sees
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Tells whether a task may still run. States are compared by their beginning, so `CANCELLED by
// 1000` counts as ended too. A state not in the list, such as PENDING or COMPLETING, counts as
// active, which makes the wait go on rather than stop early.
bool isActive(std::string_view state) {
  static const std::string_view kEnded[] = {"COMPLETED", "CANCELLED", "FAILED",        "TIMEOUT",   "NODE_FAIL",
                                            "PREEMPTED", "BOOT_FAIL", "OUT_OF_MEMORY", "DEADLINE"};
  if (state.empty()) return false;
  for (std::string_view ended : kEnded)
    if (state.rfind(ended, 0) == 0) return false;
  return true;
}

// The jobs as one argument of squeue and scancel, and as the text of a message.
std::string jobList(const std::vector<std::string>& jobs) {
  std::string out;
  for (const std::string& job : jobs) out += (out.empty() ? "" : ",") + job;
  return out;
}

// The tasks of each job still queued or running, as squeue names them.
using ActiveTasks = std::map<std::string, uint64_t>;

// Polls squeue until no task of `jobs` is left. `poll` is called on every
// round with the number of running tasks and the active tasks of each job.
bool waitForJobs(const std::vector<std::string>& jobs, const SweepDirectory& directory,
                 const std::function<void(uint64_t, const ActiveTasks&)>& poll, std::string& error) {
  // Returns true when the jobs are over, whatever became of their tasks, and false with `error`
  // set on an interrupt or when squeue cannot be used. The caller needs an InterruptWatch in place
  // for the interrupt to be seen.
  if (jobs.empty()) return true;
  const std::string list = jobList(jobs);
  const std::string named = jobs.size() == 1 ? "job " + list : "jobs " + list;
  double interval = kFirstPoll;
  int failures = 0;
  while (true) {
    // Looked at before each poll; a signal during the pause cuts it short, so the cancelling
    // follows soon after.
    if (InterruptWatch::caught()) {
      std::vector<std::string> words = {"scancel"};
      words.insert(words.end(), jobs.begin(), jobs.end());
      runCommand(words, directory);
      error = "interrupted: " + named + (jobs.size() == 1 ? " is" : " are") + " cancelled; --resume --out=" +
              directory.root() + " submits the runs that are missing";
      return false;
    }
    // -r gives each array task a line of its own and -t all includes ended ones. The format prints
    // the array's job id and the state, as in `4711 RUNNING`.
    const CommandOutcome o = runCommand({"squeue", "-h", "-r", "-j", list, "-t", "all", "-o", "%F %T"}, directory);
    // A squeue that cannot be run at all ends the wait at once; only a failing exit status is
    // tried again.
    if (!o.started) {
      error = o.failure;
      return false;
    }
    if (o.status != 0) {
      // Jobs that ended long ago are forgotten by the controller.
      if (o.err.find("Invalid job id") != std::string::npos) return true;
      if (++failures >= kSqueueFailureLimit) {
        error = "squeue failed " + std::to_string(failures) + " times in a row for " + named + ": " + trimmed(o.err);
        return false;
      }
    } else {
      // One good answer clears the count, so scattered failures do not add up to the limit.
      failures = 0;
      uint64_t active = 0, running = 0;
      ActiveTasks tasks;
      size_t at = 0;
      while (at < o.out.size()) {
        size_t end = o.out.find('\n', at);
        if (end == std::string::npos) end = o.out.size();
        const std::string_view line = std::string_view(o.out).substr(at, end - at);
        const size_t blank = line.find(' ');
        // A line without a blank is taken as a state alone: it counts as active but is credited to
        // no job.
        const std::string_view state = blank == std::string_view::npos ? line : line.substr(blank + 1);
        if (isActive(state)) {
          ++active;
          if (blank != std::string_view::npos) ++tasks[std::string(line.substr(0, blank))];
        }
        if (state == "RUNNING") ++running;
        at = end + 1;
      }
      // Called before the check for the end, so the round that finds nothing active is still
      // reported.
      poll(running, tasks);
      if (active == 0) return true;
    }
    pause(interval);
    // The pauses go 0.2, 0.3, 0.45 and so on up to 5 seconds: short sweeps end promptly and long
    // ones ask the controller rarely.
    interval = std::min(interval * 1.5, kLongestPoll);
  }
}

// The lines "K JOBID" of the jobs file.
std::vector<std::pair<uint64_t, std::string>> submissions(const SweepDirectory& directory) {
  // In file order, which is the order of submission. A missing file gives an empty list and a line
  // without a blank is skipped; `3 4711` becomes submission 3 with job 4711.
  std::vector<std::pair<uint64_t, std::string>> out;
  const std::string text = readWholeFile(directory.slurmDirectory() + "/jobs").value_or("");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t blank = line.find(' ');
    if (blank != std::string::npos)
      out.emplace_back(std::strtoull(line.c_str(), nullptr, 10), line.substr(blank + 1));
    at = end + 1;
  }
  return out;
}

// Inside single quotes the shell takes each character as it is, except the quote itself, which is
// closed, escaped and opened again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Slurm reads % in file names as a pattern.
std::string slurmPattern(const std::string& path) {
  // Each % is doubled to stand for itself: `runs/50%` becomes `runs/50%%`.
  std::string out;
  for (char c : path) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

// Must give the name that the --output pattern of sbatch gives, with %A the job and %a the index:
// job 4711 and index 3 make task-4711_3.out.
std::string taskOutput(const SweepDirectory& directory, uint64_t submission, const std::string& job, size_t index) {
  return directory.submissionOutputFolder(submission) + "/task-" + job + "_" + std::to_string(index) + ".out";
}

// Folders that may be there already.
bool makeFolders(const std::string& path, std::string& error) {
  std::error_code failure;
  // Its return value is false for a folder that exists already, so only the error code decides.
  std::filesystem::create_directories(path, failure);
  if (failure) error = "cannot make the folder `" + path + "': " + failure.message();
  return !failure;
}

}  // namespace

// Reads the text of `scontrol show config` line by line: `MaxArraySize = 1001` gives 1001. A value
// that is zero or no number is passed over, and without a usable line the default holds. The
// result can serve as a count of tasks, since indices from 0 then end one below it, as Slurm
// requires.
uint64_t largestArray(const std::string& config) {
  size_t at = 0;
  while (at < config.size()) {
    size_t end = config.find('\n', at);
    if (end == std::string::npos) end = config.size();
    const std::string_view line = std::string_view(config).substr(at, end - at);
    at = end + 1;
    if (line.rfind("MaxArraySize", 0) != 0) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string value(line.substr(equals + 1));
    char* rest = nullptr;
    const unsigned long long size = std::strtoull(value.c_str(), &rest, 10);
    if (size > 0 && rest != value.c_str()) return size;
  }
  return kDefaultMaxArraySize;
}

std::vector<std::string> slurmJobs(const SweepDirectory& directory) {
  std::vector<std::string> jobs;
  for (const auto& [submission, job] : submissions(directory)) jobs.push_back(job);
  return jobs;
}

// Waits for the jobs recorded in the jobs file without counting anything. An interrupt during this
// wait cancels those jobs, as it does for newly submitted ones.
bool waitForEarlierJobs(const SweepDirectory& directory, std::string& error) {
  InterruptWatch watch;
  std::vector<std::string> jobs;
  for (const auto& [submission, job] : submissions(directory)) jobs.push_back(job);
  return waitForJobs(jobs, directory, [](uint64_t, const ActiveTasks&) {}, error);
}

bool runOnSlurm(const NextRun& nextRun, const std::vector<std::string>& labelNames, const SweepDirectory& directory,
                const std::vector<std::string>& slurmArgs, RunCounts& counts, const std::function<void()>& report,
                std::string& error) {
  RunPlan next;
  // One run is read ahead. With none to do, the call succeeds without touching Slurm or the
  // script.
  bool hasNext = nextRun(next);
  if (!hasNext) return true;
  // From here on SIGINT and SIGTERM cancel what was submitted instead of ending the sweep at once.
  InterruptWatch watch;
  std::error_code failure;
  // The tasks execute this same program, so its full path goes into the script and must be
  // reachable from the cluster's nodes.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", failure).string();
  if (failure) {
    error = "cannot find this program's file: " + failure.message();
    return false;
  }
  const std::string script = directory.slurmDirectory() + "/task.sh";
  // $1 is the submission number, handed to sbatch after the script's name. The paths are quoted
  // since they may hold blanks or quotes.
  const std::string body = "#!/bin/sh\n# An array task of a finworld-sweep: one run into the sweep's directory.\nexec " +
                           shellQuoted(program) + " --slurm-task=\"$1\" --out=" + shellQuoted(directory.root()) + "\n";
  if (!writeWholeFile(script, body, error)) return false;

  // As many arrays as the cluster's largest array takes, of at most
  // kMostTasksPerArray tasks: task i of the array of submission K runs line
  // i of its runs list. The runs are read as the arrays are made; what is
  // kept of an array is its job, its size and which of its tasks left a result.
  const CommandOutcome config = runCommand({"scontrol", "show", "config"}, directory);
  // When scontrol cannot be run or fails, the default size is used instead of giving up.
  const uint64_t perArray = std::min(kMostTasksPerArray, config.started && config.status == 0 ? largestArray(config.out)
                                                                                           : kDefaultMaxArraySize);
  const auto earlier = submissions(directory);
  // Numbering goes on after the last recorded submission, so the lists and plans of earlier ones
  // are not overwritten: after 0 and 1 comes 2.
  const uint64_t firstSubmission = earlier.empty() ? 0 : earlier.back().first + 1;
  // The jobs file is rewritten whole after each submission, so the text starts with the earlier
  // lines.
  std::string jobsText = readWholeFile(directory.slurmDirectory() + "/jobs").value_or("");
  struct Array {
    uint64_t submission = 0;
    std::string job;
    uint64_t seen = 0;          // tasks whose result was read
    std::vector<bool> results;  // a bit a task: its result was read
  };
  std::vector<Array> arrays;
  std::vector<std::string> jobs;
  while (hasNext) {
    const uint64_t submission = firstSubmission + arrays.size();
    const std::string runList = directory.submissionRunsPath(submission);
    std::string text, plan = planCsvHeader(labelNames);
    uint64_t count = 0;
    // The step counts the run just written and then reads the next. When an array is full, `next`
    // already holds the first run of the following one: 2500 runs at 1000 per array make 1000,
    // 1000 and 500.
    for (; hasNext && count < perArray; ++count, hasNext = nextRun(next)) {
      text += std::to_string(next.run) + "\n";
      plan += planCsvRow(next);
    }
    // Slurm does not make the folder of an output file.
    if (!makeFolders(directory.submissionOutputFolder(submission), error) ||
        !writeWholeFile(directory.submissionPlanPath(submission), plan, error) || !writeWholeFile(runList, text, error))
      return false;
    // Built only after the folder, plan and runs list are written, because a task may start as
    // soon as sbatch returns. `count` is at least 1 here, so the last index does not wrap below
    // zero.
    std::vector<std::string> words = {"sbatch", "--parsable", "--array=0-" + std::to_string(count - 1),
                                      "--job-name=finworld-sweep",
                                      "--output=" + slurmPattern(directory.submissionOutputFolder(submission)) + "/task-%A_%a.out"};
    // The caller's options go before the script; sbatch passes whatever follows the script on to
    // it.
    words.insert(words.end(), slurmArgs.begin(), slurmArgs.end());
    words.push_back(script);
    words.push_back(std::to_string(submission));
    // What was submitted so far is cancelled by an interrupt, as in the wait.
    const bool interrupted = InterruptWatch::caught() != 0;
    const CommandOutcome submitted = interrupted ? CommandOutcome{} : runCommand(words, directory);
    std::string job;
    if (!interrupted && submitted.started && submitted.status == 0) {
      // With --parsable sbatch prints the job id, followed by a semicolon and the cluster's name
      // on some set-ups: `4711;east` gives 4711.
      job = submitted.out.substr(0, submitted.out.find_first_of(";\n"));
      if (job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
        error = "sbatch gave no job id: " + trimmed(submitted.out);
        job.clear();
      }
    } else if (!interrupted) {
      error = submitted.started ? "sbatch failed: " + trimmed(submitted.err) : submitted.failure;
    }
    // An empty job stands for every way the submission can fail, an interrupt included. The arrays
    // already submitted are cancelled, so that a failed call does not leave them running.
    if (job.empty()) {
      if (!jobs.empty()) {
        std::vector<std::string> cancel = {"scancel"};
        cancel.insert(cancel.end(), jobs.begin(), jobs.end());
        runCommand(cancel, directory);
      }
      if (interrupted)
        error = jobs.empty() ? "interrupted before the array was submitted"
                             : "interrupted: jobs " + jobList(jobs) + " are cancelled; --resume --out=" +
                                   directory.root() + " submits the runs that are missing";
      else if (!jobs.empty())
        error += " (the arrays submitted before, jobs " + jobList(jobs) + ", are cancelled)";
      return false;
    }
    jobs.push_back(job);
    arrays.push_back(Array{submission, job, 0, std::vector<bool>(count, false)});
    jobsText += std::to_string(submission) + " " + job + "\n";
    // Saved after each array and not once at the end, so that waitForEarlierJobs can find the jobs
    // even if this process dies between two submissions.
    if (!writeWholeFile(directory.slurmDirectory() + "/jobs", jobsText, error)) return false;
  }

  // Results appear as tasks end; each is read once, and only the arrays
  // with more ended tasks than results read are looked at.
  const uint64_t doneBefore = counts.done, failedBefore = counts.failed;
  auto tally = [&](uint64_t running, const ActiveTasks& active) {
    for (Array& array : arrays) {
      const uint64_t tasks = array.results.size();
      const auto stillActive = active.find(array.job);
      // Of 100 tasks with 30 active, 70 have ended; if 65 results were read, the array is looked
      // at. The minimum keeps the subtraction from wrapping should squeue name more tasks than the
      // array has.
      const uint64_t ended = tasks - std::min<uint64_t>(tasks, stillActive == active.end() ? 0 : stillActive->second);
      if (ended <= array.seen) continue;
      const std::string runs = readWholeFile(directory.submissionRunsPath(array.submission)).value_or("");
      size_t at = 0;
      for (uint64_t i = 0; i < tasks && at < runs.size(); ++i) {
        const uint64_t run = std::strtoull(runs.c_str() + at, nullptr, 10);
        const size_t end = runs.find('\n', at);
        at = end == std::string::npos ? runs.size() : end + 1;
        // Skipped only after `at` has moved on, so the line and the index stay in step.
        if (array.results[i]) continue;
        const auto result = readWholeFile(directory.resultPath(run));
        const auto parsed = result ? parseResult(*result) : std::nullopt;
        // A result that is missing or cannot be parsed is left unmarked and tried again in a later
        // round.
        if (!parsed) continue;
        array.results[i] = true;
        ++array.seen;
        ++(parsed->ok ? counts.done : counts.failed);
        ++counts.finishedNow;
      }
    }
    counts.running = running;
    report();
  };
  const bool waited = waitForJobs(jobs, directory, tally, error);
  if (!waited) return false;
  // The counts return to their values from before the wait and all marks are cleared. The tally
  // that follows has no active tasks, so it goes through each array in full, which also covers a
  // wait that ended without a last poll.
  counts.done = doneBefore;
  counts.failed = failedBefore;
  counts.finishedNow = 0;
  for (Array& array : arrays) {
    array.seen = 0;
    std::fill(array.results.begin(), array.results.end(), false);
  }
  tally(0, {});
  // A task that was cancelled, timed out or killed left no result: its run
  // and seed come from its array's plan.
  for (const Array& array : arrays) {
    if (array.seen == array.results.size()) continue;
    const std::string runs = readWholeFile(directory.submissionRunsPath(array.submission)).value_or("");
    // Plan rows and runs list lines were written in the same loop, so both are walked together:
    // the list gives the run and the plan its seed.
    PlanReader plan;
    if (!plan.open(directory.submissionPlanPath(array.submission), error)) return false;
    size_t at = 0;
    RunPlan task;
    for (uint64_t i = 0; i < array.results.size() && plan.next(task); ++i) {
      const uint64_t run = std::strtoull(runs.c_str() + at, nullptr, 10);
      const size_t end = runs.find('\n', at);
      at = end == std::string::npos ? runs.size() : end + 1;
      if (array.results[i]) continue;
      RunResult lost;
      lost.run = run;
      lost.seed = task.seed;
      lost.started = lost.finished = utcNow();
      lost.host = hostName();
      lost.slurmJob = array.job;
      lost.slurmTask = std::to_string(i);
      const std::string name = array.job + "_" + std::to_string(i);
      const std::string output = taskOutput(directory, array.submission, array.job, i);
      std::string said = trimmed(readWholeFile(output).value_or(""));
      // Only the last 4000 bytes are kept, where the reason for the end is most likely to stand.
      if (said.size() > 4000) said = "..." + said.substr(said.size() - 4000);
      lost.error = "the Slurm task " + name + " ended without a result (failed, cancelled or out of time); its output, " +
                   output + (said.empty() ? std::string(", is empty") : ":\n" + said);
      // Stored where a task's own result would be, so a lost run reads like any other failed run.
      if (!directory.makeRunFolder(lost.run, error) ||
          !writeRunFile(directory.resultPath(lost.run), formatResult(lost), error))
        return false;
      ++counts.failed;
    }
    // The loop stops alike at the last row and at a plan that cannot be read on; only the error
    // text tells them apart.
    if (!plan.error().empty()) {
      error = plan.error();
      return false;
    }
  }
  report();
  return true;
}

// The work of one array task: finds its run, executes it in a child and returns the exit status, 0
// only for a run that succeeded.
int runSlurmTask(const SweepDirectory& directory, const RunSetup& setup, uint32_t seed, uint64_t submission,
                 std::string& error) {
  const char* index = std::getenv("SLURM_ARRAY_TASK_ID");
  if (index == nullptr || *index == '\0') {
    error = "--slurm-task runs inside a Slurm array task (SLURM_ARRAY_TASK_ID is not set)";
    return 1;
  }
  const std::string runList = directory.submissionRunsPath(submission);
  const auto text = readWholeFile(runList);
  if (!text) {
    error = "cannot read `" + runList + "'";
    return 1;
  }
  const uint64_t wanted = std::strtoull(index, nullptr, 10);
  uint64_t line = 0;
  size_t at = 0;
  // Passes over `wanted` line ends. In a list of 5, 9 and 12 on separate lines, index 2 moves `at`
  // to 2 and then 4, where run 12 stands.
  while (line < wanted && at != std::string::npos) {
    at = text->find('\n', at);
    if (at != std::string::npos) ++at;
    ++line;
  }
  // The list ends with a line end, so an index one past the last task lands exactly at the text's
  // size.
  if (at == std::string::npos || at >= text->size()) {
    error = "task " + std::string(index) + " is not in `" + runList + "'";
    return 1;
  }
  const uint64_t run = std::strtoull(text->c_str() + at, nullptr, 10);
  // The array's own rows of the plan: a task reads a thousand rows, not the sweep's million.
  const std::string planPath = directory.submissionPlanPath(submission);
  const auto planText = readWholeFile(planPath);
  auto plans = planText ? designFromCsv(*planText, 1, seed, "`" + planPath + "'", true) : Reading<Design>{};
  if (!plans || wanted >= plans.value->runs.size()) {
    error = "task " + std::string(index) + " has no row in `" + planPath + "'" + (plans ? "" : ": " + plans.error);
    return 1;
  }
  RunPlan plan = plans.value->runs[wanted];
  // The runs list has the say on the run's number in the sweep; the row's position counts only
  // within this array.
  plan.run = run;
  const std::string started = utcNow();
  // The duration is taken from a steady clock, while `started` is the time of day for the record.
  const double start = steadySeconds();
  // A cancelled task (scancel, a time limit, the sweep's Ctrl-C) gets SIGTERM:
  // its run stops and leaves nothing but what --resume expects of a run never done.
  InterruptWatch watch;
  const pid_t child = startRun(plan, directory, setup, error);
  if (child < 0) return 1;
  int status = 0;
  while (true) {
    // Looked at every 20 ms besides: a signal caught just before a wait must not wait for the run's end.
    const bool stopping = InterruptWatch::caught() != 0;
    // May be sent more than once while the child is not yet reaped, which does no harm.
    if (stopping) kill(child, SIGKILL);
    // After the kill the wait may block, since the child's end is certain; before it, the call
    // returns at once so that signals are looked at between polls.
    const pid_t ended = waitpid(child, &status, stopping ? 0 : WNOHANG);
    // Leaves the loop when the child is reaped or the wait fails for good; an interrupted wait
    // goes round again.
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    if (ended == 0) {
      const timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  // Checked again after the loop: a signal that arrives as the child ends still discards the run,
  // even if it had finished.
  if (InterruptWatch::caught()) {
    forgetRun(run, directory);
    error = "run " + std::to_string(run) + " stopped by signal " + std::to_string(InterruptWatch::caught());
    return 1;
  }
  const RunResult result = concludeRun(plan, directory, setup.ticks, status, started, steadySeconds() - start);
  if (!result.ok) error = "run " + std::to_string(run) + " failed: " + result.error;
  return result.ok ? 0 : 1;
}

}  // namespace experiment
