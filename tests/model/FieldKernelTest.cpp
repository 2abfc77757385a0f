// The kernels of the agent-free cells against the x87 reference: a seeded
// table of random cells (model coefficients, decimal grids, values up to
// 2^31 - 1, uniform neighbourhoods, results within 2^-40 of an integer), the
// hard cases of the method, the cells that hold agents (each with its own
// coefficients) and their hard cases, the display values, the step's worked
// values through each kernel, the share of real cells the filter decides,
// and the choice of the kernel.
#include "model/FieldKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/FieldArithmetic.h"
#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "tests/model/ModelTestSupport.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

using testing::supportedFieldKernels;

// Cells with their own neighbours, as the kernels take them.
struct CellTable {
  // The five vectors run in parallel: index i in each belongs to the same cell. They have equal
  // length as long as add() is the only writer.
  std::vector<int32_t> north, west, south, east, here;
  void add(int32_t n, int32_t w, int32_t s, int32_t e, int32_t h) {
    north.push_back(n);
    west.push_back(w);
    south.push_back(s);
    east.push_back(e);
    here.push_back(h);
  }
  size_t size() const { return here.size(); }
  // Hands out pointers into the table and into `out`, copying nothing. `out` must already hold
  // first + count elements, and a later add() may move the vectors and leave the view dangling.
  // Results land at the cells' own indices, so runs over parts of the table fill one result in
  // place.
  detail::FreeCells cells(std::vector<int32_t>& out, size_t first, size_t count) const {
    return {north.data() + first, west.data() + first, south.data() + first, east.data() + first,
            here.data() + first, out.data() + first, count};
  }
};

// What one pass over a table gave: the value of each cell, and the sum of the counts the kernel
// returned for cells its filter could not decide.
struct KernelRun {
  std::vector<int32_t> values;
  size_t undecided = 0;
};

// The table through a kernel, in runs of varying length so that every tail
// of a vector is met.
KernelRun runKernel(FieldKernel kernel, const CellTable& table, double epsilon) {
  // Filled with -1 because results below zero come out as 0: a cell the kernel skips keeps a value
  // that the comparison with the reference reports.
  KernelRun run{std::vector<int32_t>(table.size(), -1), 0};
  size_t first = 0;
  // Lengths go 1, 2, ..., 37 and start again at 1, since 37 % 37 + 1 is 1. One round covers 703
  // cells, an odd number, so the next round starts at other offsets within a vector. For a vector
  // of eight, the run of 37 is four full vectors and a tail of five.
  for (size_t length = 1; first < table.size(); length = length % 37 + 1) {
    // The last run is cut to what is left, so the views never reach past the table.
    const size_t count = std::min(length, table.size() - first);
    run.undecided += detail::stepFreeCells(kernel, table.cells(run.values, first, count), epsilon);
    first += count;
  }
  return run;
}

// Works out the expected values one cell at a time, without runs or vectors, so that a slip in a
// kernel's batching cannot enter both sides of the comparison.
std::vector<int32_t> referenceValues(const CellTable& table, double epsilon) {
  std::vector<int32_t> values(table.size());
  for (size_t i = 0; i < table.size(); ++i)
    values[i] = detail::x87FreeCell(table.north[i], table.west[i], table.south[i], table.east[i], table.here[i],
                                    epsilon);
  return values;
}

void expectSameValues(const CellTable& table, const std::vector<int32_t>& expected, const std::vector<int32_t>& got) {
  // Counts every mismatch but prints only the first five with their neighbours: a broken kernel
  // could otherwise print tens of thousands of cells. The final check on the count still fails for
  // all of them.
  size_t mismatches = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (++mismatches <= 5)
      ADD_FAILURE() << "cell " << i << ": here " << table.here[i] << " N " << table.north[i] << " W "
                    << table.west[i] << " S " << table.south[i] << " E " << table.east[i] << ": " << got[i]
                    << " where the x87 gives " << expected[i];
  }
  EXPECT_EQ(mismatches, 0u);
}

