#include "picture/ModelPicture.h"

#include <vector>

#include "model/FinSpace.h"
#include "picture/PngWriter.h"

namespace picture {

QImage renderModel(const model::ModelSwarm& model, int32_t zoom, std::string& error) {
  const model::FinSpace* space = model.getFinSpace();
  if (space == nullptr) {
    error = "the world is not built";
    return QImage();
  }
  std::vector<CellPosition> men;
  std::vector<CellPosition> women;
  model.getMenAgentList()->forEach([&men](model::Menagent* m) { men.push_back({m->getX(), m->getY()}); });
  model.getFemAgentList()->forEach([&women](model::Femagent* f) { women.push_back({f->getX(), f->getY()}); });
  const platform::IntLattice* display = space->getFinValues();
  return renderWorld(display->getSizeX(), display->getSizeY(), display->data(), men, women, zoom, error);
}

}  // namespace picture
