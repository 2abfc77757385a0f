#pragma once
// SIGINT and SIGTERM caught as a flag while the sweep waits for its runs,
// so that it can stop them and tidy up before it ends. A signal the process
// ignores when the watch begins (nohup, a background job of a script) stays
// ignored. The previous handlers (platform::AtomicFile's) come back when the
// watch ends.
//
//   InterruptWatch watch;
//   ... if (InterruptWatch::caught()) stop ...
//   watch.endBySignal();   // after tidying: ends the process as the signal would have
//
// One watch at a time; called from one thread.
#include <signal.h>

namespace sweep {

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

 private:
  void restore();
  bool restored_ = false;
};

}  // namespace sweep
