// The probe descriptions of the platform's own classes, registered by every
// probe registry at its creation: the base objects, and the lists, action
// groups, schedules, activities, lattices, grids, generator and draws that
// the program's objects hold, so that each shows its class name and opens a
// window of its own.
#include <cstddef>
#include <cstdint>

#include "platform/Action.h"
#include "platform/ActionGroup.h"
#include "platform/Activity.h"
#include "platform/Generator.h"
#include "platform/IntLattice.h"
#include "platform/List.h"
#include "platform/ObjectGrid.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"

namespace platform::detail {
namespace {

// As an int32_t the value gets the Int32 probe type and shows as 1 or 0. A bool would be classed
// as ProbeType::Other by probeTypeOf.
int32_t flag(bool on) { return on ? 1 : 0; }

}  // namespace

// Runs inside the ProbeRegistry constructor, so it must work on the registry it is given. Calling
// probeRegistry() from here would re-enter that function's static while it is still being
// initialised.
void registerPlatformProbes(ProbeRegistry& registry) {
  // The empty parent marks the root, where chain() stops. Parents are looked up by name only when
  // a chain is walked, so the order of the add calls does not matter.
  registry.add(ClassProbe{"Object", "", {}, {}});
  registry.add(ClassProbe{"Container", "Object", {}, {}});

  ClassProbeBuilder<ListBase> list("List", "Object");
  // Both callables given to members() are needed: collection() passes over a class that lacks
  // either. A class registered with "List" as its parent is then found as a collection too.
  list.valueField("count", &ListBase::getCount)
      .members(&ListBase::getCount, &ListBase::objectAtOffset)
      .operation("getCount", &ListBase::getCount)
      .operation("atOffset:", &ListBase::objectAtOffset);
  // build() moves the probe out and leaves the builder spent, so each class gets a builder of its
  // own.
  registry.add(list.build());

  registry.add(ClassProbe{"Action", "Object", {}, {}});
  ClassProbeBuilder<ActionGroup> group("ActionGroup", "Action");
  // The chain here is ActionGroup, Action, Object, but the default field list holds only "count",
  // since fieldList() adds no inherited fields.
  group.valueField("count", &ActionGroup::getCount).operation("getCount", &ActionGroup::getCount);
  registry.add(group.build());

  ClassProbeBuilder<Schedule> schedule("Schedule", "Object");
  // Each valueField is read-only and has no write function, so a window can show the interval but
  // not set it.
  schedule.valueField("repeatInterval", &Schedule::getRepeatInterval)
      .valueField("activated", [](const Schedule& s) { return flag(s.isActivated()); })
      .operation("getRepeatInterval", &Schedule::getRepeatInterval);
  registry.add(schedule.build());

  ClassProbeBuilder<Activity> activity("Activity", "Object");
  activity.valueField("currentTime", &Activity::getCurrentTime)
      .valueField("ended", [](const Activity& a) { return flag(a.isEnded()); })
      .operation("getCurrentTime", &Activity::getCurrentTime);
  registry.add(activity.build());

  ClassProbeBuilder<IntLattice> lattice("IntLattice", "Object");
  lattice.valueField("sizeX", &IntLattice::getSizeX)
      .valueField("sizeY", &IntLattice::getSizeY)
      .operation("getSizeX", &IntLattice::getSizeX)
      .operation("getSizeY", &IntLattice::getSizeY);
  registry.add(lattice.build());

  ClassProbeBuilder<ObjectGridBase> grid("ObjectGrid", "Object");
  // The lambda takes the grid by const reference, as valueField calls its getter on a const
  // object.
  grid.valueField("sizeX", &ObjectGridBase::getSizeX)
      .valueField("sizeY", &ObjectGridBase::getSizeY)
      .valueField("overwriteWarnings", [](const ObjectGridBase& g) { return flag(g.getOverwriteWarnings()); })
      .operation("getSizeX", &ObjectGridBase::getSizeX)
      .operation("getSizeY", &ObjectGridBase::getSizeY);
  registry.add(grid.build());

  ClassProbeBuilder<MersenneTwister> generator("MersenneTwister", "Object");
  // "position" is offered as a field only. The seed can be read but not edited, so a probe cannot
  // reseed a running generator through this entry.
  generator.valueField("seed", &MersenneTwister::getSeed)
      .valueField("drawsConsumed", &MersenneTwister::getDrawsConsumed)
      .valueField("position", &MersenneTwister::getPosition)
      .operation("getSeed", &MersenneTwister::getSeed)
      .operation("getDrawsConsumed", &MersenneTwister::getDrawsConsumed);
  registry.add(generator.build());

  ClassProbeBuilder<UniformIntegerDraw> integers("UniformIntegerDraw", "Object");
  // When a getter returns an object pointer, valueField also fills getObject, which lets a window
  // go from the draw to its generator.
  integers.valueField("generator", &UniformIntegerDraw::getGenerator)
      .operation("getGenerator", &UniformIntegerDraw::getGenerator);
  registry.add(integers.build());

  ClassProbeBuilder<UniformRealDraw> reals("UniformRealDraw", "Object");
  reals.valueField("generator", &UniformRealDraw::getGenerator)
      .operation("getGenerator", &UniformRealDraw::getGenerator);
  registry.add(reals.build());
}

}  // namespace platform::detail
