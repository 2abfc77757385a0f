#include "model/FinSpace.h"

#include <emmintrin.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "model/Femagent.h"
#include "model/FieldArithmetic.h"
#include "model/Menagent.h"
#include "platform/Errors.h"
#include "platform/MemoryLimits.h"

// Sections: creation; field update (coefficients, one row, the whole step);
// occupancy; probes.

namespace model {

namespace {

constexpr const char* kInvalidSize = "FinSpace was created with an invalid size\n";
constexpr const char* kSizeTooLarge = "FinSpace was created with a size too large to allocate\n";

using detail::kBytesPerCell;

}  // namespace

FinSpace::FinSpace() { platform::registerProbesOnce<FinSpace>(); }

FinSpace::~FinSpace() = default;

// --- creation ------------------------------------------------------------------

FinSpace* FinSpace::setSizeXY(int32_t width, int32_t height) {
  if (fin) {
    platform::raiseWarning(platform::kInvalidArgument,
                           "The size of a FinSpace can only be set at creation time\n");
    return this;
  }
  xsize = width;
  ysize = height;
  return this;
}

FinSpace* FinSpace::createEnd() {
  if (fin) return this;
  if (xsize <= 0 || ysize <= 0) platform::raiseError(platform::kInvalidCombination, kInvalidSize);
  // The lattices are zero pages until touched, so an allocation far beyond the
  // machine's memory may still succeed and the world would only be killed
  // later, in the middle of a run: such a size is refused here.
  const uint64_t cells = static_cast<uint64_t>(xsize) * static_cast<uint64_t>(ysize);
  const uint64_t usable = platform::usableMemoryBytes();
  if (cells > std::numeric_limits<uint64_t>::max() / kBytesPerCell ||
      (usable != 0 && cells * kBytesPerCell > usable)) {
    platform::raiseError(platform::kInvalidCombination, kSizeTooLarge);
  }
  fin = platform::IntLattice::tryCreate(xsize, ysize);
  if (fin) finww = platform::IntLattice::tryCreate(xsize, ysize);
  if (finww) femagentGrid = platform::ObjectGrid<Femagent>::tryCreate(xsize, ysize);
  if (femagentGrid) menagentGrid = platform::ObjectGrid<Menagent>::tryCreateSparse(xsize, ysize);
  if (menagentGrid) {
    occupancyBlock_ = platform::ZeroedBlock::allocate(static_cast<size_t>(cells));
    occupancy_ = static_cast<uint8_t*>(occupancyBlock_.data());
  }
  if (occupancy_ == nullptr) {
    fin.reset();
    finww.reset();
    femagentGrid.reset();
    menagentGrid.reset();
    platform::raiseError(platform::kInvalidCombination, kSizeTooLarge);
  }
  return this;
}

// --- field update ----------------------------------------------------------------

namespace {

// The coefficients of one step, read once through the getters. betta is
// rounded to double after each adjustment: the male's (betm + -0.01), then
// the female's (betta - betf).
struct StepCoefficients {
  long double epsilon;
  long double bettaFree;
  long double bettaMale;
  long double bettaFemale;
  long double bettaBoth;
  long double gammaFree;
  long double delta;
  // The same values as doubles, which they are, for the vector kernels:
  // betta by the occupancy bits (male 1, female 2).
  double bettaOf[4];
};

StepCoefficients readCoefficients(const FinSpace& space) {
  const double betta = detail::kBettaDefault;
  const double bettaMale = static_cast<double>(static_cast<long double>(space.getBetm()) + betta);
  const double bettaFemale = static_cast<double>(static_cast<long double>(betta) - space.getBetf());
  const double bettaBoth = static_cast<double>(static_cast<long double>(bettaMale) - space.getBetf());
  return StepCoefficients{space.getEp(), betta, bettaMale, bettaFemale, bettaBoth, detail::kGammaDefault,
                          space.getDelt(), {betta, bettaMale, bettaFemale, bettaBoth}};
}

// A cell that holds an agent: the male's gamma and delta, the adjusted betta.
inline int32_t agentCell(int32_t here, int64_t laplacian, uint8_t occupants, const double* menGam,
                         const StepCoefficients& c) {
  const bool female = (occupants & FinSpace::kFemaleHere) != 0;
  if (menGam != nullptr) {
    const long double betta = female ? c.bettaBoth : c.bettaMale;
    const long double value = detail::fieldNewValue(here, laplacian, c.epsilon, betta, *menGam);
    return detail::storeFieldValue(value + c.delta);
  }
  const long double betta = female ? c.bettaFemale : c.bettaFree;
  return detail::storeFieldValue(detail::fieldNewValue(here, laplacian, c.epsilon, betta, c.gammaFree));
}

// The males of the male grid in cell order, walked alongside the rows, so
// that a male cell finds its male's menGam without a lookup in the grid.
struct MaleCursor {
  const FinSpace::PlacedMale* next;
  const FinSpace::PlacedMale* end;
  const double* at(size_t cell) {
    while (next != end && next->cell < cell) ++next;
    if (next != end && next->cell == cell) return &(next++)->menGam;
    return nullptr;  // not reached: every male bit of the map has its entry
  }
};

// Agent cells of a row gathered for a vector kernel: their neighbourhoods
// and coefficients side by side, as detail::AgentCells reads them.
struct AgentBatch {
  static constexpr size_t kCells = 64;
  static constexpr size_t kFewestForVectors = 4;
  explicit AgentBatch(const StepCoefficients& c) : c_(c) {}
  const StepCoefficients& c_;
  size_t count = 0;
  int32_t column[kCells];
  int32_t north[kCells], west[kCells], south[kCells], east[kCells], here[kCells];
  double betta[kCells], gamma[kCells], delta[kCells];
  uint8_t male[kCells];
  int32_t values[kCells];

