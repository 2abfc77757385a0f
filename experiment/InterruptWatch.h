#pragma once
// Every signal that would end the process from outside and can be caught
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the real-time ones)
// caught as a flag while the sweep waits for its runs, so that it can stop
// them and tidy up before it ends. SIGPIPE is left to the runners, which
// ignore it while they talk to their workers; the faults (SIGSEGV, SIGABRT,
// ...) keep their handlers. A signal the process ignores when the watch
// begins (nohup, a background job of a script) stays ignored. The previous
// handlers (platform::AtomicFile's) come back when the watch ends.
//
//   InterruptWatch watch;
//   ... if (InterruptWatch::caught()) stop ...
//   watch.endBySignal();   // after tidying: ends the process as the signal would have
//
// One watch at a time; called from one thread.
#include <signal.h>

namespace experiment {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The signal caught since the watch began (the last one), or 0.
  static int caught();
  // For a process forked while the watch is on: the handlers as they were.
  static void restoreInChild();
  // The previous handlers back, then the caught signal raised again: the
  // process ends by it (its parent sees what ended it) as it did without
  // the watch. Returns only when no signal was caught.
  void endBySignal();
  // The same after the watch has ended (its handlers are back).
  static void endByCaughtSignal();

 private:
  void restore();
  bool restored_ = false;
};

}  // namespace experiment
