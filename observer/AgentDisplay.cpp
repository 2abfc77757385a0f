/*
 * Does the part of answering a click that needs no agent class: the template AgentDisplay passes
 * it the cell's occupant or the coordinates it refused.
 */
#include "observer/AgentDisplay.h"

#include "probe/ProbeFacility.h"
#include "platform/gui/Windowing.h"

namespace observer::detail {

void inspectOrBell(platform::Object* object) {
  if (object == nullptr) {
    platform::gui::bell();
    return;
  }
  probe::ProbeFacility::instance().openWindow(*object);
}

void warnInvalidProbeCoordinates(int32_t x, int32_t y) {
  platform::raiseWarning(platform::kWarningMessage, platform::format("invalid coordinates to make probe (%d,%d)\n", x, y));
}

}  // namespace observer::detail
