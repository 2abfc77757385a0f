// The visit of a large male list in parts over threads against the plain
// visit (stepmen sent to each member in list order) on twin models: every
// male records the same value, also a male who is twice in the list.
#include "model/MaleVisit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

struct MaleTwin : testsupport::BuiltModel {
  MaleTwin()
      : BuiltModel(testsupport::ModelShape()
                       .worldXSize(300)
                       .worldYSize(200)
                       .numMenAgents(3 * static_cast<int32_t>(MaleVisit::kMembersPerPart) + 11)
                       .numFemAgents(500)) {
    // Members 100 and 9000 (in different parts) become the same male.
    model.getMenAgentList()->atOffsetPut(9000, model.getMenAgentList()->atOffset(100));
  }
  std::vector<uint64_t> menFins() const {
    std::vector<uint64_t> values;
    for (const Menagent* m : *model.getMenAgentList()) values.push_back(std::bit_cast<uint64_t>(m->getMenFin()));
    return values;
  }
};

TEST(MaleVisit, RecordsWhatThePlainVisitRecordsOnEveryThreadCount) {
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    MaleTwin plain;
    MaleTwin inParts;
    inParts.model.getFinSpace()->setThreads(threads);
    MaleVisit visit(inParts.model.getMenAgentList());
    for (int tick = 0; tick < 3; ++tick) {
      for (MaleTwin* t : {&plain, &inParts}) {
        t->model.getFinSpace()->stepRFin();
        for (Femagent* f : *t->model.getFemAgentList()) f->stepfem();
      }
      for (Menagent* m : *plain.model.getMenAgentList()) m->stepmen();
      const std::vector<uint64_t> before = inParts.menFins();
      visit.perform();
      ASSERT_EQ(plain.menFins(), inParts.menFins());
      ASSERT_NE(before, inParts.menFins());  // the visit did record the new values
    }
  }
}

}  // namespace
}  // namespace model
