#pragma once
// The one pseudo-random stream of a run: MT19937 with its own seeding, and the
// two uniform draws that every random decision of the model takes.
//
// Seeding fills state word k with seed * 69069^(17 + k) mod 2^32 and starts
// output at word 1, so a reference MT19937 seeded the usual way does not
// reproduce a run. The draws use no standard-library distribution: their
// results must not change with the library version.
//
// The generator and the draws are probe-able objects ("MersenneTwister",
// "UniformIntegerDraw", "UniformRealDraw"): a window shows the seed and how
// far the stream has gone, and a draw can be dropped onto an operation that
// takes one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Object.h"

namespace platform {

class MersenneTwister : public Object {
 public:
  std::string_view className() const override { return "MersenneTwister"; }

  static constexpr int kStateWords = 624;

  // A seed of 0 raises "InvalidCombination".
  explicit MersenneTwister(uint32_t seed);

  uint32_t next() {
    if (position_ >= kStateWords) regenerate();
    ++consumed_;
    return temper(state_[position_++]);
  }

  uint32_t getSeed() const { return seed_; }
  // Outputs taken since seeding.
  uint64_t getDrawsConsumed() const { return consumed_; }
  const std::array<uint32_t, kStateWords>& getState() const { return state_; }
  // The next output comes from state word `position`, after a regeneration
  // when it is kStateWords.
  int getPosition() const { return position_; }
  // Puts the generator where getState, getPosition and getDrawsConsumed found
  // it, so that it goes on with the same outputs (a run resumed from a
  // checkpoint). The seed stays. A position outside [0, kStateWords] raises
  // "InvalidArgument".
  void restore(const std::array<uint32_t, kStateWords>& state, int position, uint64_t drawsConsumed);

 private:
  static uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  void regenerate();

  std::array<uint32_t, kStateWords> state_{};
  int position_ = 1;
  uint32_t seed_;
  uint64_t consumed_ = 0;
};

// Uniform integer draw over an inclusive range; the bounds may come in either
// order. Virtual so that tests can hand the shuffler a draw of their own.
class IntegerDraw : public Object {
 public:
  virtual int32_t draw(int32_t minimum, int32_t maximum) = 0;
  // `count` draws from [0, top], [0, top - 1], ..., [0, top - count + 1], in
  // this order, into out[0 .. count): the numbers that as many calls of
  // draw(0, top - j) give (the bounds of a shuffle). count <= top + 1.
  virtual void drawDescending(int32_t top, size_t count, uint32_t* out) {
    for (size_t j = 0; j < count; ++j) out[j] = static_cast<uint32_t>(draw(0, top - static_cast<int32_t>(j)));
  }
};

// Uniform real draw over a half-open range [min, max).
class RealDraw : public Object {
 public:
  virtual double draw(double minimum, double maximum) = 0;
};

class UniformIntegerDraw final : public IntegerDraw {
 public:
  explicit UniformIntegerDraw(MersenneTwister& generator) : generator_(generator) {}
  std::string_view className() const override { return "UniformIntegerDraw"; }
  MersenneTwister* getGenerator() const { return &generator_; }
  // A range wider than 4294967294 raises "InvalidCombination".
  int32_t draw(int32_t minimum, int32_t maximum) override;
  // The same numbers as the calls of draw, with one division a number
  // rather than two and no call per number.
  void drawDescending(int32_t top, size_t count, uint32_t* out) override;

 private:
  MersenneTwister& generator_;
};

class UniformRealDraw final : public RealDraw {
 public:
  explicit UniformRealDraw(MersenneTwister& generator) : generator_(generator) {}
  std::string_view className() const override { return "UniformRealDraw"; }
  MersenneTwister* getGenerator() const { return &generator_; }
  double draw(double minimum, double maximum) override;

 private:
  MersenneTwister& generator_;
};

// The generator and its two draws, as the program and the model share them.
struct RandomSource {
  explicit RandomSource(uint32_t seed) : generator(seed), integers(generator), reals(generator) {}
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;

  MersenneTwister generator;
  UniformIntegerDraw integers;
  UniformRealDraw reals;
};

inline constexpr uint32_t kDefaultSeed = 321654789u;

// The seed of a run: the default, or with vary-seed the process id times the
// calendar time in seconds, low 32 bits.
uint32_t chooseSeed(bool varySeed);

}  // namespace platform
