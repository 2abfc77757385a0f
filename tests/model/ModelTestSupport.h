#pragma once
// Small helpers shared by the model tests: a completed field space, a raster
// that records its requests, and an integer draw that answers by a rule and
// records the bounds it was asked for.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/FinSpace.h"
#include "platform/Generator.h"
#include "platform/Raster.h"

namespace model::testing {

struct Coefficients {
  double ep = 0.05;
  double betf = 0.7;
  double betm = 0.5;
  double deltm = 1.0;
};

inline std::unique_ptr<FinSpace> makeSpace(int32_t width, int32_t height, Coefficients c = {}) {
  auto space = std::make_unique<FinSpace>();
  space->setSizeXY(width, height)->setEp(c.ep)->setBetf(c.betf)->setBetm(c.betm)->setDelt(c.deltm);
  space->createEnd();
  return space;
}

// The field kernels this processor runs, the x87 reference first.
inline std::vector<FieldKernel> supportedFieldKernels() {
  std::vector<FieldKernel> kernels;
  for (FieldKernel kernel : {FieldKernel::x87, FieldKernel::avx2, FieldKernel::avx512})
    if (fieldKernelSupported(kernel)) kernels.push_back(kernel);
  return kernels;
}

inline void fillField(FinSpace& space, int32_t value) {
  for (int32_t y = 0; y < space.getSizeY(); ++y)
    for (int32_t x = 0; x < space.getSizeX(); ++x) space.getFinLattice()->put(x, y, value);
}

struct DrawnPoint {
  int32_t x;
  int32_t y;
  int colour;
  bool operator==(const DrawnPoint&) const = default;
};

class RecordingRaster final : public platform::Raster {
 public:
  void drawPointXYColor(int32_t x, int32_t y, int colour) override { points.push_back({x, y, colour}); }
  std::vector<DrawnPoint> points;
};

class ScriptedDraw final : public platform::IntegerDraw {
 public:
  explicit ScriptedDraw(std::function<int32_t(int32_t, int32_t)> answer) : answer_(std::move(answer)) {}
  int32_t draw(int32_t minimum, int32_t maximum) override {
    bounds.emplace_back(minimum, maximum);
    return answer_(minimum, maximum);
  }
  std::vector<std::pair<int32_t, int32_t>> bounds;

 private:
  std::function<int32_t(int32_t, int32_t)> answer_;
};

}  // namespace model::testing
