/*
 * Draws a model without a window: it gathers the agents' positions and passes them with the
 * display lattice to renderWorld.
 */
#include "picture/ModelPicture.h"

#include <vector>

#include "model/FinSpace.h"
#include "picture/PngWriter.h"

namespace picture {

QImage renderModel(const model::ModelSwarm& model, int32_t zoom, platform::Failure& failure) {
  const model::FinSpace* space = model.getFinSpace();
  // Reached when a picture is asked for before the model's space exists.
  if (space == nullptr) {
    failure.set(platform::FailureKind::Refused, "the world is not built");
    return QImage();
  }
  std::vector<CellPosition> men;
  std::vector<CellPosition> women;
  model.getMenAgentList()->forEach([&men](model::Menagent* m) { men.push_back({m->getX(), m->getY()}); });
  model.getFemAgentList()->forEach([&women](model::Femagent* f) { women.push_back({f->getX(), f->getY()}); });
  const platform::IntLattice* display = space->getFinValues();
  // The lattice sets the picture's size in cells; a failure in drawing reaches the caller through
  // the same `failure`.
  return renderWorld(display->getSizeX(), display->getSizeY(), display->data(), men, women, zoom, failure);
}

}  // namespace picture
