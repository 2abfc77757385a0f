#pragma once
// The per-user window-geometry store: the file ".zelmoArchiver" in HOME,
// keyed by application name, mode string and record name. Read once at
// start-up (unless inhibited); a window tracked under a record name opens at
// the recorded position; "Save" records the position of every open tracked
// window and rewrites the file atomically, keeping all other entries.
//
//   auto& store = platform::gui::GeometryStore::instance();
//   store.configure("finworld", "default", homeFilePath, /*load=*/true);
//   store.track(window, "panelWidget");   // moves it to the saved position
//   store.saveOpenWindows();              // "SaveError" when it cannot write
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace platform::gui {

class GeometryStore {
 public:
  static GeometryStore& instance();

  // The file to use (empty when HOME is unset), and whether to read it now.
  void configure(QString applicationName, QString modeString, QString filePath, bool load);
  // The path of ".zelmoArchiver" under $HOME, or empty without HOME.
  static QString defaultFilePath();

  struct Geometry {
    QPoint position;
    std::optional<QSize> size;
  };
  std::optional<Geometry> recorded(const QString& recordName) const;

  // Applies a recorded geometry to `window` (before it is shown) and keeps
  // the window for the next save, as long as it lives.
  void track(QWidget* window, const QString& recordName);
  void untrack(QWidget* window);

  // Records every open tracked window's position and rewrites the file.
  // Raises "SaveError" ("Cannot open lisp archive %s") when it cannot write.
  void saveOpenWindows();

  // Forget everything (tests).
  void reset();

 private:
  GeometryStore() = default;
  struct Tracked {
    QPointer<QWidget> window;
    QString recordName;
  };
  QString applicationName_;
  QString modeString_;
  QString filePath_;
  std::vector<Tracked> tracked_;
  struct Impl;
  // The file's parsed contents live in the implementation unit.
};

}  // namespace platform::gui
