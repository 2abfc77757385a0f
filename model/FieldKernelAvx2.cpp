// The field filter in AVX2 with FMA: four cells a vector. Compiled with
// -mavx2 -mfma -ffp-contract=off (this file only); see
// model/FieldFilterKernel.h.
#include <immintrin.h>

#include "model/FieldFilterKernel.h"

namespace model::detail {
namespace {

// Gives the field filter and the display conversion their AVX2 operations: two stateless structs
// of static wrappers are passed as template arguments to filterFreeCells, filterAgentCells and
// showValuesWith, which hold the algorithms. Cell values enter as int32, are widened to doubles by
// load, and go back through store. Comparisons yield vectors whose lanes are all ones or all
// zeros; select consumes these masks and bits packs them into an integer. Where fewer cells than
// lanes remain, masked loads and stores keep memory past them untouched. The functions at the end
// need a processor with AVX2 and FMA.
struct Avx2 {
  using Double = __m256d;
  using Mask = __m256d;
  static constexpr unsigned kLanes = 4;

  // Lane i is all ones when i < lanes: lanes = 3 compares 3 with 0, 1, 2, 3 and gives -1, -1, -1,
  // 0.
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
    // The mask must be as wide as the doubles it guards, so laneMask with its 32-bit lanes does
    // not fit here.
    const __m256i first = _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_maskload_pd(p, first);
  }
  static void store(int32_t* p, Double v, unsigned lanes) {
    // Truncates whatever the rounding mode is: 2.9 gives 2. NaN or a value outside int32 gives
    // INT32_MIN, so the range has to be settled before the store.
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
  // -0.0 has just the sign bit set, and andnot clears that bit.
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
  // blendv takes its second operand where the mask lane's top bit is set, hence the swapped order.
  static Double select(Mask m, Double ifSet, Double ifClear) { return _mm256_blendv_pd(ifClear, ifSet, m); }
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

// The integer operations of the display values (showValuesAs).
struct Avx2Ints {
  using Int = __m256i;
  using Last = __m256i;
  static constexpr size_t kLanes = 8;
  static constexpr uintptr_t kAlign = 32;
  static Int set(int32_t v) { return _mm256_set1_epi32(v); }
  static Int load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(int32_t* p, Int v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // Faults unless p is on a kAlign boundary. The write is weakly ordered, so a store fence must
  // follow before another thread relies on it.
  static void stream(int32_t* p, Int v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
  static Int min(Int a, Int b) { return _mm256_min_epi32(a, b); }
  static Int add(Int a, Int b) { return _mm256_add_epi32(a, b); }
  // Adding w to this gives 5 * w, as the display values need: 49 gives 196, then 245. It wraps on
  // overflow: 2^29 becomes -2^31.
  static Int times4(Int a) { return _mm256_slli_epi32(a, 2); }
  static Last last(size_t left) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(left)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static Int loadLast(const int32_t* p, Last m) { return _mm256_maskload_epi32(p, m); }
  static void storeLast(int32_t* p, Last m, Int v) { _mm256_maskstore_epi32(p, m, v); }
};

}  // namespace

// A null field means the values are not to be stored a second time.
void showValuesAvx2(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream) {
  showValuesWith<Avx2Ints>(values, display, field, count, stream);
}

size_t filterFreeCellsAvx2(const FreeCells& cells, double epsilon, bool roundingHeld) {
  return filterFreeCells<Avx2>(cells, epsilon, roundingHeld);
}
size_t filterAgentCellsAvx2(const AgentCells& cells, double epsilon, bool roundingHeld) {
  return filterAgentCells<Avx2>(cells, epsilon, roundingHeld);
}

}  // namespace model::detail