  void add(int32_t x, int32_t n, int32_t w, int32_t s, int32_t e, int32_t h, uint8_t occupants,
           const double* menGam) {
    column[count] = x;
    north[count] = n;
    west[count] = w;
    south[count] = s;
    east[count] = e;
    here[count] = h;
    // A male bit without its entry (never met) counts as no male, as in agentCell.
    const bool isMale = menGam != nullptr;
    betta[count] = c_.bettaOf[(occupants & FinSpace::kFemaleHere) | (isMale ? FinSpace::kMaleHere : 0)];
    gamma[count] = isMale ? *menGam : detail::kGammaDefault;
    delta[count] = isMale ? static_cast<double>(c_.delta) : 0.0;
    male[count] = isMale ? 1 : 0;
    ++count;
  }
  detail::AgentCells cells() {
    return {north, west, south, east, here, betta, gamma, delta, male, values, count};
  }
};
static_assert(FinSpace::kMaleHere == 1 && FinSpace::kFemaleHere == 2, "StepCoefficients::bettaOf is indexed by the bits");

inline int32_t freeCell(int32_t here, int64_t laplacian, const StepCoefficients& c) {
  // delta is 0 on a cell without a male: adding it changes no value that
  // survives the clamp and the truncation, so it is left out there.
  return detail::storeFieldValue(detail::fieldNewValue(here, laplacian, c.epsilon, c.bettaFree, c.gammaFree));
}

inline int64_t laplacianOf(int32_t north, int32_t west, int32_t south, int32_t east, int32_t here) {
  return static_cast<int64_t>(north) + west + south + east - 4 * static_cast<int64_t>(here);
}

// One row of the update: the new values of row y into `out`, from the
// old rows y - 1 (`south`), y (`here`) and y + 1 (`north`). The two border
// columns wrap and look at the occupancy map; the interior is computed as if
// no cell held an agent, with no wrapping and no lookups, and then its few
// cells that hold an agent are computed again with their coefficients.
//
// The compiler must not carry here[x + 1] over to the next cell in a register:
// the x87 unit loads integers from memory only, so a carried value costs a
// store and a reload per cell, a third of the loop's time.
#if defined(__GNUC__) && !defined(__clang__)
#define FINWORLD_LOADS_FROM_MEMORY __attribute__((optimize("no-predictive-commoning")))
#else
#define FINWORLD_LOADS_FROM_MEMORY
#endif

FINWORLD_LOADS_FROM_MEMORY
size_t stepRow(const int32_t* __restrict south, const int32_t* __restrict here, const int32_t* __restrict north,
               int32_t* __restrict out, const uint8_t* __restrict occupied, size_t rowOffset, MaleCursor& males,
               const int32_t width, const StepCoefficients& c, FieldKernel kernel) {
  // Cells in increasing x, as the male cursor needs: x = 0, the interior, x = width - 1.
  const bool vectors = kernel != FieldKernel::x87;
  size_t undecided = 0;
  // The vector kernels take the cells that hold an agent and the two border
  // cells (even when free) in batches, with their coefficients; their new
  // values are put in place after each batch.
  AgentBatch batch(c);
  auto flush = [&] {
    const detail::AgentCells cells = batch.cells();
    // A call of the vector kernel costs more than a few cells on the x87.
    if (batch.count < AgentBatch::kFewestForVectors)
      detail::x87AgentCells(cells, static_cast<double>(c.epsilon));
    else
      undecided += detail::stepAgentCells(kernel, cells, static_cast<double>(c.epsilon), true);
    for (size_t i = 0; i < batch.count; ++i) out[batch.column[i]] = batch.values[i];
    batch.count = 0;
  };
  auto cell = [&](int32_t x, int32_t west, int32_t east) __attribute__((always_inline)) {
    const uint8_t occupants = occupied[x];
    const double* menGam = (occupants & FinSpace::kMaleHere) != 0 ? males.at(rowOffset + x) : nullptr;
    if (vectors) {
      batch.add(x, north[x], west, south[x], east, here[x], occupants, menGam);
      if (batch.count == AgentBatch::kCells) flush();
    } else if (occupants == 0) {
      out[x] = freeCell(here[x], laplacianOf(north[x], west, south[x], east, here[x]), c);
    } else {
      out[x] = agentCell(here[x], laplacianOf(north[x], west, south[x], east, here[x]), occupants, menGam, c);
    }
  };
  auto border = [&](int32_t x) { cell(x, here[x == 0 ? width - 1 : x - 1], here[x == width - 1 ? 0 : x + 1]); };
  border(0);
  if (!vectors) {
    for (int32_t x = 1; x < width - 1; ++x) {
      out[x] = freeCell(here[x], laplacianOf(north[x], here[x - 1], south[x], here[x + 1], here[x]), c);
    }
  } else if (width > 2) {
    const detail::FreeCells interior{north + 1, here, south + 1, here + 2, here + 1, out + 1,
                                     static_cast<size_t>(width - 2)};
    undecided = detail::stepFreeCells(kernel, interior, static_cast<double>(c.epsilon), true);
  }
  // Sixteen cells at a time: most hold no agent, and those that do are
  // picked out of the block's mask; the last block ends at the border.
  auto scan = [&](int32_t first, unsigned keep) __attribute__((always_inline)) {
    const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(occupied + first));
    unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128()))) & keep;
    for (; mask != 0; mask &= mask - 1) {
      const int32_t x = first + __builtin_ctz(mask);
      cell(x, here[x - 1], here[x + 1]);
    }
  };
  const int32_t end = width - 1;
  int32_t x = 1;
  for (; x + 16 <= end; x += 16) scan(x, 0xFFFFu);
  if (x < end && end >= 17) {
    scan(end - 16, (0xFFFFu << (x - (end - 16))) & 0xFFFFu);
  } else {
    for (; x < end; ++x)
      if (occupied[x] != 0) cell(x, here[x - 1], here[x + 1]);
  }
  if (width > 1) border(width - 1);
  if (batch.count != 0) flush();
  return undecided;
}

