#pragma once
// A parameter's range in a sampled design, and how a unit coordinate u in
// [0, 1] becomes its value:
//
//   real     LO + u (HI - LO)
//   integer  LO + floor(u (HI - LO + 1)), at most HI: the integers LO .. HI
//            each take an equal share of [0, 1), and u = 1 gives HI
//
// LO <= HI. Pure.
namespace sampling {

struct ParameterRange {
  double low = 0;
  double high = 1;
  bool integer = false;
};

double valueAt(double unit, const ParameterRange& range);

}  // namespace sampling
