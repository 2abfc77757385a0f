#pragma once
// Which build a program comes from, fixed when it was built (the unit that
// defines buildId and buildTree is written by cmake/BuildId.cmake at every
// build). Results promise to be exact only within one build: checkpoints
// and sweeps record the id and refuse to go on under another one. No Qt.
//
//   buildId()   "COMMIT[+changes.HASH] COMPILER VERSION BUILDTYPE [FLAGS] Qt VERSION", e.g.
//               "669aee3...(40 hex digits) GNU 12.2.0 RelWithDebInfo [-O2 -ffp-contract=off
//               -fno-fast-math -msse3] Qt 6.4.2"; +changes.HASH (16 hex digits of a SHA-256
//               of the uncommitted changes and untracked files) when the tree had changes,
//               "unknown" for the commit outside a git checkout
//   buildTree() the COMMIT[+changes.HASH] part alone
//   versionText("finworld-batch")   the version line, then "build " and the id on a second line
#include <string>

namespace platform {

const char* buildId();
const char* buildTree();

// What --version prints (without the final line end).
std::string versionText(const std::string& applicationName);

}  // namespace platform
