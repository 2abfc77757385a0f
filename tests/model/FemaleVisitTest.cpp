// The visit of the females against the plain visit (stepfem sent to each
// member in list order) on twin models: the same moves, the same draws, the
// same grids and field, tick after tick. On one thread (the two rounds), also
// for a list that holds some females twice (whose noted class goes stale once
// the first of the two has moved) and with the classes worked out over
// several threads; on several threads in bands of rows, for crowded worlds,
// for lists in cell order (long chains of females that touch each other's
// cells, across the bands' borders), for females off the grid, and for the
// lists the bands refuse (a female twice, one never placed), which must be
// visited on one thread. Each visit is given the males' shuffle, which
// draws next, as the model gives it: a visit in bands shuffles them beside
// its moves, and the males' order and the draws must be those of the plain
// order (the females' visit, then the shuffle).
#include "model/FemaleVisit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

struct FemaleTwin : testsupport::BuiltModel {
  explicit FemaleTwin(int32_t size, int32_t males, int32_t females)
      : BuiltModel(testsupport::ModelShape().worldXSize(size).worldYSize(size).numMenAgents(males).numFemAgents(females)) {}
  std::unique_ptr<Femagent> unplaced;  // in the list, never placed in the grid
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

// The males' cells in list order.
std::vector<int32_t> maleOrder(const FemaleTwin& t) {
  std::vector<int32_t> order;
  for (const Menagent* m : *t.model.getMenAgentList()) {
    order.push_back(m->getX());
    order.push_back(m->getY());
  }
  return order;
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
  bool byCell = false;             // the list sorted by cell before each visit
  int offGrid = 0;                 // females moved onto others' cells, as many taken off the grid
  bool unplaced = false;           // a female in the list that was never placed
  bool inBands = false;            // the visit runs in bands from the first tick
};

// Puts both twins' females off the grid alike: female 3k moves onto the cell
// of female 3k + 1, which stays in the list but is no longer found in the
// grid, and female 3k + 2 is taken off the grid, her cell left empty.
void putOffGrid(FemaleTwin& t, int count) {
  FinSpace& space = *t.model.getFinSpace();
  platform::List<Femagent>& list = *t.model.getFemAgentList();
  space.setFemAgentOverwriteWarnings(false);
  for (size_t k = 0; k < static_cast<size_t>(count) && 3 * k + 2 < list.getCount(); ++k) {
    const Femagent* onto = list.atOffset(3 * k + 1);
    space.moveFemAgentToXY(list.atOffset(3 * k), onto->getX(), onto->getY());
    space.removeFemAgent(list.atOffset(3 * k + 2));
  }
  space.setFemAgentOverwriteWarnings(true);
}

void sortByCell(platform::List<Femagent>& list) {
  std::vector<Femagent*> members(list.begin(), list.end());
  std::stable_sort(members.begin(), members.end(), [](const Femagent* a, const Femagent* b) {
    return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
  });
  for (size_t i = 0; i < members.size(); ++i) list.atOffsetPut(i, members[i]);
}

TEST(FemaleVisit, MovesAndDrawsAsThePlainVisit) {
  const VisitCase cases[] = {
      {"crowded small world", 24, 30, 300, 1, true, {}},
      {"females twice in the list", 40, 40, 900, 1, false, {1, 3, FemaleVisit::kAhead / 2, FemaleVisit::kAhead + 1}},
      {"twice, shuffled", 40, 40, 900, 1, true, {1, 2, 5}},
      {"classes over threads", 160, 400, 3 * FemaleVisit::kMembersPerPart + 17, 3, true, {2, 7}},
      // Four bands of 32 rows, a third of the cells held by females.
      {"bands, crowded", 128, 200, 5500, 4, true, {}, false, 0, false, true},
      {"bands, several parts", 160, 400, 3 * FemaleVisit::kMembersPerPart + 17, 3, true, {}, false, 0, false, true},
      {"bands, list in cell order", 128, 100, 5500, 4, false, {}, true, 0, false, true},
      {"bands, females off the grid", 128, 200, 3000, 4, true, {}, false, 400, false, true},
      {"bands, off the grid in cell order", 128, 200, 3000, 4, false, {}, true, 400, false, true},
      {"bands refuse a female twice", 128, 200, 3000, 4, true, {1, 4}, false, 0, false, false},
      {"bands refuse a female never placed", 128, 200, 3000, 4, true, {}, false, 0, true, false},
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
      putOffGrid(*t, c.offGrid);
      if (c.unplaced) {
        t->unplaced = std::make_unique<Femagent>();
        t->unplaced->setModelSwarm(&t->model);
        list.atOffsetPut(list.getCount() / 2, t->unplaced.get());
      }
    }
    FemaleVisit visit(twoRounds.model.getFemAgentList());
    Shuffler plainShuffler;
    plainShuffler.setUniformRandom(&plain.random.integers)->createEnd();
    Shuffler shuffler;
    shuffler.setUniformRandom(&twoRounds.random.integers)->createEnd();
    visit.setBesideMoves([&] { shuffler.shuffleList(twoRounds.model.getMenAgentList()); });
    for (int tick = 0; tick < 25; ++tick) {
      SCOPED_TRACE(tick);
      plain.model.getFinSpace()->stepRFin();
      twoRounds.model.getFinSpace()->stepRFin();
      if (c.shuffle) {
        plainShuffler.shuffleList(plain.model.getFemAgentList());
        shuffler.shuffleList(twoRounds.model.getFemAgentList());
      }
      if (c.byCell) {
        sortByCell(*plain.model.getFemAgentList());
        sortByCell(*twoRounds.model.getFemAgentList());
      }
      for (Femagent* f : *plain.model.getFemAgentList()) f->stepfem();
      plainShuffler.shuffleList(plain.model.getMenAgentList());
      visit.perform();
      if (!visit.besideMovesDone()) shuffler.shuffleList(twoRounds.model.getMenAgentList());
      ASSERT_EQ(femaleState(plain), femaleState(twoRounds));
      ASSERT_EQ(maleOrder(plain), maleOrder(twoRounds));
      ASSERT_TRUE(sameField(plain, twoRounds));
      // The female never placed is placed by her first step; from then on
      // the bands take the list.
      if (c.inBands || (c.unplaced && tick > 0)) {
        // Most females step on the bands' threads, and some are held back.
        EXPECT_GT(visit.getSteppedInBands(), static_cast<size_t>(c.females) / 2);
        EXPECT_GT(visit.getHeldBack(), 0u);
        EXPECT_TRUE(visit.besideMovesDone());
      } else {
        EXPECT_EQ(visit.getSteppedInBands(), 0u);
        EXPECT_FALSE(visit.besideMovesDone());
      }
    }
  }
}

}  // namespace
}  // namespace model
