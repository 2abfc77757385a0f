// Pictures out of the interactive program: Ctrl+S in the raster saves what it
// shows, Ctrl+R records one frame per display tick, and every frame is, byte
// for byte, the picture the headless program draws for the same tick from a
// model run alone with the same seed. The file and folder dialogs are
// answered by the test (the choosers of platform/gui/FileChooser.h).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "control/ControlWindow.h"
#include "model/ModelSwarm.h"
#include "observer/FrameRecorder.h"
#include "observer/ObserverSwarm.h"
#include "picture/PngWriter.h"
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
          QTest::mouseClick(observer->getControlWindow()->button(app::ControlRequest::Start), Qt::LeftButton);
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

  // The model alone, run with the same seed to the end of `tick`, drawn as
  // the headless program draws it.
  static std::string headlessFrame(Tick tick, int32_t zoom) {
    platform::RandomSource random(platform::kDefaultSeed);
    model::ModelSwarm model(random);
    smallWorld(model);
    model.buildObjects()->buildActions();
    model.activateIn(nullptr)->advanceUntil(tick + 1);
    std::string error;
    return FrameRecorder::framePng(model, zoom, error);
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

TEST_F(Pictures, CtrlRRecordsOneFramePerDisplayTickAsTheHeadlessProgramDrawsIt) {
  runUntil(5);  // ticks 0 to 4 shown
  answer = folder.path();
  keyInRaster(Qt::Key_R);
  ASSERT_TRUE(observer->getFrameRecorder().isRecording());
  runUntil(8);
  keyInRaster(Qt::Key_R);
  EXPECT_FALSE(observer->getFrameRecorder().isRecording());
  runUntil(10);
  // The tick on the screen when recording began, then every display tick.
  const QStringList expected = {"frame-000004.png", "frame-000005.png", "frame-000006.png", "frame-000007.png"};
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
  for (Tick tick : {4u, 7u}) {
    SCOPED_TRACE(tick);
    const std::string bytes = fileBytes(folder.filePath(FrameRecorder::frameName(tick)));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == headlessFrame(tick, ObserverSwarm::kRasterZoom));
  }
  // The last frame is what the raster showed at tick 7 (the one shown now is tick 9).
  const QImage last(folder.filePath("frame-000007.png"));
  EXPECT_EQ(last.size(), raster().image().size());
}

TEST_F(Pictures, TheRecordedFrameIsThePictureOnTheScreenAtTheRastersZoom) {
  raster().resize(3 * 20, 3 * 15);  // zoom 3
  ASSERT_EQ(raster().getZoomFactor(), 3);
  runUntil(3);
  answer = folder.path();
  keyInRaster(Qt::Key_R);
  const QImage frame(folder.filePath("frame-000002.png"));
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.convertToFormat(QImage::Format_RGB32), raster().image());
  EXPECT_TRUE(fileBytes(folder.filePath("frame-000002.png")) == headlessFrame(2, 3));
}

TEST_F(Pictures, ACancelledFolderDialogStartsNoRecording) {
  runUntil(2);
  answer.clear();
  keyInRaster(Qt::Key_R);
  EXPECT_FALSE(observer->getFrameRecorder().isRecording());
}

}  // namespace
}  // namespace observer
