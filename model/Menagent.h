#pragma once
// The male agent: never moves; its cell is a source of the field (the field
// update uses his menGam, which the field space keeps beside its list of
// males), and every tick it records the field value of its cell in menFin.
// Its coordinates are written only by the field space's add operation.
// Single-threaded (menGamEdits is safe from any thread).
#include <atomic>
#include <cstdint>
#include <string_view>

#include "model/Agent.h"
#include "model/FinValue.h"
#include "platform/Raster.h"

namespace model {

class Menagent : public Agent {
 public:
  // Colour index of a male on the world raster.
  static constexpr int kColour = 252;

  Menagent();
  std::string_view className() const override { return "Menagent"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // menFin := the field value of the agent's cell.
  Menagent* stepmen();
  // Asks the memory for his cell's field value (a prefetch; changes nothing).
  void prepareStep() const;
  FinValue getMenFin() const { return menFin; }
  Menagent* setMenFin(FinValue value) { menFin = value; return this; }
  double getMenGam() const { return menGam; }
  Menagent* setMenGam(double value) {
    menGam = value;
    menGamEdits_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // How often any male's menGam was set: the field space takes the menGam of
  // its males again when this has changed.
  static uint64_t menGamEdits() { return menGamEdits_.load(std::memory_order_relaxed); }
  // Fills the agent's cell in colour 252 (nothing for a null raster).
  Menagent* drawSelfOn(platform::Raster* raster);

  int32_t getX() const { return x; }
  int32_t getY() const { return y; }

 private:
  friend class FinSpace;  // the add operation writes x and y

  static inline std::atomic<uint64_t> menGamEdits_{0};

  FinValue menFin = 0.0;
  double menGam = 0.0;
  int32_t x = 0;
  int32_t y = 0;
};

}  // namespace model
