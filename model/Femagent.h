#pragma once
// The female agent: once per tick (stepfem) it samples the four side values of
// the field around its cell, turns them into one of nine direction classes and
// steps to that cell of its 3 x 3 neighbourhood unless another female holds
// it; a vector of no length takes one uniform integer draw from [1, 9] of the
// model's shared draw. Its coordinates are written only by the field space.
// Single-threaded.
#include <cstdint>
#include <string_view>

#include "model/Agent.h"
#include "platform/Raster.h"

namespace model {

class Femagent : public Agent {
 public:
  // Colour index of a female on the world raster.
  static constexpr int kColour = 251;

  Femagent();
  std::string_view className() const override { return "Femagent"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  Femagent* stepfem();
  Femagent* moveToBestSpot();
  // Fills the agent's cell in colour 251 (nothing for a null raster).
  Femagent* drawSelfOn(platform::Raster* raster);

  int32_t getX() const { return x; }
  int32_t getY() const { return y; }

  // The direction class (1 to 9) of the side values around a cell, before the
  // random replacement of class 5.
  static int directionClass(double finN, double finW, double finS, double finE);
  // The same class by the extended-precision rule alone (directionClass takes
  // an integer shortcut where it gives the same class).
  static int directionClassExtended(double finN, double finW, double finS, double finE);
  // Below this magnitude of every side value the integer shortcut holds.
  static constexpr double kIntegerClassBound = 4194304.0;  // 2^22
  // The class of a unit vector: column by finDx, row by finDy (below -0.5,
  // from -0.5 up to but excluding 0.5, 0.5 and above); not a number falls in
  // the middle band.
  static int directionClassOfUnit(double finDx, double finDy);

  // The two halves of moveToBestSpot. directionClassHere: the class of the
  // side values around her cell (before the random replacement of class 5);
  // it reads the field alone. moveInClass: the draw for class 5, then the
  // move to her target unless a female holds it (moveToTarget: that move
  // alone, to a target already worked out).
  int directionClassHere() const;
  Femagent* moveInClass(int cel);
  Femagent* moveToTarget(int32_t newX, int32_t newY);
  // The target cell of class `cel` (1 to 9) from the cell (x, y), wrapped.
  static void targetOf(const FinSpace& space, int32_t x, int32_t y, int cel, int32_t& newX, int32_t& newY);

 private:
  friend class FinSpace;     // the add operation writes x and y
  friend class FemaleVisit;  // notes the visit that last met her

  int32_t x = 0;
  int32_t y = 0;
  uint32_t gridSlot_ = 0;  // the female grid's memo of her entry
  // The number of the visit in bands that last met her (0: none). On her own
  // object, which the visit reads anyway, so that noting it costs no line
  // another thread holds.
  uint32_t visitMet_ = 0;
};

}  // namespace model
