#pragma once
// The kernels of the field update's agent-free cells: the x87 loop, which is
// the reference, and two vector filters (AVX2 with FMA, AVX-512F) that give
// the same stored values bit for bit and hand the few cells they cannot
// decide to the x87 code (see model/FieldFilter.h for the method and its
// proof).
//
// The kernel in force is chosen once per process: the widest one the
// processor offers, or the one FINWORLD_FIELD_KERNEL names (x87, avx2,
// avx512); a name the processor cannot run, or an unknown name, is refused
// with an error. A FinSpace may be given another kernel for comparison.
//
//   size_t undecided = detail::stepFreeCells(FieldKernel::avx512, cells, eps);
//
// Thread-safe: the kernels keep no state; the choice is made once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/FieldFilter.h"

namespace model {

enum class FieldKernel : uint8_t { x87, avx2, avx512 };

// "x87", "avx2", "avx512".
std::string_view fieldKernelName(FieldKernel kernel);
// The kernel a name stands for, or none.
std::optional<FieldKernel> fieldKernelNamed(std::string_view name);
// Whether this processor runs the kernel (x87 always).
bool fieldKernelSupported(FieldKernel kernel);
// The widest kernel this processor runs.
FieldKernel widestFieldKernel();
// The kernel a value of FINWORLD_FIELD_KERNEL asks for: the widest one for no
// value or an empty one, else the named one; an unknown name or a kernel the
// processor lacks gives the message of the refusal in `refusal`.
std::optional<FieldKernel> fieldKernelFromSetting(const char* setting, std::string& refusal);
// The process's kernel, from FINWORLD_FIELD_KERNEL the first time it is asked
// (a refused setting raises "InvalidArgument" and ends the program).
FieldKernel defaultFieldKernel();

namespace detail {

// The new values of the cells by the kernel, with the coefficients of a cell
// without agents (betta kBettaDefault, gamma kGammaDefault, delta 0) and the
// diffusion coefficient epsilon. Returns how many cells the vector filter
// left to the x87 code (0 for the x87 kernel itself). The kernel must be one
// the processor runs. With `roundingHeld` the caller holds a NearestRounding
// (model/FieldFilter.h) for the vector kernels.
size_t stepFreeCells(FieldKernel kernel, const FreeCells& cells, double epsilon, bool roundingHeld = false);
// The new values of cells that hold an agent, with their own coefficients
// (see AgentCells); returns how many cells the filter left to the x87 code.
size_t stepAgentCells(FieldKernel kernel, const AgentCells& cells, double epsilon, bool roundingHeld = false);
// The display values of a row of new values in the kernel's instructions
// (see showValuesAvx2); the kernel must be a vector one.
void showValues(FieldKernel kernel, const int32_t* values, int32_t* display, int32_t* field, size_t count,
                bool stream);

}  // namespace detail
}  // namespace model
