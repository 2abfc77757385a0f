#pragma once
// The picture of a running model, as the raster window shows it: its display
// lattice with its males and females (see PngWriter.h for the drawing).
#include <QImage>

#include <cstdint>
#include <string>

#include "model/ModelSwarm.h"
#include "platform/Failure.h"

namespace picture {

// Returns a null image, with `failure` set, when the world is not built
// (Refused) or the image cannot be made (see renderWorld).
QImage renderModel(const model::ModelSwarm& model, int32_t zoom, platform::Failure& failure);

}  // namespace picture
