// The model's tick: its five actions in order, the repeating schedule, and
// how the model shares the clock with the activities around it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelSwarm.h"
#include "platform/Action.h"
#include "platform/Container.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"
#include "support/ModelFixture.h"

namespace model {
namespace {

// Cases fill this by position, in the order males, females, width, height, so {30, 0, 10, 10} is
// thirty males and no females on a 10 by 10 world. Swapping two fields would compile and quietly
// change every such case.
struct Parameters {
  int32_t males = 20;
  int32_t females = 25;
  int32_t width = 12;
  int32_t height = 9;
};

// The seed stays at the shape's default, so two models built from the same parameters start as
// twins with the same agents, the same field and the same position in the random stream.
testsupport::ModelShape shapeOf(const Parameters& p) {
  return testsupport::ModelShape().numMenAgents(p.males).numFemAgents(p.females).worldXSize(p.width).worldYSize(p.height);
}

// Returns a copy, so a field taken before a tick can still be compared after the lattice has moved
// on.
std::vector<int32_t> field(const ModelSwarm& model) {
  const platform::IntLattice* fin = model.getFinSpace()->getFinLattice();
  return std::vector<int32_t>(fin->data(), fin->data() + fin->cellCount());
}

// What the state of a model shows of a tick: positions and values in list order.
struct Snapshot {
  std::vector<int32_t> fin;
  std::vector<int32_t> display;
  std::vector<std::pair<int32_t, int32_t>> females;
  std::vector<double> maleValues;
  // Pointers to males differ between twin models, so the order is kept as build positions, which
  // can be compared across them.
  std::vector<size_t> maleOrder;  // build positions of the males, in list order
  // Two models may reach the same state with different numbers of draws and drift apart later;
  // this count shows it at once.
  uint64_t draws;
  // Compares each member exactly, the doubles too, with no tolerance.
  bool operator==(const Snapshot&) const = default;
};

// maleIdentity must be the build order of this same model. If males built as A, B, C now stand in
// the list as C, A, B, maleOrder becomes 2, 0, 1.
Snapshot snapshot(const ModelSwarm& model, const platform::RandomSource& random,
                  const std::vector<const Menagent*>& maleIdentity) {
  Snapshot s;
  s.fin = field(model);
  const platform::IntLattice* display = model.getFinSpace()->getFinValues();
  s.display.assign(display->data(), display->data() + display->cellCount());
  for (const Femagent* f : *model.getFemAgentList()) s.females.emplace_back(f->getX(), f->getY());
  for (const Menagent* m : *model.getMenAgentList()) {
    s.maleValues.push_back(m->getMenFin());
    for (size_t i = 0; i < maleIdentity.size(); ++i)
      if (maleIdentity[i] == m) s.maleOrder.push_back(i);
  }
  s.draws = random.generator.getDrawsConsumed();
  return s;
}

// Call this before the first tick, because the ticks shuffle the list in place. The copy keeps the
// first order, while the pointers still lead to the live males.
std::vector<const Menagent*> buildOrder(const ModelSwarm& model) {
  return std::vector<const Menagent*>(model.getMenAgentList()->begin(), model.getMenAgentList()->end());
}

// Building the actions only prepares the schedule; it stays inactive until activateIn. The
// interval of 1 is what makes the group of five run again on each tick.
TEST(ModelSchedule, BuildActionsMakesFiveActionsOnARepeatingSchedule) {
  testsupport::BuiltModel world;
  model::ModelSwarm& model = world.model;
  EXPECT_EQ(model.buildActions(), &model);
  ASSERT_NE(model.getModelActions(), nullptr);
  EXPECT_EQ(model.getModelActions()->getCount(), 5u);
  ASSERT_NE(model.getModelSchedule(), nullptr);
  EXPECT_EQ(model.getModelSchedule()->getRepeatInterval(), 1u);
  EXPECT_FALSE(model.getModelSchedule()->isActivated());
  platform::Activity* activity = model.activateIn(nullptr);
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(activity, model.getActivity());
  EXPECT_TRUE(model.getModelSchedule()->isActivated());
}

TEST(ModelSchedule, EachTickRunsTheFiveStepsInOrder) {
  // The same tick written out by hand on a twin model must give the same state.
  // The last world is mostly empty field, where females draw.
  const Parameters cases[] = {{20, 25, 12, 9}, {5, 40, 4, 3}, {1, 1, 7, 5}, {0, 10, 6, 6}, {10, 0, 6, 6}, {3, 30, 40, 40}};
  // Empty and single-member lists are among the cases because both shuffles must take the same
  // draws by hand as in the schedule, even when there is little or nothing to shuffle.
  for (const Parameters& p : cases) {
    SCOPED_TRACE(::testing::Message() << p.males << " males, " << p.females << " females");
    testsupport::BuiltModel scheduledWorld(shapeOf(p));
    testsupport::BuiltModel handWorld(shapeOf(p));
    ModelSwarm& scheduled = scheduledWorld.model;
    ModelSwarm& byHand = handWorld.model;
    scheduled.buildActions();
    // Both orders are taken before any tick, while the lists still stand as built.
    const auto scheduledIdentity = buildOrder(scheduled);
    const auto handIdentity = buildOrder(byHand);
    platform::Activity* activity = scheduled.activateIn(nullptr);
    for (platform::Tick tick = 0; tick < 4; ++tick) {
      SCOPED_TRACE(tick);
      // The bound is exclusive: advanceUntil(1) runs tick 0 only, so each pass of the loop runs
      // exactly one tick to set against one pass by hand.
      activity->advanceUntil(tick + 1);
      FinSpace* space = byHand.getFinSpace();
      // This order is the rule under test. Females step on the updated field, males read it after
      // the females, and both shuffles draw from the stream the females also use, so moving a step
      // changes the state or the draws behind it.
      space->stepRFin();
      byHand.getShuffler()->shuffleList(byHand.getFemAgentList());
      for (Femagent* f : *byHand.getFemAgentList()) f->stepfem();
      byHand.getShuffler()->shuffleList(byHand.getMenAgentList());
      for (Menagent* m : *byHand.getMenAgentList()) m->stepmen();
      // Comparing after each tick, not just at the end, lets the trace name the first tick where
      // the twins part.
      EXPECT_EQ(snapshot(scheduled, scheduledWorld.random, scheduledIdentity),
              snapshot(byHand, handWorld.random, handIdentity));
    }
  }
}

// The build itself runs one field update, so k = 2 ticks give three in all. There are no females
// here, since their steps would change the field between updates and the twin has no such steps.
TEST(ModelSchedule, AfterKTicksTheFieldWasUpdatedKPlusOneTimes) {
  for (platform::Tick k : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(k);
    testsupport::BuiltModel runWorld(shapeOf({30, 0, 10, 10}));
    testsupport::BuiltModel twinWorld(shapeOf({30, 0, 10, 10}));  // one update
    ModelSwarm& run = runWorld.model;
    ModelSwarm& twin = twinWorld.model;
    run.buildActions();
    // Copied before activation for the case k = 0, where no tick runs and the males must still
    // hold these values in the same list order.
    const std::vector<double> initial = [&] {
      std::vector<double> v;
      for (const Menagent* m : *run.getMenAgentList()) v.push_back(m->getMenFin());
      return v;
    }();
    run.activateIn(nullptr)->advanceUntil(k);
    // The twin gets field updates alone. Equal fields therefore also show that shuffling and
    // stepping the males leaves the field as it is.
    for (platform::Tick i = 0; i < k; ++i) twin.getFinSpace()->stepRFin();
    EXPECT_EQ(field(run), field(twin));
    // Every male recorded his cell after the last tick (or kept his initial value).
    size_t i = 0;
    for (const Menagent* m : *run.getMenAgentList()) {
      if (k == 0) {
        EXPECT_EQ(m->getMenFin(), initial[i++]);
      } else {
        // Stepping the males is the last action of a tick, so nothing has changed the field since
        // each male read his cell, and the two values match exactly.
        EXPECT_EQ(m->getMenFin(), run.getFinSpace()->getFinAtXY(m->getX(), m->getY()));
      }
    }
  }
}

// A shuffle needs at least two members before it has a choice to make, so a list of none or one
// takes no draw. Females are left out because their own steps may draw.
TEST(ModelSchedule, TicksWithoutAgentsOrWithOneAgentDrawNothing) {
  const Parameters cases[] = {{0, 0, 5, 5}, {1, 0, 5, 5}};
  for (const Parameters& p : cases) {
    SCOPED_TRACE(p.males);
    testsupport::BuiltModel world(shapeOf(p));
    ModelSwarm& model = world.model;
    model.buildActions();
    // Counted after the build, which does draw for the one male's position and values.
    const uint64_t built = world.random.generator.getDrawsConsumed();
    const std::vector<int32_t> before = field(model);
    model.activateIn(nullptr)->advanceUntil(3);
    EXPECT_EQ(world.random.generator.getDrawsConsumed(), built);
    if (p.males == 1) {
      EXPECT_NE(field(model), before);
      const Menagent* m = model.getMenAgentList()->atOffset(0);
      EXPECT_EQ(m->getMenFin(), model.getFinSpace()->getFinAtXY(m->getX(), m->getY()));
    }
  }
}

// The model is activated between two recorders in one observer, so each tick should run recorder,
// whole model, recorder. If the model's actions were interleaved with its neighbours, the second
// recorder would see a field that the twin never shows.
TEST(ModelSchedule, ModelTickRunsWholeBetweenTheActivitiesAroundIt) {
  testsupport::BuiltModel world(shapeOf({6, 6, 8, 8}));
  ModelSwarm& model = world.model;
  model.buildActions();
  platform::Container observer;
  observer.activateIn(nullptr);

  struct Seen {
    platform::Tick tick;
    char who;
    std::vector<int32_t> fin;
  };
  std::vector<Seen> seen;
  auto before = platform::Schedule::repeating(1);
  auto after = platform::Schedule::repeating(1);
  // The callbacks hold references to observer, seen and model, so all three must still exist when
  // the observer is advanced below.
  auto recordBefore = platform::callback([&] { seen.push_back({observer.getActivity()->getCurrentTime(), 'b', field(model)}); });
  auto recordAfter = platform::callback([&] { seen.push_back({observer.getActivity()->getCurrentTime(), 'a', field(model)}); });
  before->atOffset(0, *recordBefore);
  after->atOffset(0, *recordAfter);
  before->activateIn(observer);
  // Activation order sets the order within a tick, so this call must stay between the two others.
  // It also makes the model the observer's second child, hence the path {2}, counted from one.
  platform::Activity* activity = model.activateIn(&observer);
  after->activateIn(observer);
  EXPECT_EQ(activity->getPath(), (platform::ActivationPath{2}));

  // The twin follows the field step by step.
  testsupport::BuiltModel twinWorld(shapeOf({6, 6, 8, 8}));
  ModelSwarm& twin = twinWorld.model;
  twin.buildActions();
  platform::Activity* twinActivity = twin.activateIn(nullptr);

  observer.getActivity()->advanceUntil(3);
  // Three ticks with two records each. This must hold before the indexing below, where tick 1, for
  // example, uses entries 2 and 3.
  ASSERT_EQ(seen.size(), 6u);
  for (platform::Tick t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(seen[2 * t].tick, t);
    EXPECT_EQ(seen[2 * t].who, 'b');
    EXPECT_EQ(seen[2 * t].fin, field(twin));  // before the model's tick t
    // The twin moves on between the two comparisons, so the same call to field gives the state
    // before tick t above and the state after it below.
    twinActivity->advanceUntil(t + 1);
    EXPECT_EQ(seen[2 * t + 1].who, 'a');
    EXPECT_EQ(seen[2 * t + 1].fin, field(twin));  // after it
  }
}

// The model's complete window calls buildActions and activateIn: through
// their window forms: out of order they warn and change nothing, and the run
// goes on; in order they do what the observer's calls do.
TEST(ModelSchedule, WindowCallsOutOfOrderWarnAndChangeNothing) {
  // The probe is looked up before this test has created a model, so the class is registered
  // explicitly first.
  ModelSwarm::registerProbes(platform::probeRegistry());
  const platform::ClassProbe* probe = platform::probeRegistry().find("ModelSwarm");
  ASSERT_NE(probe, nullptr);
  // Finds the operation by its window name and calls it as the window would. A null argument means
  // an empty argument list, which is what buildActions takes.
  auto call = [probe](ModelSwarm& model, const char* name, platform::Object* argument) {
    for (const platform::OperationProbe& op : probe->operations)
      if (op.name == name) {
        std::vector<platform::ProbeArgument> arguments;
        if (argument != nullptr) arguments.push_back({"x", argument});
        return op.call(model, arguments);
      }
    // A fatal assertion returns without a value and would not compile in a lambda that returns a
    // result, so the failure is recorded and an empty result handed back.
    ADD_FAILURE() << "no operation " << name;
    return platform::OperationResult();
  };
  // Builds the whole expected text, since the captured output is compared for equality and not
  // searched. It starts from a std::string because two plain literals cannot be joined with +.
  auto refusal = [](const char* operation, const char* why) {
    return std::string("*** event raised for warning: WarningMessage\nModelSwarm: ") + operation + " refused: " + why +
           "\n*** execution continuing...\n";
  };
  // The order matters: the set-up compares stages with >=, so each stage includes the steps of the
  // ones before it.
  enum Stage { kCreated, kBuilt, kActionsBuilt, kActive };
  struct {
    const char* what;
    Stage stage;
    const char* operation;
    bool parentActive;  // activateIn: inside an active container (else one not yet active)
    // An empty string means the call must print nothing at all.
    std::string printed;
    // A refusal still returns a value: buildActions gives the model, and activateIn: gives the
    // activity if there is one already, otherwise nil.
    const char* result;
    bool actionsAfter;
    bool activeAfter;
  } cases[] = {
      {"buildActions before the build", kCreated, "buildActions", false,
       refusal("buildActions", "the model's objects are not built yet"), "ModelSwarm", false, false},
      {"buildActions after the build", kBuilt, "buildActions", false, "", "ModelSwarm", true, false},
      {"buildActions a second time", kActionsBuilt, "buildActions", false,
       refusal("buildActions", "the actions are built already"), "ModelSwarm", true, false},
      {"activateIn: before the actions", kBuilt, "activateIn:", true,
       refusal("activateIn:", "the actions are not built yet"), "nil", false, false},
      {"activateIn: inside a container not yet active", kActionsBuilt, "activateIn:", false,
       refusal("activateIn:", "the parent container is not active"), "nil", true, false},
      {"activateIn: inside an active container", kActionsBuilt, "activateIn:", true, "", "Activity", true, true},
      {"activateIn: a second time", kActive, "activateIn:", true,
       refusal("activateIn:", "the model is active already"), "Activity", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RandomSource random(platform::kDefaultSeed);
    ModelSwarm model(random);
    // Sets the parameters without building, which BuiltModel would do at once, leaving no way to
    // reach the kCreated stage.
    shapeOf(Parameters{}).applyTo(model);
    platform::Container parent;
    if (c.parentActive) parent.activateIn(nullptr);
    // For kActionsBuilt the first two conditions hold and the third does not, so the model has
    // objects and actions but no activity.
    if (c.stage >= kBuilt) model.buildObjects();
    if (c.stage >= kActionsBuilt) model.buildActions();
    if (c.stage >= kActive) model.activateIn(&parent);
    ::testing::internal::CaptureStderr();
    const platform::OperationResult result =
        call(model, c.operation, std::string(c.operation) == "activateIn:" ? &parent : nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(result.text, c.result);
    EXPECT_EQ(model.getModelSchedule() != nullptr, c.actionsAfter);
    EXPECT_EQ(model.getActivity() != nullptr, c.activeAfter);
  }
  // Inside itself: refused as well.
  testsupport::BuiltModel world(shapeOf(Parameters{}));
  ModelSwarm& model = world.model;
  model.buildActions();
  ::testing::internal::CaptureStderr();
  // The model is passed as its own parent. Its actions are built, so the refusal comes from the
  // parent alone.
  call(model, "activateIn:", &model);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            refusal("activateIn:", "the model cannot be activated inside itself"));
  EXPECT_EQ(model.getActivity(), nullptr);
}

using ModelScheduleDeathTest = ::testing::Test;

// Called directly, activateIn ends the process where its window form only warns. The call runs in
// a child process, so this test's own model is untouched.
TEST(ModelScheduleDeathTest, ActivationNeedsTheActions) {
  testsupport::BuiltModel world;
  model::ModelSwarm& model = world.model;
  EXPECT_DEATH(model.activateIn(nullptr), "InvalidCombination\nModelSwarm was activated before its actions were built");
}

}  // namespace
}  // namespace model
