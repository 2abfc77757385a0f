/*
 * Builds the state text in memory, the lattice going through appendLatticeRows; the field must
 * hold at least width * height cells, since nothing here checks it.
 */
#include "batch/StateWriter.h"

#include <cinttypes>
#include <cstdio>

#include "platform/Errors.h"

namespace batch {
namespace {

void appendInteger(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and the terminator, so nothing is
  // cut and length stays within the buffer.
  char buffer[24];
  const int length = std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  out.append(buffer, static_cast<size_t>(length));
}

}  // namespace

void appendLatticeRows(std::string& out, int32_t width, int32_t height, const std::vector<int32_t>& cells) {
  for (int32_t y = 0; y < height; ++y) {
    // Widened before multiplying: row 50000 of width 50000 starts at 2500000000, beyond int32_t.
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      if (x > 0) out += ' ';
      appendInteger(out, cells[row + static_cast<size_t>(x)]);
    }
    out += '\n';
  }
}

std::string formatState(const WorldState& s) {
  std::string out;
  // Only an estimate, such as four digits and a separator per cell; longer text just reallocates.
  out.reserve(64 + s.field.size() * 5 + s.men.size() * 48 + s.women.size() * 12);
  out += platform::format("tick %" PRIu64 "\nsize %d %d\nfield\n", s.tick, s.width, s.height);
  appendLatticeRows(out, s.width, s.height, s.field);
  out += platform::format("men %zu\n", s.men.size());
  // 17 significant digits let a double be read back exactly.
  for (const MaleState& m : s.men) out += platform::format("%d %d %.17g %.17g\n", m.x, m.y, m.menFin, m.menGam);
  out += platform::format("women %zu\n", s.women.size());
  for (const FemaleState& f : s.women) out += platform::format("%d %d\n", f.x, f.y);
  out += platform::format("draws %" PRIu64 "\n", s.draws);
  return out;
}

}  // namespace batch