// Display values of a row of new field values. In a large world they are
// written past the caches (the update would only push them out before they
// are read), from the first 16-byte boundary of the row on; the part's
// store fence orders them before the part is reported done.
// With a `field` row the values are stored there too, in the same loop.
template <bool kStream>
void displayRow(const int32_t* __restrict values, int32_t* __restrict out, size_t cells,
                int32_t* __restrict field = nullptr) {
  // Stored values are never negative, so min(5 * w, 249) is 249 from w = 50 on.
  const __m128i top = _mm_set1_epi32(249);
  const __m128i last = _mm_set1_epi32(49);
  auto one = [&](size_t i) {
    out[i] = detail::displayValue(values[i]);
    if (field != nullptr) field[i] = values[i];
  };
  size_t i = 0;
  if (kStream)
    for (; i < cells && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) one(i);
  for (; i + 4 <= cells; i += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    if (field != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(field + i), w);
    const __m128i five = _mm_add_epi32(_mm_slli_epi32(w, 2), w);
    const __m128i high = _mm_cmpgt_epi32(w, last);
    const __m128i display = _mm_or_si128(_mm_and_si128(high, top), _mm_andnot_si128(high, five));
    if (kStream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), display);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), display);
  }
  for (; i < cells; ++i) one(i);
}

