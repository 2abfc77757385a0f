#include "platform/Generator.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/Errors.h"

namespace platform {

MersenneTwister::MersenneTwister(uint32_t seed) : seed_(seed) {
  if (seed == 0) raiseError(kInvalidCombination, "The seed of the random number generator cannot be zero\n");
  uint32_t x = seed;
  for (int i = 0; i < 16; ++i) x *= 69069u;
  for (int k = 0; k < kStateWords; ++k) {
    x *= 69069u;
    state_[static_cast<size_t>(k)] = x;
  }
  position_ = 1;
}

void MersenneTwister::restore(const std::array<uint32_t, kStateWords>& state, int position, uint64_t drawsConsumed) {
  if (position < 0 || position > kStateWords) {
    raiseError(kInvalidArgument, format("A generator position of %d is outside [0, %d]\n", position, kStateWords));
  }
  state_ = state;
  position_ = position;
  consumed_ = drawsConsumed;
}

void MersenneTwister::regenerate() {
  constexpr int kMiddle = 397;
  constexpr uint32_t kMatrix = 0x9908B0DFu;
  constexpr uint32_t kUpper = 0x80000000u;
  constexpr uint32_t kLower = 0x7FFFFFFFu;
  for (int k = 0; k < kStateWords; ++k) {
    const uint32_t y = (state_[static_cast<size_t>(k)] & kUpper) |
                       (state_[static_cast<size_t>((k + 1) % kStateWords)] & kLower);
    state_[static_cast<size_t>(k)] = state_[static_cast<size_t>((k + kMiddle) % kStateWords)] ^ (y >> 1) ^
                                     ((y & 1u) ? kMatrix : 0u);
  }
  position_ = 0;
}

int32_t UniformIntegerDraw::draw(int32_t minimum, int32_t maximum) {
  if (minimum == maximum) return minimum;
  const int32_t lo = std::min(minimum, maximum);
  const int32_t hi = std::max(minimum, maximum);
  const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
  if (span > 4294967294u) {
    raiseError(kInvalidCombination,
               format("Integer draw over [%d,%d]: the range is larger than the generator's (4294967294)\n", lo, hi));
  }
  const uint32_t n = span + 1u;
  const uint32_t limit = 4294967295u - (4294967295u % n);
  uint32_t u = generator_.next();
  while (u >= limit) u = generator_.next();
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + (u % n));
}

// draw(0, top - j) for each j: n := top - j + 1 and u is refused when it is
// at or above limit = M - M % n (M = 4294967295), the largest multiple of n
// not above M. With r = u % n, u - r is a multiple of n, so u >= limit
// exactly when u - r + n > M: the refusal needs no second division.
void UniformIntegerDraw::drawDescending(int32_t top, size_t count, uint32_t* out) {
  uint32_t n = static_cast<uint32_t>(top) + 1u;
  for (size_t j = 0; j < count; ++j, --n) {
    if (n == 1u) {  // draw(0, 0) takes nothing from the generator
      out[j] = 0;
      continue;
    }
    uint32_t u = generator_.next();
    uint32_t r = u % n;
    while (static_cast<uint64_t>(u - r) + n > 4294967295u) {
      u = generator_.next();
      r = u % n;
    }
    out[j] = r;
  }
}

double UniformRealDraw::draw(double minimum, double maximum) {
  if (minimum == maximum) return minimum;
  const long double lo = std::min(minimum, maximum);
  const long double hi = std::max(minimum, maximum);
  const uint32_t u1 = generator_.next();
  const uint32_t u2 = generator_.next();
  // 2^-32 and 2^-64 are exact; the sum keeps all 64 bits in the x87 significand.
  const long double f = static_cast<long double>(u1) * 0x1p-32L + static_cast<long double>(u2) * 0x1p-64L;
  return static_cast<double>(lo + f * (hi - lo));
}

uint32_t chooseSeed(bool varySeed) {
  if (!varySeed) return kDefaultSeed;
  const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(getpid())) *
                           static_cast<uint64_t>(static_cast<uint64_t>(std::time(nullptr)));
  return static_cast<uint32_t>(product);
}

}  // namespace platform
