#pragma once
// The picture of a running model, as the raster window shows it: its display
// lattice with its males and females (see PngWriter.h for the drawing).
#include <QImage>

#include <cstdint>
#include <string>

#include "model/ModelSwarm.h"

namespace picture {

// Returns a null image, with `error` set, when the world is not built or the
// image would be too large to make.
QImage renderModel(const model::ModelSwarm& model, int32_t zoom, std::string& error);

}  // namespace picture
