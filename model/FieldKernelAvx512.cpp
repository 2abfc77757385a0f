// The field filter in AVX-512F: eight cells a vector. Compiled with
// -mavx512f -mfma -ffp-contract=off (this file only); see
// model/FieldFilterKernel.h.
// GCC 12 takes the undefined vectors that some intrinsics pass through for
// uninitialised values and warns inside its own header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "model/FieldFilterKernel.h"

namespace model::detail {
namespace {

// The zero-masked forms with every lane set, where the plain ones pass an
// undefined vector through.
struct Avx512 {
  using Double = __m512d;
  using Mask = __mmask8;
  // Eight doubles fill 512 bits, and a Mask holds one bit for each of them.
  static constexpr unsigned kLanes = 8;
  // Keeps every lane of a zero-masked form, so the result is that of the unmasked instruction.
  static constexpr __mmask8 kAll = 0xFF;

  static Double set(double v) { return _mm512_set1_pd(v); }
  static Double load(const int32_t* p, unsigned lanes) {
    if (lanes == kLanes) return _mm512_maskz_cvtepi32_pd(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    // lanes = 3 gives the mask 7: three ints are read, the other lanes become zero and their
    // memory is not touched. The 512-bit form is used because the 256-bit masked load needs
    // AVX-512VL, which the flags of this file do not enable.
    const __m512i part = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << lanes) - 1u), p);
    return _mm512_maskz_cvtepi32_pd(kAll, _mm512_castsi512_si256(part));
  }
  static Double load(const double* p, unsigned lanes) {
    if (lanes == kLanes) return _mm512_loadu_pd(p);
    return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << lanes) - 1u), p);
  }
  static void store(int32_t* p, Double v, unsigned lanes) {
    const __m256i values = _mm512_maskz_cvttpd_epi32(kAll, v);
    // The masked store is 512 bits wide as well. The cast leaves the upper eight ints undefined,
    // which does no harm because a partial mask has no bit set there.
    if (lanes == kLanes)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), values);
    else
      _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << lanes) - 1u), _mm512_castsi256_si512(values));
  }
  static Double add(Double a, Double b) { return _mm512_add_pd(a, b); }
  static Double sub(Double a, Double b) { return _mm512_sub_pd(a, b); }
  static Double mul(Double a, Double b) { return _mm512_mul_pd(a, b); }
  static Double fmadd(Double a, Double b, Double c) { return _mm512_fmadd_pd(a, b, c); }
  static Double fmsub(Double a, Double b, Double c) { return _mm512_fmsub_pd(a, b, c); }
  // c - a*b, rounded once.
  static Double fnmadd(Double a, Double b, Double c) { return _mm512_fnmadd_pd(a, b, c); }
  static Double abs(Double a) { return _mm512_abs_pd(a); }
  // If either operand is NaN, or both are zeros, the instruction returns b, so swapping the
  // arguments can change the result.
  static Double max(Double a, Double b) { return _mm512_maskz_max_pd(kAll, a, b); }
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The scale bits of the immediate
  // are zero, which makes roundscale round to whole numbers.
  static Double roundNearest(Double a) { return _mm512_maskz_roundscale_pd(kAll, a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
  static Double roundToZero(Double a) { return _mm512_maskz_roundscale_pd(kAll, a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  // floor(a), and 0 in the lanes of `zero`.
  static Double floorOrZero(Mask zero, Double a) {
    // The lanes to keep are the complement of `zero`: 0x05 gives 0xFA, so lanes 0 and 2 become 0.
    // The cast drops the high bits that ~ sets after promotion to int.
    return _mm512_maskz_roundscale_pd(static_cast<__mmask8>(~zero), a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  // The comparisons are ordered and quiet: a NaN on either side clears the lane's bit, so a clear
  // bit from lt does not prove a >= b.
  static Mask lt(Double a, Double b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static Mask le(Double a, Double b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static Mask gt(Double a, Double b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static Mask eq(Double a, Double b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static Mask andMask(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static Mask orMask(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  // b and not a.
  static Mask andNotMask(Mask a, Mask b) { return static_cast<Mask>(~a & b); }
  static Double select(Mask m, Double ifSet, Double ifClear) { return _mm512_mask_blend_pd(m, ifClear, ifSet); }
  // Bit i already stands for lane i, the same layout that movemask gives in the AVX2 version.
  static unsigned bits(Mask m) { return m; }
};

// The integer operations of the display values (showValuesAs).
struct Avx512Ints {
  using Int = __m512i;
  using Last = __mmask16;
  static constexpr size_t kLanes = 16;
  // The boundary that stream requires of its address; load and store accept any int32 address.
  static constexpr uintptr_t kAlign = 64;
  static Int set(int32_t v) { return _mm512_set1_epi32(v); }
  static Int load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static void store(int32_t* p, Int v) { _mm512_storeu_si512(p, v); }
  static void stream(int32_t* p, Int v) { _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v); }
  static Int min(Int a, Int b) { return _mm512_min_epi32(a, b); }
  static Int add(Int a, Int b) { return _mm512_add_epi32(a, b); }
  static Int times4(Int a) { return _mm512_slli_epi32(a, 2); }
  // left = 5 gives 0x1F, and 16 gives the full 0xFFFF. left must stay below 32, where the shift of
  // a 32-bit value becomes undefined.
  static Last last(size_t left) { return static_cast<__mmask16>((1u << left) - 1u); }
  static Int loadLast(const int32_t* p, Last m) { return _mm512_maskz_loadu_epi32(m, p); }
  // Ints outside the mask keep what they had in memory, so the cells after the end of a row are
  // not overwritten.
  static void storeLast(int32_t* p, Last m, Int v) { _mm512_mask_storeu_epi32(p, m, v); }
};

}  // namespace

void showValuesAvx512(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream) {
  showValuesWith<Avx512Ints>(values, display, field, count, stream);
}

// The count returned is that of the cells left to the x87 code, which stepRow adds up. It passes
// roundingHeld as true because its callers hold a NearestRounding for the whole part.
size_t filterFreeCellsAvx512(const FreeCells& cells, double epsilon, bool roundingHeld) {
  return filterFreeCells<Avx512>(cells, epsilon, roundingHeld);
}
size_t filterAgentCellsAvx512(const AgentCells& cells, double epsilon, bool roundingHeld) {
  return filterAgentCells<Avx512>(cells, epsilon, roundingHeld);
}

}  // namespace model::detail

#pragma GCC diagnostic pop
