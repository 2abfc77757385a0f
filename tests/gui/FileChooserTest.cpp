// Saving what a display window shows: the proposed name from the window's
// title and tick, and Ctrl+S in the two chart windows writing the window's
// picture to the path the (test's) dialog answers.
#include "platform/gui/FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/GraphWindow.h"
#include "platform/gui/HistogramWindow.h"

namespace platform::gui {
namespace {

TEST(PictureFileName, TitleWordsAndTheTickInSixDigitsAtLeast) {
  struct {
    const char* title;
    uint64_t tick;
    const char* name;
  } cases[] = {
      {"Fin World", 420, "fin-world-000420.png"},
      {"Menagent wealth distribution", 0, "menagent-wealth-distribution-000000.png"},
      {"Population over time", 1234567, "population-over-time-1234567.png"},
      {"  Odd: title!  ", 7, "odd-title-000007.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(pictureFileName(c.title, c.tick).toStdString(), c.name);
  }
}

class SaveChart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    setSaveFileChooser([this](const FileQuestion& q) {
      asked = q.suggested;
      return answer;
    });
  }
  void TearDown() override { setSaveFileChooser({}); }
  // Ctrl+S in `window`: the proposed file name, and the picture written.
  void expectSaved(QWidget* window, const char* proposed) {
    answer = folder.filePath("chart.png");
    QFile::remove(answer);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(QFileInfo(asked).fileName().toStdString(), proposed);
    const QImage saved(answer);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window->size() * window->devicePixelRatio());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), window->grab().toImage().convertToFormat(QImage::Format_RGB32));
  }
  QTemporaryDir folder;
  QString answer;
  QString asked;
};

TEST_F(SaveChart, CtrlSInTheHistogramAndTheGraphSavesWhatEachShows) {
  HistogramWindow histogram(5, 0.0, 2000.0);
  histogram.setTitle("Menagent wealth distribution");
  histogram.setTickSource([] { return uint64_t{420}; });
  histogram.setValueSource([](const HistogramWindow::ValueSink& add) {
    for (double v : {100.0, 900.0, 950.0, 2500.0}) add(v);
  });
  histogram.createEnd();
  histogram.refresh();
  expectSaved(&histogram, "menagent-wealth-distribution-000420.png");

  GraphWindow graph;
  graph.setTitle("Population over time");
  double time = 0;
  graph.setTimeSource([&time] { return time; });
  graph.setTickSource([] { return uint64_t{17}; });
  graph.createEnd();
  graph.addSequence("population", [&time] { return 50 + time; });
  for (; time < 18; time += 1) graph.step();
  expectSaved(&graph, "population-over-time-000017.png");
  // A name promising another format is refused rather than given PNG data.
  for (const char* name : {"chart.svg", "chart.JPG"}) {
    SCOPED_TRACE(name);
    answer = folder.filePath(name);
    testing::internal::CaptureStderr();
    QTest::keyClick(&graph, Qt::Key_S, Qt::ControlModifier);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(QFileInfo::exists(answer));
    EXPECT_NE(warning.find("pictures are written as PNG"), std::string::npos) << warning;
  }
  answer = folder.filePath("CHART.PNG");
  QTest::keyClick(&graph, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(QImage(answer).isNull());
  // The key "o" still works in the histogram beside Ctrl+S.
  QTest::keyRelease(&histogram, Qt::Key_O);
  EXPECT_FALSE(histogram.outlierTextVisible());
}

}  // namespace
}  // namespace platform::gui
