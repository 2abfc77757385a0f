#include "experiment/RunLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "experiment/InterruptWatch.h"
#include "experiment/RunCheckpoints.h"
#include "experiment/RunFile.h"
#include "headless/CsvWriter.h"
#include "headless/Simulation.h"
#include "headless/StateWriter.h"

namespace experiment {
namespace {

std::string trimmedText(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// The Slurm array job and task this process runs in, if any.
void noteSlurmTask(RunResult& result) {
  const char* job = std::getenv("SLURM_ARRAY_JOB_ID");
  const char* task = std::getenv("SLURM_ARRAY_TASK_ID");
  if (job == nullptr || task == nullptr || *job == '\0' || *task == '\0') return;
  result.slurmJob = job;
  result.slurmTask = task;
}

}  // namespace

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
  return name;
}

namespace {

// The run's final state file, streamed from the model.
bool writeStateFile(const headless::Simulation& simulation, const RunPlan& plan, const SweepDirectory& directory,
                    RunResult& result, std::string& error) {
  RunFile state(directory.statePath(plan.run), error);
  if (!state.isOpen()) return false;
  headless::writeState(simulation.stateSource(), [&state](std::string_view chunk) { state.write(chunk); });
  if (!state.commit(error)) return false;
  result.stateFile = fileSummary(state.size(), state.hash());
  return true;
}

// The run in stretches of `every` ticks with a checkpoint after each but the
// last, going on from the checkpoint a killed run left (RunCheckpoints.h).
int runWithCheckpoints(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, RunResult& result,
                       std::optional<model::StatisticsRow>& last, std::string& error) {
  RunCheckpoints checkpoints(plan, directory, setup.ticks);
  std::string note;
  std::unique_ptr<headless::Simulation> simulation = checkpoints.resume(note);
  if (simulation) {
    note = "run " + std::to_string(plan.run) + " goes on from its checkpoint at tick " +
           std::to_string(simulation->getTicksRun());
  } else {
    // A refused parameter raises here, as in finworld-batch.
    simulation = std::make_unique<headless::Simulation>(plan.seed, plan.settings());
  }
  // Said in the run's log, so that a resumed sweep shows which runs went on and from where.
  if (!note.empty()) {
    std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
  }
  simulation->setThreads(setup.threads);
  if (!checkpoints.openRows(error)) return 1;
  const std::string prefix = std::to_string(plan.run) + ",";
  simulation->setTickHook([&](uint64_t tick) {
    if (!setup.record.keeps(tick, setup.ticks)) return;
    last = simulation->record(tick);
    checkpoints.write(prefix);
    checkpoints.write(headless::csvRow(*last));
  });
  for (uint64_t done = simulation->getTicksRun(); done < setup.ticks; done = simulation->getTicksRun()) {
    const uint64_t step = setup.checkpointEvery - done % setup.checkpointEvery;
    const uint64_t next = step < setup.ticks - done ? done + step : setup.ticks;
    simulation->runTicks(next);
    if (next < setup.ticks && !checkpoints.save(*simulation, error)) return 1;
  }
  if (!checkpoints.closeRows(error)) return 1;
  result.ticksFile = fileSummary(checkpoints.size(), checkpoints.hash());
  return setup.states && !writeStateFile(*simulation, plan, directory, result, error) ? 1 : 0;
}

// The run from tick 0 to its end, its rows written whole or not at all.
int runStraight(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, RunResult& result,
                std::optional<model::StatisticsRow>& last, std::string& error) {
  // A refused parameter raises here, as in finworld-batch.
  headless::Simulation simulation(plan.seed, plan.settings());
  simulation.setThreads(setup.threads);
  RunFile rows(directory.ticksPath(plan.run), error);
  if (!rows.isOpen()) return 1;
  const std::string prefix = std::to_string(plan.run) + ",";
  // The last tick is always kept: the result's final row is that tick's.
  simulation.setTickHook([&](uint64_t tick) {
    if (!setup.record.keeps(tick, setup.ticks)) return;
    last = simulation.record(tick);
    rows.write(prefix);
    rows.write(headless::csvRow(*last));
  });
  simulation.runTicks(setup.ticks);
  if (!rows.commit(error)) return 1;
  result.ticksFile = fileSummary(rows.size(), rows.hash());
  return setup.states && !writeStateFile(simulation, plan, directory, result, error) ? 1 : 0;
}

}  // namespace

int runInto(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, std::string& error) {
  RunResult result;
  result.run = plan.run;
  result.seed = plan.seed;
  result.ticks = setup.ticks;
  result.started = utcNow();
  const double start = steadySeconds();
  if (!directory.makeRunFolder(plan.run, error)) return 1;
  std::optional<model::StatisticsRow> last;
  const int status = setup.checkpointEvery != 0 ? runWithCheckpoints(plan, directory, setup, result, last, error)
                                                : runStraight(plan, directory, setup, result, last, error);
  if (status != 0) return status;
  result.ok = true;
  // What runs.csv holds of the last tick.
  if (last) result.finalRow = headless::statisticsFields(*last);
  result.finished = utcNow();
  result.seconds = steadySeconds() - start;
  result.host = hostName();
  noteSlurmTask(result);
  // Written last: the result vouches for the files before it.
  if (!writeRunFile(directory.resultPath(plan.run), formatResult(result), error)) return 1;
  // A done run goes on from nothing.
  if (setup.checkpointEvery != 0) removeCheckpoint(plan.run, directory);
  return 0;
}

int runInThisProcess(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup) {
  std::string error;
  int status = 0;
  try {
    status = runInto(plan, directory, setup, error);
  } catch (...) {
    // Memory or threads that the process may not have: a failed run that says so.
    const std::optional<std::string> message = headless::resourceFailureMessage(std::current_exception());
    if (!message) throw;
    error = *message;
    status = headless::kOutOfMemoryStatus;
  }
  if (status != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
  }
  return status;
}

RunResult failedResult(const RunPlan& plan, uint64_t ticks, const std::string& started, double seconds,
                       const std::string& error) {
  RunResult failure;
  failure.run = plan.run;
  failure.seed = plan.seed;
  failure.ticks = ticks;
  failure.started = started;
  failure.finished = utcNow();
  failure.seconds = seconds;
  failure.host = hostName();
  noteSlurmTask(failure);
  failure.error = error;
  return failure;
}

void removeRunTemporaries(uint64_t run, const SweepDirectory& directory) {
  std::error_code ignored;
  for (const auto& [folder, opening] : {std::pair{directory.runFolder(run), "." + SweepDirectory::number(run) + "."},
                                        std::pair{directory.statesDirectory(), ".run-" + SweepDirectory::number(run) + "."}})
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      if (entry.path().filename().string().rfind(opening, 0) == 0) std::filesystem::remove(entry.path(), ignored);
}

void forgetRun(uint64_t run, const SweepDirectory& directory) {
  removeRunTemporaries(run, directory);
  // A run publishes its rows and state before its result, which vouches for
  // them: stopped in between, it leaves files that no result stands for.
  // A run with a checkpoint keeps the rows it names, to go on from there.
  struct stat result {};
  if (stat(directory.resultPath(run).c_str(), &result) != 0 && errno == ENOENT) {
    if (!hasCheckpoint(run, directory)) unlink(directory.ticksPath(run).c_str());
    unlink(directory.statePath(run).c_str());
  }
  // A log that says nothing is no more than the run's start; one that says something stays.
  struct stat log {};
  if (stat(directory.logPath(run).c_str(), &log) == 0 && S_ISREG(log.st_mode) && log.st_size == 0)
    unlink(directory.logPath(run).c_str());
}

pid_t forkRunProcess(std::string& error) {
  const pid_t parent = getpid();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start a run: ") + strerror(errno);
    return -1;
  }
  if (pid > 0) return pid;
  // The child: signals as a fresh process has them, and gone when the sweep is.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  InterruptWatch::restoreInChild();
  // A parameter set the model refuses ends its run by abort(): a failed run
  // with its message, not a core file in the working folder for each.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  return 0;
}

