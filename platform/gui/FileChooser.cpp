#include "platform/gui/FileChooser.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/gui/WarningLine.h"

namespace platform::gui {
namespace {

FileChooser& saveFileChooser() {
  static FileChooser chooser;
  return chooser;
}

FileChooser& folderChooser() {
  static FileChooser chooser;
  return chooser;
}

}  // namespace

void setSaveFileChooser(FileChooser chooser) { saveFileChooser() = std::move(chooser); }
void setFolderChooser(FileChooser chooser) { folderChooser() = std::move(chooser); }

QString chooseSaveFile(const FileQuestion& question) {
  if (saveFileChooser()) return saveFileChooser()(question);
  return QFileDialog::getSaveFileName(question.parent, question.caption, question.suggested, question.filter);
}

QString chooseFolder(const FileQuestion& question) {
  if (folderChooser()) return folderChooser()(question);
  return QFileDialog::getExistingDirectory(question.parent, question.caption, question.suggested);
}

QString pictureFileName(const QString& title, uint64_t tick, const QString& suffix) {
  QString words = title.toLower();
  words.replace(QRegularExpression("[^a-z0-9]+"), "-");
  words.remove(QRegularExpression("^-+|-+$"));
  return QString("%1-%2.%3").arg(words).arg(tick, 6, 10, QChar('0')).arg(suffix);
}

QString savePicture(QWidget* parent, const QImage& image, const QString& fileName) {
  const QString path = chooseSaveFile(
      FileQuestion{parent, "Save picture", QDir::current().filePath(fileName), "PNG pictures (*.png)"});
  if (path.isEmpty()) return QString();
  // Only PNG is written: a name that promises another kind of file would
  // hold PNG data under a misleading suffix.
  const QString suffix = QFileInfo(path).suffix();
  if (!suffix.isEmpty() && suffix.compare("png", Qt::CaseInsensitive) != 0) {
    platform::raiseWarning(platform::kWarningMessage,
                           platform::format("cannot write the picture %s: pictures are written as PNG (name it .png)\n",
                                            path.toLocal8Bit().constData()));
    return QString();
  }
  // Made beside the target and renamed over it: on a full disk or any other
  // failure the old picture stays, and the warning names the file and why.
  QByteArray png;
  QBuffer buffer(&png);
  std::string error;
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    error = "the picture cannot be encoded";
  } else if (AtomicFile::writeWhole(path.toStdString(), std::string_view(png.constData(), static_cast<size_t>(png.size())),
                                    error)) {
    return path;
  }
  // The writer's message names the file already ("cannot write `x.png': ..."): its reason is what is added.
  const size_t named = error.find("': ");
  const std::string reason = named == std::string::npos ? error : error.substr(named + 3);
  platform::raiseWarning(platform::kWarningMessage, platform::format("cannot write the picture %s: %s\n",
                                                                     path.toLocal8Bit().constData(), reason.c_str()));
  return QString();
}

QString saveWindowPicture(QWidget* window, const QImage& image, const std::function<uint64_t()>& tick) {
  // A picture that cannot be written is said in the window it was asked of.
  const WarningTarget target(window);
  return savePicture(window, image, pictureFileName(window->windowTitle(), tick ? tick() : 0));
}

}  // namespace platform::gui
