#include "platform/gui/GeometryStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/gui/WindowPlacement.h"

namespace platform::gui {
namespace {

constexpr auto kFileName = ".zelmoArchiver";
constexpr auto kApplicationsKey = "applications";
constexpr auto kFormatKey = "format";
// A store holds a few dozen entries; anything far larger is not one.
constexpr qint64 kLargestStore = 16 * 1024 * 1024;

// The whole number in `value`, when it is one that fits an int.
std::optional<int> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number != std::floor(number)) return std::nullopt;
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(number);
}

// The "applications" object of a sound store file, or nothing when the file
// is missing, cannot be read, or does not hold a store of this format.
std::optional<QJsonObject> readApplications(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  // Only a regular file: a directory or a pipe in its place is no store (and
  // opening a pipe would block).
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile() || info.size() > kLargestStore) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(kLargestStore + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kLargestStore) return std::nullopt;
  return GeometryStore::parseContents(bytes);
}

[[noreturn]] void cannotWrite(const QString& path) {
  raiseError(kSaveError, format("Cannot open lisp archive %s", QFile::encodeName(path).constData()));
}

// The bytes to write: indented for a reader's eye when that fits the
// reader's limit, compact otherwise; nothing when even that would be more
// than the reader takes (the next start would ignore the file).
std::optional<QByteArray> storeBytes(const QJsonObject& applications) {
  QJsonObject root;
  root.insert(kFormatKey, GeometryStore::kFormatVersion);
  root.insert(kApplicationsKey, applications);
  const QJsonDocument document(root);
  QByteArray bytes = document.toJson(QJsonDocument::Indented);
  if (bytes.size() <= kLargestStore) return bytes;
  bytes = document.toJson(QJsonDocument::Compact);
  bytes.append('\n');
  if (bytes.size() <= kLargestStore) return bytes;
  return std::nullopt;
}

// A free name beside `path` for keeping a file that could not be read:
// PATH.unreadable, then PATH.unreadable.1, .2, ...
bool keepAside(const std::string& path, std::string& kept) {
  for (int n = 0; n < 1000; ++n) {
    kept = path + ".unreadable" + (n == 0 ? std::string() : "." + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes `bytes` as the store at `path`. The file at the end of the links
// is replaced by a temporary beside it, flushed and renamed over it, so a
// crash or a full disk leaves the old file or the new one; the links stay,
// and the file keeps its mode, owner and group (platform::AtomicFile).
// Anything there that is not a regular file is left as it is and refused.
// With `keepOld`, the file found there is first kept under another name.
void writeStore(const QString& path, const QByteArray& bytes, bool keepOld) {
  if (path.isEmpty()) cannotWrite(path);
  const std::string target = QFile::encodeName(path).toStdString();
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) cannotWrite(path);

  // The program installs no cleanup handlers: an interrupt waits until the
  // temporary is renamed or removed, so that none is left behind.
  TerminatingSignalsHeld held;
  std::string error;
  std::unique_ptr<AtomicFile> file = AtomicFile::open(target, error);
  if (!file) cannotWrite(path);
  // One of the process's own descriptors would be written in place: no store.
  if (file->writesInPlace()) {
    file->discard();
    cannotWrite(path);
  }
  file->write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!file->finish(error)) cannotWrite(path);
  std::string kept;
  if (keepOld && exists && !keepAside(file->getDestination(), kept)) {
    file->discard();
    cannotWrite(path);
  }
  if (!file->publish(error)) cannotWrite(path);
  if (!kept.empty()) {
    raiseWarning(kWarningMessage, format("The window-geometry file %s could not be read; it is kept as %s and a "
                                         "new one is written",
                                         QFile::encodeName(path).constData(), kept.c_str()));
  }
}

// Sets x and y of the entry `recordName`, keeping anything else it holds.
void recordPosition(QJsonObject& applications, const QString& application, const QString& mode,
                    const QString& recordName, QPoint position) {
  QJsonObject modes = applications.value(application).toObject();
  QJsonObject records = modes.value(mode).toObject();
  QJsonObject entry = records.value(recordName).toObject();
  entry.insert("x", position.x());
  entry.insert("y", position.y());
  records.insert(recordName, entry);
  modes.insert(mode, records);
  applications.insert(application, modes);
}

}  // namespace

GeometryStore& GeometryStore::instance() {
  static GeometryStore store;
  return store;
}

QString GeometryStore::defaultFilePath() {
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) return {};
  return QDir(home).filePath(kFileName);
}

void GeometryStore::configure(QString applicationName, QString modeString, QString filePath, bool load) {
  applicationName_ = std::move(applicationName);
  modeString_ = std::move(modeString);
  filePath_ = std::move(filePath);
  applications_ = QJsonObject{};
  if (load) applications_ = readApplications(filePath_).value_or(QJsonObject{});
}

