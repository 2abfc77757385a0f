#include "experiment/LocalRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "experiment/InterruptWatch.h"
#include "experiment/RunLauncher.h"

namespace experiment {
namespace {

// A forked worker runs one run after another: the parent writes a run
// (its number and runText) into `orders`, the worker answers with the
// number and its status on `answers`. A run that ends the worker (a refused parameter aborts) is
// seen as the end of `answers`; the worker's wait status is then the run's.
struct Worker {
  pid_t pid = -1;
  int orders = -1;
  int answers = -1;
  bool busy = false;
  RunPlan current;  // the run it works on, when busy
  std::string started;
  double start = 0;
};

struct Order {
  uint64_t run;
  uint64_t size;  // of the run's text that follows
};

struct Answer {
  uint64_t run;
  int32_t status;
};

bool writeAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Whole record, or false at the end of the pipe.
bool readAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void serve(const SweepDirectory& directory, const RunSetup& setup, int orders, int answers) {
  Order order{};
  std::string text;
  while (readAll(orders, &order, sizeof order)) {
    text.resize(order.size);
    if (!readAll(orders, text.data(), text.size())) break;
    const Reading<RunPlan> plan = runFromText(text);
    // Not the run that was sent: the worker ends, and the run fails with its status.
    if (!plan || plan.value->run != order.run) _exit(70);
    std::fflush(stderr);
    writeErrorsToRunLog(*plan.value, directory);
    const Answer answer{order.run, runInThisProcess(*plan.value, directory, setup)};
    std::fflush(stderr);
    if (!writeAll(answers, &answer, sizeof answer)) break;
  }
  _exit(0);
}

bool startWorker(Worker& worker, const SweepDirectory& directory, const RunSetup& setup, const std::vector<Worker>& others, std::string& error) {
  int orders[2], answers[2];
  if (pipe2(orders, O_CLOEXEC) != 0) {
    error = std::string("cannot start a run: ") + strerror(errno);
    return false;
  }
  if (pipe2(answers, O_CLOEXEC) != 0) {
    error = std::string("cannot start a run: ") + strerror(errno);
    close(orders[0]);
    close(orders[1]);
    return false;
  }
  const pid_t pid = forkRunProcess(error);
  if (pid < 0) {
    for (int fd : {orders[0], orders[1], answers[0], answers[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // The other workers' pipes stay with the parent, so their ends are seen.
    for (const Worker& other : others)
      if (other.pid > 0) {
        close(other.orders);
        close(other.answers);
      }
    close(orders[1]);
    close(answers[0]);
    serve(directory, setup, orders[0], answers[1]);
  }
  close(orders[0]);
  close(answers[1]);
  worker.pid = pid;
  worker.orders = orders[1];
  worker.answers = answers[0];
  worker.busy = false;
  return true;
}

void stopWorker(Worker& worker, int* waitStatus) {
  close(worker.orders);
  close(worker.answers);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (waitStatus != nullptr) *waitStatus = status;
  worker.pid = -1;
}

// After SIGINT or SIGTERM: every worker killed, and the runs they were
// doing left as if never started (finished runs keep their files).
void stopForInterrupt(std::vector<Worker>& workers, const SweepDirectory& directory) {
  for (Worker& worker : workers)
    if (worker.pid > 0) kill(worker.pid, SIGKILL);
  for (Worker& worker : workers) {
    if (worker.pid > 0) stopWorker(worker, nullptr);
    if (!worker.busy) continue;
    forgetRun(worker.current.run, directory);
    worker.busy = false;
  }
}

}  // namespace

uint32_t coreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
  return 1;
}

bool runLocally(const NextRun& nextRun, const SweepDirectory& directory, const RunSetup& setup,
                uint32_t jobs, RunCounts& counts, const std::function<void()>& report,
                const std::function<void(const std::string&)>& note, std::string& error) {
  // A worker that dies must not end the sweep with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);

  std::vector<Worker> workers(std::max<uint32_t>(jobs, 1));
  // The next run to hand out, read ahead: a worker is started only for a run.
  RunPlan next;
  bool hasNext = nextRun(next);
  bool startFailed = false;
  bool fewerNoted = false;
  auto conclude = [&](Worker& worker, int waitStatus) {
    const RunResult result = concludeRun(worker.current, directory, setup.ticks, waitStatus, worker.started, steadySeconds() - worker.start);
    ++(result.ok ? counts.done : counts.failed);
    ++counts.finishedNow;
    worker.busy = false;
    worker.current = RunPlan{};
  };
  bool interrupted = false;
  while (true) {
    if (InterruptWatch::caught()) {
      interrupted = true;
      break;
    }
    // Every idle worker gets the next run; a missing worker is started first.
    bool shrink = false;
    for (Worker& worker : workers) {
      if (worker.busy || !hasNext || startFailed) continue;
      if (worker.pid < 0 && !startWorker(worker, directory, setup, workers, error)) {
        const auto alive = std::count_if(workers.begin(), workers.end(), [](const Worker& w) { return w.pid > 0; });
        if (alive == 0) {
          startFailed = true;
          break;
        }
        // The workers there are take the runs: those that cannot be made are given up.
        if (!fewerNoted) note("going on with " + std::to_string(alive) + " of " + std::to_string(workers.size()) +
                              " workers: " + error);
        fewerNoted = true;
        error.clear();
        shrink = true;
        break;
      }
      const std::string text = runText(next);
      const Order order{next.run, text.size()};
      worker.started = utcNow();
      worker.start = steadySeconds();
      worker.current = std::move(next);
      worker.busy = true;
      if (!writeAll(worker.orders, &order, sizeof order) || !writeAll(worker.orders, text.data(), text.size())) {
        // Dead before its first order: its run is a failure like any other.
        int status = 0;
        stopWorker(worker, &status);
        conclude(worker, status);
      }
      hasNext = nextRun(next);
    }
    if (shrink) {
      workers.erase(std::remove_if(workers.begin(), workers.end(), [](const Worker& w) { return w.pid < 0; }),
                    workers.end());
      shrink = false;
    }
    std::vector<pollfd> waiting;
    std::vector<Worker*> busy;
    for (Worker& worker : workers)
      if (worker.busy) {
        waiting.push_back(pollfd{worker.answers, POLLIN, 0});
        busy.push_back(&worker);
      }
    counts.running = busy.size();
    report();
    if (busy.empty()) break;
    if (poll(waiting.data(), waiting.size(), 250) < 0 && errno != EINTR) {
      error = std::string("cannot wait for the runs: ") + strerror(errno);
      break;
    }
    // A worker ended by the same interrupt is no failed run.
    if (InterruptWatch::caught()) continue;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      Worker& worker = *busy[i];
      Answer answer{};
      if (readAll(worker.answers, &answer, sizeof answer) && answer.run == worker.current.run) {
        conclude(worker, answer.status == 0 ? 0 : W_EXITCODE(answer.status, 0));
        continue;
      }
      // The run ended its worker.
      int status = 0;
      stopWorker(worker, &status);
      conclude(worker, status);
    }
  }
  if (interrupted) {
    stopForInterrupt(workers, directory);
    error = "interrupted";
  }
  for (Worker& worker : workers)
    if (worker.pid > 0) stopWorker(worker, nullptr);
  counts.running = 0;
  report();
  sigaction(SIGPIPE, &previous, nullptr);
  return !startFailed && error.empty();
}

}  // namespace experiment
