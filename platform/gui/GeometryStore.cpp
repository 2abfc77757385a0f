#include "platform/gui/GeometryStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Errors.h"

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

// Makes the rename of the file itself durable.
void syncDirectoryOf(const QString& path) {
  const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

[[noreturn]] void cannotWrite(const QString& path) {
  raiseError(kSaveError, format("Cannot open lisp archive %s", QFile::encodeName(path).constData()));
}

void writeStore(const QString& path, const QJsonObject& applications) {
  if (path.isEmpty()) cannotWrite(path);
  const QByteArray bytes = GeometryStore::serializeContents(applications);

  // A temporary file beside the target, flushed to disk and renamed over it:
  // a crash or a full disk leaves the old file or the new one, never a part.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) cannotWrite(path);
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    cannotWrite(path);
  }
  if (!file.commit()) cannotWrite(path);
  syncDirectoryOf(path);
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
  QJsonObject root;
  root.insert(kFormatKey, kFormatVersion);
  root.insert(kApplicationsKey, applications);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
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

void GeometryStore::track(QWidget* window, const QString& recordName) {
  if (window == nullptr) return;
  untrack(window);
  tracked_.push_back(Tracked{window, recordName});
  if (const auto geometry = recorded(recordName)) {
    window->move(geometry->position);
    if (geometry->size) window->resize(*geometry->size);
  }
}

void GeometryStore::untrack(QWidget* window) {
  std::erase_if(tracked_, [window](const Tracked& t) { return t.window.isNull() || t.window.data() == window; });
}

void GeometryStore::saveOpenWindows() {
  std::erase_if(tracked_, [](const Tracked& t) { return t.window.isNull(); });
  // Start from the file as it stands now, so that entries of other
  // applications, modes and windows survive; from what was read at start-up
  // when the file is no sound store any more.
  QJsonObject contents = readApplications(filePath_).value_or(applications_);
  for (const Tracked& t : tracked_) {
    if (!t.window->isVisible()) continue;
    const QPoint position = t.window->pos();
    recordPosition(contents, applicationName_, modeString_, t.recordName, position);
    recordPosition(applications_, applicationName_, modeString_, t.recordName, position);
  }
  writeStore(filePath_, contents);
}

void GeometryStore::reset() {
  applicationName_.clear();
  modeString_.clear();
  filePath_.clear();
  applications_ = QJsonObject{};
  tracked_.clear();
}

}  // namespace platform::gui
