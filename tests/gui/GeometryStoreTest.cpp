// The window-geometry store against real files in a scratch HOME: positions
// survive a save and a fresh start, other entries survive a save, a bad file
// gives no positions and stays untouched, and a file that cannot be written
// ends the program with "SaveError".
#include "platform/gui/GeometryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include "support/LiteralRegex.h"

namespace platform::gui {
namespace {

QJsonObject parseObject(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}


class GeometryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    store().reset();
  }
  void TearDown() override { store().reset(); }

  static GeometryStore& store() { return GeometryStore::instance(); }
  QString path() const { return QDir(home_.path()).filePath(".zelmoArchiver"); }
  QStringList homeEntries() const {
    return QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  // A shown top-level window at `position`, tracked under `recordName`.
  std::unique_ptr<QWidget> openWindow(const QString& recordName, QPoint position) {
    auto window = std::make_unique<QWidget>();
    store().track(window.get(), recordName);
    window->resize(100, 50);
    window->show();
    window->move(position);
    return window;
  }

  QTemporaryDir home_;
};

TEST_F(GeometryStoreTest, SavedPositionsReopenWindowsWhereTheyWere) {
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(10, 20));
  auto raster = openWindow("worldRaster", QPoint(300, 40));
  store().saveOpenWindows();

  const QJsonObject root = parseObject(readAll(path()));
  EXPECT_EQ(root.value("format").toInt(), 1);
  const QJsonObject expected = parseObject(R"({"finworld": {"default": {
      "panelWidget": {"x": 10, "y": 20}, "worldRaster": {"x": 300, "y": 40}}}})");
  EXPECT_EQ(root.value("applications").toObject(), expected);

  // A new run of the same application and mode.
  panel.reset();
  raster.reset();
  store().reset();
  store().configure("finworld", "default", path(), true);
  QWidget reopened;
  store().track(&reopened, "worldRaster");
  reopened.show();
  EXPECT_EQ(reopened.pos(), QPoint(300, 40));
  QWidget unrecorded;
  unrecorded.move(5, 6);
  store().track(&unrecorded, "populationGraph");
  EXPECT_EQ(unrecorded.pos(), QPoint(5, 6));
}

TEST_F(GeometryStoreTest, RecordedSizeIsAppliedWithThePosition) {
  writeAll(path(), R"({"format": 1, "applications": {"finworld": {"default": {
      "wealthHistogram": {"x": 40, "y": 50, "width": 321, "height": 123}}}}})");
  store().configure("finworld", "default", path(), true);
  const auto geometry = store().recorded("wealthHistogram");
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->position, QPoint(40, 50));
  ASSERT_TRUE(geometry->size.has_value());
  EXPECT_EQ(*geometry->size, QSize(321, 123));

  QWidget window;
  store().track(&window, "wealthHistogram");
  EXPECT_EQ(window.pos(), QPoint(40, 50));
  EXPECT_EQ(window.size(), QSize(321, 123));
}

TEST_F(GeometryStoreTest, ApplicationAndModeSelectTheEntries) {
  writeAll(path(), R"({"format": 1, "applications": {
      "finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}, "test": {"panelWidget": {"x": 3, "y": 4}}},
      "other": {"default": {"panelWidget": {"x": 5, "y": 6}}}}})");
  struct {
    const char* application;
    const char* mode;
    std::optional<QPoint> expected;
  } cases[] = {
      {"finworld", "default", QPoint(1, 2)},
      {"finworld", "test", QPoint(3, 4)},
      {"other", "default", QPoint(5, 6)},
      {"other", "test", std::nullopt},
      {"finworld2", "default", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.application) + "/" + c.mode);
    store().configure(c.application, c.mode, path(), true);
    const auto geometry = store().recorded("panelWidget");
    ASSERT_EQ(geometry.has_value(), c.expected.has_value());
    if (geometry) {
      EXPECT_EQ(geometry->position, *c.expected);
    }
  }
}

