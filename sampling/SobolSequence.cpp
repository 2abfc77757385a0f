#include "sampling/SobolSequence.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace sampling {

namespace {

// One dimension's primitive polynomial (its coefficients as bits, the
// leading and the constant term included) and its initial direction
// numbers m_1 ... m_s, s the polynomial's degree.
struct PrimitiveRow {
  uint32_t polynomial;
  std::array<uint32_t, 9> initial;
};

// The first rows of the Joe-Kuo set (new-joe-kuo-6.21201); the first
// dimension has no polynomial of its own and takes m_j = 1 throughout.
constexpr PrimitiveRow kRows[SobolSequence::kMaxDimensions] = {
    {1, {1}},
    {3, {1}},
    {7, {1, 3}},
    {11, {1, 3, 1}},
    {13, {1, 1, 1}},
    {19, {1, 1, 3, 3}},
    {25, {1, 3, 5, 13}},
    {37, {1, 1, 5, 5, 17}},
    {41, {1, 1, 5, 5, 5}},
    {47, {1, 1, 7, 11, 19}},
    {55, {1, 1, 5, 1, 1}},
    {59, {1, 1, 1, 3, 11}},
    {61, {1, 3, 5, 5, 31}},
    {67, {1, 3, 3, 9, 7, 49}},
    {91, {1, 1, 1, 15, 21, 21}},
    {97, {1, 3, 1, 13, 27, 49}},
    {103, {1, 1, 1, 15, 7, 5}},
    {109, {1, 3, 1, 15, 13, 25}},
    {115, {1, 1, 5, 5, 19, 61}},
    {131, {1, 3, 7, 11, 23, 15, 103}},
    {137, {1, 3, 7, 13, 13, 15, 69}},
    {143, {1, 1, 3, 13, 7, 35, 63}},
    {145, {1, 3, 5, 9, 1, 25, 53}},
    {157, {1, 3, 1, 13, 9, 35, 107}},
    {167, {1, 3, 1, 5, 27, 61, 31}},
    {171, {1, 1, 5, 11, 19, 41, 61}},
    {185, {1, 3, 5, 3, 3, 13, 69}},
    {191, {1, 1, 7, 13, 1, 19, 1}},
    {193, {1, 3, 7, 5, 13, 19, 59}},
    {203, {1, 1, 3, 9, 25, 29, 41}},
    {211, {1, 3, 5, 13, 23, 1, 55}},
    {213, {1, 3, 7, 3, 13, 59, 17}},
    {229, {1, 3, 1, 3, 5, 53, 69}},
    {239, {1, 1, 5, 5, 23, 33, 13}},
    {241, {1, 1, 7, 7, 1, 61, 123}},
    {247, {1, 1, 7, 9, 13, 61, 49}},
    {253, {1, 3, 3, 5, 3, 55, 33}},
    {285, {1, 3, 1, 15, 31, 13, 49, 245}},
    {299, {1, 3, 5, 15, 31, 59, 63, 97}},
    {301, {1, 3, 1, 11, 11, 11, 77, 249}},
    {333, {1, 3, 1, 11, 27, 43, 71, 9}},
    {351, {1, 1, 7, 15, 21, 11, 81, 45}},
    {355, {1, 3, 7, 3, 25, 31, 65, 79}},
    {357, {1, 3, 1, 1, 19, 11, 3, 205}},
    {361, {1, 1, 5, 9, 19, 21, 29, 157}},
    {369, {1, 3, 7, 11, 1, 33, 89, 185}},
    {391, {1, 3, 3, 3, 15, 9, 79, 71}},
    {397, {1, 3, 7, 11, 15, 39, 119, 27}},
    {425, {1, 1, 3, 1, 11, 31, 97, 225}},
    {451, {1, 1, 1, 3, 23, 43, 57, 177}},
    {463, {1, 3, 7, 7, 17, 17, 37, 71}},
    {487, {1, 3, 1, 5, 27, 63, 123, 213}},
    {501, {1, 1, 3, 5, 11, 43, 53, 133}},
    {529, {1, 3, 5, 5, 29, 17, 47, 173, 479}},
    {539, {1, 3, 3, 11, 3, 1, 109, 9, 69}},
    {545, {1, 1, 1, 5, 17, 39, 23, 5, 343}},
    {557, {1, 3, 1, 5, 25, 15, 31, 103, 499}},
    {563, {1, 1, 1, 11, 11, 17, 63, 105, 183}},
    {601, {1, 1, 5, 11, 9, 29, 97, 231, 363}},
    {607, {1, 1, 5, 15, 19, 45, 41, 7, 383}},
    {617, {1, 3, 7, 7, 31, 19, 83, 137, 221}},
    {623, {1, 1, 1, 3, 23, 15, 111, 223, 83}},
    {631, {1, 1, 5, 13, 31, 15, 55, 25, 161}},
    {637, {1, 1, 3, 13, 25, 47, 39, 87, 257}},
};

}  // namespace

