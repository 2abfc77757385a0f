// The two-round visit of the females against the plain visit (stepfem sent
// to each member in list order) on twin models: the same moves, the same
// draws, the same grids and field, tick after tick, also for a list that
// holds some females twice (whose noted class goes stale once the first of
// the two has moved) and with the classes worked out over several threads.
#include "model/FemaleVisit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"

namespace model {
namespace {

struct FemaleTwin {
  explicit FemaleTwin(int32_t size, int32_t males, int32_t females) : random(platform::kDefaultSeed), model(random) {
    model.worldXSize = size;
    model.worldYSize = size;
    model.numMenAgents = males;
    model.numFemAgents = females;
    model.buildObjects();
  }
  platform::RandomSource random;
  ModelSwarm model;
};

// Each female's cell and whether the grid holds her there, in list order,
// then the draws consumed.
std::vector<int64_t> femaleState(const FemaleTwin& t) {
  std::vector<int64_t> state;
  const FinSpace& space = *t.model.getFinSpace();
  for (const Femagent* f : *t.model.getFemAgentList()) {
    state.push_back(f->getX());
    state.push_back(f->getY());
    state.push_back(space.getFemAgentAtXY(f->getX(), f->getY()) == f ? 1 : 0);
  }
  state.push_back(static_cast<int64_t>(t.random.generator.getDrawsConsumed()));
  return state;
}

bool sameField(const FemaleTwin& a, const FemaleTwin& b) {
  const platform::IntLattice& fa = *a.model.getFinSpace()->getFinLattice();
  const platform::IntLattice& fb = *b.model.getFinSpace()->getFinLattice();
  return std::memcmp(fa.data(), fb.data(), fa.cellCount() * sizeof(int32_t)) == 0;
}

struct VisitCase {
  const char* name;
  int32_t size;
  int32_t males;
  int32_t females;
  int threads;
  bool shuffle;
  std::vector<size_t> twiceAfter;  // member i + d becomes member i again, for these d
};

TEST(FemaleVisit, MovesAndDrawsAsThePlainVisit) {
  const VisitCase cases[] = {
      {"crowded small world", 24, 30, 300, 1, true, {}},
      {"females twice in the list", 40, 40, 900, 1, false, {1, 3, FemaleVisit::kAhead / 2, FemaleVisit::kAhead + 1}},
      {"twice, shuffled", 40, 40, 900, 1, true, {1, 2, 5}},
      {"classes over threads", 160, 400, 3 * FemaleVisit::kMembersPerPart + 17, 3, true, {2, 7}},
  };
  for (const VisitCase& c : cases) {
    SCOPED_TRACE(c.name);
    FemaleTwin plain(c.size, c.males, c.females);
    FemaleTwin twoRounds(c.size, c.males, c.females);
    twoRounds.model.getFinSpace()->setThreads(c.threads);
    for (FemaleTwin* t : {&plain, &twoRounds}) {
      platform::List<Femagent>& list = *t->model.getFemAgentList();
      size_t i = 0;
      for (size_t d : c.twiceAfter) {
        i += 10 * d + 5;
        if (i + d < list.getCount()) list.atOffsetPut(i + d, list.atOffset(i));
      }
    }
    FemaleVisit visit(twoRounds.model.getFemAgentList());
    Shuffler plainShuffler;
    plainShuffler.setUniformRandom(&plain.random.integers)->createEnd();
    Shuffler shuffler;
    shuffler.setUniformRandom(&twoRounds.random.integers)->createEnd();
    for (int tick = 0; tick < 25; ++tick) {
      SCOPED_TRACE(tick);
      plain.model.getFinSpace()->stepRFin();
      twoRounds.model.getFinSpace()->stepRFin();
      if (c.shuffle) {
        plainShuffler.shuffleList(plain.model.getFemAgentList());
        shuffler.shuffleList(twoRounds.model.getFemAgentList());
      }
      for (Femagent* f : *plain.model.getFemAgentList()) f->stepfem();
      visit.perform();
      ASSERT_EQ(femaleState(plain), femaleState(twoRounds));
      ASSERT_TRUE(sameField(plain, twoRounds));
    }
  }
}

}  // namespace
}  // namespace model
