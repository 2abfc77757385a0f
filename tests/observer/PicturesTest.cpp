// Pictures out of the interactive program: Ctrl+S in the raster saves what it
// shows, Ctrl+R records one frame per display tick, and every frame is, byte
// for byte and by name, the frame the real finworld-batch --frames writes for
// the same run. The file and folder dialogs are answered by the test (the
// choosers of platform/gui/FileChooser.h).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "control/ControlWindow.h"
#include "model/ModelSwarm.h"
#include "observer/FrameRecorder.h"
#include "observer/ObserverSwarm.h"
#include "platform/Generator.h"
#include "platform/gui/FileChooser.h"
#include "platform/gui/RasterWindow.h"
#include "platform/gui/Windowing.h"

namespace observer {
namespace {

using platform::Tick;

void smallWorld(model::ModelSwarm& m) {
  m.worldXSize = 20;
  m.worldYSize = 15;
  m.numMenAgents = 30;
  m.numFemAgents = 30;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    observer = std::make_unique<ObserverSwarm>(random);
    // The user's edit and "Start" in the stopped wait of the build.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
          smallWorld(*observer->getModelSwarm());
          QTest::mouseClick(observer->getControlWindow()->button(control::ControlRequest::Start), Qt::LeftButton);
        },
        Qt::QueuedConnection);
    observer->buildObjects();
    observer->buildActions();
    observer->activateIn(nullptr);
    platform::gui::setSaveFileChooser([this](const platform::gui::FileQuestion& q) {
      asked = q.suggested;
      return answer;
    });
    platform::gui::setFolderChooser([this](const platform::gui::FileQuestion&) { return answer; });
  }
  void TearDown() override {
    platform::gui::setSaveFileChooser({});
    platform::gui::setFolderChooser({});
    observer.reset();
    platform::gui::servePendingEvents();
  }
  void runUntil(Tick tick) { observer->getActivity()->advanceUntil(tick); }
  platform::gui::RasterWindow& raster() { return *observer->getWorldRaster(); }
  void keyInRaster(Qt::Key key) { QTest::keyClick(&raster(), key, Qt::ControlModifier); }

  // The frames of the real headless program for the same world, seed and
  // zoom, after every tick from 1 to `ticks` ticks run, in `into`.
  static void headlessFrames(const QString& into, int ticks, int zoom) {
    // The tool sits in the build directory, one above the test binary.
    const QByteArray buildDir = qgetenv("FINWORLD_BUILD_DIR");
    const QString program = buildDir.isEmpty()
                                ? QCoreApplication::applicationDirPath() + "/../finworld-batch"
                                : QString::fromLocal8Bit(buildDir) + "/finworld-batch";
    QProcess batch;
    batch.start(program, {"--ticks=" + QString::number(ticks), "--set", "worldXSize=20", "--set", "worldYSize=15",
                          "--set", "numMenAgents=30", "--set", "numFemAgents=30", "--zoom=" + QString::number(zoom),
                          "--frames=" + into, "--quiet"});
    ASSERT_TRUE(batch.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  }
  static std::string fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  }

  QTemporaryDir folder;
  QString answer;
  QString asked;
  platform::RandomSource random{platform::kDefaultSeed};
  std::unique_ptr<ObserverSwarm> observer;
};

TEST_F(Pictures, CtrlSInTheRasterSavesWhatItShowsUnderTheWindowAndTickName) {
  runUntil(43);  // ticks 0 to 42 shown
  answer = folder.filePath("saved.png");
  keyInRaster(Qt::Key_S);
  EXPECT_EQ(QFileInfo(asked).fileName(), "fin-world-000042.png");
  EXPECT_EQ(QFileInfo(asked).dir(), QDir::current());
  QImage saved(answer);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), raster().image());
  // A cancelled dialog writes nothing.
  answer.clear();
  keyInRaster(Qt::Key_S);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"saved.png"});
}

