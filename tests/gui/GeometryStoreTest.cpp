// The window-geometry store against real files in a scratch HOME: positions
// survive a save and a fresh start, other entries survive a save, a bad file
// gives no positions and stays untouched, and a file that cannot be written
// ends the program with "SaveError".
#include "platform/gui/GeometryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include "support/LiteralRegex.h"

namespace platform::gui {
namespace {

// Callers compare parsed objects rather than text, so layout and key order don't matter. Malformed
// text is reported here and yields an empty object, because a function that returns a value can't
// use ASSERT.
QJsonObject parseObject(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

// A missing file and an empty one both give empty bytes; a test that must tell them apart also
// compares the directory listing.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The file is closed on return, so the bytes are on disk before the store reads them. A failed
// ASSERT leaves only this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}


// The store is one instance for the whole process, so it is reset before and after each test;
// otherwise positions and tracked windows would leak into the next one. The scratch directory
// belongs to a single test.
class GeometryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    store().reset();
  }
  void TearDown() override { store().reset(); }

  static GeometryStore& store() { return GeometryStore::instance(); }
  QString path() const { return QDir(home_.path()).filePath(".zelmoArchiver"); }
  // Hidden is needed for names that begin with a dot, System for pipes, devices and dangling
  // links. The list comes sorted by name, so it can be compared with a literal list.
  QStringList homeEntries() const {
    return QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  // A shown top-level window at `position`, tracked under `recordName`.
  std::unique_ptr<QWidget> openWindow(const QString& recordName, QPoint position) {
    auto window = std::make_unique<QWidget>();
    // Tracking may apply a recorded place and size, so it comes first: the later resize and move
    // then decide where the window really stands when it is saved.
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
  // The windows go before the reset, so that nothing but the file carries the positions into the
  // second configure.
  raster.reset();
  store().reset();
  store().configure("finworld", "default", path(), true);
  QWidget reopened;
  reopened.resize(200, 150);
  store().track(&reopened, "worldRaster");
  reopened.show();
  // The recorded place is applied by track, before the window is shown; the window did not move
  // itself.
  EXPECT_EQ(reopened.pos(), QPoint(300, 40));
  QWidget unrecorded;
  // A window without an entry must keep the place it chose, so it gets one that differs from the
  // recorded ones.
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

  // recorded only reports the entry; track is what moves and resizes. The entry ends at 361 by
  // 173, so on a screen with that much room the fitting leaves it unchanged.
  QWidget window;
  store().track(&window, "wealthHistogram");
  EXPECT_EQ(window.pos(), QPoint(40, 50));
  EXPECT_EQ(window.size(), QSize(321, 123));
}

TEST_F(GeometryStoreTest, ApplicationAndModeSelectTheEntries) {
  writeAll(path(), R"({"format": 1, "applications": {
      "finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}, "test": {"panelWidget": {"x": 3, "y": 4}}},
      "other": {"default": {"panelWidget": {"x": 5, "y": 6}}}}})");
  // The last two rows rule out a fallback: a known application with an unknown mode takes nothing
  // from its other mode, and "finworld2" does not match "finworld" by its beginning.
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
    // configure is called again without a reset, so each call has to replace the entries selected
    // by the one before.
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
  // A hidden window is not open, so its entry must stay at 7, 8 from the file and not become 90,
  // 91.
  raster->hide();
  // The window is destroyed while still tracked. The save must neither touch it nor write a
  // populationGraph entry, which the expected object therefore lacks.
  openWindow("populationGraph", QPoint(92, 93)).reset();
  store().saveOpenWindows();

