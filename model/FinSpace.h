#pragma once
// The world of the model: a torus of xsize x ysize cells holding the field
// (`fin`), a working/display lattice (`finww`), and one occupancy grid per
// agent kind. Every access by coordinates wraps both coordinates, so a
// coordinate one step outside the world reaches the opposite edge.
//
//   FinSpace space;
//   space.setSizeXY(75, 75)->setEp(0.05)->setBetf(0.7)->setBetm(0.5)->setDelt(1.0);
//   space.createEnd();          // refuses invalid or unallocatable sizes
//   space.stepRFin();           // one field update; finww then holds display values
//
// Single-threaded. The lattices are contiguous and row-major (y * xsize + x).
// The occupancy grids are written only by the add, remove and move operations
// (callers get them read-only): the field update keeps a one-byte occupancy
// map beside them, so that it need not read both grids for every cell.
//
// Sections: creation, field update, coordinates and occupancy, coefficients,
// lattices and grids, probes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/FinValue.h"
#include "platform/IntLattice.h"
#include "platform/ObjectGrid.h"
#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace model {

class Menagent;
class Femagent;

class FinSpace : public platform::Object {
 public:
  FinSpace();
  ~FinSpace() override;
  FinSpace(const FinSpace&) = delete;
  FinSpace& operator=(const FinSpace&) = delete;

  std::string_view className() const override { return "FinSpace"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // --- creation --------------------------------------------------------------
  // Refuses a width or height of 0 or less, and a world whose lattices cannot
  // be allocated, with "InvalidCombination". A second call does nothing.
  FinSpace* createEnd();
  // Creation phase only: once the lattices exist a new size is refused with a
  // warning and the size stays.
  FinSpace* setSizeXY(int32_t width, int32_t height);

  // --- field update ------------------------------------------------------------
  FinSpace* stepRFin();

  // --- coordinates and occupancy -------------------------------------------------
  FinValue getFinAtXY(int32_t x, int32_t y) const { return fin->get(xnorm(x), ynorm(y)); }
  Femagent* getFemAgentAtXY(int32_t x, int32_t y) const;
  Menagent* getMenAgentAtXY(int32_t x, int32_t y) const;
  FinSpace* addMenAgentAtXY(Menagent* m, int32_t x, int32_t y);
  FinSpace* addFemAgentAtXY(Femagent* f, int32_t x, int32_t y);
  FinSpace* removeFemAgent(Femagent* f);
  FinSpace* moveFemAgentToXY(Femagent* f, int32_t x, int32_t y);
  // Wrap a coordinate into [0, xsize) / [0, ysize). Arguments below -size are
  // wrapped as well (a full modulo), so no argument can leave the lattice.
  int32_t xnorm(int32_t a) const { return wrap(a, xsize); }
  int32_t ynorm(int32_t a) const { return wrap(a, ysize); }

  // --- coefficients ----------------------------------------------------------------
  FinSpace* setEp(double value) { ep = value; return this; }
  double getEp() const { return ep; }
  FinSpace* setBetf(double value) { betf = value; return this; }
  double getBetf() const { return betf; }
  FinSpace* setBetm(double value) { betm = value; return this; }
  double getBetm() const { return betm; }
  FinSpace* setDelt(double value) { deltm = value; return this; }
  double getDelt() const { return deltm; }
  int32_t getSizeX() const { return xsize; }
  int32_t getSizeY() const { return ysize; }

  // --- lattices and grids ------------------------------------------------------------
  const platform::ObjectGrid<Femagent>* getFemAgentGrid() const { return femagentGrid.get(); }
  const platform::ObjectGrid<Menagent>* getMenAgentGrid() const { return menagentGrid.get(); }
  // The grids' overwrite-warning switches (on after createEnd).
  FinSpace* setFemAgentOverwriteWarnings(bool on) { femagentGrid->setOverwriteWarnings(on); return this; }
  FinSpace* setMenAgentOverwriteWarnings(bool on) { menagentGrid->setOverwriteWarnings(on); return this; }
  // The display lattice `finww` (not the field).
  platform::IntLattice* getFinValues() const { return finww.get(); }
  // The field lattice itself, for tools and tests that set up or read a field.
  platform::IntLattice* getFinLattice() const { return fin.get(); }

 private:
  static int32_t wrap(int32_t a, int32_t size) {
    if (size <= 0) return 0;
    if (a < 0) {
      const int32_t r = (a + size) % size;  // a >= -size: already in [0, size)
      return r < 0 ? r + size : r;
    }
    if (a >= size) return a % size;
    return a;
  }

  int32_t xsize = 0;
  int32_t ysize = 0;
  double ep = 0.0;
  double betf = 0.0;
  double betm = 0.0;
  double deltm = 0.0;
  std::unique_ptr<platform::IntLattice> fin;
  std::unique_ptr<platform::IntLattice> finww;
  std::unique_ptr<platform::ObjectGrid<Menagent>> menagentGrid;
  std::unique_ptr<platform::ObjectGrid<Femagent>> femagentGrid;

  // Per cell: which of the grids hold an agent there (bit 0 male, bit 1 female).
  struct FreeBytes {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t[], FreeBytes> occupancy_;
  // The males of the male grid with their cells (males never leave a cell),
  // sorted by cell before a field update when a placement broke the order.
  std::vector<std::pair<size_t, Menagent*>> placedMales_;
  bool malesSorted_ = true;
  size_t cellIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(xsize) + static_cast<size_t>(x);
  }
};

namespace detail {
// Bytes of physical memory of the machine (0 when unknown).
uint64_t physicalMemoryBytes();
// Bytes this process may still take: the least of the physical memory, the
// memory available on the machine and the room under the process's limits
// (platform::MemoryLimits); 0 when none is known.
uint64_t usableMemoryBytes();
// Bytes per cell of the four lattices (fin, finww, the two grids) and the
// occupancy map.
inline constexpr uint64_t kBytesPerCell = 2 * sizeof(int32_t) + 2 * sizeof(void*) + 1;
}  // namespace detail

}  // namespace model