// The exact real value of a cell, in 113-bit arithmetic: every term is a
// multiple of 2^-72 below 2^43, so the sum is exact.
__float128 exactValue(int32_t n, int32_t w, int32_t s, int32_t e, int32_t h, double epsilon) {
  const __float128 here = h;
  // The first operand is widened to 64 bits before the others are added, so the whole sum is
  // 64-bit. Four neighbours of 2^31 - 1 reach nearly 2^33, which would overflow int32.
  const __float128 laplacian = static_cast<__float128>(static_cast<int64_t>(n) + w + s + e - 4 * int64_t{h});
  // The square is rounded to double before it enters the wide sum, so the result is exact from the
  // rounded square on. Up to |h| = 94906265 the square fits into 53 bits and the rounding changes
  // nothing.
  const double square = static_cast<double>(h) * static_cast<double>(h);
  return here + static_cast<__float128>(epsilon) * laplacian + static_cast<__float128>(detail::kBettaDefault) * here -
         static_cast<__float128>(detail::kGammaDefault) * static_cast<__float128>(square);
}

// --- the seeded table -----------------------------------------------------------------

constexpr int32_t kLargestValue = std::numeric_limits<int32_t>::max();

// How a random cell is drawn; randomTable() has one branch for each kind. Only nearInteger aims at
// values the filter can hardly decide, and the test holds it to looser bounds than the others.
enum class Neighbourhood { smallValues, modelRange, wholeRange, uniform, nearInteger };

// One table and the coefficients to run it with. Each epsilon is applied to the same cells, so a
// case checks cells times epsilons.size() values.
struct TableCase {
  const char* name;
  Neighbourhood kind;
  size_t cells;
  std::vector<double> epsilons;
};

// The sanitizer lanes take a tenth of each table.
size_t tableCells(size_t cells) {
  // Unset, empty and exactly "0" mean a full table; every other value takes the tenth, for example
  // 4000 cells become 400.
  const char* value = std::getenv("FINWORLD_SANITIZED");
  return value != nullptr && *value != '\0' && std::string(value) != "0" ? cells / 10 : cells;
}

CellTable randomTable(const TableCase& c, uint32_t seed) {
  // The same seed repeats the table within one build. Another compiler may give other cells, as
  // the standard leaves open the distributions' algorithms and the order in which the arguments of
  // add() are drawn. The value checks do not mind, because their reference is computed from the
  // same table.
  std::mt19937 rng(seed);
  CellTable table;
  auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); };
  for (size_t i = 0; i < tableCells(c.cells); ++i) {
    switch (c.kind) {
      case Neighbourhood::smallValues:
        table.add(uniform(0, 60), uniform(0, 60), uniform(0, 60), uniform(0, 60), uniform(0, 60));
        break;
      case Neighbourhood::modelRange:
        table.add(uniform(0, 3000), uniform(0, 3000), uniform(0, 3000), uniform(0, 3000), uniform(0, 3000));
        break;
      case Neighbourhood::wholeRange: {
        // Magnitudes spread over every binade up to 2^31 - 1, a few negative.
        auto value = [&] {
          // Shifted in 64 bits because the exponent goes up to 31: 2^31 - 1 fits into int32, but
          // 2^31 on the way there does not. Drawing the exponent first gives small magnitudes the
          // same share as large ones; a plain draw over the range would hardly ever fall below a
          // million.
          const int32_t top = static_cast<int32_t>((int64_t{1} << uniform(1, 31)) - 1);
          const int32_t v = uniform(0, top);
          // One value in sixteen has its sign turned. The negation cannot overflow, as v is at
          // least 0.
          return uniform(0, 15) == 0 ? -v : v;
        };
        table.add(value(), value(), value(), value(), value());
        break;
      }
      case Neighbourhood::uniform: {
        const int32_t v = uniform(0, 3) == 0 ? uniform(0, kLargestValue) : uniform(0, 5000);
        const int32_t d = uniform(0, 2) == 0 ? 0 : uniform(-3, 3);
        // v + d and v - d cancel, so the four neighbours sum to 4v and the Laplacian is 0 for
        // every d: with v = 1000 and d = 3, 1000 + 1003 + 1000 + 997 - 4000 = 0. The exact value
        // then depends on the cell alone, whatever epsilon is.
        table.add(v, v + d, v, v - d, v);
        break;
      }
      case Neighbourhood::nearInteger: {
        // A multiple of 1000 (0.99 h - 1e-6 h^2 an integer but for the
        // coefficients' representation errors) with a Laplacian that a
        // decimal epsilon turns into an integer but for its own.
        const int32_t h = 1000 * (uniform(0, 4) == 0 ? uniform(0, 2000000) : uniform(0, 1000));
        // A multiple of 100 makes k / 100 times l a whole number but for the error of the double:
        // 0.13 * 300 is 39.
        const int32_t l = 100 * uniform(-200, 200);
        // The Laplacian l sits on one neighbour or is split between two. With h = 3000 and l = 500
        // the pair is 3500 and 3000, or 3250 and 3250; both add up to 2h + l, and the other two
        // neighbours equal h, which leaves exactly l.
        const int32_t n = uniform(0, 4) == 0 ? h + l : h + l / 2;
        const int32_t w = n == h + l ? h : h + l - l / 2;
        table.add(n, w, h, h, h);
        break;
      }
    }
  }
  return table;
}

