#include "observer/FrameRecorder.h"

#include <QDir>
#include <vector>

#include "model/ModelSwarm.h"
#include "picture/ModelPicture.h"
#include "picture/PngWriter.h"
#include "platform/AtomicFile.h"

namespace observer {

QString FrameRecorder::frameName(uint64_t ticksRun) {
  return QString("frame-%1.png").arg(ticksRun, 6, 10, QChar('0'));
}

std::string FrameRecorder::framePng(const model::ModelSwarm& model, int32_t zoom, std::string& error) {
  platform::Failure failure;
  const QImage image = picture::renderModel(model, zoom, failure);
  if (image.isNull()) {
    error = failure.message;
    return std::string();
  }
  std::string bytes = picture::encodePng(image);
  if (bytes.empty()) error = "the picture cannot be encoded";
  return bytes;
}

bool FrameRecorder::record(const model::ModelSwarm& model, uint64_t ticksRun, int32_t zoom,
                           std::string& error) const {
  if (!isRecording()) return true;
  const std::string bytes = framePng(model, zoom, error);
  if (bytes.empty()) return false;
  // Every step of the write is checked (a full disk may refuse only the
  // flush or the sync); the first failure ends the recording.
  const QString path = QDir(folder_).filePath(frameName(ticksRun));
  return platform::AtomicFile::writeWhole(path.toStdString(), bytes, error);
}

}  // namespace observer
