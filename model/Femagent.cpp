#include "model/Femagent.h"

#include <cmath>
#include <cstdint>

#include "model/FinSpace.h"
#include "model/ModelSwarm.h"

namespace model {

Femagent::Femagent() { platform::registerProbesOnce<Femagent>(); }

Femagent* Femagent::stepfem() { return moveToBestSpot(); }

// Precision. The four side values and the two components finDx and finDy are
// doubles, as the movement rule holds them; the arithmetic between them is
// carried in extended precision: each component is formed in extended
// precision and rounded to double when it is stored, the length is the
// extended square root of the extended sum of squares, and each quotient is
// rounded to double as it replaces its component. The thresholds compare those
// doubles. (The vector itself is exact either way: half-integers of at most 34
// bits; only the unit vector's rounding can matter.)
// The integer shortcut. With a = E - 3W and b = N - 3S, twice the vector
// before normalising, finDx/len >= 1/2 holds iff a > 0 and 3a^2 > b^2, and
// finDx/len < -1/2 iff a < 0 and 3a^2 > b^2 (3a^2 = b^2 only at a = b = 0,
// as the square root of 3 is irrational); the row likewise from b against a.
// The extended-precision rule decides alike wherever every side value lies
// below 2^22 in magnitude: then a^2 + b^2 < 2^49, the components and the sum
// of squares are exact, and the unit component q = |a| / sqrt(a^2 + b^2)
// differs from 1/2 by at least |3a^2 - b^2| / (4 (a^2 + b^2) (q + 1/2)) >=
// 1 / (6 (a^2 + b^2)) > 2^-51.6, while the square root, the quotient and the
// rounding to double move it by less than 2^-52.9: it stays on its side of
// 1/2. Beyond the bound the margin can be smaller than the rounding (E =
// 109552575, N = 189750626, W = S = 0), and the extended rule decides.
int Femagent::directionClass(double finN, double finW, double finS, double finE) {
  if (std::fabs(finN) < kIntegerClassBound && std::fabs(finW) < kIntegerClassBound &&
      std::fabs(finS) < kIntegerClassBound && std::fabs(finE) < kIntegerClassBound) {
    const int64_t a = static_cast<int64_t>(finE) - 3 * static_cast<int64_t>(finW);
    const int64_t b = static_cast<int64_t>(finN) - 3 * static_cast<int64_t>(finS);
    if (a == 0 && b == 0) return 5;
    const bool sideways = 3 * a * a > b * b;
    const bool upright = 3 * b * b > a * a;
    // Columns x - 1, x, x + 1; rows y + 1, y, y - 1.
    const int column = sideways ? (a < 0 ? 0 : 2) : 1;
    const int row = upright ? (b > 0 ? 0 : 2) : 1;
    return 1 + column + 3 * row;
  }
  return directionClassExtended(finN, finW, finS, finE);
}

int Femagent::directionClassExtended(double finN, double finW, double finS, double finE) {
  double finDx = static_cast<double>((static_cast<long double>(finE) - finW) * 0.5L - finW);
  double finDy = static_cast<double>((static_cast<long double>(finN) - finS) * 0.5L - finS);
  // A vector of no length would give 0/0, not a number, in both components,
  // which falls in the middle column and row: class 5. It is taken directly.
  if (finDx == 0.0 && finDy == 0.0) return 5;
  const long double dx = finDx;
  const long double dy = finDy;
  const long double len = std::sqrt(dx * dx + dy * dy);
  finDx = static_cast<double>(dx / len);
  finDy = static_cast<double>(dy / len);
  return directionClassOfUnit(finDx, finDy);
}

int Femagent::directionClassOfUnit(double finDx, double finDy) {
  // Columns x - 1, x, x + 1; rows y + 1, y, y - 1.
  const int column = finDx < -0.5 ? 0 : (finDx >= 0.5 ? 2 : 1);
  const int row = finDy >= 0.5 ? 0 : (finDy < -0.5 ? 2 : 1);
  return 1 + column + 3 * row;
}

int Femagent::directionClassHere() const {
  const double finN = finSpace->getFinAtXY(x, y + 1);
  const double finW = finSpace->getFinAtXY(x - 1, y);
  const double finS = finSpace->getFinAtXY(x, y - 1);
  const double finE = finSpace->getFinAtXY(x + 1, y);
  return directionClass(finN, finW, finS, finE);
}

void Femagent::targetOf(const FinSpace& space, int32_t x, int32_t y, int cel, int32_t& newX, int32_t& newY) {
  const int32_t xm1 = space.xnorm(x - 1);
  const int32_t xp1 = space.xnorm(x + 1);
  const int32_t ym1 = space.ynorm(y - 1);
  const int32_t yp1 = space.ynorm(y + 1);
  // Columns x - 1, x, x + 1; rows y + 1, y, y - 1.
  const int column = (cel - 1) % 3;
  const int row = (cel - 1) / 3;
  newX = column == 0 ? xm1 : (column == 1 ? x : xp1);
  newY = row == 0 ? yp1 : (row == 1 ? y : ym1);
}

Femagent* Femagent::moveInClass(int cel) {
  if (cel == 5) cel = modelSwarm->getRandomSource().integers.draw(1, 9);
  int32_t newX = 0;
  int32_t newY = 0;
  targetOf(*finSpace, x, y, cel, newX, newY);
  return moveToTarget(newX, newY);
}

Femagent* Femagent::moveToTarget(int32_t newX, int32_t newY) {
  // The occupancy map answers as the female grid would, from one byte.
  if (!finSpace->hasFemAgentAtXY(newX, newY)) finSpace->moveFemAgentToXY(this, newX, newY);
  return this;
}

Femagent* Femagent::moveToBestSpot() { return moveInClass(directionClassHere()); }

Femagent* Femagent::drawSelfOn(platform::Raster* raster) {
  if (raster != nullptr) raster->drawPointXYColor(x, y, kColour);
  return this;
}

void Femagent::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Femagent")) return;
  platform::ClassProbeBuilder<Femagent> c("Femagent", "Agent");
  c.field("x", &Femagent::x).field("y", &Femagent::y).cell(&Femagent::x, &Femagent::y);
  c.operation("stepfem", &Femagent::stepfem)
      .operation("moveToBestSpot", &Femagent::moveToBestSpot)
      .operation("drawSelfOn:", &Femagent::drawSelfOn);
  registry.add(c.build());
}

}  // namespace model
