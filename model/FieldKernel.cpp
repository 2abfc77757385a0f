/*
 * Picks which field kernel a process uses and sends runs of cells to it, holding the scalar x87
 * reference the vector filters fall back on. A setting goes from text to kernel to processor
 * check, and the result is cached for the process. The step functions then switch on the kernel
 * they are given: a vector kernel runs its filter, which calls back into the x87 cell functions
 * here for cells it cannot decide, while the x87 kernel loops over those same functions.
 * NearestRounding brackets the vector work, and its saved register value is the only state carried
 * from constructor to destructor.
 */
#include "model/FieldKernel.h"

#include <xmmintrin.h>

#include <cstdlib>

#include "model/FieldArithmetic.h"
#include "platform/Errors.h"

namespace model {

// The filters see only their own copies of these constants, so a change to one side alone would
// make vector and x87 results differ; exact equality is needed because results must match bit for
// bit.
static_assert(detail::kFreeBetta == detail::kBettaDefault && detail::kFreeGamma == detail::kGammaDefault,
              "the filters' coefficients are those of a cell without agents");

std::string_view fieldKernelName(FieldKernel kernel) {
  switch (kernel) {
    case FieldKernel::avx2:
      return "avx2";
    case FieldKernel::avx512:
      return "avx512";
    case FieldKernel::x87:
      break;
  }
  return "x87";
}

std::optional<FieldKernel> fieldKernelNamed(std::string_view name) {
  // Searching through fieldKernelName keeps both directions in agreement. The match is exact, so
  // "AVX2" finds nothing.
  for (FieldKernel kernel : {FieldKernel::x87, FieldKernel::avx2, FieldKernel::avx512})
    if (name == fieldKernelName(kernel)) return kernel;
  return std::nullopt;
}

bool fieldKernelSupported(FieldKernel kernel) {
  switch (kernel) {
    case FieldKernel::avx2:
      // FMA has its own processor flag, and the AVX2 filter depends on fused operations, so both
      // are required.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case FieldKernel::avx512:
      return __builtin_cpu_supports("avx512f");
    case FieldKernel::x87:
      break;
  }
  return true;
}

FieldKernel widestFieldKernel() {
  // The order decides the result: the first supported kernel wins, so wider ones must come first.
  for (FieldKernel kernel : {FieldKernel::avx512, FieldKernel::avx2})
    if (fieldKernelSupported(kernel)) return kernel;
  return FieldKernel::x87;
}

std::optional<FieldKernel> fieldKernelFromSetting(const char* setting, std::string& refusal) {
  if (setting == nullptr || *setting == '\0') return widestFieldKernel();
  const std::optional<FieldKernel> kernel = fieldKernelNamed(setting);
  if (!kernel) {
    refusal = platform::format("FINWORLD_FIELD_KERNEL=%s names no field kernel (x87, avx2 or avx512)\n", setting);
    return std::nullopt;
  }
  if (!fieldKernelSupported(*kernel)) {
    refusal = platform::format("FINWORLD_FIELD_KERNEL=%s: this processor lacks the instructions of that kernel\n",
                               setting);
    return std::nullopt;
  }
  return kernel;
}

FieldKernel defaultFieldKernel() {
  // The static initializer runs once even with concurrent first callers; later changes to the
  // environment have no effect.
  static const FieldKernel kernel = [] {
    std::string refusal;
    const std::optional<FieldKernel> chosen = fieldKernelFromSetting(std::getenv("FINWORLD_FIELD_KERNEL"), refusal);
    if (!chosen) platform::raiseError(platform::kInvalidArgument, refusal);
    return *chosen;
  }();
  return kernel;
}

namespace detail {

namespace {
// The rounding and flushing bits of MXCSR: round to nearest, denormals kept.
constexpr unsigned kMxcsrModeBits = 0x6000u | 0x8000u | 0x0040u;
}  // namespace

// With hold false, saved_ is 0, so the test fails and the register is neither read nor written. A
// value of 0x1F80 has none of the mode bits and is left alone; 0x9F80 has 0x8000 set and becomes
// 0x1F80.
NearestRounding::NearestRounding(bool hold) : saved_(hold ? _mm_getcsr() : 0u), changed_(false) {
  if ((saved_ & kMxcsrModeBits) != 0) {
    _mm_setcsr(saved_ & ~kMxcsrModeBits);
    changed_ = true;
  }
}

NearestRounding::~NearestRounding() {
  if (changed_) _mm_setcsr(saved_);
}

int32_t x87FreeCell(int32_t north, int32_t west, int32_t south, int32_t east, int32_t here, double epsilon) {
  // Widening the first operand makes the whole sum 64-bit: four neighbours of 2147483647 around 0
  // give 8589934588, beyond int32_t.
  const int64_t laplacian = static_cast<int64_t>(north) + west + south + east - 4 * static_cast<int64_t>(here);
  return storeFieldValue(fieldNewValue(here, laplacian, epsilon, kBettaDefault, kGammaDefault));
}

void x87FreeCells(const FreeCells& cells, double epsilon) {
  for (size_t i = 0; i < cells.count; ++i)
    cells.out[i] = x87FreeCell(cells.north[i], cells.west[i], cells.south[i], cells.east[i], cells.here[i], epsilon);
}

int32_t x87AgentCell(const AgentCells& cells, size_t i, double epsilon) {
  const int64_t laplacian =
      static_cast<int64_t>(cells.north[i]) + cells.west[i] + cells.south[i] + cells.east[i] - 4 * static_cast<int64_t>(cells.here[i]);
  // Kept in long double so that delta joins before the value is cut to an integer: 0.75 with delta
  // 0.5 stores 1, not 0.
  const long double value = fieldNewValue(cells.here[i], laplacian, epsilon, cells.betta[i], cells.gamma[i]);
  if (cells.male[i] != 0) return storeFieldValue(value + static_cast<long double>(cells.delta[i]));
  return storeFieldValue(value);
}

void x87AgentCells(const AgentCells& cells, double epsilon) {
  for (size_t i = 0; i < cells.count; ++i) cells.out[i] = x87AgentCell(cells, i, epsilon);
}

size_t stepAgentCells(FieldKernel kernel, const AgentCells& cells, double epsilon, bool roundingHeld) {
  switch (kernel) {
    case FieldKernel::avx512:
      return filterAgentCellsAvx512(cells, epsilon, roundingHeld);
    case FieldKernel::avx2:
      return filterAgentCellsAvx2(cells, epsilon, roundingHeld);
    case FieldKernel::x87:
      break;
  }
  x87AgentCells(cells, epsilon);
  return 0;
}

void showValues(FieldKernel kernel, const int32_t* values, int32_t* display, int32_t* field, size_t count,
                bool stream) {
  // Everything but avx512 takes the AVX2 path, hence the requirement that the kernel be a vector
  // one.
  if (kernel == FieldKernel::avx512)
    showValuesAvx512(values, display, field, count, stream);
  else
    showValuesAvx2(values, display, field, count, stream);
}

size_t stepFreeCells(FieldKernel kernel, const FreeCells& cells, double epsilon, bool roundingHeld) {
  switch (kernel) {
    case FieldKernel::avx512:
      return filterFreeCellsAvx512(cells, epsilon, roundingHeld);
    case FieldKernel::avx2:
      return filterFreeCellsAvx2(cells, epsilon, roundingHeld);
    case FieldKernel::x87:
      break;
  }
  x87FreeCells(cells, epsilon);
  return 0;
}

}  // namespace detail
}  // namespace model
