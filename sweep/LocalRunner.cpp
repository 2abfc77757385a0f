/*
 * Runs are started in the order given and reaped in the same loop, with a map from process id to
 * the run's spec and start times linking the two. A failed start ends the launching, but the loop
 * goes on until the map is empty.
 */
#include "sweep/LocalRunner.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <map>

#include "sweep/RunLauncher.h"

namespace sweep {

uint32_t coreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // An unreadable or empty mask counts as one processor, so the result is at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
  return 1;
}

bool runLocally(const std::vector<const RunSpec*>& runs, const SweepDirectory& directory, uint64_t ticks, bool states,
                uint32_t jobs, RunCounts& counts, const std::function<void()>& report, std::string& error) {
  struct Running {
    const RunSpec* spec;
    std::string started;
    double start;
  };
  // SIGCHLD stays blocked so that sigtimedwait can take it.
  sigset_t child, previous;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &previous);
  std::map<pid_t, Running> running;
  size_t next = 0;
  bool startFailed = false;
  while ((next < runs.size() && !startFailed) || !running.empty()) {
    while (!startFailed && next < runs.size() && running.size() < jobs) {
      const RunSpec* spec = runs[next];
      const std::string started = utcNow();
      const double start = steadySeconds();
      const pid_t pid = startRun(*spec, directory, ticks, states, error);
      if (pid < 0) {
        startFailed = true;
        break;
      }
      running[pid] = Running{spec, started, start};
      ++next;
    }
    counts.running = running.size();
    report();
    // Reached with nothing running when a start fails and no other child is alive: there is no end
    // to wait for.
    if (running.empty()) break;
    const timespec wake{0, 250000000};
    sigtimedwait(&child, nullptr, &wake);
    int status = 0;
    pid_t pid;
    // Pending SIGCHLDs merge, so one wake-up may stand for several ended children. If three end
    // together, this loop collects all three before it stops.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      const auto found = running.find(pid);
      if (found == running.end()) continue;
      const Running& r = found->second;
      const RunResult result = concludeRun(*r.spec, directory, status, r.started, steadySeconds() - r.start);
      ++(result.ok ? counts.done : counts.failed);
      ++counts.finishedNow;
      running.erase(found);
    }
  }
  counts.running = 0;
  report();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return !startFailed;
}

}  // namespace sweep
