#include "model/FinSpace.h"

#include <unistd.h>

#include <cstring>
#include <limits>
#include <new>

#include "model/Femagent.h"
#include "model/FieldArithmetic.h"
#include "model/Menagent.h"
#include "platform/Errors.h"

// Sections: creation; field update (coefficients, one row, the whole step);
// occupancy; probes.

namespace model {

namespace detail {

uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace detail

namespace {

constexpr const char* kInvalidSize = "FinSpace was created with an invalid size\n";
constexpr const char* kSizeTooLarge = "FinSpace was created with a size too large to allocate\n";

// Bytes per cell of the four lattices: fin, finww, and the two grids.
constexpr uint64_t kBytesPerCell = 2 * sizeof(int32_t) + sizeof(Menagent*) + sizeof(Femagent*);

}  // namespace

FinSpace::FinSpace() { registerProbes(platform::probeRegistry()); }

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
  const uint64_t physical = detail::physicalMemoryBytes();
  if (cells > std::numeric_limits<uint64_t>::max() / kBytesPerCell ||
      (physical != 0 && cells * kBytesPerCell > physical)) {
    platform::raiseError(platform::kInvalidCombination, kSizeTooLarge);
  }
  fin = platform::IntLattice::tryCreate(xsize, ysize);
  if (fin) finww = platform::IntLattice::tryCreate(xsize, ysize);
  if (finww) femagentGrid = platform::ObjectGrid<Femagent>::tryCreate(xsize, ysize);
  if (femagentGrid) menagentGrid = platform::ObjectGrid<Menagent>::tryCreate(xsize, ysize);
  bool rowsAllocated = false;
  if (menagentGrid) {
    try {
      rowBuffers_.assign(3 * static_cast<size_t>(xsize), 0);
      rowsAllocated = true;
    } catch (const std::bad_alloc&) {
    }
  }
  if (!rowsAllocated) {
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
};

StepCoefficients readCoefficients(const FinSpace& space) {
  const double betta = detail::kBettaDefault;
  const double bettaMale = static_cast<double>(static_cast<long double>(space.getBetm()) + betta);
  const double bettaFemale = static_cast<double>(static_cast<long double>(betta) - space.getBetf());
  const double bettaBoth = static_cast<double>(static_cast<long double>(bettaMale) - space.getBetf());
  return StepCoefficients{space.getEp(), betta, bettaMale, bettaFemale, bettaBoth, detail::kGammaDefault,
                          space.getDelt()};
}

// A cell that holds an agent: the male's gamma and delta, the adjusted betta.
inline int32_t agentCell(int32_t here, int64_t laplacian, const Menagent* male, const Femagent* female,
                         const StepCoefficients& c) {
  if (male != nullptr) {
    const long double betta = female != nullptr ? c.bettaBoth : c.bettaMale;
    const long double value = detail::fieldNewValue(here, laplacian, c.epsilon, betta, male->getMenGam());
    return detail::storeFieldValue(value + c.delta);
  }
  return detail::storeFieldValue(detail::fieldNewValue(here, laplacian, c.epsilon, c.bettaFemale, c.gammaFree));
}

inline int32_t cellValue(int32_t here, int64_t laplacian, const Menagent* male, const Femagent* female,
                         const StepCoefficients& c) {
  // delta is 0 on a cell without a male: adding it changes no value that
  // survives the clamp and the truncation, so it is left out there.
  if (__builtin_expect((male != nullptr) | (female != nullptr), 0)) return agentCell(here, laplacian, male, female, c);
  return detail::storeFieldValue(detail::fieldNewValue(here, laplacian, c.epsilon, c.bettaFree, c.gammaFree));
}

inline int64_t laplacianOf(int32_t north, int32_t west, int32_t south, int32_t east, int32_t here) {
  return static_cast<int64_t>(north) + west + south + east - 4 * static_cast<int64_t>(here);
}

// One row of the update. `here` holds the row's old values (a copy), `south`
// and `north` the old rows y - 1 and y + 1; `out` receives the new values and
// `display` their display values. The two border columns wrap; the interior
// needs no wrapping.
void stepRow(const int32_t* __restrict south, const int32_t* __restrict here, const int32_t* __restrict north,
             int32_t* __restrict out, int32_t* __restrict display, Menagent* const* __restrict men,
             Femagent* const* __restrict women, int32_t width, const StepCoefficients& c) {
  auto border = [&](int32_t x) {
    const int32_t west = here[x == 0 ? width - 1 : x - 1];
    const int32_t east = here[x == width - 1 ? 0 : x + 1];
    const int32_t value = cellValue(here[x], laplacianOf(north[x], west, south[x], east, here[x]), men[x], women[x], c);
    out[x] = value;
    display[x] = detail::displayValue(value);
  };
  border(0);
  for (int32_t x = 1; x < width - 1; ++x) {
    const int32_t value =
        cellValue(here[x], laplacianOf(north[x], here[x - 1], south[x], here[x + 1], here[x]), men[x], women[x], c);
    out[x] = value;
    display[x] = detail::displayValue(value);
  }
  if (width > 1) border(width - 1);
}

}  // namespace

// Every new value depends on the old field alone. The step runs row by row
// in one pass: before row y is overwritten its old values are copied aside,
// so row y + 1 still sees them as its south neighbours, and the old first row
// is kept for the last row's north neighbours. Each row writes its new values
// into `fin` and their display values into `finww` at once, which leaves both
// lattices exactly as the two passes (new values into finww, then finww into
// fin and display values into finww) would.
FinSpace* FinSpace::stepRFin() {
  const StepCoefficients c = readCoefficients(*this);
  const int32_t width = xsize;
  const int32_t height = ysize;
  const size_t rowLength = static_cast<size_t>(width);
  int32_t* field = fin->data();
  int32_t* display = finww->data();
  Menagent* const* men = menagentGrid->data();
  Femagent* const* women = femagentGrid->data();

  int32_t* firstOld = rowBuffers_.data();
  int32_t* previousOld = firstOld + rowLength;
  int32_t* currentOld = previousOld + rowLength;
  std::memcpy(firstOld, field, rowLength * sizeof(int32_t));
  for (int32_t y = 0; y < height; ++y) {
    const size_t offset = static_cast<size_t>(y) * rowLength;
    int32_t* row = field + offset;
    std::memcpy(currentOld, row, rowLength * sizeof(int32_t));
    const int32_t* south;
    if (y > 0) south = previousOld;
    else if (height > 1) south = field + static_cast<size_t>(height - 1) * rowLength;  // not yet overwritten
    else south = currentOld;
    const int32_t* north = y + 1 < height ? row + rowLength : firstOld;
    stepRow(south, currentOld, north, row, display + offset, men + offset, women + offset, width, c);
    std::swap(previousOld, currentOld);
  }
  return this;
}

// --- occupancy -------------------------------------------------------------------

Femagent* FinSpace::getFemAgentAtXY(int32_t x, int32_t y) const { return femagentGrid->get(xnorm(x), ynorm(y)); }

Menagent* FinSpace::getMenAgentAtXY(int32_t x, int32_t y) const { return menagentGrid->get(xnorm(x), ynorm(y)); }

FinSpace* FinSpace::addMenAgentAtXY(Menagent* m, int32_t x, int32_t y) {
  if (m == nullptr) return this;
  const int32_t nx = xnorm(x);
  const int32_t ny = ynorm(y);
  m->x = nx;
  m->y = ny;
  if (menagentGrid->get(nx, ny) != nullptr) return this;
  menagentGrid->put(nx, ny, m);
  fin->put(nx, ny, detail::truncateToInt32(m->getMenFin()));
  return this;
}

FinSpace* FinSpace::addFemAgentAtXY(Femagent* f, int32_t x, int32_t y) {
  if (f == nullptr) return this;
  const int32_t nx = xnorm(x);
  const int32_t ny = ynorm(y);
  f->x = nx;
  f->y = ny;
  femagentGrid->put(nx, ny, f);
  return this;
}

FinSpace* FinSpace::removeFemAgent(Femagent* f) {
  if (f == nullptr) return this;
  const int32_t nx = xnorm(f->x);
  const int32_t ny = ynorm(f->y);
  if (femagentGrid->get(nx, ny) == f) femagentGrid->put(nx, ny, nullptr);
  return this;
}

FinSpace* FinSpace::moveFemAgentToXY(Femagent* f, int32_t x, int32_t y) {
  removeFemAgent(f);
  return addFemAgentAtXY(f, x, y);
}

// --- probes ------------------------------------------------------------------------

void FinSpace::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("FinSpace")) return;
  platform::ClassProbeBuilder<FinSpace> c("FinSpace", "Object");
  c.field("xsize", &FinSpace::xsize)
      .field("ysize", &FinSpace::ysize)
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