  // The panel's entry takes the new position but keeps its recorded 300 by 400, although
  // openWindow made the window 100 by 50: saving updates positions and carries sizes over.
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
  // With false as the last argument the entries are not applied, yet the save below still has to
  // merge with the file, or modelSwarm would be lost.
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
  // Saving records the position of the saved window in memory as well, so a window opened later
  // under this name would find 20, 30. The entries merged from the file do not become available
  // that way.
  EXPECT_EQ(store().recorded("panelWidget")->position, QPoint(20, 30));
}

TEST_F(GeometryStoreTest, BadFileGivesNoPositionsNoMessageAndStaysUntouched) {
  // The explicit length keeps the leading zero byte; without it the text would end at once and
  // repeat the empty case.
  const QByteArray binary("\x00\xff\xfe\x01{\"format\"\x00\x9c", 13);
  // Each row breaks one condition of a sound store. The number rows show that nothing is converted
  // or rounded: "1" is text, 1.5 is not whole, and 1e12 is beyond a 32-bit int, whose largest
  // value is 2147483647.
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
    // The previous row's file is removed first, so that the "missing" row really finds none.
    QFile::remove(path());
    if (c.contents) writeAll(path(), *c.contents);
    // Taken before the store runs. Comparing it afterwards shows that reading a bad file creates
    // nothing, neither a new store nor a copy kept aside.
    const QStringList entriesBefore = homeEntries();

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    store().reset();
    store().configure("finworld", "default", path(), true);
    {
      QWidget window;
      window.move(4, 5);
      // An applied position would show here as a move away from 4, 5.
      store().track(&window, "panelWidget");
      window.show();
      EXPECT_EQ(window.pos(), QPoint(4, 5));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_FALSE(store().recorded("panelWidget").has_value());
    EXPECT_EQ(homeEntries(), entriesBefore);
    if (c.contents) {
      // Only loading happens in this test, so the bad bytes must still be there unchanged; setting
      // them aside is left to the save.
      EXPECT_EQ(readAll(path()), *c.contents);
    }
  }
}

TEST_F(GeometryStoreTest, NonRegularOrUnreachableFileGivesNoPositions) {
  // A directory in place of the file, and a path through a regular file.
  ASSERT_TRUE(QDir(home_.path()).mkdir(".zelmoArchiver"));
  // Here "plain" is a regular file used as if it were a directory, so opening fails on the way to
  // the name and not at the file itself.
  const QString throughFile = QDir(home_.path()).filePath("plain/.zelmoArchiver");
  writeAll(QDir(home_.path()).filePath("plain"), "{}");
  for (const QString& where : {path(), throughFile}) {
    SCOPED_TRACE(where.toStdString());
    testing::internal::CaptureStderr();
    store().configure("finworld", "default", where, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store().recorded("panelWidget").has_value());
  }
  // The directory must survive the attempt, and so must the two bytes of the plain file.
  EXPECT_TRUE(QFileInfo(path()).isDir());
  EXPECT_EQ(readAll(QDir(home_.path()).filePath("plain")), QByteArray("{}"));
}

TEST_F(GeometryStoreTest, AFileThatCannotBeReadIsKeptAsideOnceAndSaidSo) {
  const QByteArray malformed = "{\"format\": 1, \"applications\": {\"fin";
  writeAll(path(), malformed);
  // The first choice of name is taken, so the copy must go to the next free one, ending in ".1",
  // and leave the older copy alone.
  writeAll(path() + ".unreadable", "an older one");
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(15, 25));
  // Capturing starts after configure because the notice belongs to the save: loading a bad file is
  // silent, and only replacing it is worth a message.
  testing::internal::CaptureStderr();
  store().saveOpenWindows();
  const std::string kept = (path() + ".unreadable.1").toStdString();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "*** event raised for warning: WarningMessage\nThe window-geometry file " + path().toStdString() +
                " could not be read; it is kept as " + kept + " and a new one is written\n*** execution continuing...\n");
  EXPECT_EQ(readAll(path() + ".unreadable.1"), malformed);
  EXPECT_EQ(readAll(path() + ".unreadable"), "an older one");
  const QJsonObject root = parseObject(readAll(path()));
  EXPECT_EQ(root.value("format").toInt(), 1);
  EXPECT_EQ(root.value("applications").toObject(),
            parseObject(R"({"finworld": {"default": {"panelWidget": {"x": 15, "y": 25}}}})"));

  // The store is sound now: the next save says nothing and keeps nothing more.
  testing::internal::CaptureStderr();
  store().saveOpenWindows();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One copy in total: the second save found a readable store and had no reason to set anything
  // aside.
  EXPECT_EQ(homeEntries(), (QStringList{".zelmoArchiver", ".zelmoArchiver.unreadable", ".zelmoArchiver.unreadable.1"}));
}

