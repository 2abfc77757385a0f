#pragma once
// Records the world raster as one PNG per display tick into a folder, named
// "frame-%06d.png" by tick. A frame is the world's picture drawn from the
// model (picture/PngWriter: the display lattice, then the males, then the
// females) at the raster's zoom, so it is, byte for byte, the frame the
// headless program writes for the same run, tick and zoom, and pixel for
// pixel what the raster shows.
//
//   FrameRecorder recorder;
//   recorder.start("/tmp/run");
//   recorder.record(model, 420, 6);   // /tmp/run/frame-000420.png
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

  // Writes the frame of `tick`; false, with `error` set, when it cannot be
  // drawn or written.
  bool record(const model::ModelSwarm& model, uint64_t tick, int32_t zoom, std::string& error) const;

  static QString frameName(uint64_t tick);
  // The PNG bytes of the model's picture at `zoom`; empty, with `error` set,
  // when the picture cannot be made.
  static std::string framePng(const model::ModelSwarm& model, int32_t zoom, std::string& error);

 private:
  QString folder_;
};

}  // namespace observer