// Worlds from this many cells on write their display values past the caches.
constexpr size_t kStreamDisplayCells = size_t{1} << 20;

// One part of the field update: the rows [first, end), updated in place.
// Every new value is computed from old ones only: a row's old values are
// copied aside before it is overwritten, for the row above it, and the part's
// two border rows, which the neighbouring parts read, keep their old values:
// their new ones go to `held` (first row, then last row) until the
// neighbours are done (commitPart). The display values of the rows updated
// in place go to `display` at once.
struct FieldPart {
  int32_t* field;
  int32_t* display;
  const uint8_t* occupied;
  const std::vector<FinSpace::PlacedMale>* males;
  int32_t width;
  int32_t height;
  const StepCoefficients* c;
  bool streamDisplay;
  FieldKernel kernel;

  size_t offset(int32_t y) const { return static_cast<size_t>((y + height) % height) * static_cast<size_t>(width); }
  int32_t* row(int32_t y) const { return field + offset(y); }
  // The display values of row y; with `store`, the values become row y of
  // the field in the same loop.
  void showRow(const int32_t* values, int32_t y, bool store = false) const {
    int32_t* fieldRow = store ? row(y) : nullptr;
    if (kernel != FieldKernel::x87)
      detail::showValues(kernel, values, display + offset(y), fieldRow, static_cast<size_t>(width), streamDisplay);
    else if (streamDisplay)
      displayRow<true>(values, display + offset(y), static_cast<size_t>(width), fieldRow);
    else
      displayRow<false>(values, display + offset(y), static_cast<size_t>(width), fieldRow);
  }

  // The whole field as one part, with no copies of old rows: row y's new
  // values go to one of two rows aside (`fresh`), and row y - 1 becomes the
  // field, with its display values in the same loop, once row y is computed
  // (rows y - 2 and y, the last to read its old values, are then done). Row
  // 0, which the last row reads, waits in `held` to the end. Returns the
  // cells the kernel left to the x87 code.
  size_t stepWhole(int32_t* held, int32_t* fresh) const {
    const detail::NearestRounding rounding(kernel != FieldKernel::x87);
    const size_t rowLength = static_cast<size_t>(width);
    size_t undecided = 0;
    MaleCursor cursor{males->data(), males->data() + males->size()};
    auto compute = [&](int32_t y, int32_t* out) {
      undecided += stepRow(row(y - 1), row(y), row(y + 1), out, occupied + offset(y), offset(y), cursor, width, *c,
                           kernel);
    };
    auto aside = [&](int32_t y) { return fresh + static_cast<size_t>(y & 1) * rowLength; };
    compute(0, held);
    for (int32_t y = 1; y < height; ++y) {
      compute(y, aside(y));
      if (y >= 2) showRow(aside(y - 1), y - 1, true);
    }
    if (height >= 2) showRow(aside(height - 1), height - 1, true);
    showRow(held, 0, true);
    _mm_sfence();
    return undecided;
  }

  // Returns the cells the kernel left to the x87 code.
  size_t step(int32_t first, int32_t end, int32_t* held, int32_t* copies) const {
    const detail::NearestRounding rounding(kernel != FieldKernel::x87);
    const size_t rowLength = static_cast<size_t>(width);
    const auto start = std::lower_bound(males->begin(), males->end(), offset(first),
                                        [](const FinSpace::PlacedMale& m, size_t cell) { return m.cell < cell; });
    MaleCursor cursor{males->data() + (start - males->begin()), males->data() + males->size()};
    size_t undecided = 0;
    auto compute = [&](int32_t y, const int32_t* south, const int32_t* here, int32_t* out) {
      undecided += stepRow(south, here, row(y + 1), out, occupied + offset(y), offset(y), cursor, width, *c, kernel);
    };
    const int32_t last = end - 1;
    compute(first, row(first - 1), row(first), held);
    if (last == first) return undecided;
    const int32_t* below = row(first);  // the old values of the row below the next one
    for (int32_t y = first + 1; y < last; ++y) {
      int32_t* old = copies + (y & 1) * rowLength;
      std::memcpy(old, row(y), rowLength * sizeof(int32_t));
      compute(y, below, old, row(y));
      showRow(row(y), y);
      below = old;
    }
    compute(last, below, row(last), held + rowLength);
    _mm_sfence();
    return undecided;
  }

