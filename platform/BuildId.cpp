/*
 * Puts the version line above the build id, with no final line end.
 */
#include "platform/BuildId.h"

#include "platform/ProgramNames.h"

namespace platform {

std::string versionText(const std::string& applicationName) {
  return versionLine(applicationName) + "\nbuild " + buildId();
}

}  // namespace platform
