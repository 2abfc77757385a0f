#include "batch/RunBudget.h"

#include <pthread.h>

#include <string_view>
#include <utility>
#include <vector>

#include "headless/Checkpoint.h"
#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "model/ModelParameters.h"
#include "model/ModelSwarm.h"
#include "platform/Errors.h"
#include "platform/Generator.h"
#include "platform/ThreadPool.h"

namespace batch {
namespace {

// What the model's field space and agents take: the model's own reckoning.
const long double kBytesPerMale = model::detail::bytesPerMale();
const long double kBytesPerFemale = model::detail::bytesPerFemale();
constexpr long double kBytesPerCell = model::detail::kBytesPerCell;
// The image's four bytes a pixel, and the PNG bytes made from it, held twice
// while they are handed over (at most a byte a pixel for these block images).
constexpr long double kBytesPerPixel = 4 + 2;
// A resumed run holds the checkpoint's agent records beside the model while
// it is restored, and one lattice row of its text at a time (its lattices go
// straight into the model's). The state and the checkpoint are written in
// chunks of a fixed size, which need nothing worth counting.
constexpr long double kCheckpointBytesPerMale = sizeof(headless::CheckpointMale);
constexpr long double kCheckpointBytesPerFemale = sizeof(headless::CheckpointFemale);
constexpr long double kRowTextBytesPerCell = 12 + sizeof(std::string_view);

}  // namespace

RunNeeds estimateNeeds(const BatchOptions& options) {
  // The table's defaults under the --set values (the last one wins), without building a model.
  const auto value = [&options](std::string_view name) {
    int32_t out = std::get<int32_t>(model::findModelParameter(name)->defaultValue);
    for (const Setting& setting : options.settings)
      if (const int32_t* given = std::get_if<int32_t>(&setting.value); given != nullptr && setting.name == name)
        out = *given;
    return out;
  };
  return estimateNeeds(options, value("worldXSize"), value("worldYSize"), value("numMenAgents"),
                       value("numFemAgents"));
}

RunNeeds estimateNeeds(const BatchOptions& options, int32_t worldXSize, int32_t worldYSize, int32_t numMenAgents,
                       int32_t numFemAgents) {
  RunNeeds needs;
  needs.worldXSize = worldXSize;
  needs.worldYSize = worldYSize;
  needs.numMenAgents = numMenAgents > 0 ? numMenAgents : 0;
  needs.numFemAgents = numFemAgents > 0 ? numFemAgents : 0;
  // An invalid size is the model's to refuse, with its own error.
  if (needs.worldXSize <= 0 || needs.worldYSize <= 0) return needs;
  const long double cells = static_cast<long double>(needs.worldXSize) * needs.worldYSize;
  const long double agents = static_cast<long double>(needs.numMenAgents) + needs.numFemAgents;
  needs.world = cells * kBytesPerCell;
  needs.agents = needs.numMenAgents * kBytesPerMale + needs.numFemAgents * kBytesPerFemale;
  if (options.pngPath || options.framesDirectory) {
    const long double zoom = options.zoom;
    needs.picture = cells * zoom * zoom * kBytesPerPixel + agents * 2 * sizeof(int32_t);
  }
  const int32_t threads = options.threads > 0 ? options.threads
                                             : model::FinSpace::automaticThreadsFor(needs.worldXSize, needs.worldYSize,
                                                                                    platform::availableCores());
  needs.workerThreads = threads > 1 ? threads - 1 : 0;
  needs.threadStacks = static_cast<long double>(needs.workerThreads) * static_cast<long double>(threadStackBytes());
  if (options.resumePath) {
    needs.state = needs.numMenAgents * kCheckpointBytesPerMale + needs.numFemAgents * kCheckpointBytesPerFemale +
                  static_cast<long double>(needs.worldXSize) * kRowTextBytesPerCell;
  }
  return needs;
}

uint64_t threadStackBytes() {
  size_t stack = 0;
  size_t guard = 0;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
  }
  // glibc's own choice when it has none: 8 MiB and a page.
  if (stack == 0) stack = size_t{8} << 20;
  return static_cast<uint64_t>(stack) + guard;
}

std::string refuseIfTooLarge(const RunNeeds& needs, const platform::MemoryLimits& limits) {
  // Stacks are reserved whole but touched little: they count where
  // reservations do (address space, data segment), not against the memory
  // actually available.
  platform::MemoryLimits reserving;
  reserving.addressSpaceLeft = limits.addressSpaceLeft;
  reserving.dataLeft = limits.dataLeft;
  platform::MemoryLimits committing = limits;
  committing.addressSpaceLeft.reset();
  committing.dataLeft.reset();
  long double need = 0;
  std::optional<platform::MemoryLimits::Room> room;
  for (const auto& [view, bytes] : {std::pair{&reserving, needs.total() + needs.threadStacks},
                                    std::pair{&committing, needs.total()}}) {
    const std::optional<platform::MemoryLimits::Room> tightest = view->smallest();
    if (tightest && bytes > static_cast<long double>(tightest->bytes)) {
      need = bytes;
      room = tightest;
      break;
    }
  }
  if (!room) return {};
  auto bytes = [](long double value) {
    return value >= 1.8e19L ? platform::format("%.3Lg bytes", value)
                            : platform::describeBytes(static_cast<uint64_t>(value));
  };
  std::string parts = platform::format("world %d x %d: %s", needs.worldXSize, needs.worldYSize,
                                       bytes(needs.world).c_str());
  parts += platform::format(", %d + %d agents: %s", needs.numMenAgents, needs.numFemAgents,
                            bytes(needs.agents).c_str());
  if (needs.picture > 0) parts += ", picture: " + bytes(needs.picture);
  if (needs.state > 0) parts += ", checkpoint read: " + bytes(needs.state);
  if (need > needs.total())
    parts += platform::format(", stacks of %d threads: ", needs.workerThreads) + bytes(needs.threadStacks);
  return "the run needs about " + bytes(need) + " of memory (" + parts + "), more than " + std::string(room->what) +
         ", " + platform::describeBytes(room->bytes);
}

}  // namespace batch
