// The field filter in AVX2 with FMA: four cells a vector. Compiled with
// -mavx2 -mfma -ffp-contract=off (this file only); see
// model/FieldFilterKernel.h.
#include <immintrin.h>

#include "model/FieldFilterKernel.h"

namespace model::detail {
namespace {

struct Avx2 {
  using Double = __m256d;
  using Mask = __m256d;
  static constexpr unsigned kLanes = 4;

  static __m128i laneMask(unsigned lanes) {
    return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(lanes)), _mm_setr_epi32(0, 1, 2, 3));
  }
  static Double set(double v) { return _mm256_set1_pd(v); }
  static Double load(const int32_t* p, unsigned lanes) {
    if (lanes == kLanes) return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_cvtepi32_pd(_mm_maskload_epi32(p, laneMask(lanes)));
  }
  static Double load(const double* p, unsigned lanes) {
    if (lanes == kLanes) return _mm256_loadu_pd(p);
    const __m256i first = _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_maskload_pd(p, first);
  }
  static void store(int32_t* p, Double v, unsigned lanes) {
    const __m128i values = _mm256_cvttpd_epi32(v);
    if (lanes == kLanes)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), values);
    else
      _mm_maskstore_epi32(p, laneMask(lanes), values);
  }
  static Double add(Double a, Double b) { return _mm256_add_pd(a, b); }
  static Double sub(Double a, Double b) { return _mm256_sub_pd(a, b); }
  static Double mul(Double a, Double b) { return _mm256_mul_pd(a, b); }
  static Double fmadd(Double a, Double b, Double c) { return _mm256_fmadd_pd(a, b, c); }
  static Double fmsub(Double a, Double b, Double c) { return _mm256_fmsub_pd(a, b, c); }
  // c - a*b, rounded once.
  static Double fnmadd(Double a, Double b, Double c) { return _mm256_fnmadd_pd(a, b, c); }
  static Double abs(Double a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static Double max(Double a, Double b) { return _mm256_max_pd(a, b); }
  static Double roundNearest(Double a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
  static Double roundToZero(Double a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  // floor(a), and 0 in the lanes of `zero`.
  static Double floorOrZero(Mask zero, Double a) {
    return _mm256_andnot_pd(zero, _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  }
  static Mask lt(Double a, Double b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static Mask le(Double a, Double b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static Mask gt(Double a, Double b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static Mask eq(Double a, Double b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static Mask andMask(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Mask orMask(Mask a, Mask b) { return _mm256_or_pd(a, b); }
  // b and not a.
  static Mask andNotMask(Mask a, Mask b) { return _mm256_andnot_pd(a, b); }
  static Double select(Mask m, Double ifSet, Double ifClear) { return _mm256_blendv_pd(ifClear, ifSet, m); }
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

}  // namespace

namespace {

// showValuesAvx2 with its choices made at compile time.
template <bool kStream, bool kField>
void showValuesAs(const int32_t* __restrict values, int32_t* __restrict display, int32_t* __restrict field,
                  size_t count) {
  auto one = [&](size_t i) {
    display[i] = values[i] >= 50 ? 249 : values[i] * 5;
    if (kField) field[i] = values[i];
  };
  size_t i = 0;
  if (kStream)
    for (; i < count && (reinterpret_cast<uintptr_t>(display + i) & 31) != 0; ++i) one(i);
  const __m256i fifty = _mm256_set1_epi32(50);
  const __m256i top = _mm256_set1_epi32(249);
  for (; i + 8 <= count; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    if (kField) _mm256_storeu_si256(reinterpret_cast<__m256i*>(field + i), w);
    const __m256i low = _mm256_min_epi32(w, fifty);
    const __m256i shown = _mm256_min_epi32(_mm256_add_epi32(_mm256_slli_epi32(low, 2), low), top);
    if (kStream)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(display + i), shown);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(display + i), shown);
  }
  if (!kStream && i < count) {
    // The last cells in one masked vector.
    const __m256i last = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i w = _mm256_maskload_epi32(values + i, last);
    if (kField) _mm256_maskstore_epi32(field + i, last, w);
    const __m256i low = _mm256_min_epi32(w, fifty);
    _mm256_maskstore_epi32(display + i, last, _mm256_min_epi32(_mm256_add_epi32(_mm256_slli_epi32(low, 2), low), top));
    return;
  }
  for (; i < count; ++i) one(i);
}

}  // namespace

void showValuesAvx2(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream) {
  if (stream) {
    if (field != nullptr)
      showValuesAs<true, true>(values, display, field, count);
    else
      showValuesAs<true, false>(values, display, field, count);
  } else if (field != nullptr) {
    showValuesAs<false, true>(values, display, field, count);
  } else {
    showValuesAs<false, false>(values, display, field, count);
  }
}

size_t filterFreeCellsAvx2(const FreeCells& cells, double epsilon, bool roundingHeld) {
  return filterFreeCells<Avx2>(cells, epsilon, roundingHeld);
}
size_t filterAgentCellsAvx2(const AgentCells& cells, double epsilon, bool roundingHeld) {
  return filterAgentCells<Avx2>(cells, epsilon, roundingHeld);
}

}  // namespace model::detail
