/*
 * Builds the overwrite warning outside the grid template, so one copy serves every occupant type.
 */
#include "platform/ObjectGrid.h"

namespace platform::detail {

void warnOverwrite(int32_t x, int32_t y, const Object* oldOccupant, const Object* newOccupant) {
  // Copied into strings because %s needs a terminating zero, which a string_view does not promise.
  const std::string oldName(oldOccupant->className());
  const std::string newName(newOccupant->className());
  raiseWarning(kWarningMessage,
               format("Cell (%d,%d) held %s %p; replacing it by %s %p: a grid holds one object per cell\n", x, y,
                      oldName.c_str(), static_cast<const void*>(oldOccupant), newName.c_str(),
                      static_cast<const void*>(newOccupant)));
}

}  // namespace platform::detail