TEST_F(GeometryStoreTest, RecordedGeometryIsFittedToTheScreensBeforeUse) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The three entries cover a size beyond the screen, a place off the screen with too large a
  // size, and coordinates at both ends of the int range, where adding a width would overflow an
  // int.
  writeAll(path(), R"({"format": 1, "applications": {"finworld": {"default": {
      "wealthHistogram": {"x": 40, "y": 50, "width": 16777215, "height": 16777215},
      "modelSwarm": {"x": -5000, "y": 99999, "width": 30000, "height": 30000},
      "panelWidget": {"x": 2147483647, "y": -2147483648}}}}})");
  store().configure("finworld", "default", path(), true);
  for (const char* name : {"wealthHistogram", "modelSwarm", "panelWidget"}) {
    SCOPED_TRACE(name);
    QWidget window;
    window.resize(120, 180);
    store().track(&window, name);
    EXPECT_LE(window.width(), area.width());
    EXPECT_LE(window.height(), area.height());
    // At least a 64 by 64 corner of the window has to lie on the screen, or the whole window if it
    // is smaller, so that the user can still take hold of it.
    EXPECT_TRUE(area.contains(QRect(window.pos(), QSize(std::min(window.width(), 64), std::min(window.height(), 64)))))
        << window.pos().x() << "," << window.pos().y();
  }
  // A window that cannot shrink below its minimum keeps it.
  QWidget firm;
  // The minimum is 50 wider than the screen, so the width stops there while the recorded height is
  // cut to the screen's.
  firm.setMinimumSize(area.width() + 50, 10);
  store().track(&firm, "wealthHistogram");
  EXPECT_EQ(firm.width(), area.width() + 50);
  EXPECT_EQ(firm.height(), area.height());
}

TEST(GeometryStoreFit, APlaceOnRecordIsMovedOntoItsScreenOrTheNearest) {
  const std::vector<QRect> screens = {QRect(0, 0, 1000, 800), QRect(1000, 0, 1920, 1080)};
  const QSize any(0, 0);
  // 16777215 is the largest size Qt allows a widget, so this maximum restricts nothing.
  const QSize unlimited(16777215, 16777215);
  // With a recorded size the whole window is brought in: 900 + 300 passes 1000, so x becomes 1000
  // - 300 = 700. Far to the right the second screen is nearest, and x becomes 2920 - 300 = 2620.
  // Without one only a 64 pixel corner must stay visible: 1000 - 64 = 936 and 800 - 64 = 736.
  struct {
    const char* name;
    GeometryStore::Geometry recorded;
    QSize minimum;
    QPoint position;
    std::optional<QSize> size;
  } cases[] = {
      {"fits as it is", {QPoint(10, 20), QSize(300, 200)}, any, QPoint(10, 20), QSize(300, 200)},
      {"on the second screen", {QPoint(1500, 100), QSize(300, 200)}, any, QPoint(1500, 100), QSize(300, 200)},
      {"too large for its screen", {QPoint(10, 20), QSize(16777215, 16777215)}, any, QPoint(0, 0), QSize(1000, 800)},
      {"hanging over the right edge", {QPoint(900, 700), QSize(300, 200)}, any, QPoint(700, 600), QSize(300, 200)},
      {"far right: the nearest screen", {QPoint(99999, 50), QSize(300, 200)}, any, QPoint(2620, 50), QSize(300, 200)},
      {"above and left of all", {QPoint(-5000, -7), QSize(30000, 30000)}, any, QPoint(0, 0), QSize(1000, 800)},
      {"minimum beyond the screen", {QPoint(10, 20), QSize(50, 50)}, QSize(1200, 10), QPoint(0, 20), QSize(1200, 50)},
      {"no size on record", {QPoint(999, 799), std::nullopt}, any, QPoint(936, 736), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 640 by 480 is the window's present size. It matters for entries without a size, which do
    // not have to fit whole: that would have needed x = 360 in the last row.
    const auto fitted = GeometryStore::fitToScreens(c.recorded, QSize(640, 480), c.minimum, unlimited, screens);
    EXPECT_EQ(fitted.position, c.position) << fitted.position.x() << "," << fitted.position.y();
    EXPECT_EQ(fitted.size, c.size);
  }
  // No screen known: only the window's own limits apply.
  const auto alone = GeometryStore::fitToScreens({QPoint(5, 6), QSize(10, 10)}, QSize(), QSize(20, 0), unlimited, {});
  EXPECT_EQ(alone.position, QPoint(5, 6));
  EXPECT_EQ(alone.size, QSize(20, 10));
}

TEST_F(GeometryStoreTest, SaveThroughALinkReplacesTheFileAtItsEndAndKeepsTheLink) {
  QDir(home_.path()).mkdir("config");
  const QString real = QDir(home_.path()).filePath("config/archiver.json");
  writeAll(real, R"({"format": 1, "applications": {"other": {"default": {"w": {"x": 1, "y": 2}}}}})");
  // The link target is relative, so it has to be resolved from the link's own directory and not
  // from the working directory of the test.
  ASSERT_TRUE(QFile::link("config/archiver.json", path()));
  ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0600), 0);
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(31, 32));
  store().saveOpenWindows();
  // Replacing the file by the link's own name would have turned the link into a regular file and
  // left the real store out of date.
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  EXPECT_EQ(QFile::symLinkTarget(path()), real);
  EXPECT_EQ(parseObject(readAll(real)).value("applications").toObject(),
            parseObject(R"({"other": {"default": {"w": {"x": 1, "y": 2}}},
                            "finworld": {"default": {"panelWidget": {"x": 31, "y": 32}}}})"));
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(real).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the replaced store keeps its mode";
  // Anything temporary made beside the real file must be gone too, not just in the home directory.
  EXPECT_EQ(QDir(QDir(home_.path()).filePath("config")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"archiver.json"});

  // A dangling link gets its file made.
  ASSERT_TRUE(QFile::remove(real));
  // The file is gone, yet the other application's entry is expected back: the store writes what it
  // still holds in memory from before.
  store().saveOpenWindows();
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  EXPECT_EQ(parseObject(readAll(real)).value("applications").toObject(),
            parseObject(R"({"other": {"default": {"w": {"x": 1, "y": 2}}},
                            "finworld": {"default": {"panelWidget": {"x": 31, "y": 32}}}})"));
}

