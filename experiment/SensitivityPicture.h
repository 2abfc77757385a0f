#pragma once
// sensitivity.png: a bar per parameter and measure with its confidence
// whisker, drawn without a display: a call makes a QGuiApplication on the
// offscreen platform for the drawing when the process has none (the
// toolkit's messages held back from then on). The parameters run along the
// horizontal axis in table order. Main thread only.
#include <string>

#include "experiment/SensitivityAnalysis.h"

namespace experiment {

// The PNG bytes of the picture of `tables`' indices, titled `title`.
std::string sensitivityPng(const SensitivityTables& tables, const std::string& title);

}  // namespace experiment
