#pragma once
// Waiting for another process without a fixed sleep: a condition asked again
// and again, up to a limit that a busy machine does not reach.
#include <chrono>
#include <thread>

namespace testsupport {

// Asks `ready` every `step` until it holds or `limit` has passed; whether it held.
template <class Ready>
bool pollUntil(Ready ready, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace testsupport