TEST(FieldKernel, RandomCellsGiveTheX87Values) {
  std::vector<double> decimalGrid;
  // Dividing gives the double nearest to the decimal, the same as the literal 0.05 for k = 5. A
  // product k * 0.01 would add the error of 0.01 to the rounding.
  for (int k = 0; k <= 25; ++k) decimalGrid.push_back(k / 100.0);
  // ep as the model's parameter windows and designs give it: the default,
  // decimal grids, uniform draws, dyadic values.
  std::mt19937 epsilonRng(5);
  std::vector<double> drawn;
  for (int k = 0; k < 12; ++k) drawn.push_back(std::uniform_real_distribution<double>(0.0, 0.25)(epsilonRng));
  const TableCase cases[] = {
      {"small values, decimal grid", Neighbourhood::smallValues, 4000, decimalGrid},
      {"the model's range, drawn coefficients", Neighbourhood::modelRange, 20000, drawn},
      {"the whole int32 range", Neighbourhood::wholeRange, 40000, {0.05, 0.13, 0.2, 0.25, 1e-3, 0.7}},
      {"uniform neighbourhoods", Neighbourhood::uniform, 25000, {0.0, 0.05, 0.1, 0.25}},
      {"near an integer", Neighbourhood::nearInteger, 20000, decimalGrid},
  };
  for (FieldKernel kernel : supportedFieldKernels()) {
    // The seed starts again at 1 for each kernel and rises by one a case, so all kernels meet the
    // same tables.
    uint32_t seed = 1;
    for (const TableCase& c : cases) {
      const CellTable table = randomTable(c, seed++);
      // Both counts gather over all epsilons of the case and are judged once after the loop,
      // against table size times number of epsilons.
      size_t undecided = 0;
      size_t nearInteger = 0;
      for (double epsilon : c.epsilons) {
        SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", " << c.name << ", ep " << epsilon);
        const KernelRun run = runKernel(kernel, table, epsilon);
        expectSameValues(table, referenceValues(table, epsilon), run.values);
        undecided += run.undecided;
        if (c.kind == Neighbourhood::nearInteger) {
          for (size_t i = 0; i < table.size(); ++i) {
            const __float128 t = exactValue(table.north[i], table.west[i], table.south[i], table.east[i],
                                            table.here[i], epsilon);
            // The distance to the nearest integer. Cells that hit an integer exactly are left out
            // below, since the aim is to prove that the table holds values just beside one, where
            // a rounding decides the result.
            const __float128 apart = t - static_cast<__float128>(std::llround(static_cast<double>(t)));
            if (apart != 0 && apart < 0x1p-40 && apart > -0x1p-40) ++nearInteger;
          }
        }
      }
      SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", " << c.name);
      const size_t cells = table.size() * c.epsilons.size();
      if (kernel == FieldKernel::x87) {
        // The x87 kernel has no filter that could leave a cell open, so its count must stay 0.
        EXPECT_EQ(undecided, 0u);
      } else if (c.kind == Neighbourhood::nearInteger) {
        // The hard cells are there, and some are still decided.
        EXPECT_GT(nearInteger, cells / 10);
        EXPECT_LT(undecided, cells);
      } else {
        // Half a percent may stay undecided: 4000 cells with 26 epsilons make 104000 values, of
        // which at most 520 may. The + 1 keeps the bound above zero when the tables are small.
        EXPECT_LT(undecided, cells / 200 + 1) << "the filter must decide nearly every cell";
      }
    }
  }
}

// --- the hard cases -------------------------------------------------------------------