SobolSequence::SobolSequence(unsigned dimensions) : dimensions_(dimensions), directions_(dimensions) {
  if (dimensions == 0 || dimensions > kMaxDimensions)
    throw std::invalid_argument("a Sobol sequence has 1 to " + std::to_string(kMaxDimensions) + " dimensions, not " +
                                std::to_string(dimensions));
  for (unsigned d = 0; d < dimensions; ++d) {
    std::array<uint32_t, kBits> m{};
    if (d == 0) {
      m.fill(1);
    } else {
      const uint32_t polynomial = kRows[d].polynomial;
      // Every carried polynomial's degree fits its row of initial numbers.
      const unsigned degree =
          std::min(static_cast<unsigned>(std::bit_width(polynomial)) - 1, static_cast<unsigned>(kRows[d].initial.size()));
      for (unsigned j = 0; j < degree; ++j) m[j] = kRows[d].initial[j];
      // m_j = 2 a_1 m_{j-1} ^ 4 a_2 m_{j-2} ^ ... ^ 2^s m_{j-s} ^ m_{j-s},
      // a_k the polynomial's inner coefficients.
      for (unsigned j = degree; j < kBits; ++j) {
        uint32_t next = m[j - degree];
        for (unsigned k = 1; k <= degree; ++k)
          if ((polynomial >> (degree - k)) & 1u) next ^= m[j - k] << k;
        m[j] = next;
      }
    }
    for (unsigned j = 0; j < kBits; ++j) directions_[d][j] = m[j] << (kBits - 1 - j);
  }
}

Points SobolSequence::points(uint64_t first, uint64_t count) const {
  if (first > kMaxPoints || count > kMaxPoints - first)
    throw std::invalid_argument("a Sobol sequence has " + std::to_string(kMaxPoints) + " distinct points");
  Points out(count, dimensions_);
  if (count == 0) return out;
  // The state of point `first`, from its Gray code.
  std::vector<uint32_t> state(dimensions_, 0);
  const uint64_t gray = first ^ (first >> 1);
  for (unsigned j = 0; j < kBits; ++j)
    if ((gray >> j) & 1u)
      for (unsigned d = 0; d < dimensions_; ++d) state[d] ^= directions_[d][j];
  constexpr double kScale = 1.0 / static_cast<double>(kMaxPoints);
  for (uint64_t i = 0; i < count; ++i) {
    for (unsigned d = 0; d < dimensions_; ++d) out.at(i, d) = static_cast<double>(state[d]) * kScale;
    // From point n to n + 1 the Gray code changes in the bit of n's lowest zero.
    const uint64_t n = first + i;
    const unsigned bit = static_cast<unsigned>(std::countr_one(n));
    if (i + 1 < count)
      for (unsigned d = 0; d < dimensions_; ++d) state[d] ^= directions_[d][bit];
  }
  return out;
}

}  // namespace sampling