TEST_F(Pictures, CtrlRRecordsOneFramePerDisplayTickAsTheHeadlessProgramWritesIt) {
  runUntil(5);  // ticks 0 to 4 shown
  answer = folder.filePath("shown");
  ASSERT_TRUE(QDir().mkpath(answer));
  keyInRaster(Qt::Key_R);
  ASSERT_TRUE(observer->getFrameRecorder().isRecording());
  runUntil(8);
  keyInRaster(Qt::Key_R);
  EXPECT_FALSE(observer->getFrameRecorder().isRecording());
  runUntil(10);
  // The tick on the screen when recording began (4, after 5 ticks run),
  // then every display tick up to 7, named by the ticks run.
  const QStringList expected = {"frame-000005.png", "frame-000006.png", "frame-000007.png", "frame-000008.png"};
  EXPECT_EQ(QDir(answer).entryList(QDir::Files, QDir::Name), expected);
  const QString batch = folder.filePath("batch");
  headlessFrames(batch, 8, ObserverSwarm::kRasterZoom);
  for (const QString& name : expected) {
    SCOPED_TRACE(name.toStdString());
    const std::string bytes = fileBytes(QDir(answer).filePath(name));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == fileBytes(QDir(batch).filePath(name)));
  }
}

TEST_F(Pictures, TheRecordedFrameIsThePictureOnTheScreenAtTheRastersZoom) {
  raster().resize(3 * 20, 3 * 15);  // zoom 3
  ASSERT_EQ(raster().getZoomFactor(), 3);
  runUntil(3);
  answer = folder.filePath("shown");
  ASSERT_TRUE(QDir().mkpath(answer));
  keyInRaster(Qt::Key_R);
  const QImage frame(QDir(answer).filePath("frame-000003.png"));
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.convertToFormat(QImage::Format_RGB32), raster().image());
  const QString batch = folder.filePath("batch");
  headlessFrames(batch, 3, 3);
  EXPECT_TRUE(fileBytes(QDir(answer).filePath("frame-000003.png")) == fileBytes(QDir(batch).filePath("frame-000003.png")));
}

// A file system of 64 KiB mounted for the test and filled up but for a
// 12-byte old picture (mounting needs root: the test is skipped without).
class FullFileSystem {
 public:
  explicit FullFileSystem(const QString& at) : path_(at) {
    QDir().mkpath(at);
    const std::string where = at.toStdString();
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) return;
    QFile old(at + "/old.png");
    old.open(QIODevice::WriteOnly);
    old.write("old picture\n");
    old.close();
    QFile filler(at + "/filler");
    filler.open(QIODevice::WriteOnly);
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  ~FullFileSystem() {
    if (mounted_) umount2(path_.toStdString().c_str(), MNT_DETACH);
  }
  bool isMounted() const { return mounted_; }

 private:
  QString path_;
  bool mounted_ = false;
};

// Ctrl+S over a picture on a full disk keeps the old file and says which file
// and why; Ctrl+R there stops at its first frame with a warning, leaving no
// frame behind, instead of recording empty files.
TEST_F(Pictures, OnAFullDiskTheOldPictureStaysAndTheRecordingStopsWithAWarning) {
  const QString full = folder.filePath("full");
  const FullFileSystem disk(full);
  if (!disk.isMounted()) GTEST_SKIP() << "a file system cannot be mounted here";
  runUntil(3);
  answer = full + "/old.png";
  ::testing::internal::CaptureStderr();
  keyInRaster(Qt::Key_S);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fileBytes(answer), "old picture\n");
  EXPECT_NE(said.find("cannot write the picture " + answer.toStdString() + ": No space left on device"),
            std::string::npos)
      << said;

  answer = full;
  ::testing::internal::CaptureStderr();
  keyInRaster(Qt::Key_R);
  runUntil(6);
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(observer->getFrameRecorder().isRecording());
  EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
  EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"filler", "old.png"}));
}

TEST_F(Pictures, ACancelledFolderDialogStartsNoRecording) {
  runUntil(2);
  answer.clear();
  keyInRaster(Qt::Key_R);
  EXPECT_FALSE(observer->getFrameRecorder().isRecording());
}

}  // namespace
}  // namespace observer