TEST(FieldKernel, HardCasesGiveTheX87Values) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each row is one cell whose result was worked out apart from the code. The fraction is cut off
  // and the result kept within 0 and 2^31 - 1: 0.05 * (2^31 - 1) is 107374182.35 and gives
  // 107374182. The rows with an epsilon that is not finite fix the ends: plus infinity times a
  // positive Laplacian gives the largest value, a negative product gives 0, and so does not a
  // number.
  struct {
    const char* name;
    int32_t north, west, south, east, here;
    double epsilon;
    int32_t expected;  // worked by hand
    bool decided;      // whether the vector filter must decide it
  } cases[] = {
      // 989 - 1.63e-16: the x87 rounds it below 989, plain doubles would not.
      {"uniform 1000", 1000, 1000, 1000, 1000, 1000, 0.05, 988, false},
      // 0.25 * 4 = 1 exactly: no bound can separate 1 from its neighbours.
      {"ep 0.25 on an empty cell", 4, 0, 0, 0, 0, 0.25, 1, true},
      {"ep 0.25, one short", 3, 0, 0, 0, 0, 0.25, 0, true},
      // 0.05 * 20 is 1 + 2^-54 in the x87.
      {"0.05 * 20", 5, 5, 5, 5, 0, 0.05, 1, true},
      {"zero among zeros", 0, 0, 0, 0, 0, 0.05, 0, true},
      {"uniform 1", 1, 1, 1, 1, 1, 0.05, 0, true},
      {"10 among 10", 10, 10, 10, 10, 10, 0.05, 9, true},
      {"largest value among zeros", 0, 0, 0, 0, kLargestValue, 0.05, 0, true},
      {"largest value beside the cell", kLargestValue, 0, 0, 0, 0, 0.05, 107374182, true},
      // 0.2 * 4 * (2^31 - 1) = 1717986917.6
      {"every neighbour largest", kLargestValue, kLargestValue, kLargestValue, kLargestValue, 0, 0.2, 1717986917, true},
      {"ep not a number", 7, 0, 0, 0, 100, std::nan(""), 0, false},
      {"ep infinite, L > 0", 1000, 0, 0, 0, 0, inf, kLargestValue, false},
      {"ep infinite, L < 0", 0, 0, 0, 0, 100, inf, 0, false},
      {"ep minus infinity", 1000, 0, 0, 0, 0, -inf, 0, false},
      {"ep tiny", 1000, 0, 0, 0, 7, 0x1p-1000, 6, false},
  };
  for (FieldKernel kernel : supportedFieldKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", " << c.name);
      // A full vector and a tail of every kernel: the case in every lane.
      CellTable table;
      for (int lane = 0; lane < 11; ++lane) table.add(c.north, c.west, c.south, c.east, c.here);
      const KernelRun run = runKernel(kernel, table, c.epsilon);
      const int32_t x87 = detail::x87FreeCell(c.north, c.west, c.south, c.east, c.here, c.epsilon);
      // Two separate checks: this one holds the reference to the hand-worked value, the next holds
      // each lane of the kernel to the reference. Which of them fails tells whether the arithmetic
      // or the vector code is off.
      EXPECT_EQ(x87, c.expected);
      for (int32_t v : run.values) EXPECT_EQ(v, x87);
      if (kernel != FieldKernel::x87) {
        // All cells of the table are alike, so the filter must decide either all of them or none;
        // a count in between means that the lanes or the tail are treated differently.
        EXPECT_EQ(run.undecided, c.decided ? 0u : table.size());
      }
    }
  }
}

// --- cells that hold agents -------------------------------------------------------------

// Cells with their own coefficients, as the agent kernels take them.
struct AgentTable {
  // The neighbours and the cell's value reuse CellTable; the vectors below are parallel to it, so
  // rows must go in through this add() and not through cells.add().
  CellTable cells;
  std::vector<double> betta, gamma, delta;
  // Bytes and not vector<bool>, which packs its elements and has no data() to pass to a kernel.
  std::vector<uint8_t> male;
  void add(int32_t n, int32_t w, int32_t s, int32_t e, int32_t h, double b, double g, double d, bool isMale) {
    cells.add(n, w, s, e, h);
    betta.push_back(b);
    gamma.push_back(g);
    // Delta belongs to the male: without one, 0 is stored whatever the caller passed, so callers
    // may hand in the drawn delta for females too.
    delta.push_back(isMale ? d : 0.0);
    male.push_back(isMale ? 1 : 0);
  }
  detail::AgentCells view(std::vector<int32_t>& out, size_t first, size_t count) const {
    const CellTable& t = cells;
    return {t.north.data() + first, t.west.data() + first, t.south.data() + first, t.east.data() + first,
            t.here.data() + first, betta.data() + first, gamma.data() + first, delta.data() + first,
            male.data() + first, out.data() + first, count};
  }
};