std::optional<QJsonObject> GeometryStore::parseContents(const QByteArray& bytes) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  if (wholeNumber(root.value(kFormatKey)) != kFormatVersion) return std::nullopt;
  const QJsonValue applications = root.value(kApplicationsKey);
  if (applications.isUndefined()) return QJsonObject{};
  if (!applications.isObject()) return std::nullopt;
  return applications.toObject();
}

QByteArray GeometryStore::serializeContents(const QJsonObject& applications) {
  return storeBytes(applications).value_or(QByteArray());
}

std::optional<GeometryStore::Geometry> GeometryStore::geometryIn(const QJsonObject& applications,
                                                                 const QString& applicationName,
                                                                 const QString& modeString,
                                                                 const QString& recordName) {
  const QJsonValue entryValue =
      applications.value(applicationName).toObject().value(modeString).toObject().value(recordName);
  if (!entryValue.isObject()) return std::nullopt;
  const QJsonObject entry = entryValue.toObject();
  const auto x = wholeNumber(entry.value("x"));
  const auto y = wholeNumber(entry.value("y"));
  if (!x || !y) return std::nullopt;
  Geometry geometry{QPoint(*x, *y), std::nullopt};
  const auto width = wholeNumber(entry.value("width"));
  const auto height = wholeNumber(entry.value("height"));
  if (width && height && *width > 0 && *height > 0) geometry.size = QSize(*width, *height);
  return geometry;
}

std::optional<GeometryStore::Geometry> GeometryStore::recorded(const QString& recordName) const {
  return geometryIn(applications_, applicationName_, modeString_, recordName);
}

GeometryStore::Geometry GeometryStore::fitToScreens(const Geometry& recorded, QSize currentSize, QSize minimum,
                                                    QSize maximum, const std::vector<QRect>& availableAreas) {
  Geometry fitted = recorded;
  QSize size = recorded.size.value_or(currentSize);
  auto within = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
  // The screen area the position falls on, else the nearest one.
  const QRect* area = nullptr;
  long long nearest = std::numeric_limits<long long>::max();
  for (const QRect& candidate : availableAreas) {
    if (candidate.isEmpty()) continue;
    const long long dx = recorded.position.x() - within(recorded.position.x(), candidate.left(), candidate.right());
    const long long dy = recorded.position.y() - within(recorded.position.y(), candidate.top(), candidate.bottom());
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      area = &candidate;
    }
  }
  // The window's own limits come first: it cannot be smaller than its minimum.
  if (area != nullptr) {
    size = QSize(std::min(size.width(), area->width()), std::min(size.height(), area->height()));
  }
  size = QSize(within(size.width(), minimum.width(), maximum.width()),
               within(size.height(), minimum.height(), maximum.height()));
  if (recorded.size) fitted.size = size;
  if (area != nullptr) {
    // A recorded size is the window's: it is placed to lie wholly within the
    // area. Without one, the size before the window is first shown is not
    // yet the one it will have; a corner of it stays on the area.
    constexpr int kVisibleCorner = 64;
    const QSize kept = recorded.size ? size
                                     : QSize(std::min(size.width(), kVisibleCorner), std::min(size.height(), kVisibleCorner));
    fitted.position = QPoint(
        within(recorded.position.x(), area->left(), std::max(area->left(), area->x() + area->width() - kept.width())),
        within(recorded.position.y(), area->top(), std::max(area->top(), area->y() + area->height() - kept.height())));
  }
  return fitted;
}

namespace {

std::vector<QRect> availableAreas() {
  std::vector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

// What the window manager's frame adds around a window: the most it adds
// around the program's windows on the screen. A window about to be shown has
// no frame yet, and the windows shown just before it may not have theirs:
// while none is known a title bar and thin borders are assumed, which leaves
// a few pixels between windows without a window manager.
QMargins frameAllowance(const QWidget* except) {
  QMargins most;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible()) continue;
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    most = QMargins(std::max(most.left(), inner.left() - frame.left()), std::max(most.top(), inner.top() - frame.top()),
                    std::max(most.right(), frame.right() - inner.right()),
                    std::max(most.bottom(), frame.bottom() - inner.bottom()));
  }
  static const QMargins kAssumed(4, 30, 4, 6);
  return most.isNull() ? kAssumed : most;
}

// The frames of the program's other visible windows. A window not framed
// yet (its frame is its own geometry) will have its frame where it is now,
// `allowance` larger.
std::vector<QRect> otherFrames(const QWidget* except, const QMargins& allowance) {
  std::vector<QRect> frames;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible() || !w->isWindow() || w->windowType() == Qt::ToolTip) continue;
    const QRect frame = w->frameGeometry();
    frames.push_back(frame != w->geometry() ? frame : QRect(frame.topLeft(), frame.size().grownBy(allowance)));
  }
  return frames;
}

