#pragma once
// The vector filters of the field update's cells, written once over a set of
// vector operations V (model/FieldKernelAvx2.cpp, model/FieldKernelAvx512.cpp
// instantiate it for their instruction sets; it has internal linkage there).
// Include it only from those files.
//
// Two stages. The quick stage takes every vector of cells: the value in
// plain doubles, three fused operations, with a bound that decides all but
// the cells whose value lies very near an integer. A vector with such a cell
// goes through the exact stage (the value as a double plus its exact error,
// with a bound forty times tighter), and the cells that stage leaves open go
// through the x87 code. Both stages rest on the same reading of the x87.
//
// What the x87 computes. With h the cell's value, L = N + W + S + E - 4h
// (exact), b = kFreeBetta, g = kFreeGamma, e = epsilon and q = h*h rounded to
// double, the reference evaluates, each step rounded to a 64-bit significand
// (RX, to nearest; relative error at most u = 2^-64):
//   p1 = RX(e*L), v1 = RX(h + p1), p2 = RX(b*h), v2 = RX(v1 + p2),
//   p3 = RX(g*q), X = RX(v2 - p3),
// and stores 0 if X < 0, trunc(X) if X < 2^31 (other cases never reach the
// filter). Writing each rounding's error as e_k, X = T + e1 + e2 + e3 + e4 -
// e5 + e6 with T = h + e*L + b*h - g*q the exact real, and bounding the
// operands by (1 + u)^3 times the exact terms:
//   |X - T| <= u (1 + 2^-62) S,  S = 3|h| + 3|b h| + 4|e L| + 2 g q.
// Epsilon is 0 or of magnitude in [2^-900, 2^64] (checked once per run of
// cells; any other sends the run to the x87 code): then no double below
// underflows (e*L is a multiple of 2^-952, g*q of 2^-72) and none overflows.
//
// The quick stage. With w = 2^-53 (a double rounding's relative error, also
// relative to its result: |RN(x) - x| <= w |RN(x)|):
//   H = RN(h + b h)        (fma(b, h, h)),
//   s1 = RN(e L + H)       (fma(e, L, H)),
//   s = RN(s1 - g q)       (fma(-g, q, s1)),
// so s = T + d1 + d2 + d3 with |d1| <= w|H|, |d2| <= w|s1|, |d3| <= w|s|.
// As |H| <= 0.99 (1 + w) |h|, |s1| <= (1 + w)(|e L| + |H|) and |s| <= (1 +
// w)(|s1| + g q), and with 2^-64 = 2^-11 w for the x87's part:
//   |X - s| <= w (2.9715 |h| + 2.002 |e L| + 1.001 g q).
// A nonzero integer h has |h| <= h^2 <= (1 + w) q, so with g = 1e-6
//   |X - s| <= w (2.9716 q + 2.002 |e| |L|).
// The bound B = RN(cL |L| + RN(cq q)), cq = RN(2.972) w and cL = RN(RN(2.003
// |e|) w), is at least (1 - w)^2 times its exact value and so at least the
// right-hand side: |X - s| <= B. (B is 0 only on a zero cell among zeros,
// where s = T = X = 0.) Then, with R = s rounded to the nearest integer:
//  - RN(s + B) < 1: X <= s + B < 1, and the stored value is 0.
//  - RN(|s - R|) > B and s <= 2^31 - 2: |s - R| > B, so R is not in [s - B,
//    s + B], which holds X; as |s - R| <= 1/2, that interval lies in (R, R +
//    1) when s > R and in (R - 1, R) when s < R, so floor(X) = floor(s) <=
//    2^31 - 2, and the stored value is floor(s), or 0 when floor(s) < 0
//    (then s + B < s + 1/2 < 1, the case before).
// Every other cell is left to the exact stage.
//
// Cells that hold an agent have their own b, g and delta (0 without a male,
// where the x87's last step is left out; adding 0 would not change it), and
// take the quick stage with a second chance of their own. The x87 adds one
// rounding, v4 = RX(X + delta), and with A = |h| + |b h| + |e L| + |g| q +
// |delta| each of its seven roundings errs by at most u (1 + 2^-62) times a
// partial sum of A, in all at most 5 * 2^-11 w A. In doubles s = RN(RN(h + b
// h) -> fma e L -> fma -g q) + delta): four roundings of results at most
// (1 + w)^4 A, so |X - s| <= 4.003 w A. The coefficients may be anything, so
// any rounding may also underflow, by at most 2^-1075 each. The bound B =
// RN(4.01 w RN(A) + 2^-1000), A summed in fused steps, covers both; a
// coefficient that is not a number or infinite makes B not a number or
// infinite, and such a cell is never decided. The decision is the quick
// stage's. Second chance: h = 0, B finite (so b, g and delta are finite),
// r1 = fma(e, L, -P1) = 0 with P1 = RN(e L), and P1 + delta exact in doubles
// (TwoSum's error 0). Then p1 = P1, v1 = v2 = v3 = P1 (b h = g q = 0), X =
// P1 + delta exactly, and the stored value is max(trunc(P1 + delta), 0) when
// P1 + delta < 2^31 (this decides a male on an empty cell among empty ones,
// deltm 1 giving exactly 1, and dyadic e on empty cells). A cell still open
// whose coefficients are those of a cell without agents (a border cell) goes
// to the exact stage, the others to the x87 code.
//
// The exact T in doubles (the exact stage). All inputs are doubles: h and L
// exactly (|L| <= 2^35). With FMA:
//   P1 = e*L, r1 = fma(e, L, -P1): P1 + r1 = e*L exactly;
//   H = fma(b, h, h), rH = fma(b, h, h - H): H + rH = h(1 + b) exactly
//     (h - H is exact by Sterbenz, H lying in [h/2, 2h]; h(1 + b) is a
//     multiple of ulp(b) = 2^-59 and |rH| <= 2^-53 |H| < 2^-21, so rH needs
//     at most 38 bits);
//   P3 = g*q, r3 = fma(g, q, -P3): P3 + r3 = g q exactly (a multiple of 2^-72);
//   s1, t1 = TwoSum(H, P1); s, t2 = TwoSum(s1, -P3): exact;
//   lo = (((rH + r1) - r3) + t1) + t2 in plain doubles.
// So T = s + lo + (the rounding errors of lo), and every part of lo is at
// most 2^-53 (1 + 2^-50) M with M = |H| + |P1| + P3 <= (1 + 2^-52) S, so its
// four roundings add at most 4 * 5.1 * 2^-106 M < 2^-101 M.
//
// The bound. E = 2^-64 (3.04 |h| + 4.0001 |P1| + 2.0001e-6 q), in doubles
// (five roundings, relative 2^-53 each; the power of two is exact). Its
// constants exceed 3 + 3|b|, 4 (1 + 2^-52) and 2g by a factor of at least
// 1 + 2^-16, so E >= 2^-64 S (1 + 2^-17) >= u (1 + 2^-62) S + 2^-101 M:
// |X - (s + lo)| <= E.
//
// The decision. R = s rounded to the nearest integer, d = RN((s - R) + lo)
// (s - R is exact). Preconditions, checked per cell: RN(|lo| + E) < 1/2 and
// R <= 2^31 - 2. Then |X - R| <= |s - R| + |lo| + E < 1.
//  - R <= 0: X < R + 1 <= 1, so the stored value is 0.
//  - |d| > E: as E is a double and rounding is monotone, |(s - R) + lo| > E,
//    so X - R is not 0 and has the sign of d: X lies in (R, R + 1) for d > 0
//    and in (R - 1, R) for d < 0, and with 1 <= R <= 2^31 - 2 the stored
//    value is R or R - 1.
//  - Second chance: h = 0 and r1 = 0. Then p1 = e*L = P1 exactly, v1 = P1,
//    p2 = 0 and p3 = 0, so X = P1, and the stored value is max(trunc(P1), 0)
//    when P1 < 2^31 (this decides dyadic e on empty cells, where T is an
//    integer and |d| > E cannot hold).
// Every other cell goes to the x87 code. Not a number and infinities fail
// the ordered comparisons, so such a cell is never decided.
//
// The argument needs every vector operation rounded to nearest as written:
// the files are compiled with -ffp-contract=off (a fused u - g*q would break
// TwoSum) and without fast-math, and MXCSR is held at round-to-nearest with
// denormals kept for the run of cells (NearestRounding, by the kernel or by
// its caller for many runs).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "model/FieldFilter.h"

