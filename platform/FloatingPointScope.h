#pragma once
// The floating-point environment the model's arithmetic is defined in, set on
// the calling thread for as long as the scope lives: the x87 control word of
// a fresh process (64-bit extended precision, round to nearest, exceptions
// masked) and the SSE unit's default MXCSR, whatever the thread had before.
// The thread's own environment is given back when the scope ends, also when
// it ends by an exception. For callers that run the model on threads they
// do not own (the Python module's callers, a sweep's worker threads, which
// inherit the environment of the thread that made them).
//
//   { platform::FloatingPointScope arithmetic; simulation.runTicks(10); }
//
// The thread pool of the field update runs its parts under the environment
// of the thread that calls it, so this covers its workers too.
#include <cfenv>
#include <cstdint>

namespace platform {

class FloatingPointScope {
 public:
  FloatingPointScope() {
    std::fegetenv(&caller_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~FloatingPointScope() { std::fesetenv(&caller_); }
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
  std::fenv_t caller_;
};

// The x87 control word of the calling thread, and setting it.
inline uint16_t x87ControlWord() {
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
inline void setX87ControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

}  // namespace platform
