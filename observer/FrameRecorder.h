#pragma once
// Records the world raster as one PNG per display tick into a folder. A
// frame is the world's picture drawn from the model (picture/PngWriter: the
// display lattice, then the males, then the females) at the raster's zoom,
// so it is pixel for pixel what the raster shows and, byte for byte, the
// frame the headless program writes for the same run and zoom. Frames are
// named as the headless program names them, by the ticks run:
// "frame-%06d.png" with t + 1 for the display of tick t (tick 0 is the
// first tick run).
//
//   FrameRecorder recorder;
//   recorder.start("/tmp/run");
//   recorder.record(model, 421, 6, error);   // tick 420: /tmp/run/frame-000421.png
//
// Single-threaded.
#include <QString>
#include <cstdint>
#include <string>

namespace model {
class ModelSwarm;
}

namespace observer {

class FrameRecorder {
 public:
  bool isRecording() const { return !folder_.isEmpty(); }
  const QString& folder() const { return folder_; }
  void start(const QString& folder) { folder_ = folder; }
  void stop() { folder_.clear(); }

  // Writes the frame after `ticksRun` ticks; false, with `error` set, when
  // it cannot be drawn or written.
  bool record(const model::ModelSwarm& model, uint64_t ticksRun, int32_t zoom, std::string& error) const;

  static QString frameName(uint64_t ticksRun);
  // The PNG bytes of the model's picture at `zoom`; empty, with `error` set,
  // when the picture cannot be made.
  static std::string framePng(const model::ModelSwarm& model, int32_t zoom, std::string& error);

 private:
  QString folder_;
};

}  // namespace observer