  // The held-back border rows become the field.
  void commit(int32_t first, int32_t end, const int32_t* held) const {
    const size_t rowLength = static_cast<size_t>(width);
    for (int32_t y : {first, end - 1}) {
      std::memcpy(row(y), held, rowLength * sizeof(int32_t));
      showRow(held, y);
      if (end - first == 1) break;
      held += rowLength;
    }
    _mm_sfence();
  }
};

// Parts of the rows a field update cuts for each thread.
constexpr int32_t kPartsPerThread = 16;

// Two rows of old values for the part a thread is updating.
int32_t* rowCopies(int32_t width) {
  thread_local std::vector<int32_t> copies;
  copies.resize(2 * static_cast<size_t>(width));
  return copies.data();
}

}  // namespace

int32_t FinSpace::automaticThreadsFor(int32_t width, int32_t height, int32_t cores) {
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (cells < kMinCellsForThreads || height < 2 || cores <= 1) return 1;
  return std::min(cores, kMaxFieldThreads);
}

int32_t FinSpace::automaticThreads() const { return automaticThreadsFor(xsize, ysize, platform::availableCores()); }

FinSpace* FinSpace::setFieldKernel(FieldKernel kernel) {
  if (!fieldKernelSupported(kernel)) {
    platform::raiseWarning(platform::kInvalidArgument,
                           platform::format("This processor lacks the instructions of the field kernel %s\n",
                                            std::string(fieldKernelName(kernel)).c_str()));
    return this;
  }
  kernel_ = kernel;
  return this;
}

FinSpace* FinSpace::setThreads(int32_t threads) {
  threads = std::max(threads, 1);
  if (threads == threads_) return this;
  // The new pool first: threads the system refuses leave the old count in force.
  pool_ = threads > 1 ? std::make_unique<platform::ThreadPool>(threads) : nullptr;
  threads_ = threads;
  return this;
}

// Brings the list of males into cell order and their menGam up to date.
void FinSpace::prepareMales() {
  if (!malesSorted_) {
    std::sort(placedMales_.begin(), placedMales_.end(),
              [](const PlacedMale& a, const PlacedMale& b) { return a.cell < b.cell; });
    malesSorted_ = true;
  }
  const uint64_t edits = Menagent::menGamEdits();
  if (edits != menGamEdits_) {
    for (PlacedMale& m : placedMales_) m.menGam = m.male->getMenGam();
    menGamEdits_ = edits;
  }
}