// Cuts the table into the same run lengths as runKernel(), here for the kernels that read betta,
// gamma and delta per cell.
KernelRun runAgentKernel(FieldKernel kernel, const AgentTable& table, double epsilon) {
  KernelRun run{std::vector<int32_t>(table.cells.size(), -1), 0};
  size_t first = 0;
  for (size_t length = 1; first < table.cells.size(); length = length % 37 + 1) {
    const size_t count = std::min(length, table.cells.size() - first);
    run.undecided += detail::stepAgentCells(kernel, table.view(run.values, first, count), epsilon);
    first += count;
  }
  return run;
}

std::vector<int32_t> agentReference(const AgentTable& table, double epsilon) {
  std::vector<int32_t> values(table.cells.size());
  // One view over the whole table, from which the reference reads cell i by its index, so the
  // coefficients come from the same arrays that the kernels read.
  const detail::AgentCells all = table.view(values, 0, values.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = detail::x87AgentCell(all, i, epsilon);
  return values;
}

// The betta of a cell as the step rounds it: the male's (betm - 0.01), then
// the female's (minus betf).
double adjustedBetta(double betm, double betf, bool isMale, bool female) {
  // Each sum is formed in long double and rounded to double before the next, because the order and
  // the roundings settle the last bit. With betm 0.5 and betf 0.7, a cell with both agents goes
  // from -0.01 to 0.49 and then to -0.21.
  long double b = detail::kBettaDefault;
  if (isMale) b = static_cast<double>(b + betm);
  if (female) b = static_cast<double>(b - betf);
  return static_cast<double>(b);
}

TEST(FieldKernel, AgentCellsGiveTheX87Values) {
  std::mt19937 rng(11);
  auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); };
  auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
  AgentTable table;
  for (size_t i = 0; i < tableCells(60000); ++i) {
    // 0 is a male alone, 1 a female alone, 2 both; the two flags below are each false for just one
    // of the three.
    const int kind = uniform(0, 2);  // male, female, both
    const bool isMale = kind != 1;
    const bool female = kind != 0;
    // betm and betf on the windows' decimal grid or drawn; menGam as drawn.
    const double betm = uniform(0, 1) == 0 ? uniform(0, 20) / 10.0 : real(0.0, 2.0);
    const double betf = uniform(0, 1) == 0 ? uniform(0, 20) / 10.0 : real(0.0, 2.0);
    const double gamma = isMale ? real(0.0001, 0.001) : detail::kGammaDefault;
    const double delta = uniform(0, 3) == 0 ? uniform(0, 4) * 0.5 : 1.0;
    // A fifth of the cells draw from the whole range; the others are split evenly between values
    // up to 60 and up to 3000.
    const int32_t top = uniform(0, 4) == 0 ? std::numeric_limits<int32_t>::max() : uniform(0, 1) == 0 ? 60 : 3000;
    int32_t h = uniform(0, top);
    // A plain draw up to 3000 would seldom give an empty cell, where the betta and gamma terms
    // vanish and only diffusion and delta are left.
    if (uniform(0, 9) == 0) h = 0;
    // One value for all four neighbours, used by the uniform branch below. There the cell itself
    // also takes v half of the time, which makes the Laplacian 0.
    const int32_t v = uniform(0, top);
    if (uniform(0, 2) == 0) {
      // Near an integer: h and L multiples of 100, betm, betf and menGam on
      // decimal grids, so that every term is an integer but for the
      // coefficients' representation errors.
      const int32_t here = 100 * uniform(0, 300);
      // The whole Laplacian sits on the north neighbour, the other three equal the cell. With l =
      // 300 and epsilon 0.05 the diffusion term is 15 but for the error of 0.05.
      const int32_t l = 100 * uniform(-100, 100);
      const double gridGamma = isMale ? uniform(1, 10) * 0.0001 : detail::kGammaDefault;
      table.add(here + l, here, here, here, here, adjustedBetta(uniform(0, 20) / 10.0, uniform(0, 20) / 10.0, isMale, female),
                gridGamma, uniform(0, 4) * 0.5, isMale);
    } else if (uniform(0, 5) == 0)
      table.add(v, v, v, v, uniform(0, 1) == 0 ? v : h, adjustedBetta(betm, betf, isMale, female), gamma, delta, isMale);
    else
      table.add(uniform(0, top), uniform(0, top), uniform(0, top), uniform(0, top), h,
                adjustedBetta(betm, betf, isMale, female), gamma, delta, isMale);
  }
  for (FieldKernel kernel : supportedFieldKernels()) {
    for (double epsilon : {0.05, 0.0, 0.1, 0.25, 0.13, 1e-3}) {
      SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", ep " << epsilon);
      const KernelRun run = runAgentKernel(kernel, table, epsilon);
      expectSameValues(table.cells, agentReference(table, epsilon), run.values);
      if (kernel != FieldKernel::x87) {
        // Far looser than the bound for agent-free cells, because about a third of this table is
        // built to lie near an integer, where the filter may give up.
        EXPECT_LT(run.undecided, table.cells.size() / 2);
      }
    }
  }
}