TEST_F(GeometryStoreTest, SaveKeepsOtherApplicationsModesAndClosedWindows) {
  writeAll(path(), R"({"format": 1, "applications": {
      "other": {"default": {"panelWidget": {"x": 1, "y": 2}}},
      "finworld": {
        "test": {"panelWidget": {"x": 3, "y": 4}},
        "default": {"modelSwarm": {"x": 5, "y": 6},
                    "worldRaster": {"x": 7, "y": 8},
                    "panelWidget": {"x": 0, "y": 0, "width": 300, "height": 400}}}}})");
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(70, 80));
  // Tracked but not open any more: a hidden window and a destroyed one.
  auto raster = openWindow("worldRaster", QPoint(90, 91));
  raster->hide();
  openWindow("populationGraph", QPoint(92, 93)).reset();
  store().saveOpenWindows();

  const QJsonObject expected = parseObject(R"({
      "other": {"default": {"panelWidget": {"x": 1, "y": 2}}},
      "finworld": {
        "test": {"panelWidget": {"x": 3, "y": 4}},
        "default": {"modelSwarm": {"x": 5, "y": 6},
                    "worldRaster": {"x": 7, "y": 8},
                    "panelWidget": {"x": 70, "y": 80, "width": 300, "height": 400}}}})");
  EXPECT_EQ(parseObject(readAll(path())).value("applications").toObject(), expected);
}

TEST_F(GeometryStoreTest, InhibitedLoadAppliesNothingButSaveStillKeepsTheFile) {
  writeAll(path(), R"({"format": 1, "applications": {"finworld": {"default": {
      "panelWidget": {"x": 11, "y": 12}, "modelSwarm": {"x": 13, "y": 14}}}}})");
  store().configure("finworld", "default", path(), false);
  EXPECT_FALSE(store().recorded("panelWidget").has_value());
  QWidget window;
  window.move(2, 3);
  store().track(&window, "panelWidget");
  EXPECT_EQ(window.pos(), QPoint(2, 3));

  window.show();
  window.move(20, 30);
  store().saveOpenWindows();
  const QJsonObject expected = parseObject(R"({"finworld": {"default": {
      "panelWidget": {"x": 20, "y": 30}, "modelSwarm": {"x": 13, "y": 14}}}})");
  EXPECT_EQ(parseObject(readAll(path())).value("applications").toObject(), expected);
  // What was not read at start-up still does not apply.
  EXPECT_FALSE(store().recorded("modelSwarm").has_value());
  EXPECT_EQ(store().recorded("panelWidget")->position, QPoint(20, 30));
}

TEST_F(GeometryStoreTest, BadFileGivesNoPositionsNoMessageAndStaysUntouched) {
  const QByteArray binary("\x00\xff\xfe\x01{\"format\"\x00\x9c", 13);
  struct {
    const char* name;
    std::optional<QByteArray> contents;  // nothing: no file at all
  } cases[] = {
      {"missing", std::nullopt},
      {"empty", QByteArray("")},
      {"binary", binary},
      {"truncated", QByteArray(R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": 1)")},
      {"not an object", QByteArray(R"([1, 2, 3])")},
      {"no format", QByteArray(R"({"applications": {"finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}}}})")},
      {"other format", QByteArray(R"({"format": 2, "applications": {"finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}}}})")},
      {"applications not an object", QByteArray(R"({"format": 1, "applications": 7})")},
      {"position not a number", QByteArray(R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": "1", "y": 2}}}}})")},
      {"position not whole", QByteArray(R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": 1.5, "y": 2}}}}})")},
      {"position out of range", QByteArray(R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": 1e12, "y": 2}}}}})")},
      {"entry not an object", QByteArray(R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": [1, 2]}}}})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    if (c.contents) writeAll(path(), *c.contents);
    const QStringList entriesBefore = homeEntries();

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    store().reset();
    store().configure("finworld", "default", path(), true);
    {
      QWidget window;
      window.move(4, 5);
      store().track(&window, "panelWidget");
      window.show();
      EXPECT_EQ(window.pos(), QPoint(4, 5));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_FALSE(store().recorded("panelWidget").has_value());
    EXPECT_EQ(homeEntries(), entriesBefore);
    if (c.contents) {
      EXPECT_EQ(readAll(path()), *c.contents);
    }
  }
}

TEST_F(GeometryStoreTest, NonRegularOrUnreachableFileGivesNoPositions) {
  // A directory in place of the file, and a path through a regular file.
  ASSERT_TRUE(QDir(home_.path()).mkdir(".zelmoArchiver"));
  const QString throughFile = QDir(home_.path()).filePath("plain/.zelmoArchiver");
  writeAll(QDir(home_.path()).filePath("plain"), "{}");
  for (const QString& where : {path(), throughFile}) {
    SCOPED_TRACE(where.toStdString());
    testing::internal::CaptureStderr();
    store().configure("finworld", "default", where, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store().recorded("panelWidget").has_value());
  }
  EXPECT_TRUE(QFileInfo(path()).isDir());
  EXPECT_EQ(readAll(QDir(home_.path()).filePath("plain")), QByteArray("{}"));
}

TEST_F(GeometryStoreTest, MalformedFileSavedOverBecomesASoundStore) {
  writeAll(path(), "{\"format\": 1, \"applications\": {\"fin");
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(15, 25));
  store().saveOpenWindows();
  const QJsonObject root = parseObject(readAll(path()));
  EXPECT_EQ(root.value("format").toInt(), 1);
  EXPECT_EQ(root.value("applications").toObject(),
            parseObject(R"({"finworld": {"default": {"panelWidget": {"x": 15, "y": 25}}}})"));
}