QRect areaAround(QPoint position) {
  const QScreen* screen = QGuiApplication::screenAt(position);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Moves a window that is about to be shown so that its frame has its top
// left corner at `frame`. The native window exists already: it is given the
// frame's place itself, which the window system takes as the program's
// choice and keeps, putting the frame there whatever its width.
void moveBeforeMapping(QWidget* window, QPoint frame) {
  window->move(frame);
  if (QWindow* native = window->windowHandle()) native->setFramePosition(frame);
}

// The frame `window` will have at `position` (a frame position).
QRect frameAt(const QWidget* window, QPoint position, const QMargins& allowance) {
  return QRect(position, window->size().grownBy(allowance));
}

}  // namespace

// At its first show a tracked window's size is the one it opens with: one
// with a saved place is moved, frame and all, to lie wholly within the
// screen's available area; one without is put where it hides none of the
// program's windows (while the screen has room), and put elsewhere again if
// a window shown later at its saved place would hide it, as long as it stays
// where it was put.
class GeometryStore::PlaceWhenShown final : public QObject {
 public:
  PlaceWhenShown(GeometryStore& store, QWidget* window, bool saved)
      : QObject(window), store_(store), window_(window), saved_(saved) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      const QMargins allowance = frameAllowance(window_);
      if (saved_) {
        const QRect frame = frameAt(window_, window_->pos(), allowance);
        const QPoint fitted = fitWithin(frame, areaAround(frame.topLeft()));
        if (fitted != window_->pos()) moveBeforeMapping(window_, fitted);
        store_.makeRoomFor(window_, frameAt(window_, fitted, allowance));
      } else {
        store_.placeFree(window_, allowance);
      }
      deleteLater();
    }
    return false;
  }

 private:
  GeometryStore& store_;
  QWidget* window_;
  bool saved_;
};

void GeometryStore::placeFree(QWidget* window, const QMargins& allowance) {
  const QSize frame = window->size().grownBy(allowance);
  const std::optional<QPoint> spot = freeSpot(frame, otherFrames(window, allowance), areaAround(window->pos()));
  if (!spot) return;
  moveBeforeMapping(window, *spot);
  std::erase_if(placed_, [window](const Placed& p) { return p.window.isNull() || p.window.data() == window; });
  placed_.push_back(Placed{window, *spot});
}

void GeometryStore::makeRoomFor(const QWidget* shown, const QRect& frame) {
  std::erase_if(placed_, [](const Placed& p) { return p.window.isNull(); });
  const std::vector<Placed> placed = placed_;
  for (const Placed& p : placed) {
    QWidget* w = p.window.data();
    if (w == nullptr || w == shown || !w->isVisible() || w->pos() != p.at) continue;
    if (!w->frameGeometry().intersects(frame) && !frameAt(w, w->pos(), frameAllowance(w)).intersects(frame)) continue;
    placeFree(w, frameAllowance(w));
  }
}

namespace {

}  // namespace

void GeometryStore::track(QWidget* window, const QString& recordName) {
  if (window == nullptr) return;
  untrack(window);
  tracked_.push_back(Tracked{window, recordName});
  if (const auto geometry = recorded(recordName)) {
    // What the file says is outside input: a size far beyond the screens
    // would take gigabytes of window buffer, a position far away would hide
    // the window.
    const Geometry fitted =
        fitToScreens(*geometry, window->size(), window->minimumSize(), window->maximumSize(), availableAreas());
    window->move(fitted.position);
    if (fitted.size) window->resize(*fitted.size);
    // The size it opens with is known when it is shown: then the whole
    // window, frame and all, is made to lie on the screen.
    if (!window->isVisible()) new PlaceWhenShown(*this, window, true);
  } else if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
    // A window the program has put somewhere itself stays there.
    new PlaceWhenShown(*this, window, false);
  }
}

void GeometryStore::untrack(QWidget* window) {
  std::erase_if(tracked_, [window](const Tracked& t) { return t.window.isNull() || t.window.data() == window; });
}

void GeometryStore::saveOpenWindows() {
  std::erase_if(tracked_, [](const Tracked& t) { return t.window.isNull(); });
  // Start from the file as it stands now, so that entries of other
  // applications, modes and windows survive; from what was read at start-up
  // when the file is no sound store any more. Such a file is not simply
  // overwritten: it is kept beside the new one.
  const std::optional<QJsonObject> onDisk = readApplications(filePath_);
  const bool unreadable = !onDisk && QFileInfo(filePath_).isFile();
  QJsonObject contents = onDisk.value_or(applications_);
  for (const Tracked& t : tracked_) {
    if (!t.window->isVisible()) continue;
    const QPoint position = t.window->pos();
    recordPosition(contents, applicationName_, modeString_, t.recordName, position);
    recordPosition(applications_, applicationName_, modeString_, t.recordName, position);
  }
  const std::optional<QByteArray> bytes = storeBytes(contents);
  if (!bytes) cannotWrite(filePath_);
  writeStore(filePath_, *bytes, unreadable);
}

void GeometryStore::reset() {
  applicationName_.clear();
  modeString_.clear();
  filePath_.clear();
  applications_ = QJsonObject{};
  tracked_.clear();
  placed_.clear();
}

}  // namespace platform::gui