TEST(FieldKernel, AgentHardCasesGiveTheX87Values) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // A male alone gets -0.01 + 0.5 = 0.49, so his cell counts 1.49 times its value; a female alone
  // gets -0.01 - 0.7 = -0.71, which leaves 0.29. The argument of the agent that is not there is
  // ignored.
  const double bm = adjustedBetta(0.5, 0.7, true, false);
  const double bf = adjustedBetta(0.5, 0.7, false, true);
  // Worked like the agent-free rows. "gamma tiny": the Laplacian is 1000 - 28 = 972, times 0.05 is
  // 48.6; with 1.49 * 7 = 10.43 and delta 1 that makes 60.03, so 60. An infinite betta on an empty
  // cell is infinity times 0, not a number, and gives 0, while on a cell of 10 it gives the
  // largest value.
  struct {
    const char* name;
    int32_t north, west, south, east, here;
    double betta, gamma, delta;
    bool male;
    double epsilon;
    int32_t expected;  // worked by hand
    bool decided;      // whether the vector filter must decide it
  } cases[] = {
      // 0 + 1 exactly: an integer, decided by the second chance.
      {"deltm 1 on a zero cell", 0, 0, 0, 0, 0, bm, 0.0005, 1.0, true, 0.05, 1, true},
      {"deltm 1, 0.25 * 4 beside", 4, 0, 0, 0, 0, bm, 0.0005, 1.0, true, 0.25, 2, true},
      {"a female on a zero cell", 0, 0, 0, 0, 0, bf, detail::kGammaDefault, 0.0, false, 0.05, 0, true},
      // 1.49 * 100 - 0.0005 * 10^4 + 1 = 145
      {"a male at 100", 100, 100, 100, 100, 100, bm, 0.0005, 1.0, true, 0.05, 144, false},
      // 1490 - 200 + 1 but for the coefficients' representation: 1.8e-14
      // below 1291, nearer than the bound.
      {"a male at 1000", 1000, 1000, 1000, 1000, 1000, bm, 0.0002, 1.0, true, 0.05, 1290, false},
      // 290 - 1, 4e-14 above 289.
      {"a female at 1000", 1000, 1000, 1000, 1000, 1000, bf, detail::kGammaDefault, 0.0, false, 0.05, 289, false},
      // 10 - 2 - 7.1 - 1e-4
      {"a female at 10", 0, 0, 0, 0, 10, bf, detail::kGammaDefault, 0.0, false, 0.05, 0, true},
      {"delta not a number", 0, 0, 0, 0, 10, bm, 0.0005, nan, true, 0.05, 0, false},
      {"delta infinite", 0, 0, 0, 0, 10, bm, 0.0005, inf, true, 0.05, std::numeric_limits<int32_t>::max(), false},
      {"gamma infinite", 0, 0, 0, 0, 10, bm, inf, 1.0, true, 0.05, 0, false},
      {"gamma not a number, empty cell", 0, 0, 0, 0, 0, bm, nan, 1.0, true, 0.05, 0, false},
      {"betta infinite", 0, 0, 0, 0, 10, inf, 0.0005, 1.0, true, 0.05, std::numeric_limits<int32_t>::max(), false},
      {"betta infinite, empty cell", 0, 0, 0, 0, 0, inf, 0.0005, 1.0, true, 0.05, 0, false},
      {"gamma tiny", 1000, 0, 0, 0, 7, bm, 0x1p-1070, 1.0, true, 0.05, 60, true},
  };
  for (FieldKernel kernel : supportedFieldKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", " << c.name);
      AgentTable table;
      for (int lane = 0; lane < 11; ++lane)
        table.add(c.north, c.west, c.south, c.east, c.here, c.betta, c.gamma, c.delta, c.male);
      const KernelRun run = runAgentKernel(kernel, table, c.epsilon);
      const std::vector<int32_t> x87 = agentReference(table, c.epsilon);
      // The first cell speaks for the table, since all its rows are the same; the loop after it
      // compares every lane.
      EXPECT_EQ(x87[0], c.expected);
      for (size_t i = 0; i < run.values.size(); ++i) EXPECT_EQ(run.values[i], x87[i]);
      if (kernel != FieldKernel::x87) {
        EXPECT_EQ(run.undecided, c.decided ? 0u : table.cells.size());
      }
    }
  }
}