TEST_F(GeometryStoreTest, WrittenFileIsCompleteJsonWithNoTemporaryLeftBehind) {
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(1, 2));
  for (int x : {100, 200, 300}) {
    SCOPED_TRACE(x);
    panel->move(x, 7);
    store().saveOpenWindows();
    const QByteArray text = readAll(path());
    ASSERT_TRUE(text.endsWith("}\n"));
    const QJsonObject root = parseObject(text);
    EXPECT_EQ(root.value("applications")["finworld"]["default"]["panelWidget"]["x"].toInt(), x);
    EXPECT_EQ(homeEntries(), QStringList{".zelmoArchiver"});
  }
  // Indented, one key a line: readable and diffable.
  EXPECT_GT(readAll(path()).count('\n'), 6);
}

TEST_F(GeometryStoreTest, DefaultFileIsInHome) {
  const QByteArray saved = qgetenv("HOME");
  const bool hadHome = qEnvironmentVariableIsSet("HOME");
  struct {
    std::optional<const char*> home;
    QString expected;
  } cases[] = {
      {"/home/someone", "/home/someone/.zelmoArchiver"},
      {"/home/someone/", "/home/someone/.zelmoArchiver"},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    if (c.home) {
      qputenv("HOME", *c.home);
    } else {
      qunsetenv("HOME");
    }
    EXPECT_EQ(GeometryStore::defaultFilePath(), c.expected);
  }
  if (hadHome) {
    qputenv("HOME", saved);
  } else {
    qunsetenv("HOME");
  }
}

TEST_F(GeometryStoreTest, UnwritableFileEndsTheProgramWithSaveError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child of a death test runs this test again from the start: it finds
  // the parent's scratch directory in the environment, so that both expect
  // the same paths.
  constexpr auto kBaseVariable = "FINWORLD_GEOMETRY_DEATH_HOME";
  QString base = qEnvironmentVariable(kBaseVariable);
  if (base.isEmpty()) {
    base = home_.path();
    qputenv(kBaseVariable, QFile::encodeName(base));
  }
  const QString plain = QDir(base).filePath("plain");
  writeAll(plain, "not a directory");
  const QString directoryInPlace = QDir(base).filePath("dir/.zelmoArchiver");
  ASSERT_TRUE(QDir().mkpath(directoryInPlace));
  struct {
    const char* name;
    QString path;
  } cases[] = {
      {"no HOME", QString()},
      {"HOME missing", QDir(base).filePath("gone/.zelmoArchiver")},
      {"HOME a regular file", plain + "/.zelmoArchiver"},
      {"directory in place of the file", directoryInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store().configure("finworld", "default", c.path, true);
    auto panel = openWindow("panelWidget", QPoint(1, 2));
    const std::string expected = "\\*\\*\\* event raised for error: SaveError\n"
                                 "Cannot open lisp archive " +
                                 testsupport::literal(c.path.toStdString()) +
                                 "\n\\*\\*\\* execution terminating due to error\n$";
    EXPECT_DEATH(store().saveOpenWindows(), expected);
  }
  qunsetenv(kBaseVariable);
  EXPECT_TRUE(QFileInfo(directoryInPlace).isDir());
  EXPECT_EQ(readAll(plain), QByteArray("not a directory"));
  EXPECT_EQ(QDir(QDir(base).filePath("dir")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{".zelmoArchiver"});
  EXPECT_FALSE(QFileInfo::exists(QDir(base).filePath("gone")));
}

}  // namespace
}  // namespace platform::gui