TEST_F(GeometryStoreTest, AReplacedStoreKeepsItsWholeMode) {
  // The list includes set-user-id, set-group-id and sticky bits. 0400 has to stay last: without
  // root rights, writeAll could not open such a file for the next round.
  const mode_t modes[] = {0600, 0644, 04600, 02640, 01600, 0400};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    writeAll(path(), R"({"format": 1, "applications": {}})");
    // The mode is set after writing, since writing to a file may clear its set-id bits.
    ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), mode), 0);
    store().configure("finworld", "default", path(), true);
    auto panel = openWindow("panelWidget", QPoint(3, 4));
    store().saveOpenWindows();
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask 07777 removes the file type and keeps the three special bits along with the
    // permissions.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(parseObject(readAll(path())).value("applications").toObject(),
              parseObject(R"({"finworld": {"default": {"panelWidget": {"x": 3, "y": 4}}}})"));
    EXPECT_EQ(homeEntries(), QStringList{".zelmoArchiver"}) << "no temporary is left";
  }
}

TEST_F(GeometryStoreTest, AReplacedStoreKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to someone else";
  writeAll(path(), R"({"format": 1, "applications": {}})");
  // Owner and group get different numbers, so that mixing them up would show. Neither has to exist
  // as an account.
  ASSERT_EQ(chown(QFile::encodeName(path()).constData(), 12345, 54321), 0);
  ASSERT_EQ(chmod(QFile::encodeName(path()).constData(), 0640), 0);
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(3, 4));
  store().saveOpenWindows();
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 54321u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A compact store of `entries` applications, one window each.
QByteArray compactStore(int entries) {
  // Each entry's x is its own index, so a test can tell which entry it read back. The text is put
  // together by hand to keep it free of blanks and line breaks.
  QByteArray text = R"({"format":1,"applications":{)";
  for (int i = 0; i < entries; ++i) {
    if (i > 0) text += ',';
    text += "\"application" + QByteArray::number(i) + R"(":{"default":{"panelWidget":{"x":)" + QByteArray::number(i) +
            R"(,"y":2}}})";
  }
  // These two braces close the applications and the root object; a caller can chop them off to add
  // another entry.
  return text + "}}";
}

TEST_F(GeometryStoreTest, ALargeStoreIsSavedCompactSoThatItReadsBack) {
  // About 9 MB compact; indented it would be well over the reader's 16 MiB.
  const int entries = 160000;
  writeAll(path(), compactStore(entries));
  ASSERT_LT(QFileInfo(path()).size(), 16 * 1024 * 1024);
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(7, 8));
  store().saveOpenWindows();
  // The limit the reader applies is also the limit for what may be written, or the next start
  // would find no positions.
  EXPECT_LE(QFileInfo(path()).size(), 16 * 1024 * 1024);

  // The next start reads it, every other entry included.
  panel.reset();
  store().reset();
  // The last entry is looked up, since a store cut short would lose that one first. recorded gives
  // 159999 as it stands, far off the screen, because fitting happens only when a window is
  // tracked.
  store().configure("application" + QString::number(entries - 1), "default", path(), true);
  ASSERT_TRUE(store().recorded("panelWidget").has_value());
  EXPECT_EQ(store().recorded("panelWidget")->position, QPoint(entries - 1, 2));
  store().configure("finworld", "default", path(), true);
  ASSERT_TRUE(store().recorded("panelWidget").has_value());
  EXPECT_EQ(store().recorded("panelWidget")->position, QPoint(7, 8));
}

// Death tests run the test again in a child: the child finds the parent's
// scratch directory in the environment, so that both use the same paths.
QString sharedDeathTestHome(const QString& own) {
  // The first call sets the variable and the child process inherits it, so the child gets the
  // parent's directory and not its own. The test has to unset it at the end, or the next death
  // test would use a directory that is already removed.
  constexpr auto kBaseVariable = "FINWORLD_GEOMETRY_DEATH_HOME";
  QString base = qEnvironmentVariable(kBaseVariable);
  if (base.isEmpty()) {
    base = own;
    qputenv(kBaseVariable, QFile::encodeName(base));
  }
  return base;
}

// The result is a regular expression: the stars are escaped, the path is taken literally, and the
// final $ demands that nothing follows the closing line.
std::string saveErrorFor(const QString& path) {
  return "\\*\\*\\* event raised for error: SaveError\nCannot open lisp archive " +
         testsupport::literal(path.toStdString()) + "\n\\*\\*\\* execution terminating due to error\n$";
}

TEST_F(GeometryStoreTest, AStoreThatWouldNotReadBackIsNotWritten) {
  // In this style the child starts the test program anew and repeats the test up to the death
  // statement, so everything before that point has to bear being run twice.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString base = sharedDeathTestHome(home_.path());
  const QString where = QDir(base).filePath(".zelmoArchiver");
  // Just under the reader's limit compact: one more entry takes it over.
  QByteArray text = compactStore(1);
  // Chopping two braces reopens the applications object, so the padding becomes an entry in it
  // that is a string and no object.
  text.chop(2);
  // The text around the padding is 12 + 3 = 15 bytes, and 25 are held back, so the file ends 10
  // bytes below 16 MiB. The finworld entry is longer than that.
  text += ",\"padding\":\"" + QByteArray(16 * 1024 * 1024 - text.size() - 25, 'p') + "\"}}";
  ASSERT_EQ(text.size(), 16 * 1024 * 1024 - 10);
  writeAll(where, text);
  // This first configure proves that the file is readable. Otherwise the refusal below could come
  // from a bad file and not from the size.
  store().configure("application0", "default", where, true);
  ASSERT_TRUE(store().recorded("panelWidget").has_value()) << "the reader takes the file as it is";
  store().configure("finworld", "default", where, true);
  auto panel = openWindow("panelWidget", QPoint(1, 2));
  EXPECT_DEATH(store().saveOpenWindows(), saveErrorFor(where));
  qunsetenv("FINWORLD_GEOMETRY_DEATH_HOME");
  // The refusal has to come before the old store is touched: all its bytes are still there, with
  // no partial file beside it.
  EXPECT_EQ(readAll(where), text);
  EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{".zelmoArchiver"});
}

