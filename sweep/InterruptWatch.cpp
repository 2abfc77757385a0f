/*
 * The handler only stores the signal's number in a file-wide flag, which caught and endBySignal
 * read later in ordinary code. The constructor saves each old disposition before replacing it, and
 * the destructor, endBySignal and a forked child all restore from that saved copy.
 */
#include "sweep/InterruptWatch.h"

namespace sweep {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM};
volatile sig_atomic_t caughtSignal = 0;
struct sigaction previous[2] {};
bool watching[2] = {false, false};

extern "C" void noteInterrupt(int signalNumber) { caughtSignal = signalNumber; }

}  // namespace

InterruptWatch::InterruptWatch() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 2; ++i) {
    sigaction(kWatched[i], nullptr, &previous[i]);
    // A signal ignored at the start gets no handler, and its false entry makes restoreInChild skip
    // it too.
    watching[i] = previous[i].sa_handler != SIG_IGN;
    if (watching[i]) sigaction(kWatched[i], &action, nullptr);
  }
}

InterruptWatch::~InterruptWatch() { restore(); }

int InterruptWatch::caught() { return caughtSignal; }

void InterruptWatch::restoreInChild() {
  for (int i = 0; i < 2; ++i)
    if (watching[i]) sigaction(kWatched[i], &previous[i], nullptr);
}

void InterruptWatch::restore() {
  if (restored_) return;
  restored_ = true;
  restoreInChild();
  for (bool& on : watching) on = false;
}

void InterruptWatch::endBySignal() {
  const int signalNumber = caughtSignal;
  if (signalNumber == 0) return;
  restore();
  raise(signalNumber);
  // A previous handler that returned: end as the signal's default action does.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace sweep