// Every cell's new value from the old field alone (neither the order of the
// rows nor their split over threads changes the result); the new values
// become the field and finww receives their display values.
FinSpace* FinSpace::stepRFin() {
  besideStepDone_ = false;
  const StepCoefficients c = readCoefficients(*this);
  const int32_t width = xsize;
  const int32_t height = ysize;
  prepareMales();
  const bool stream = fin->cellCount() >= kStreamDisplayCells;
  const FieldPart step{fin->data(), finww->data(), occupancy_, &placedMales_, width, height, &c, stream, kernel_};
  const size_t rowLength = static_cast<size_t>(width);
  // Many parts a thread, taken as the threads come free: a thread that gets
  // less of a core (the machine is shared) takes fewer of them. A part's
  // held-back rows become the field as soon as both neighbouring parts, which
  // read their old values, are done too: by whichever thread finishes the
  // last of the three, with no second round of the threads.
  const int32_t parts = pool_ ? std::min(height, kPartsPerThread * threads_) : 1;
  heldRows_.resize(static_cast<size_t>(parts) * 2 * rowLength);
  int32_t* held = heldRows_.data();
  auto firstRow = [&](int32_t part) { return static_cast<int32_t>(static_cast<int64_t>(height) * part / parts); };
  auto heldOf = [&](int32_t part) { return held + static_cast<size_t>(part) * 2 * rowLength; };
  if (parts == 1) {
    undecidedCells_ += step.stepWhole(held, rowCopies(width));
    return this;
  }
  std::vector<std::atomic<uint8_t>> stepDone(static_cast<size_t>(parts));
  std::vector<std::atomic<uint8_t>> commitTaken(static_cast<size_t>(parts));
  auto done = [&](int32_t part) {
    return stepDone[static_cast<size_t>((part + parts) % parts)].load(std::memory_order_acquire) != 0;
  };
  auto tryCommit = [&](int32_t part) {
    part = (part + parts) % parts;
    if (!done(part - 1) || !done(part) || !done(part + 1)) return;
    if (commitTaken[static_cast<size_t>(part)].exchange(1, std::memory_order_acq_rel) != 0) return;
    step.commit(firstRow(part), firstRow(part + 1), heldOf(part));
  };
  std::atomic<uint64_t> undecided{0};
  auto partStep = [&](int part) {
    undecided.fetch_add(step.step(firstRow(part), firstRow(part + 1), heldOf(part), rowCopies(width)),
                        std::memory_order_relaxed);
    // Sequentially consistent, so that of two neighbours finishing at once at
    // least one sees the other done.
    stepDone[static_cast<size_t>(part)].store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int32_t neighbour = part - 1; neighbour <= part + 1; ++neighbour) tryCommit(neighbour);
  };
  if (besideStep_) {
    pool_->runBeside(parts, partStep, besideStep_);
    besideStepDone_ = true;
  } else {
    pool_->run(parts, partStep);
  }
  undecidedCells_ += undecided.load(std::memory_order_relaxed);
  return this;
}

// --- occupancy -------------------------------------------------------------------

Femagent* FinSpace::getFemAgentAtXY(int32_t x, int32_t y) const { return femagentGrid->get(xnorm(x), ynorm(y)); }

Menagent* FinSpace::getMenAgentAtXY(int32_t x, int32_t y) const {
  const int32_t nx = xnorm(x);
  const int32_t ny = ynorm(y);
  // Most cells hold no male: the map says so without a lookup.
  if ((occupancy_[cellIndex(nx, ny)] & kMaleHere) == 0) return nullptr;
  return menagentGrid->get(nx, ny);
}

FinSpace* FinSpace::addMenAgentAtXY(Menagent* m, int32_t x, int32_t y) {
  if (m == nullptr) return this;
  const int32_t nx = xnorm(x);
  const int32_t ny = ynorm(y);
  m->x = nx;
  m->y = ny;
  const size_t cell = cellIndex(nx, ny);
  if ((occupancy_[cell] & kMaleHere) != 0) return this;
  menagentGrid->put(nx, ny, m);
  occupancy_[cell] |= kMaleHere;
  if (!placedMales_.empty() && placedMales_.back().cell > cell) malesSorted_ = false;
  placedMales_.push_back(PlacedMale{cell, m->getMenGam(), m});
  fin->put(nx, ny, detail::truncateToInt32(m->getMenFin()));
  return this;
}

FinSpace* FinSpace::addFemAgentAtXY(Femagent* f, int32_t x, int32_t y) {
  if (f == nullptr) return this;
  const int32_t nx = xnorm(x);
  const int32_t ny = ynorm(y);
  f->x = nx;
  f->y = ny;
  femagentGrid->put(nx, ny, f, f->gridSlot_);
  occupancy_[cellIndex(nx, ny)] |= kFemaleHere;
  return this;
}

FinSpace* FinSpace::removeFemAgent(Femagent* f) {
  if (f == nullptr) return this;
  const int32_t nx = xnorm(f->x);
  const int32_t ny = ynorm(f->y);
  if (femagentGrid->get(nx, ny) == f) {
    femagentGrid->put(nx, ny, nullptr, f->gridSlot_);
    occupancy_[cellIndex(nx, ny)] &= static_cast<uint8_t>(~kFemaleHere);
  }
  return this;
}

