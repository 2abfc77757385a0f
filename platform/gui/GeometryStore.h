#pragma once
// The per-user window-geometry store: the file ".zelmoArchiver" in HOME,
// keyed by application name, mode string and record name. Read once at
// start-up (unless inhibited); a window tracked under a record name opens at
// the recorded position (and size, when one is on record); "Save" records the
// position of every open tracked window and rewrites the file atomically,
// keeping every other entry.
//
//   auto& store = platform::gui::GeometryStore::instance();
//   store.configure("finworld", "default", GeometryStore::defaultFilePath(), /*load=*/true);
//   store.track(window, "panelWidget");   // moves it to the saved position
//   store.saveOpenWindows();              // "SaveError" when it cannot write
//
// The file is JSON, indented, keys sorted:
//   {"applications": {"finworld": {"default": {"panelWidget": {"x": 10, "y": 20}}}},
//    "format": 1}
// (compact, on one line, when indentation would make it too large).
// A missing, unreadable or malformed file gives no positions and no message;
// it is left as it is until the next save. That save starts from what was
// read at start-up, keeps the file it could not read under the name
// ".zelmoArchiver.unreadable" (".unreadable.1", ... when taken) and says so
// once, with a warning.
//
// Save follows links to the file at their end and replaces that file (the
// links stay) through platform::AtomicFile, keeping its mode and, where
// permitted, its owner and group (set-id bits only with them);
// the replacement is a new file, so other hard links to the old one keep the
// old contents. A path that is, or leads to, anything but a regular file (a
// device, /dev/null, a pipe, a directory) is left as it is and refused with
// "SaveError", like an unwritable one. The file is written indented when
// that stays within the reader's size limit (16 MiB), compact otherwise, and
// refused with "SaveError" rather than written when even that is larger.
//
// A recorded position and size are fitted to the screens' available area
// and the window's own size limits before they are applied, and the window,
// frame and all, is moved to lie wholly on that area when it is first shown
// (its size is known then). A tracked window without a saved place opens
// where it hides none of the program's windows while the screen has room
// (WindowPlacement), and moves out of the way of a window that is shown
// later at its saved place, as long as it stays where it was put.
//
// Positions are frame positions (QWidget::pos()) for both save and restore.
// Single-threaded: the GUI thread only.
#include <QJsonObject>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace platform::gui {

class GeometryStore {
 public:
  static constexpr int kFormatVersion = 1;

  static GeometryStore& instance();

  // The file to use (empty when HOME is unset), and whether to read it now.
  // Without `load` no saved position applies for the whole run; a save still
  // keeps the entries found in the file then.
  void configure(QString applicationName, QString modeString, QString filePath, bool load);
  // The path of ".zelmoArchiver" under $HOME, or empty without HOME.
  static QString defaultFilePath();
  const QString& filePath() const { return filePath_; }

  struct Geometry {
    QPoint position;
    std::optional<QSize> size;
  };
  // The geometry on record for the configured application and mode.
  std::optional<Geometry> recorded(const QString& recordName) const;

  // The file's contents apart from the disk: the "applications" object that
  // the bytes of a store file hold, or nothing when they are no sound store
  // of this format (any bytes at all may come in: the reader never fails
  // otherwise). serializeContents gives the bytes that parse back to the same
  // object; geometryIn looks up one record as recorded() does.
  static std::optional<QJsonObject> parseContents(const QByteArray& bytes);
  // Empty when the store would be larger than the reader accepts.
  static QByteArray serializeContents(const QJsonObject& applications);
  // `recorded` made fit before use: the size within the window's own limits
  // and the available area of the screen the position falls on (the nearest
  // one when it falls on none), the position moved so that the window lies
  // within that area: wholly with a recorded size, with a corner of
  // `currentSize` (at most 64 x 64) without one.
  static Geometry fitToScreens(const Geometry& recorded, QSize currentSize, QSize minimum, QSize maximum,
                               const std::vector<QRect>& availableAreas);
  static std::optional<Geometry> geometryIn(const QJsonObject& applications, const QString& applicationName,
                                            const QString& modeString, const QString& recordName);

  // Applies a recorded geometry to `window` (before it is shown) and keeps
  // the window for the next save, as long as it lives. Tracking a window
  // again changes its record name.
  void track(QWidget* window, const QString& recordName);
  void untrack(QWidget* window);

  // Records every open (visible) tracked window's position and rewrites the
  // file. Raises "SaveError" ("Cannot open lisp archive %s") when it cannot
  // write the file, or must not (not a regular file, too large to read back).
  void saveOpenWindows();

  // Forget everything: configuration, contents and tracked windows (tests).
  void reset();

 private:
  GeometryStore() = default;
  class PlaceWhenShown;
  struct Tracked {
    QPointer<QWidget> window;
    QString recordName;
  };
  // Windows without a saved place and where they were put.
  struct Placed {
    QPointer<QWidget> window;
    QPoint at;
  };
  void placeFree(QWidget* window, const QMargins& allowance);
  void makeRoomFor(const QWidget* shown, const QRect& frame);
  QString applicationName_;
  QString modeString_;
  QString filePath_;
  // The "applications" object as read at start-up and after each save.
  QJsonObject applications_;
  std::vector<Tracked> tracked_;
  std::vector<Placed> placed_;
};

}  // namespace platform::gui