TEST(FieldKernel, DisplayValuesInEachKernel) {
  // Every start and length around the vectors' widths, and values on both
  // sides of 50.
  std::vector<int32_t> values;
  // The remainder runs through 0 to 60 and then 0 to 58, so both sides of 50 turn up in many
  // positions. With the two large values the table has 122 entries.
  for (int32_t v = 0; v < 120; ++v) values.push_back(v % 61);
  values.push_back(std::numeric_limits<int32_t>::max());
  values.push_back(1000000);
  for (FieldKernel kernel : supportedFieldKernels()) {
    if (kernel == FieldKernel::x87) continue;
    for (bool stream : {false, true}) {
      for (bool store : {false, true}) {
        for (size_t first = 0; first < 17; ++first) {
          SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << (stream ? ", streamed" : "")
                                            << (store ? ", stored" : "") << ", from " << first);
          // Aligned to 64 bytes, or sixteen int32, so that display + first % 16 meets each
          // possible offset within such a block. Both arrays are longer than the 122 values, which
          // leaves room for the marker checked behind the last one.
          alignas(64) int32_t display[128];
          alignas(64) int32_t field[128];
          // The -1 marks elements nobody wrote. It shows values that were skipped, a write to the
          // field when none was asked for, and a write just past the end.
          std::fill(std::begin(display), std::end(display), -1);
          std::fill(std::begin(field), std::end(field), -1);
          const size_t count = values.size() - first;
          detail::showValues(kernel, values.data() + first, display + first % 16, store ? field : nullptr, count,
                             stream);
          for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(display[first % 16 + i], detail::displayValue(values[first + i])) << i;
            ASSERT_EQ(field[i], store ? values[first + i] : -1) << i;
          }
          // The end of the written part: for first = 5 it starts at 5 and holds 117 values, so
          // element 122 must still be -1.
          EXPECT_EQ(display[first % 16 + count], -1);
          EXPECT_EQ(field[count], -1);
        }
      }
    }
  }
}

// --- the step through each kernel ------------------------------------------------------

TEST(FieldKernel, WorkedValuesOfTheStepThroughEachKernel) {
  // Every field is uniform, so the Laplacian is 0 and epsilon must not matter, not even 1e9 on a
  // single cell: 1000 + 0 - 10 - 1 is 989, which the x87 rounds just below, giving 988. The narrow
  // grids test rows shorter than a vector and cells whose neighbours lie across the border.
  struct {
    const char* name;
    int32_t width, height;
    int32_t value;
    double ep;
    int32_t expected;
  } cases[] = {
      {"uniform 1000", 40, 6, 1000, 0.05, 988},
      {"uniform 10: 9.8999", 40, 6, 10, 0.05, 9},
      {"uniform 1", 40, 6, 1, 0.05, 0},
      {"uniform 0", 40, 6, 0, 0.05, 0},
      {"one cell", 1, 1, 1000, 1e9, 988},
      {"one column", 1, 9, 1000, 0.05, 988},
      {"one row", 19, 1, 1000, 0.05, 988},
      {"three wide", 3, 4, 10, 0.2, 9},
  };
  for (FieldKernel kernel : supportedFieldKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << fieldKernelName(kernel) << ", " << c.name);
      auto space = testing::makeSpace(c.width, c.height, {c.ep, 0.7, 0.5, 1.0});
      space->setFieldKernel(kernel);
      // A space keeps its old kernel when it refuses a new one, so this makes sure that the step
      // below runs the kernel named in the trace.
      ASSERT_EQ(space->getFieldKernel(), kernel);
      testing::fillField(*space, c.value);
      space->stepRFin();
      const platform::IntLattice& fin = *space->getFinLattice();
      for (size_t i = 0; i < fin.cellCount(); ++i) ASSERT_EQ(fin.data()[i], c.expected);
    }
  }
}