void writeErrorsToRunLog(const RunPlan& plan, const SweepDirectory& directory) {
  std::string ignored;
  directory.makeRunFolder(plan.run, ignored);
  const int log = open(directory.logPath(plan.run).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log >= 0) {
    dup2(log, STDERR_FILENO);
    close(log);
  }
}

pid_t startRun(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, std::string& error) {
  const pid_t pid = forkRunProcess(error);
  if (pid != 0) return pid;
  writeErrorsToRunLog(plan, directory);
  const int status = runInThisProcess(plan, directory, setup);
  std::fflush(stderr);
  _exit(status);
}

RunResult concludeRun(const RunPlan& plan, const SweepDirectory& directory, uint64_t ticks, int waitStatus,
                      const std::string& started, double seconds) {
  const std::string logPath = directory.logPath(plan.run);
  const std::string log = trimmedText(readWholeFile(logPath).value_or(""));
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
    const auto text = readWholeFile(directory.resultPath(plan.run));
    const auto result = text ? parseResult(*text) : std::nullopt;
    if (result && result->ok && result->run == plan.run) {
      if (log.empty()) unlink(logPath.c_str());
      return *result;
    }
  }
  std::string how;
  if (WIFSIGNALED(waitStatus))
    how = "the run ended with signal " + std::to_string(WTERMSIG(waitStatus)) + " (" + strsignal(WTERMSIG(waitStatus)) + ")";
  else if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0)
    how = "the run ended with exit status " + std::to_string(WEXITSTATUS(waitStatus));
  else
    how = "the run left no result";
  RunResult failure = failedResult(plan, ticks, started, seconds, log.empty() ? how : log + "\n" + how);
  // The temporaries the child left when it died.
  removeRunTemporaries(plan.run, directory);
  std::string error;
  if (!directory.makeRunFolder(plan.run, error) || !writeRunFile(directory.resultPath(plan.run), formatResult(failure), error))
    failure.error += "\n" + error;
  return failure;
}

}  // namespace experiment
