// Whole runs of the model, bit for bit: the digest of the state after a known
// run (the field, the display lattice, every male's cell, menFin and menGam,
// every female's cell, all in list order, and the draws consumed) against the
// digest the model gave before its field update was split over threads, and
// the same run on every thread count and with every field kernel the
// processor runs against the single-threaded x87 one.
//
// FINWORLD_SANITIZED (the sanitizer lane) keeps to the small worlds.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "tests/model/ModelTestSupport.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

class Digest {
 public:
  void add(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value_ ^= (word >> (8 * i)) & 0xffu;
      value_ *= 1099511628211ull;
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;  // FNV-1a, 64 bits
};

uint64_t digestOf(const ModelSwarm& model, const platform::RandomSource& random) {
  Digest d;
  const FinSpace& space = *model.getFinSpace();
  for (const platform::IntLattice* lattice : {space.getFinLattice(), space.getFinValues()}) {
    for (size_t i = 0; i < lattice->cellCount(); ++i) d.add(static_cast<uint32_t>(lattice->data()[i]));
  }
  for (const Menagent* m : *model.getMenAgentList()) {
    d.add(static_cast<uint32_t>(m->getX()));
    d.add(static_cast<uint32_t>(m->getY()));
    d.add(std::bit_cast<uint64_t>(m->getMenFin()));
    d.add(std::bit_cast<uint64_t>(m->getMenGam()));
  }
  for (const Femagent* f : *model.getFemAgentList()) {
    d.add(static_cast<uint32_t>(f->getX()));
    d.add(static_cast<uint32_t>(f->getY()));
  }
  d.add(random.generator.getDrawsConsumed());
  return d.value();
}

struct KnownRun {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t males;
  int32_t females;
  uint64_t ticks;
  uint64_t golden;  // the digest of the single-threaded model before the split
  bool small;       // run in the sanitizer lane too
};

uint64_t runDigest(const KnownRun& run, int threads, FieldKernel kernel) {
  testsupport::BuiltModel world(testsupport::ModelShape()
                                      .worldXSize(run.width)
                                      .worldYSize(run.height)
                                      .numMenAgents(run.males)
                                      .numFemAgents(run.females));
  model::ModelSwarm& model = world.model;
  platform::RandomSource& random = world.random;
  model.buildActions();
  model.getFinSpace()->setThreads(threads)->setFieldKernel(kernel);
  platform::Activity* activity = model.activateIn(nullptr);
  activity->advanceUntil(run.ticks);
  // A large world's tick on several threads shuffles the females beside the
  // field update (and the males beside the females' moves): the digests
  // taken before show that the draws stay in their order.
  const bool split = threads > 1 && static_cast<int64_t>(run.width) * run.height >= ModelSwarm::kLookAheadCells;
  EXPECT_EQ(model.getFinSpace()->besideStepDone(), split);
  return digestOf(model, random);
}

bool sanitizedRun() {
  const char* value = std::getenv("FINWORLD_SANITIZED");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

const KnownRun kRuns[] = {
    {"defaults", 75, 75, 50, 50, 500, 5440394826262928116ull, true},
    {"one column", 1, 9, 3, 4, 300, 13901371171581020404ull, true},
    {"seven by five", 7, 5, 6, 20, 300, 4132921689746200968ull, true},
    {"one row", 9, 1, 2, 5, 200, 11800906825832952377ull, true},
    // Large enough for the agents' visits to prefetch ahead.
    {"look-ahead world", 256, 256, 600, 900, 12, 653195051921165224ull, true},
    {"crowded odd world", 513, 257, 3000, 6000, 30, 10596358594502751423ull, false},
    {"large world", 1031, 1024, 25000, 25000, 4, 10339126335210084862ull, false},
};

TEST(ModelExactness, KnownRunsGiveTheirDigestOnEveryThreadCount) {
  for (const KnownRun& run : kRuns) {
    if (sanitizedRun() && !run.small) continue;
    for (FieldKernel kernel : testing::supportedFieldKernels()) {
      // The split over threads is the kernel's business no more than the
      // x87's: the vector kernels on one thread and on many.
      const std::vector<int> threadCounts =
          kernel == FieldKernel::x87 ? std::vector<int>{1, 2, 3, 8} : std::vector<int>{1, 3};
      for (int threads : threadCounts) {
        SCOPED_TRACE(::testing::Message() << run.name << ", " << threads << " threads, kernel "
                                          << fieldKernelName(kernel));
        EXPECT_EQ(runDigest(run, threads, kernel), run.golden);
      }
    }
  }
}

}  // namespace
}  // namespace model