TEST(FieldKernel, FilterDecidesNearlyEveryCellOfARealRun) {
  for (FieldKernel kernel : supportedFieldKernels()) {
    if (kernel == FieldKernel::x87) continue;
    SCOPED_TRACE(fieldKernelName(kernel));
    testsupport::BuiltModel world;
    model::ModelSwarm& model = world.model;
    model.buildActions();
    FinSpace& space = *model.getFinSpace();
    space.setFieldKernel(kernel);
    // Only the difference is judged, so cells counted before the run do not weigh in.
    const uint64_t before = space.getUndecidedCells();
    constexpr uint64_t kTicks = 200;
    model.activateIn(nullptr)->advanceUntil(kTicks);
    const uint64_t cells = kTicks * static_cast<uint64_t>(space.getSizeX()) * static_cast<uint64_t>(space.getSizeY());
    // At most one cell in 100000, rounded down: a world of 100 by 100 would have 2000000 cell
    // steps in 200 ticks and could leave 20 undecided.
    EXPECT_LE(space.getUndecidedCells() - before, cells / 100000);
  }
}

// --- the choice of the kernel ------------------------------------------------------------

TEST(FieldKernel, SettingNamesAKernelOrIsRefused) {
  // What is expected depends on the processor: a vector kernel's name is accepted only where it is
  // supported. Unset and empty both mean the widest kernel, and names are case-sensitive, so
  // "AVX2" is refused. The kernel of a refused row is never compared.
  struct {
    const char* setting;
    bool accepted;
    FieldKernel kernel;
  } cases[] = {
      {nullptr, true, widestFieldKernel()},
      {"", true, widestFieldKernel()},
      {"x87", true, FieldKernel::x87},
      {"avx2", fieldKernelSupported(FieldKernel::avx2), FieldKernel::avx2},
      {"avx512", fieldKernelSupported(FieldKernel::avx512), FieldKernel::avx512},
      {"AVX2", false, FieldKernel::x87},
      {"sse", false, FieldKernel::x87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    std::string refusal;
    const std::optional<FieldKernel> kernel = fieldKernelFromSetting(c.setting, refusal);
    // Ends the test on a mismatch, because the optional is dereferenced below on the strength of
    // c.accepted.
    ASSERT_EQ(kernel.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*kernel, c.kernel);
      EXPECT_TRUE(refusal.empty());
    } else {
      // The refusal must quote the setting, for example FINWORLD_FIELD_KERNEL=sse. The null
      // setting does not get here, as its row is an accepted one.
      EXPECT_NE(refusal.find(std::string("FINWORLD_FIELD_KERNEL=") + c.setting), std::string::npos) << refusal;
    }
  }
  // The widest kernel is the first of avx512, avx2 the processor runs.
  const FieldKernel widest = widestFieldKernel();
  EXPECT_TRUE(fieldKernelSupported(widest));
  if (fieldKernelSupported(FieldKernel::avx512)) {
    EXPECT_EQ(widest, FieldKernel::avx512);
  }
}

TEST(FieldKernel, SpaceRefusesAKernelTheProcessorLacks) {
  auto space = testing::makeSpace(4, 4);
  space->setFieldKernel(FieldKernel::x87);
  for (FieldKernel kernel : {FieldKernel::avx2, FieldKernel::avx512}) {
    SCOPED_TRACE(fieldKernelName(kernel));
    // The counter is read anew before each attempt, so the checks see only the warnings of this
    // one call: none if the kernel is taken, exactly one if it is refused.
    const unsigned long warnings = platform::warningCount();
    space->setFieldKernel(kernel);
    if (fieldKernelSupported(kernel)) {
      EXPECT_EQ(space->getFieldKernel(), kernel);
      EXPECT_EQ(platform::warningCount(), warnings);
    } else {
      EXPECT_EQ(space->getFieldKernel(), FieldKernel::x87);
      EXPECT_EQ(platform::warningCount(), warnings + 1);
    }
    // Back to x87 before the next kernel: if avx2 were taken and left in place, a refused avx512
    // would leave avx2 and not the x87 that the check expects.
    space->setFieldKernel(FieldKernel::x87);
  }
}

}  // namespace
}  // namespace model
