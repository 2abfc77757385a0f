#pragma once
// Where the display windows ask the user for a file or a folder, and how a
// picture they show is written. The questions go through replaceable
// choosers: by default the toolkit's own dialogs (run modally: the run waits
// while one is open), in tests a function that answers at once.
//
//   platform::gui::setSaveFileChooser([](const FileQuestion& q) { return q.suggested; });
//   savePicture(window, image, pictureFileName("Fin World", 420));   // fin-world-000420.png
//
// GUI thread only.
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace platform::gui {

struct FileQuestion {
  QWidget* parent = nullptr;
  QString caption;
  // The proposed path (a file name in the current folder, or a folder).
  QString suggested;
  QString filter;
};
// An empty answer is a cancelled question.
using FileChooser = std::function<QString(const FileQuestion&)>;

// Replace the choosers; an empty function puts the dialog back.
void setSaveFileChooser(FileChooser chooser);
void setFolderChooser(FileChooser chooser);
QString chooseSaveFile(const FileQuestion& question);
QString chooseFolder(const FileQuestion& question);

// The window's title as lower-case words joined by '-', then '-', the tick
// in at least six digits and the suffix: "Fin World", 420 ->
// "fin-world-000420.png".
QString pictureFileName(const QString& title, uint64_t tick, const QString& suffix = "png");

// Asks for a path, proposing `fileName` in the current folder, and writes
// the image there as PNG. A cancelled question writes nothing; a name with
// a suffix other than .png (say .svg) and a file that cannot be written are
// reported with a warning, and nothing is written. Returns the path written,
// or an empty text.
QString savePicture(QWidget* parent, const QImage& image, const QString& fileName);
// savePicture for a window's picture, proposing the window's title and the
// tick its source gives (0 without a source).
QString saveWindowPicture(QWidget* window, const QImage& image, const std::function<uint64_t()>& tick);

}  // namespace platform::gui
