/*
 * Turns terminating signals into a flag in static storage, which the static methods read without a
 * watch object. The constructor saves the handlers it replaces, and restore puts them back at most
 * once per watch. endBySignal restores first and only then raises the signal, since the watch's
 * own handler would merely set the flag again.
 */
#include "experiment/InterruptWatch.h"

#include <iterator>

namespace experiment {
namespace {

constexpr int kNamed[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGXCPU,
                          SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// The named ones and the real-time ones (SIGRTMIN is not a constant).
constexpr int kMostWatched = std::size(kNamed) + 64;
int watched[kMostWatched] = {};
int watchedCount = 0;
volatile sig_atomic_t caughtSignal = 0;
struct sigaction previous[kMostWatched] {};
bool watching[kMostWatched] = {};

void listWatched() {
  // The list is filled once and reused by later watches.
  if (watchedCount > 0) return;
  for (const int signalNumber : kNamed) watched[watchedCount++] = signalNumber;
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX && watchedCount < kMostWatched; ++signalNumber)
    watched[watchedCount++] = signalNumber;
}

extern "C" void noteInterrupt(int signalNumber) { caughtSignal = signalNumber; }

}  // namespace

InterruptWatch::InterruptWatch() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  listWatched();
  for (int i = 0; i < watchedCount; ++i) {
    sigaction(watched[i], nullptr, &previous[i]);
    // sa_handler is meaningful only without SA_SIGINFO, so that flag is tested first.
    watching[i] = (previous[i].sa_flags & SA_SIGINFO) != 0 || previous[i].sa_handler != SIG_IGN;
    if (watching[i]) sigaction(watched[i], &action, nullptr);
  }
}

InterruptWatch::~InterruptWatch() { restore(); }

int InterruptWatch::caught() { return caughtSignal; }

void InterruptWatch::restoreInChild() {
  for (int i = 0; i < watchedCount; ++i)
    if (watching[i]) sigaction(watched[i], &previous[i], nullptr);
}

void InterruptWatch::restore() {
  if (restored_) return;
  restored_ = true;
  restoreInChild();
  // With the marks cleared, a later restoreInChild changes nothing and cannot overwrite handlers
  // installed after the watch.
  for (bool& on : watching) on = false;
}

void InterruptWatch::endBySignal() {
  if (caughtSignal == 0) return;
  restore();
  endByCaughtSignal();
}

void InterruptWatch::endByCaughtSignal() {
  const int signalNumber = caughtSignal;
  if (signalNumber == 0) return;
  // Comes back if the previous handler returns or the signal is ignored.
  raise(signalNumber);
  // A previous handler that returned: end as the signal's default action does.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace experiment