namespace model::detail {
namespace {

// Whether the proof's conditions on epsilon hold: 0, or a magnitude in
// [2^-900, 2^64] (not a number fails both tests).
inline bool filterTakesEpsilon(double epsilon) {
  const double magnitude = epsilon < 0 ? -epsilon : epsilon;
  return magnitude == 0.0 || (magnitude >= 0x1p-900 && magnitude <= 0x1p64);
}

// The new values of a vector of cells, and the bits of the lanes left
// undecided.
template <class V>
struct Block {
  typename V::Double values;
  unsigned open;
};

// The exact stage on the block of `lanes` cells from `first` on (lanes <=
// V::kLanes), not yet stored.
template <class V>
__attribute__((always_inline)) inline Block<V> filterBlock(const FreeCells& cells, size_t first, unsigned lanes, double epsilon) {
  using D = typename V::Double;
  using M = typename V::Mask;
  const D e = V::set(epsilon);
  const D b = V::set(kFreeBetta);
  const D g = V::set(kFreeGamma);
  const D h = V::load(cells.here + first, lanes);
  const D north = V::load(cells.north + first, lanes);
  const D west = V::load(cells.west + first, lanes);
  const D south = V::load(cells.south + first, lanes);
  const D east = V::load(cells.east + first, lanes);
  // Exact: integers below 2^36.
  const D laplacian = V::sub(V::add(V::add(V::add(north, west), south), east), V::mul(V::set(4.0), h));
  const D p1 = V::mul(e, laplacian);
  const D r1 = V::fmsub(e, laplacian, p1);
  const D ha = V::fmadd(b, h, h);
  const D rh = V::fmadd(b, h, V::sub(h, ha));
  const D q = V::mul(h, h);
  const D p3 = V::mul(g, q);
  const D r3 = V::fmsub(g, q, p3);
  // TwoSum(ha, p1) and TwoSum(s1, -p3).
  const D s1 = V::add(ha, p1);
  const D b1 = V::sub(s1, ha);
  const D t1 = V::add(V::sub(ha, V::sub(s1, b1)), V::sub(p1, b1));
  const D s = V::sub(s1, p3);
  const D b2 = V::sub(s, s1);
  const D t2 = V::sub(V::sub(s1, V::sub(s, b2)), V::add(p3, b2));
  const D lo = V::add(V::add(V::sub(V::add(rh, r1), r3), t1), t2);
  const D bound = V::mul(
      V::add(V::add(V::mul(V::set(3.04), V::abs(h)), V::mul(V::set(4.0001), V::abs(p1))), V::mul(V::set(2.0001e-6), q)),
      V::set(0x1p-64));
  const D nearest = V::roundNearest(s);
  const D d = V::add(V::sub(s, nearest), lo);
  const M valid = V::andMask(V::lt(V::add(V::abs(lo), bound), V::set(0.5)), V::le(nearest, V::set(2147483646.0)));
  const M none = V::le(nearest, V::set(0.0));
  const M apart = V::gt(V::abs(d), bound);
  const D below = V::select(V::lt(d, V::set(0.0)), V::set(1.0), V::set(0.0));
  D value = V::select(none, V::set(0.0), V::sub(nearest, below));
  const M decided = V::andMask(valid, V::orMask(none, apart));
  // Second chance: an empty cell whose e*L is a double.
  const M exact = V::andMask(V::andMask(V::eq(h, V::set(0.0)), V::eq(r1, V::set(0.0))),
                             V::lt(p1, V::set(2147483648.0)));
  const M second = V::andNotMask(decided, exact);
  value = V::select(second, V::max(V::roundToZero(p1), V::set(0.0)), value);
  return {value, ~V::bits(V::orMask(decided, second)) & ((1u << lanes) - 1u)};
}

// The coefficients of the quick stage, for one run of cells.
template <class V>
struct QuickCoefficients {
  using D = typename V::Double;
  explicit QuickCoefficients(double epsilon)
      : e(V::set(epsilon)),
        perLaplacian(V::set(2.003 * (epsilon < 0 ? -epsilon : epsilon) * 0x1p-53)),
        perSquare(V::set(2.972 * 0x1p-53)) {}
  D e;
  D b = V::set(kFreeBetta);
  D g = V::set(kFreeGamma);
  D minusFour = V::set(-4.0);
  D perLaplacian;
  D perSquare;
  D one = V::set(1.0);
  D largest = V::set(2147483646.0);
};

// The quick stage on the block of `lanes` cells from `first` on (lanes <=
// V::kLanes): stores every value it decides (the others are stored too, as
// placeholders) and returns the bits of the lanes it leaves open.
template <class V>
__attribute__((always_inline)) inline unsigned quickBlock(const FreeCells& cells, size_t first, unsigned lanes,
                                                          const QuickCoefficients<V>& k) {
  using D = typename V::Double;
  using M = typename V::Mask;
  const D h = V::load(cells.here + first, lanes);
  const D sum = V::add(V::add(V::load(cells.north + first, lanes), V::load(cells.south + first, lanes)),
                       V::add(V::load(cells.west + first, lanes), V::load(cells.east + first, lanes)));
  // Exact: integers below 2^36.
  const D laplacian = V::fmadd(k.minusFour, h, sum);
  const D q = V::mul(h, h);
  const D s = V::fnmadd(k.g, q, V::fmadd(k.e, laplacian, V::fmadd(k.b, h, h)));
  const D bound = V::fmadd(k.perLaplacian, V::abs(laplacian), V::mul(k.perSquare, q));
  const M none = V::lt(V::add(s, bound), k.one);
  const M apart = V::andMask(V::gt(V::abs(V::sub(s, V::roundNearest(s))), bound), V::le(s, k.largest));
  V::store(cells.out + first, V::floorOrZero(none, s), lanes);
  return ~V::bits(V::orMask(none, apart)) & ((1u << lanes) - 1u);
}

// The whole vectors from `first` on through the quick stage, two at a time,
// until one leaves a lane open: returns where that vector starts, with its
// open lanes in `open`, or where the whole vectors end, with `open` 0. No
// call inside, so that the coefficients stay in registers.
template <class V>
__attribute__((always_inline)) inline size_t quickRun(const FreeCells& run, size_t first, double epsilon, unsigned& open) {
  // A copy the stores cannot reach (the vector stores may alias anything),
  // so that its pointers stay in registers.
  const FreeCells cells = run;
  const QuickCoefficients<V> k(epsilon);
  for (; first + 2 * V::kLanes <= cells.count; first += 2 * V::kLanes) {
    const unsigned low = quickBlock<V>(cells, first, V::kLanes, k);
    const unsigned high = quickBlock<V>(cells, first + V::kLanes, V::kLanes, k);
    if ((low | high) != 0) {
      open = low != 0 ? low : high;
      return low != 0 ? first : first + V::kLanes;
    }
  }
  open = 0;
  if (first + V::kLanes <= cells.count) {
    open = quickBlock<V>(cells, first, V::kLanes, k);
    if (open == 0) first += V::kLanes;
  }
  return first;
}

// The exact stage on a block the quick stage left open, then the x87 code on
// what it leaves open: returns how many cells went to the x87 code.
template <class V>
__attribute__((noinline)) size_t settleBlock(const FreeCells& cells, size_t first, unsigned lanes, double epsilon) {
  const Block<V> block = filterBlock<V>(cells, first, lanes, epsilon);
  V::store(cells.out + first, block.values, lanes);
  size_t undecided = 0;
  for (unsigned open = block.open; open != 0; open &= open - 1) {
    const size_t i = first + static_cast<size_t>(__builtin_ctz(open));
    cells.out[i] = x87FreeCell(cells.north[i], cells.west[i], cells.south[i], cells.east[i], cells.here[i], epsilon);
    ++undecided;
  }
  return undecided;
}

// The quick stage and the second chance on a block of cells that hold
// agents, with each cell's own coefficients: stores every value decided (the
// others as placeholders) and returns the bits of the lanes left open.
template <class V>
__attribute__((always_inline)) inline unsigned agentBlock(const AgentCells& cells, size_t first, unsigned lanes,
                                                          double epsilon) {
  using D = typename V::Double;
  using M = typename V::Mask;
  const D e = V::set(epsilon);
  const D h = V::load(cells.here + first, lanes);
  const D sum = V::add(V::add(V::load(cells.north + first, lanes), V::load(cells.south + first, lanes)),
                       V::add(V::load(cells.west + first, lanes), V::load(cells.east + first, lanes)));
  const D laplacian = V::fmadd(V::set(-4.0), h, sum);
  const D q = V::mul(h, h);
  const D b = V::load(cells.betta + first, lanes);
  const D g = V::load(cells.gamma + first, lanes);
  const D delta = V::load(cells.delta + first, lanes);
  const D s = V::add(V::fnmadd(g, q, V::fmadd(e, laplacian, V::fmadd(b, h, h))), delta);
  // A = (1 + |b|)|h| + |e||L| + |g| q + |delta|.
  const D terms = V::fmadd(V::add(V::set(1.0), V::abs(b)), V::abs(h),
                           V::fmadd(V::set(epsilon < 0 ? -epsilon : epsilon), V::abs(laplacian),
                                    V::fmadd(V::abs(g), q, V::abs(delta))));
  const D bound = V::fmadd(V::set(4.01 * 0x1p-53), terms, V::set(0x1p-1000));
  const M none = V::lt(V::add(s, bound), V::set(1.0));
  const M apart = V::andMask(V::gt(V::abs(V::sub(s, V::roundNearest(s))), bound), V::le(s, V::set(2147483646.0)));
  const unsigned all = (1u << lanes) - 1u;
  const unsigned open = ~V::bits(V::orMask(none, apart)) & all;
  if (open == 0) {
    V::store(cells.out + first, V::floorOrZero(none, s), lanes);
    return 0;
  }
  // Second chance: an empty cell whose e L and e L + delta are doubles.
  const D p1 = V::mul(e, laplacian);
  const D r1 = V::fmsub(e, laplacian, p1);
  const D total = V::add(p1, delta);
  const D part = V::sub(total, p1);
  const D error = V::add(V::sub(p1, V::sub(total, part)), V::sub(delta, part));
  const M zero = V::eq(h, V::set(0.0));
  const M exact = V::andMask(V::andMask(zero, V::lt(bound, V::set(__builtin_inf()))),
                             V::andMask(V::andMask(V::eq(r1, V::set(0.0)), V::eq(error, V::set(0.0))),
                                        V::lt(total, V::set(2147483648.0))));
  const M second = V::andNotMask(V::orMask(none, apart), exact);
  const D value = V::select(second, V::max(V::roundToZero(total), V::set(0.0)), V::floorOrZero(none, s));
  V::store(cells.out + first, value, lanes);
  return open & ~V::bits(second);
}

template <class V>
size_t filterAgentCells(const AgentCells& run, double epsilon, bool roundingHeld) {
  if (!filterTakesEpsilon(epsilon)) {
    x87AgentCells(run, epsilon);
    return run.count;
  }
  const AgentCells cells = run;
  const NearestRounding rounding(!roundingHeld);
  size_t undecided = 0;
  for (size_t first = 0; first < cells.count; first += V::kLanes) {
    const size_t left = cells.count - first;
    const unsigned lanes = left < V::kLanes ? static_cast<unsigned>(left) : V::kLanes;
    for (unsigned open = agentBlock<V>(cells, first, lanes, epsilon); open != 0; open &= open - 1) {
      const size_t i = first + static_cast<size_t>(__builtin_ctz(open));
      if (cells.male[i] == 0 && cells.betta[i] == kFreeBetta && cells.gamma[i] == kFreeGamma) {
        // A cell without agents (a border cell): the exact stage can take it.
        const FreeCells one{cells.north + i, cells.west + i, cells.south + i, cells.east + i,
                            cells.here + i, cells.out + i, 1};
        undecided += settleBlock<V>(one, 0, 1, epsilon);
      } else {
        cells.out[i] = x87AgentCell(cells, i, epsilon);
        ++undecided;
      }
    }
  }
  return undecided;
}

template <class V>
size_t filterFreeCells(const FreeCells& cells, double epsilon, bool roundingHeld) {
  if (!filterTakesEpsilon(epsilon)) {
    x87FreeCells(cells, epsilon);
    return cells.count;
  }
  const NearestRounding rounding(!roundingHeld);
  size_t undecided = 0;
  size_t first = 0;
  for (;;) {
    unsigned open = 0;
    first = quickRun<V>(cells, first, epsilon, open);
    if (open == 0) break;
    undecided += settleBlock<V>(cells, first, V::kLanes, epsilon);
    first += V::kLanes;
  }
  if (first < cells.count) {
    const auto lanes = static_cast<unsigned>(cells.count - first);
    const QuickCoefficients<V> k(epsilon);
    if (quickBlock<V>(cells, first, lanes, k) != 0) undecided += settleBlock<V>(cells, first, lanes, epsilon);
  }
  return undecided;
}

// The display values of `count` cells (249 from 50 on, else 5 times the
// value), and with `field` a copy of the values there too, over a set of
// integer vector operations I: kLanes cells a vector, kAlign the bytes a
// streaming store must be aligned to; set, load, store, stream, min, add,
// times4 (a shift), and last (the first `left` lanes, below kLanes) with
// loadLast and storeLast. For every value a cell holds (0 to 2^31 - 1),
// min(5 min(v, 50), 249) is the rule, and 5 min(v, 50) cannot overflow, so
// the vectors give the scalar values. Streaming stores go past the caches;
// a streamed run's head and tail go cell by cell, as a streaming store must
// be aligned and whole.
template <class I, bool kStream, bool kField>
void showValuesAs(const int32_t* __restrict values, int32_t* __restrict display, int32_t* __restrict field,
                  size_t count) {
  auto one = [&](size_t i) {
    display[i] = values[i] >= 50 ? 249 : values[i] * 5;
    if (kField) field[i] = values[i];
  };
  auto shown = [](typename I::Int w, typename I::Int fifty, typename I::Int top) {
    const typename I::Int low = I::min(w, fifty);
    return I::min(I::add(I::times4(low), low), top);
  };
  size_t i = 0;
  if (kStream)
    for (; i < count && (reinterpret_cast<uintptr_t>(display + i) & (I::kAlign - 1)) != 0; ++i) one(i);
  const typename I::Int fifty = I::set(50);
  const typename I::Int top = I::set(249);
  for (; i + I::kLanes <= count; i += I::kLanes) {
    const typename I::Int w = I::load(values + i);
    if (kField) I::store(field + i, w);
    if (kStream)
      I::stream(display + i, shown(w, fifty, top));
    else
      I::store(display + i, shown(w, fifty, top));
  }
  if (!kStream && i < count) {
    // The last cells in one masked vector.
    const typename I::Last last = I::last(count - i);
    const typename I::Int w = I::loadLast(values + i, last);
    if (kField) I::storeLast(field + i, last, w);
    I::storeLast(display + i, last, shown(w, fifty, top));
    return;
  }
  for (; i < count; ++i) one(i);
}

// showValuesAs with its choices made at compile time.
template <class I>
void showValuesWith(const int32_t* values, int32_t* display, int32_t* field, size_t count, bool stream) {
  if (stream) {
    if (field != nullptr)
      showValuesAs<I, true, true>(values, display, field, count);
    else
      showValuesAs<I, true, false>(values, display, field, count);
  } else if (field != nullptr) {
    showValuesAs<I, false, true>(values, display, field, count);
  } else {
    showValuesAs<I, false, false>(values, display, field, count);
  }
}

}  // namespace
}  // namespace model::detail
