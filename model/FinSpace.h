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
// The lattices are contiguous and row-major (y * xsize + x), on huge pages
// when large. The occupancy grids are written only by the add, remove and
// move operations (callers get them read-only); beside them a one-byte
// occupancy map answers "is there an agent" for the field update and the
// female moves, and the males of the male grid are kept sorted by cell with
// their menGam, so that the field update reads no agent. The female grid is
// dense (4 bytes a cell), the male grid sparse (males never move).
//
// Threads. The operations run on one thread, the owner's. Only the field
// update may use more: with setThreads(n) its rows are split over n threads
// (a pool of blocked workers). Every new value is computed from old values
// only, whichever thread computes it and in whatever order, so the result is
// the same bits for every n. runParts lends the same threads to the visits of
// the agents, for their parts that only read the space, and to the female
// visit's bands, whose moves on different threads touch different cells and
// leave the female grid's table as it is (model/FemaleVisit.h).
//
// Sections: creation, field update, coordinates and occupancy, coefficients,
// lattices and grids, probes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/FieldKernel.h"
#include "model/FinValue.h"
#include "platform/IntLattice.h"
#include "platform/ObjectGrid.h"
#include "platform/Object.h"
#include "platform/ProbeRegistry.h"
#include "platform/ThreadPool.h"
#include "platform/ZeroedBlock.h"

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
  // The threads of the field update (1 at creation; below 1 counts as 1).
  FinSpace* setThreads(int32_t threads);
  int32_t getThreads() const { return threads_; }
  // The thread count worth using for this world's field update on this
  // machine: 1 for a world too small to gain, else the available cores up
  // to kMaxFieldThreads.
  int32_t automaticThreads() const;
  static int32_t automaticThreadsFor(int32_t width, int32_t height, int32_t cores);
  // Below this many cells a field update is not worth splitting.
  static constexpr int64_t kMinCellsForThreads = 128 * 1024;
  static constexpr int32_t kMaxFieldThreads = 8;
  // The kernel of the cells without agents (the process's default at
  // creation; every kernel gives the same bits). One the processor lacks is
  // refused with a warning and the kernel stays.
  FinSpace* setFieldKernel(FieldKernel kernel);
  FieldKernel getFieldKernel() const { return kernel_; }
  // Cells the vector filter has left to the x87 code, over all steps so far.
  uint64_t getUndecidedCells() const { return undecidedCells_; }
  // Work that a field update split over threads does on the owner's thread
  // beside its parts (the females' shuffle, which draws first in a tick):
  // it must touch nothing the update reads or writes (the lattices, the
  // occupancy map, the males). besideStepDone says whether the last update
  // did it; an update on one thread leaves it to its caller.
  FinSpace* setBesideStep(std::function<void()> beside) {
    besideStep_ = std::move(beside);
    return this;
  }
  bool besideStepDone() const { return besideStepDone_; }

  // --- coordinates and occupancy -------------------------------------------------
  FinValue getFinAtXY(int32_t x, int32_t y) const { return fin->get(xnorm(x), ynorm(y)); }
  Femagent* getFemAgentAtXY(int32_t x, int32_t y) const;
  Menagent* getMenAgentAtXY(int32_t x, int32_t y) const;
  FinSpace* addMenAgentAtXY(Menagent* m, int32_t x, int32_t y);
  FinSpace* addFemAgentAtXY(Femagent* f, int32_t x, int32_t y);
  FinSpace* removeFemAgent(Femagent* f);
  FinSpace* moveFemAgentToXY(Femagent* f, int32_t x, int32_t y);
  // Room for this many agents of each kind in the space's own tables, so that
  // placing them does not grow the tables step by step (a hint: nothing is
  // refused, and a table that cannot be had grows as it goes).
  FinSpace* reserveAgents(int32_t males, int32_t females);
  // Whether the female grid / the male grid holds an agent on the wrapped
  // cell, from the occupancy map (the same answer as the grids give).
  bool hasFemAgentAtXY(int32_t x, int32_t y) const { return (occupancy_[cellIndex(xnorm(x), ynorm(y))] & kFemaleHere) != 0; }
  bool hasMenAgentAtXY(int32_t x, int32_t y) const { return (occupancy_[cellIndex(xnorm(x), ynorm(y))] & kMaleHere) != 0; }
  // Ask the memory for what a female's step reads and writes; they change
  // nothing. The side values around the cell (x, y); the map and grid entries
  // of the cell (x, y), which a move reads or writes (her own cell and her
  // target); her entry in the female grid's table, which a move reads.
  // Coordinates wrapped.
  void prefetchFemaleSides(int32_t x, int32_t y) const;
  void prefetchFemaleCell(int32_t x, int32_t y) const {
    const size_t cell = cellIndex(x, y);
    __builtin_prefetch(occupancy_ + cell);
    __builtin_prefetch(femagentGrid->slotData() + cell, 1);
  }
  void prefetchFemaleEntry(const Femagent* f) const;
  // The visits of the females on several threads (model/FemaleVisit). A
  // female's entry in the female grid's table when her memo of it is
  // current, so that her moves leave the table as it is (then moves of
  // different females on different cells may run side by side); 0 when it
  // is not (a female never placed). femaleEntries: the table's length.
  uint32_t femaleEntryOf(const Femagent* f) const;
  size_t femaleEntries() const { return femagentGrid->tableSize(); }
  // A mark on a cell that the visit sets and clears again before it ends; it
  // changes no answer of the map and the grids. Coordinates wrapped.
  void markFemaleCell(int32_t x, int32_t y) { occupancy_[cellIndex(x, y)] |= kVisitMark; }
  void unmarkFemaleCell(int32_t x, int32_t y) { occupancy_[cellIndex(x, y)] &= static_cast<uint8_t>(~kVisitMark); }
  bool femaleCellMarked(int32_t x, int32_t y) const { return (occupancy_[cellIndex(x, y)] & kVisitMark) != 0; }
  // The same for a male's step.
  void prefetchMaleStep(int32_t x, int32_t y) const {
    __builtin_prefetch(fin->data() + cellIndex(x, y));
  }
  // Runs task(part) for every part in [0, parts) on the field update's
  // threads (on the calling thread alone when there is one), for work that
  // only reads the space or whose parts write different cells (the female
  // visit's bands); returns when all parts are done.
  template <class F>
  void runParts(int parts, const F& task) const {
    platform::runParts(pool_.get(), parts, task);
  }
  // As runParts, with beside() on the calling thread while the other threads
  // start on the parts (platform::runPartsBeside), for work that touches
  // nothing the parts touch.
  template <class F, class G>
  void runPartsBeside(int parts, const F& task, const G& beside) const {
    platform::runPartsBeside(pool_.get(), parts, task, beside);
  }
  // Runs task(first, end) for the spans of [0, count) cut into parts of at
  // least leastPerPart members, at most kMaxSpans of them, on the same
  // threads (platform::runSpans).
  static constexpr size_t kMaxSpans = 64;
  template <class F>
  void runSpans(size_t count, size_t leastPerPart, const F& task) const {
    platform::runSpans(pool_.get(), count, leastPerPart, kMaxSpans, task);
  }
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

  platform::ZeroedBlock occupancyBlock_;
  uint8_t* occupancy_ = nullptr;
 public:
  // The occupancy map's bits: which of the grids hold an agent on a cell.
  static constexpr uint8_t kMaleHere = 1;
  static constexpr uint8_t kFemaleHere = 2;
  // Set only while a female visit runs (markFemaleCell).
  static constexpr uint8_t kVisitMark = 4;
  // A male of the male grid, his cell and his menGam (males never leave a cell).
  struct PlacedMale {
    size_t cell;
    double menGam;
    Menagent* male;
  };

 private:
  // The males of the male grid, sorted by cell before a field update when a
  // placement broke the order; their menGam taken again when a male's was set.
  std::vector<PlacedMale> placedMales_;
  bool malesSorted_ = true;
  uint64_t menGamEdits_ = 0;
  void prepareMales();
  int32_t threads_ = 1;
  FieldKernel kernel_ = defaultFieldKernel();
  uint64_t undecidedCells_ = 0;
  std::function<void()> besideStep_;
  bool besideStepDone_ = false;
  std::unique_ptr<platform::ThreadPool> pool_;
  // The new values of each part's border rows, held back during a field update.
  std::vector<int32_t> heldRows_;
  size_t cellIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(xsize) + static_cast<size_t>(x);
  }
};

namespace detail {
// Bytes per cell of the lattices fin and finww, the female grid's 4-byte
// slots and the occupancy map (the male grid holds only its occupied cells:
// see kBytesPerPlacedMale).
inline constexpr uint64_t kBytesPerCell = 3 * sizeof(int32_t) + 1;
// Bytes of the male grid's entry for one placed male.
inline constexpr uint64_t kBytesPerPlacedMale = sizeof(FinSpace::PlacedMale);
}  // namespace detail

}  // namespace model
