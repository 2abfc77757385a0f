// The scheduler as a whole (containers, schedules, the engine's clock), as a
// table of small scenarios. Each scenario builds a fresh world, drives it and
// compares the log of what ran, "label@tick", with the expected order.
#include "platform/Schedule.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LiteralRegex.h"
#include "platform/ActionGroup.h"
#include "platform/Container.h"

namespace {

using platform::ActionGroup;
using platform::Container;
using platform::Schedule;

// A fresh top-level container, its log and helpers to make logging actions.
struct World {
  Container top;
  // The initializer calls into top, so top must stay declared above this member. Passing nullptr
  // makes top the outermost container. Members are destroyed in reverse order: containers and
  // schedules go before the actions in kept that they refer to, and top goes last.
  platform::Activity* activity = top.activateIn(nullptr);
  std::vector<std::string> log;
  std::vector<std::unique_ptr<platform::Action>> kept;
  std::vector<std::unique_ptr<Schedule>> schedules;
  std::vector<std::unique_ptr<Container>> containers;

  platform::Engine& engine() { return top.getEngine(); }
  std::function<void()> note(std::string label) {
    // The tick is read when the action runs, not when the label is made. The closure holds this,
    // so it is valid only while the World stays alive and in place.
    return [this, label] { log.push_back(label + "@" + std::to_string(engine().getCurrentTime())); };
  }
  // An action kept alive by the world (repeating schedules do not own theirs).
  platform::Action& logging(const std::string& label, std::function<void()> also = {}) {
    // The log entry is written before the extra step runs, so whatever that step triggers is
    // logged after it. An empty extra step is skipped, because calling an empty std::function
    // throws.
    auto write = note(label);
    kept.push_back(platform::callback([write, also] {
      write();
      if (also) also();
    }));
    // The reference stays good when kept grows: reallocation moves the owning pointers, not the
    // actions they point to. The same holds for the schedules and containers handed out below.
    return *kept.back();
  }
  Schedule& repeating(platform::Tick interval) {
    schedules.push_back(Schedule::repeating(interval));
    return *schedules.back();
  }
  Schedule& oneShot() {
    schedules.push_back(Schedule::oneShot());
    return *schedules.back();
  }
  Container& container() {
    containers.push_back(std::make_unique<Container>());
    return *containers.back();
  }
};

// A row passes in one of two ways: the log equals expected, or the program ends with deathReport.
// When deathReport is set, expected is never looked at and stays empty.
struct Scenario {
  const char* name;
  std::function<void(World&)> drive;
  std::vector<std::string> expected;
  // Set when the scenario must end the program with this error report.
  const char* deathReport = nullptr;
};



const Scenario kScenarios[] = {
    {"same-tick activities run in order of activation, not of creation",
     [](World& w) {
       Schedule& first = w.repeating(1);
       Schedule& second = w.repeating(1);
       first.atOffset(0, w.logging("first"));
       second.atOffset(0, w.logging("second"));
       // The activation order is the reverse of the creation order, so a scheduler that sorted by
       // creation would log first@0 before second@0.
       second.activateIn(w.top);
       first.activateIn(w.top);
       w.activity->advanceUntil(3);
     },
     {"second@0", "first@0", "second@1", "first@1", "second@2", "first@2"}},

    {"actions of one schedule keep their order within a tick",
     [](World& w) {
       Schedule& s = w.repeating(1);
       s.atOffset(0, w.logging("a"));
       s.atOffset(0, w.logging("b"));
       s.atOffset(0, w.logging("c"));
       s.activateIn(w.top);
       w.activity->advanceUntil(2);
     },
     {"a@0", "b@0", "c@0", "a@1", "b@1", "c@1"}},

    {"repeat intervals and offsets",
     [](World& w) {
       Schedule& every3 = w.repeating(3);
       every3.atOffset(2, w.logging("late"));
       // Added after the offset 2 action but due earlier, so offsets decide the order and not the
       // calls. With interval 3, early falls on 0, 3 and 6 and late on 2 and 5; its next tick, 8,
       // is the limit and does not run.
       every3.atOffset(0, w.logging("early"));
       Schedule& every2 = w.repeating(2);
       every2.atOffset(1, w.logging("odd"));
       every3.activateIn(w.top);
       // Offset 1 of interval 2 gives ticks 1, 3, 5 and 7. On the shared ticks 3 and 5 the
       // interval 3 schedule logs first because it was activated first.
       every2.activateIn(w.top);
       w.activity->advanceUntil(8);
     },
     {"early@0", "odd@1", "late@2", "early@3", "odd@3", "late@5", "odd@5", "early@6", "odd@7"}},

    {"a schedule activated later starts its periods at the current tick",
     [](World& w) {
       Schedule& every2 = w.repeating(2);
       every2.atOffset(1, w.logging("late"));
       Schedule& clock = w.repeating(1);
       clock.atOffset(0, w.logging("clock", [&w, &every2] {
         // Activation happens from inside a running action. The first period starts at tick 2, so
         // offset 1 lands on 3 and then 5, each time after the clock, which was activated earlier.
         if (w.engine().getCurrentTime() == 2) every2.activateIn(w.top);
       }));
       clock.activateIn(w.top);
       w.activity->advanceUntil(6);
     },
     {"clock@0", "clock@1", "clock@2", "clock@3", "late@3", "clock@4", "clock@5", "late@5"}},

    {"halt takes effect after the current action and run resumes with the next",
     [](World& w) {
       Schedule& s = w.repeating(1);
       auto group = std::make_unique<ActionGroup>();
       group->add(platform::callback(w.note("a")));
       group->add(platform::callback([&w, write = w.note("b")] {
         write();
         // The halt comes from the middle of a group, so the place inside the group has to be
         // remembered: c@1 is logged by the second run, after the halted@1 entry.
         if (w.engine().getCurrentTime() == 1) w.activity->halt();
       }));
       group->add(platform::callback(w.note("c")));
       w.kept.push_back(std::move(group));
       s.atOffset(0, *w.kept.back());
       Schedule& stop = w.oneShot();
       // Without this end the second run would not return, since a repeating schedule always has a
       // next tick. The schedule is activated after the repeating one, so tick 2 still logs a, b
       // and c before the end.
       stop.atTick(2, platform::callback([&w] { w.activity->end(); }));
       s.activateIn(w.top);
       stop.activateIn(w.top);
       w.activity->run();
       w.log.push_back("halted@" + std::to_string(w.activity->getCurrentTime()));
       w.activity->run();
     },
     {"a@0", "b@0", "c@0", "a@1", "b@1", "halted@1", "c@1", "a@2", "b@2", "c@2"}},

    {"advancing runs everything before the tick and nothing at it",
     [](World& w) {
       Schedule& s = w.repeating(1);
       s.atOffset(0, w.logging("t"));
       s.activateIn(w.top);
       w.activity->advanceUntil(3);
       // The clock stands at the last tick that ran, 2, and not at the limit 3.
       w.log.push_back("now@" + std::to_string(w.activity->getCurrentTime()));
       // Repeating the same limit logs nothing, as ticks 0 to 2 have already run and tick 3 is
       // still excluded.
       w.activity->advanceUntil(3);
       w.activity->advanceUntil(5);
     },
     {"t@0", "t@1", "t@2", "now@2", "t@3", "t@4"}},

    {"one-shot actions run once at their tick and are discarded",
     [](World& w) {
       Schedule& once = w.oneShot();
       once.atTick(2, platform::callback(w.note("two")));
       // Added second but due first: the log shows zero@0 before two@2.
       once.atTick(0, platform::callback(w.note("zero")));
       once.activateIn(w.top);
       w.log.push_back("pending " + std::to_string(once.pendingActions()));
       // A schedule that is already active still takes new actions. This one is beyond the limit 3
       // of the next advance, so one action is pending afterwards.
       once.atTick(4, platform::callback(w.note("four")));
       w.activity->advanceUntil(3);
       w.log.push_back("pending " + std::to_string(once.pendingActions()));
       w.activity->advanceUntil(10);
       // Both counts must reach zero: the schedule has dropped its last action and the engine's
       // queue holds no leftover entry for it.
       w.log.push_back("pending " + std::to_string(once.pendingActions()) + " queued " +
                       std::to_string(w.engine().pendingEntries()));
     },
     {"pending 2", "zero@0", "two@2", "pending 1", "four@4", "pending 0 queued 0"}},

    {"nested containers share one clock and keep their place in the order",
     [](World& w) {
       Container& model = w.container();
       model.activateIn(&w.top);  // activity 1 of the top
       Schedule& display = w.repeating(1);
       display.atOffset(0, w.logging("display"));
       display.activateIn(w.top);  // activity 2 of the top
       Schedule& field = w.repeating(1);
       field.atOffset(0, w.logging("field"));
       field.activateIn(model);  // activity 1 of the model
       Schedule& agents = w.repeating(2);
       agents.atOffset(0, w.logging("agents", [&w, &model] {
         // The entry is pushed only if the nested and the top activity disagree on the tick. The
         // expected log has no such entry, so a disagreement fails the scenario.
         if (model.getActivity()->getCurrentTime() != w.activity->getCurrentTime()) w.log.push_back("two clocks");
       }));
       // Activated after the display, yet it runs before it, because the model as a whole holds
       // the first place in the top container. Interval 2 puts it on ticks 0 and 2 only.
       agents.activateIn(model);  // activity 2 of the model, still before the display
       w.activity->advanceUntil(3);
       w.log.push_back("model now@" + std::to_string(model.getActivity()->getCurrentTime()));
     },
     {"field@0", "agents@0", "display@0", "field@1", "display@1", "field@2", "agents@2", "display@2",
      "model now@2"}},

    {"end takes effect after the current action and stays",
     [](World& w) {
       Schedule& s = w.repeating(1);
       auto group = std::make_unique<ActionGroup>();
       group->add(platform::callback(w.note("a")));
       group->add(platform::callback([&w, write = w.note("b")] {
         write();
         // Unlike a halt, an end drops the rest of the group: c@1 never appears in the log.
         if (w.engine().getCurrentTime() == 1) w.activity->end();
       }));
       group->add(platform::callback(w.note("c")));
       w.kept.push_back(std::move(group));
       s.atOffset(0, *w.kept.back());
       s.activateIn(w.top);
       w.activity->run();
       w.log.push_back(w.activity->isEnded() ? "ended" : "not ended");
       // Neither this run nor the advance after it may log anything, so ended stays the last
       // entry.
       w.activity->run();
       w.activity->advanceUntil(10);
     },
     {"a@0", "b@0", "c@0", "a@1", "b@1", "ended"}},

    {"run with nothing left to do returns",
     [](World& w) {
       Schedule& once = w.oneShot();
       once.atTick(1, platform::callback(w.note("only")));
       once.activateIn(w.top);
       w.activity->run();
       // The activity ran out of entries without being ended, so the expected entry is returned.
       // More work could still be added.
       w.log.push_back(w.activity->isEnded() ? "ended" : "returned");
     },
     {"only@1", "returned"}},

    {"an action added to a running repeating schedule joins its period grid",
     [](World& w) {
       Schedule& every3 = w.repeating(3);
       every3.atOffset(0, w.logging("base"));
       every3.activateIn(w.top);
       w.activity->advanceUntil(4);  // the clock stands at 3
       // The current period began at tick 3, so offset 1 gives 4, then 7 and 10. Counting from the
       // moment of the call would give the same first tick but only if the clock stood at a period
       // start, as here.
       every3.atOffset(1, w.logging("added"));
       w.activity->advanceUntil(11);
     },
     {"base@0", "base@3", "added@4", "base@6", "added@7", "base@9", "added@10"}},

    {"a zero repeat interval is refused",
     [](World&) { Schedule::repeating(0); },
     {},
     "*** event raised for error: InvalidArgument\n> repeat interval must be greater than zero\n"
     "*** execution terminating due to error\n"},

    {"a one-shot action before the current tick is refused",
     [](World& w) {
       Schedule& clock = w.repeating(1);
       clock.atOffset(0, w.logging("clock"));
       clock.activateIn(w.top);
       // Runs ticks 0 to 3 and leaves the clock at 3, the current tick named in the expected
       // report.
       w.activity->advanceUntil(4);
       Schedule& late = w.oneShot();
       late.activateIn(w.top);
       // The schedule is already active here, so tick 1 can be compared with the clock at once.
       late.atTick(1, platform::callback(w.note("past")));
     },
     {},
     "*** event raised for error: InvalidArgument\nAn action cannot be placed at tick 1, before the current tick 3\n"
     "*** execution terminating due to error\n"},

    {"a schedule activated inside an inactive container is refused",
     [](World& w) { w.repeating(1).activateIn(w.container()); },
     {},
     "*** event raised for error: InvalidArgument\nActivation inside a container that is not active\n"
     "*** execution terminating due to error\n"},

    {"a schedule activated twice is refused",
     [](World& w) {
       Schedule& s = w.repeating(1);
       s.activateIn(w.top);
       s.activateIn(w.top);
     },
     {},
     "*** event raised for error: InvalidArgument\nA schedule can be activated only once\n"
     "*** execution terminating due to error\n"},
};

// Named as a death test: some scenarios end the program on purpose.
TEST(ScheduleDeathTest, Scenarios) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    if (scenario.deathReport != nullptr) {
      // The statement runs in a child process, so the World is built inside it and its log never
      // reaches the parent. The child must die by SIGABRT and its error output must match the
      // report.
      EXPECT_EXIT(
          {
            World world;
            scenario.drive(world);
          },
          testing::KilledBySignal(SIGABRT), testsupport::wholeText(scenario.deathReport));
      continue;
    }
    // A new World for each row starts the clock at tick 0 with an empty log, so no scenario
    // depends on the ones before it.
    World world;
    scenario.drive(world);
    EXPECT_EQ(world.log, scenario.expected);
  }
}

}  // namespace
