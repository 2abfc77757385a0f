/*
 * Writes a state as text along a single path: a copied state is first wrapped as a source, so it
 * and a live model go through the same writeState and are formatted alike.
 */
#include "headless/StateWriter.h"

#include <cinttypes>

namespace headless {

StateSource sourceOf(const WorldState& s) {
  StateSource source;
  source.tick = s.tick;
  source.width = s.width;
  source.height = s.height;
  source.field = s.field.data();
  source.menCount = s.men.size();
  source.male = [&s](size_t i) { return s.men[i]; };
  source.womenCount = s.women.size();
  source.female = [&s](size_t i) { return s.women[i]; };
  source.draws = s.draws;
  return source;
}

void writeState(const StateSource& s, const ChunkWriter::Sink& sink, size_t chunkBytes) {
  ChunkWriter out(sink, chunkBytes);
  out.print("tick %" PRIu64 "\nsize %d %d\nfield\n", s.tick, s.width, s.height);
  writeLatticeRows(out, s.width, s.height, s.field);
  out.print("men %zu\n", s.menCount);
  for (size_t i = 0; i < s.menCount; ++i) {
    const MaleState m = s.male(i);
    // Seventeen significant digits are enough for a double to read back exactly.
    out.print("%d %d %.17g %.17g\n", m.x, m.y, m.menFin, m.menGam);
  }
  out.print("women %zu\n", s.womenCount);
  for (size_t i = 0; i < s.womenCount; ++i) {
    const FemaleState f = s.female(i);
    out.print("%d %d\n", f.x, f.y);
  }
  out.print("draws %" PRIu64 "\n", s.draws);
  // Hands over the last, partly filled chunk, without which the end of the text would be lost.
  out.flush();
}

std::string formatState(const WorldState& state) {
  std::string text;
  writeState(sourceOf(state), [&text](std::string_view chunk) { text.append(chunk); });
  return text;
}

}  // namespace headless