TEST_F(GeometryStoreTest, SaveRefusesAndLeavesWhateverIsNotARegularFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString base = sharedDeathTestHome(home_.path());
  const QString fifo = QDir(base).filePath("pipe");
  const QString device = QDir(base).filePath("null");
  const QByteArray fifoName = QFile::encodeName(fifo);
  // The child comes through here as well and finds the pipe made by the parent; making it again
  // would fail.
  if (!QFileInfo::exists(fifo)) {
    ASSERT_EQ(mkfifo(fifoName.constData(), 0600), 0);
  }
  // Only root can make device nodes; other users get a link to /dev/zero in its place.
  const bool root = geteuid() == 0;
  // A null device of our own, so that a fault replaces only it.
  if (root && !QFileInfo::exists(device)) {
    ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct {
    const char* name;
    QString path;
    QString linkTo;  // empty: the path itself
  } cases[] = {
      {"a link to /dev/null", QDir(base).filePath("toNull"), "/dev/null"},
      {"a pipe", fifo, ""},
      {"a link to a pipe", QDir(base).filePath("toPipe"), fifo},
      {"a link to a device", QDir(base).filePath("toDevice"), root ? device : "/dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // isSymLink asks about the link itself, whereas an existence check would follow it to its
    // target. The child finds the links already made.
    if (!c.linkTo.isEmpty() && !QFileInfo(c.path).isSymLink()) {
      ASSERT_TRUE(QFile::link(c.linkTo, c.path));
    }
    // Configuring with a pipe must return at once, since nobody writes to its other end.
    store().configure("finworld", "default", c.path, true);
    auto panel = openWindow("panelWidget", QPoint(1, 2));
    EXPECT_DEATH(store().saveOpenWindows(), saveErrorFor(c.path));
    if (!c.linkTo.isEmpty()) {
      EXPECT_TRUE(QFileInfo(c.path).isSymLink());
    }
  }
  qunsetenv("FINWORLD_GEOMETRY_DEATH_HOME");
  struct stat info {};
  // lstat does not follow links, so it would show a regular file put in place of the pipe.
  ASSERT_EQ(lstat(fifoName.constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  if (root) {
    ASSERT_EQ(lstat(QFile::encodeName(device).constData(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  // Nothing else appeared: no temporary, no kept copy.
  QStringList expected = {"null", "pipe", "toDevice", "toNull", "toPipe"};
  // The "null" device exists only when root made it; the links are there in either case.
  if (!root) expected.removeOne("null");
  EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), expected);
}

TEST_F(GeometryStoreTest, WrittenFileIsCompleteJsonWithNoTemporaryLeftBehind) {
  store().configure("finworld", "default", path(), true);
  auto panel = openWindow("panelWidget", QPoint(1, 2));
  // The first save creates the file and the next two replace it, so both ways are covered.
  for (int x : {100, 200, 300}) {
    SCOPED_TRACE(x);
    panel->move(x, 7);
    store().saveOpenWindows();
    const QByteArray text = readAll(path());
    ASSERT_TRUE(text.endsWith("}\n"));
    const QJsonObject root = parseObject(text);
    // A missing key on this path gives an undefined value and so 0, which fails the comparison
    // without a crash.
    EXPECT_EQ(root.value("applications")["finworld"]["default"]["panelWidget"]["x"].toInt(), x);
    EXPECT_EQ(homeEntries(), QStringList{".zelmoArchiver"});
  }
  // Indented, one key a line: readable and diffable.
  EXPECT_GT(readAll(path()).count('\n'), 6);
}

TEST_F(GeometryStoreTest, DefaultFileIsInHome) {
  const QByteArray saved = qgetenv("HOME");
  // qgetenv gives empty bytes both for an empty variable and for an unset one, so this flag is
  // needed to put the environment back exactly.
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
  // A trailing slash must not be doubled, and an empty HOME counts as none: the path is then empty
  // and not a file in the root or working directory.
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
  // Parent and child both write this file and make the directory below; the same bytes and an
  // existing path do no harm the second time.
  writeAll(plain, "not a directory");
  const QString directoryInPlace = QDir(base).filePath("dir/.zelmoArchiver");
  ASSERT_TRUE(QDir().mkpath(directoryInPlace));
  // The rows fail at different points: no path at all, a parent directory that is missing, a
  // parent that is a file, and a target that is a directory. For the first the message ends right
  // after "archive ", as the path is empty.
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
    // The save runs in the child, so the parent lives on to try the next row and to inspect the
    // directory afterwards.
    EXPECT_DEATH(store().saveOpenWindows(), expected);
  }
  qunsetenv(kBaseVariable);
  EXPECT_TRUE(QFileInfo(directoryInPlace).isDir());
  EXPECT_EQ(readAll(plain), QByteArray("not a directory"));
  // The directory in place of the file must stay, and no temporary may be left beside it.
  EXPECT_EQ(QDir(QDir(base).filePath("dir")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{".zelmoArchiver"});
  // A missing home directory is an error for the user to see; the save must not create it.
  EXPECT_FALSE(QFileInfo::exists(QDir(base).filePath("gone")));
}

}  // namespace
}  // namespace platform::gui