FinSpace* FinSpace::reserveAgents(int32_t males, int32_t females) {
  if (!fin) return this;
  try {
    if (males > 0) placedMales_.reserve(static_cast<size_t>(males));
    if (females > 0) femagentGrid->reserveObjects(static_cast<size_t>(females));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return this;
}

FinSpace* FinSpace::moveFemAgentToXY(Femagent* f, int32_t x, int32_t y) {
  removeFemAgent(f);
  return addFemAgentAtXY(f, x, y);
}

void FinSpace::prefetchFemaleSides(int32_t x, int32_t y) const {
  // Rows y - 1 and y + 1 at x; row y at x - 1 and x + 1 (mostly one line).
  const int32_t* field = fin->data();
  __builtin_prefetch(field + cellIndex(x, ynorm(y - 1)));
  __builtin_prefetch(field + cellIndex(x, ynorm(y + 1)));
  __builtin_prefetch(field + cellIndex(xnorm(x - 1), y));
  __builtin_prefetch(field + cellIndex(xnorm(x + 1), y));
}

void FinSpace::prefetchFemaleEntry(const Femagent* f) const { femagentGrid->prefetchObject(f->gridSlot_); }

uint32_t FinSpace::femaleEntryOf(const Femagent* f) const {
  return femagentGrid->slotHolds(f->gridSlot_, f) ? f->gridSlot_ : 0;
}

// --- probes ------------------------------------------------------------------------

void FinSpace::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("FinSpace")) return;
  platform::ClassProbeBuilder<FinSpace> c("FinSpace", "Object");
  // The size is set through setSizeX:Y:, which refuses it once the lattices
  // exist: a lattice walked with a size other than its own would be read and
  // written out of its bounds.
  c.field("xsize", &FinSpace::xsize, [](FinSpace& space, int32_t width) { space.setSizeXY(width, space.ysize); })
      .field("ysize", &FinSpace::ysize, [](FinSpace& space, int32_t height) { space.setSizeXY(space.xsize, height); })
      .field("ep", &FinSpace::ep)
      .field("betf", &FinSpace::betf)
      .field("betm", &FinSpace::betm)
      .field("deltm", &FinSpace::deltm)
      .field("fin", &FinSpace::fin)
      .field("finww", &FinSpace::finww)
      .field("menagentGrid", &FinSpace::menagentGrid)
      .field("femagentGrid", &FinSpace::femagentGrid);
  c.operation("createEnd", &FinSpace::createEnd)
      .operation("stepRFin", &FinSpace::stepRFin)
      .operation("getFinAtX:Y:", &FinSpace::getFinAtXY)
      .operation("getFemAgentAtX:Y:", &FinSpace::getFemAgentAtXY)
      .operation("getMenAgentAtX:Y:", &FinSpace::getMenAgentAtXY)
      .operation("addMenAgent:atX:Y:", &FinSpace::addMenAgentAtXY)
      .operation("addFemAgent:atX:Y:", &FinSpace::addFemAgentAtXY)
      .operation("removeFemAgent:", &FinSpace::removeFemAgent)
      .operation("moveFemAgent:toX:Y:", &FinSpace::moveFemAgentToXY)
      .operation("setSizeX:Y:", &FinSpace::setSizeXY)
      .operation("setEp:", &FinSpace::setEp)
      .operation("getEp", &FinSpace::getEp)
      .operation("setBetf:", &FinSpace::setBetf)
      .operation("getBetf", &FinSpace::getBetf)
      .operation("setBetm:", &FinSpace::setBetm)
      .operation("getBetm", &FinSpace::getBetm)
      .operation("setDelt:", &FinSpace::setDelt)
      .operation("getDelt", &FinSpace::getDelt)
      .operation("getSizeX", &FinSpace::getSizeX)
      .operation("getSizeY", &FinSpace::getSizeY)
      .operation("getFemAgentGrid", &FinSpace::getFemAgentGrid)
      .operation("getMenAgentGrid", &FinSpace::getMenAgentGrid)
      .operation("getFinValues", &FinSpace::getFinValues)
      .operation("xnorm:", &FinSpace::xnorm)
      .operation("ynorm:", &FinSpace::ynorm);
  registry.add(c.build());
}

}  // namespace model
