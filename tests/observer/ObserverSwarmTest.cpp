// The observer driven as the entry drives it: created, built with a scripted
// user pressing the control window's real buttons in the stopped wait, its
// actions built and activated at top level; time moves by ticks of the
// observer's own activity. What the displays show is checked against the
// model's state, read independently of the display code.
//
// Index: the fixture and the scripted user; creation and parameters; the
// build (windows, colour map, raster size); the displays after a tick; the
// display schedule; clicks on the raster; the close handlers; refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "headless/Simulation.h"
#include "headless/StateWriter.h"
#include "control/ControlWindow.h"
#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeWindow.h"
#include "probe/ProbeWindowBase.h"
#include "model/ModelSwarm.h"
#include "observer/ObserverSwarm.h"
#include "platform/Generator.h"
#include "platform/ProbeRegistry.h"
#include "platform/gui/ColorMap.h"
#include "platform/gui/GraphWindow.h"
#include "platform/gui/HistogramWindow.h"
#include "platform/gui/RasterWindow.h"
#include "platform/gui/Windowing.h"

namespace observer {
namespace {

using control::ControlRequest;
using platform::Tick;

constexpr QRgb kGreen = 0xff00ff00u;
constexpr QRgb kRed = 0xffff0000u;
constexpr QRgb kBlack = 0xff000000u;

// The colour of field display value v: red = green = min(255, 256 v / 249), blue 255.
QRgb rampColour(int32_t v) {
  const int level = std::min(255, 256 * v / 249);
  return qRgb(level, level, 255);
}

class Observer : public ::testing::Test {
 protected:
  void TearDown() override {
    observer.reset();
    platform::gui::servePendingEvents();
  }

  // Creates the observer and builds it; in the stopped wait the user first
  // does `edit` and then presses `leave`.
  void build(std::function<void(ObserverSwarm&)> edit = {}, ControlRequest leave = ControlRequest::Start) {
    observer = std::make_unique<ObserverSwarm>(source_ != nullptr ? *source_ : random);
    observer->setRecordName("observerSwarm");
    actInStoppedWait([this, edit, leave] {
      if (edit) edit(*observer);
      press(leave);
    });
    observer->buildObjects();
    ASSERT_TRUE(acted_) << "the build returned without waiting for the user";
  }
  // A small world, so that a run of a few ticks is quick.
  static void smallWorld(ObserverSwarm& o) {
    o.getModelSwarm()->worldXSize = 20;
    o.getModelSwarm()->worldYSize = 15;
    o.getModelSwarm()->numMenAgents = 30;
    o.getModelSwarm()->numFemAgents = 30;
  }
  void buildAndActivate(std::function<void(ObserverSwarm&)> edit = smallWorld) {
    ticksRun_ = 0;
    build(std::move(edit));
    observer->buildActions();
    observer->activateIn(nullptr);
  }
  // Runs the next `ticks` ticks.
  void runTicks(Tick ticks) {
    ticksRun_ += ticks;
    observer->getActivity()->advanceUntil(ticksRun_);
  }
  Tick ticksRun() const { return ticksRun_; }
  void press(ControlRequest request) {
    QTest::mouseClick(observer->getControlWindow()->button(request), Qt::LeftButton);
  }
  // Runs `step` once the program waits in the stopped state of the build,
  // the way a user acts on what is on the screen.
  void actInStoppedWait(std::function<void()> step) {
    acted_ = false;
    pending_ = std::move(step);
    poll();
  }
  void poll() {
    QMetaObject::invokeMethod(
        &context_,
        [this] {
          const bool waiting = observer && observer->getModelSwarm() != nullptr &&
                               observer->getModelSwarm()->getFinSpace() == nullptr &&
                               observer->getControlState() == control::ControlState::Stopped;
          if (!waiting) return poll();
          acted_ = true;
          auto step = std::move(pending_);
          step();
        },
        Qt::QueuedConnection);
  }

  // The generator of the observers built from now on (`random` otherwise).
  void useRandom(platform::RandomSource& source) { source_ = &source; }
  model::ModelSwarm& model() { return *observer->getModelSwarm(); }
  platform::gui::RasterWindow& raster() { return *observer->getWorldRaster(); }
  // The pixel at the top left of the block of a cell, at the raster's zoom.
  QPoint cellPixel(int32_t x, int32_t y) {
    const int32_t z = raster().getZoomFactor();
    return QPoint(x * z + z / 2, y * z + z / 2);
  }
  std::vector<std::string> visibleWindowTitles() const {
    std::vector<std::string> titles;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) titles.push_back(w->windowTitle().toStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // Cells holding no agent of either kind, and cells holding a male.
  std::vector<std::pair<int32_t, int32_t>> cellsWhere(std::function<bool(int32_t, int32_t)> keep) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    const auto& space = *model().getFinSpace();
    for (int32_t y = 0; y < space.getSizeY(); ++y)
      for (int32_t x = 0; x < space.getSizeX(); ++x)
        if (keep(x, y)) cells.emplace_back(x, y);
    return cells;
  }
  bool hasMale(int32_t x, int32_t y) { return model().getFinSpace()->getMenAgentGrid()->get(x, y) != nullptr; }
  bool hasFemale(int32_t x, int32_t y) { return model().getFinSpace()->getFemAgentGrid()->get(x, y) != nullptr; }

  platform::RandomSource random{platform::kDefaultSeed};
  std::unique_ptr<ObserverSwarm> observer;

 private:
  platform::RandomSource* source_ = nullptr;
  QObject context_;
  std::function<void()> pending_;
  bool acted_ = false;
  Tick ticksRun_ = 0;
};

// --- creation and parameters ----------------------------------------------------------

TEST_F(Observer, CreationSetsTheDefaultsAndAParameterMapOfDisplayFrequencyAlone) {
  observer = std::make_unique<ObserverSwarm>(random);
  EXPECT_EQ(observer->displayFrequency, 1);
  EXPECT_EQ(observer->drawPopulationGraph, 0);
  EXPECT_EQ(observer->drawWealthHistogram, 1);
  EXPECT_EQ(observer->getModelSwarm(), nullptr);
  EXPECT_EQ(observer->getWorldRaster(), nullptr);
  EXPECT_EQ(observer->getWealthHistogram(), nullptr);
  const auto fields = platform::probeRegistry().fieldList("ObserverSwarm");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]->name, "displayFrequency");
  EXPECT_EQ(fields[0]->read(*observer), "1");
  // The chain reaches the platform's containers.
  const auto chain = platform::probeRegistry().chain("ObserverSwarm");
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[1]->name, "InteractiveContainer");
}

// --- the build -----------------------------------------------------------------------------

TEST_F(Observer, TheBuildWaitsForTheUserThenOpensTheRasterAndTheHistogram) {
  std::vector<std::string> inWait;
  build([&](ObserverSwarm&) { inWait = visibleWindowTitles(); });
  // In the wait: the control window and the two parameter windows only.
  EXPECT_EQ(inWait.size(), 3u);
  EXPECT_EQ(std::count(inWait.begin(), inWait.end(), "Fin World"), 0);
  const auto after = visibleWindowTitles();
  EXPECT_EQ(after.size(), 5u);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Fin World"), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Menagent wealth distribution"), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Population over time"), 0);
  EXPECT_EQ(observer->getPopulationGraph(), nullptr);
  ASSERT_NE(observer->getWealthHistogram(), nullptr);
  // The model is built from the values in force when the wait ended.
  EXPECT_NE(model().getFinSpace(), nullptr);
  EXPECT_EQ(model().getMenAgentList()->getCount(), 50u);
}

TEST_F(Observer, ParameterWindowsShowTheModelsMapAndTheObserversDisplayFrequency) {
  std::vector<std::vector<std::string>> shown;
  build([&](ObserverSwarm&) {
    for (auto* window : probe::ProbeFacility::instance().windows()) {
      std::vector<std::string> texts;
      for (auto* entry : window->fieldEntries()) texts.push_back(entry->text().toStdString());
      shown.push_back(texts);
    }
  });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"50", "50", "0.7", "0.5", "75", "75"}));
  EXPECT_EQ(shown[1], (std::vector<std::string>{"1"}));
}

// The observer's window says the run's seed, whatever it is, so that a run
// with a random seed can be repeated.
TEST_F(Observer, TheObserversWindowShowsTheSeed) {
  for (const uint32_t seed : {platform::kDefaultSeed, 1u, 4294967295u}) {
    SCOPED_TRACE(seed);
    platform::RandomSource source(seed);
    observer = std::make_unique<ObserverSwarm>(source);
    std::string note;
    actInStoppedWait([&] {
      for (auto* window : probe::ProbeFacility::instance().windows())
        if (window->object() == observer.get())
          note = static_cast<probe::ProbeWindow*>(window)->note()->text().toStdString();
      press(ControlRequest::Quit);
    });
    observer->buildObjects();
    EXPECT_EQ(note, "seed " + std::to_string(seed));
    observer.reset();
  }
}

// Typed but not stored with Return when Start is pressed: the model is built
// from the value in force, and the entry shows that value, not the text.
TEST_F(Observer, TextTypedWithoutReturnIsNotTakenByStartAndTheEntryShowsTheValueInForce) {
  probe::ProbeEntry* numMenAgents = nullptr;
  build([&](ObserverSwarm&) {
    probe::ProbeWindowBase* window = probe::ProbeFacility::instance().windows().at(0);
    numMenAgents = window->fieldEntries().at(0);
    QApplication::setActiveWindow(window);
    numMenAgents->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(numMenAgents, "7");
    ASSERT_EQ(numMenAgents->text(), "7");
  });
  EXPECT_EQ(model().numMenAgents, 50);
  EXPECT_EQ(model().getMenAgentList()->getCount(), 50u);
  EXPECT_EQ(numMenAgents->text(), "50");
  EXPECT_FALSE(numMenAgents->isEdited());
}

// The observer's own objects are shown by class, the display schedule's
// action group and schedule included.
TEST_F(Observer, TheObserversObjectFieldsShowTheirClasses) {
  buildAndActivate();
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  struct {
    const char* field;
    const char* shown;
  } cases[] = {{"modelSwarm", "ModelSwarm"},   {"colormap", "Colormap"},         {"worldRaster", "RasterWindow"},
               {"populationGraph", "nil"},     {"displayActions", "ActionGroup"}, {"displaySchedule", "Schedule"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(registry.findField("ObserverSwarm", c.field)->read(*observer), c.shown);
  }
}

// The observer owns its model, colour map and displays once: their fields
// show the objects in use and refuse a dropped object in their place (which
// would leave the observer using an object it does not keep alive).
TEST_F(Observer, TheOwnedObjectsFieldsShowTheObjectsInUseAndTakeNoDrop) {
  buildAndActivate();
  const platform::ProbeRegistry& registry = platform::probeRegistry();
  const struct {
    const char* field;
    const platform::Object* inUse;
  } cases[] = {
      {"modelSwarm", observer->getModelSwarm()},           {"colormap", observer->getColormap()},
      {"finDisplay", observer->getFinDisplay()},           {"menagentDisplay", observer->getMenagentDisplay()},
      {"femagentDisplay", observer->getFemagentDisplay()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const platform::FieldProbe* field = registry.findField("ObserverSwarm", c.field);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(c.inUse, nullptr);
    EXPECT_EQ(field->getObject(*observer), c.inUse);
    EXPECT_FALSE(field->setObject) << "a dropped object would replace one the observer owns";
  }
}

TEST_F(Observer, TheColourMapHoldsTheRampTheAgentsAndTheBackground) {
  build(smallWorld);
  const platform::gui::ColorMap& map = *observer->getColormap();
  struct {
    int index;
    const char* text;  // nullptr: unset
    QRgb rgb;
  } cases[] = {
      {0, "#0000ff", qRgb(0, 0, 255)},       {1, "#0101ff", qRgb(1, 1, 255)},
      {36, "#2525ff", qRgb(37, 37, 255)},    {124, "#7f7fff", qRgb(127, 127, 255)},
      {125, "#8080ff", qRgb(128, 128, 255)}, {248, "#fefeff", qRgb(254, 254, 255)},
      {249, "#ffffff", qRgb(255, 255, 255)}, {250, nullptr, 0},
      {251, "green", kGreen},                {252, "red", kRed},
      {253, "black", kBlack},                {254, nullptr, 0},
      {255, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(map.isSet(c.index), c.text != nullptr);
    if (c.text == nullptr) continue;
    EXPECT_EQ(map.textAt(c.index), c.text);
    EXPECT_EQ(*map.colorAt(c.index), c.rgb);
  }
  EXPECT_EQ(raster().getBackgroundIndex(), 253);
}

TEST_F(Observer, TheRasterIsSixTimesTheWorldSizeInForceAtTheStart) {
  struct {
    int32_t width, height;
  } cases[] = {{75, 75}, {20, 15}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    build([&](ObserverSwarm& o) {
      o.getModelSwarm()->worldXSize = c.width;
      o.getModelSwarm()->worldYSize = c.height;
    });
    EXPECT_EQ(raster().getZoomFactor(), 6);
    EXPECT_EQ(raster().size(), QSize(6 * c.width, 6 * c.height));
    EXPECT_EQ(raster().windowTitle(), "Fin World");
    // Nothing is drawn during the build.
    EXPECT_EQ(raster().image().pixel(0, 0), kBlack);
    // A change after the start has no effect on the raster.
    model().worldXSize = 3;
    EXPECT_EQ(raster().getWidth(), c.width);
    observer.reset();
  }
}

// --- the displays after a tick ---------------------------------------------------------

TEST_F(Observer, AfterATickTheRasterShowsTheFieldWithMalesRedAndFemalesGreenOnTop) {
  buildAndActivate();
  runTicks(1);
  const auto& space = *model().getFinSpace();
  const platform::IntLattice& shown = *space.getFinValues();
  const QImage& image = raster().image();
  ASSERT_EQ(image.size(), QSize(120, 90));
  int males = 0, females = 0, field = 0;
  for (int py = 0; py < image.height(); ++py)
    for (int px = 0; px < image.width(); ++px) {
      const int32_t x = px / 6, y = py / 6;
      QRgb expected;
      if (hasFemale(x, y)) {
        expected = kGreen;
        ++females;
      } else if (hasMale(x, y)) {
        expected = kRed;
        ++males;
      } else {
        expected = rampColour(shown.get(x, y));
        ++field;
      }
      ASSERT_EQ(image.pixel(px, py), expected) << "pixel " << px << "," << py;
    }
  EXPECT_GT(males, 0);
  EXPECT_GT(females, 0);
  EXPECT_GT(field, 0);
}

TEST_F(Observer, TheHistogramCountsTheMalesCurrentValuesEachTick) {
  buildAndActivate();
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    runTicks(1);
    double bins[5] = {};
    int outliers = 0;
    model().getMenAgentList()->forEach([&](model::Menagent* m) {
      const double v = m->getMenFin();
      if (v > 2000 || v < 0) ++outliers;
      else bins[v >= 1600 ? 4 : static_cast<int>(v / 400)] += 1;
    });
    auto& histogram = *observer->getWealthHistogram();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(histogram.barHeight(i), bins[i]) << "bar " << i;
    EXPECT_EQ(histogram.outlierText().toStdString(),
              platform::format("outliers: %d (%g)", outliers, outliers / 30.0));
  }
}

// --- the display schedule ------------------------------------------------------------------

// What each display action refreshes, performed one by one in the group's
// order: "raster", "graph", "histogram", "probes" (an open inspection window
// shows the new value) or "events" (only pending window events are served).
std::vector<std::string> displayActionEffects(ObserverSwarm& o) {
  model::Menagent* male = o.getModelSwarm()->getMenAgentList()->atOffset(0);
  male->setMenFin(5000);  // an outlier, so that the histogram's text changes
  probe::ProbeWindow* probe = probe::ProbeFacility::instance().openWindow(*male);
  male->setMenGam(0.25);
  std::vector<std::string> effects;
  // The step whose queued call was served last.
  size_t served = SIZE_MAX;
  platform::ActionGroup& actions = *o.getDisplayActions();
  for (size_t i = 0; i < actions.getCount(); ++i) {
    const bool black = o.getWorldRaster()->image().pixel(0, 0) == kBlack;
    const size_t points = o.getPopulationGraph() ? o.getPopulationGraph()->points(0).size() : 0;
    const QString outliers = o.getWealthHistogram() ? o.getWealthHistogram()->outlierText() : QString();
    const QString shown = probe->fieldEntries()[1]->text();
    QMetaObject::invokeMethod(qApp, [&served, i] { served = i; }, Qt::QueuedConnection);
    actions.atOffset(i).perform();
    if (black && o.getWorldRaster()->image().pixel(0, 0) != kBlack)
      effects.push_back("raster");
    else if (o.getPopulationGraph() && o.getPopulationGraph()->points(0).size() != points)
      effects.push_back("graph");
    else if (o.getWealthHistogram() && o.getWealthHistogram()->outlierText() != outliers)
      effects.push_back("histogram");
    else if (probe->fieldEntries()[1]->text() != shown)
      effects.push_back("probes");
    else if (served == i)
      effects.push_back("events");
    else
      effects.push_back("?");
  }
  platform::gui::servePendingEvents();
  return effects;
}

TEST_F(Observer, TheDisplayActionsByFlags) {
  using Effects = std::vector<std::string>;
  struct {
    int32_t graph, histogram;
    Effects effects;
  } cases[] = {
      {0, 1, {"raster", "histogram", "probes", "events"}},
      {1, 1, {"raster", "graph", "histogram", "probes", "events"}},
      {0, 0, {"raster", "probes", "events"}},
      {1, 0, {"raster", "graph", "probes", "events"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "graph " << c.graph << " histogram " << c.histogram);
    build([&](ObserverSwarm& o) {
      smallWorld(o);
      o.drawPopulationGraph = c.graph;
      o.drawWealthHistogram = c.histogram;
    });
    observer->buildActions();
    EXPECT_EQ(observer->getPopulationGraph() != nullptr, c.graph != 0);
    EXPECT_EQ(observer->getWealthHistogram() != nullptr, c.histogram != 0);
    EXPECT_EQ(observer->getDisplaySchedule()->getRepeatInterval(), 1u);
    EXPECT_EQ(displayActionEffects(*observer), c.effects);
    observer.reset();
  }
}

// Each action of the group performed alone shows which display it refreshes.
TEST_F(Observer, TheDisplayActionsRunInTheirOrder) {
  build([](ObserverSwarm& o) {
    smallWorld(o);
    o.drawPopulationGraph = 1;
  });
  observer->buildActions();
  observer->activateIn(nullptr);
  platform::ActionGroup& actions = *observer->getDisplayActions();
  ASSERT_EQ(actions.getCount(), 5u);
  model::Menagent* male = model().getMenAgentList()->atOffset(0);
  male->setMenFin(5000);  // an outlier, so that the histogram's text changes
  auto* probe = probe::ProbeFacility::instance().openWindow(*male);
  bool served = false;
  QMetaObject::invokeMethod(qApp, [&] { served = true; }, Qt::QueuedConnection);

  actions.atOffset(0).perform();  // the raster
  EXPECT_NE(raster().image().pixel(0, 0), kBlack);
  EXPECT_EQ(observer->getPopulationGraph()->points(0).size(), 0u);

  actions.atOffset(1).perform();  // the graph: one point
  ASSERT_EQ(observer->getPopulationGraph()->points(0).size(), 1u);
  EXPECT_EQ(observer->getPopulationGraph()->points(0)[0], QPointF(0, 30));
  EXPECT_EQ(observer->getWealthHistogram()->outlierText().toStdString(), "outliers: 0 (nan)");

  actions.atOffset(2).perform();  // the histogram
  EXPECT_EQ(observer->getWealthHistogram()->outlierText().toStdString(), "outliers: 1 (0.0333333)");
  male->setMenGam(0.25);
  const std::string before = probe->fieldEntries()[1]->text().toStdString();

  actions.atOffset(3).perform();  // the probe windows
  EXPECT_NE(probe->fieldEntries()[1]->text().toStdString(), before);
  EXPECT_EQ(probe->fieldEntries()[1]->text().toStdString(), "0.25");

  served = false;
  QMetaObject::invokeMethod(qApp, [&] { served = true; }, Qt::QueuedConnection);
  actions.atOffset(4).perform();  // pending window events
  EXPECT_TRUE(served);
}

TEST_F(Observer, WithAPeriodTheDisplaysRunEveryPeriodTicksAfterTheModelsStep) {
  struct {
    int32_t frequency;
    Tick ticks;
    std::vector<double> times;
  } cases[] = {{1, 4, {0, 1, 2, 3}}, {3, 7, {0, 3, 6}}, {5, 11, {0, 5, 10}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    buildAndActivate([&](ObserverSwarm& o) {
      smallWorld(o);
      o.displayFrequency = c.frequency;
      o.drawPopulationGraph = 1;
    });
    EXPECT_EQ(observer->getDisplaySchedule()->getRepeatInterval(), static_cast<Tick>(c.frequency));
    // A later edit does not change the built schedule.
    observer->displayFrequency = 2;
    runTicks(c.ticks);
    std::vector<double> times;
    for (const QPointF& p : observer->getPopulationGraph()->points(0)) {
      times.push_back(p.x());
      EXPECT_EQ(p.y(), 30.0);
    }
    EXPECT_EQ(times, c.times);
    observer.reset();
  }
}

TEST_F(Observer, QuitInTheFirstWaitBuildsEverythingAndRunsNoTick) {
  build(smallWorld, ControlRequest::Quit);
  EXPECT_NE(model().getFinSpace(), nullptr);
  ASSERT_NE(observer->getWorldRaster(), nullptr);
  observer->buildActions();
  observer->activateIn(nullptr);
  observer->runLoop();
  EXPECT_EQ(observer->getControlState(), control::ControlState::Quitting);
  // No display update: the raster is still black, the bars empty.
  const QImage& image = raster().image();
  for (int py = 0; py < image.height(); py += 5)
    for (int px = 0; px < image.width(); px += 5) ASSERT_EQ(image.pixel(px, py), kBlack);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(observer->getWealthHistogram()->barHeight(i), 0.0);
}

// --- clicks on the raster ---------------------------------------------------------------------

TEST_F(Observer, ARightClickOnAMaleOpensItsInspectionWindow) {
  buildAndActivate();
  runTicks(1);
  auto& probes = probe::ProbeFacility::instance();
  const auto maleCells = cellsWhere([&](int32_t x, int32_t y) { return hasMale(x, y); });
  ASSERT_FALSE(maleCells.empty());
  const auto [x, y] = maleCells.front();
  const size_t before = probes.windows().size();
  QTest::mouseClick(&raster(), Qt::RightButton, {}, cellPixel(x, y));
  ASSERT_EQ(probes.windows().size(), before + 1);
  EXPECT_EQ(probes.windows().back()->object(), model().getFinSpace()->getMenAgentGrid()->get(x, y));
  // Left and middle clicks do nothing.
  QTest::mouseClick(&raster(), Qt::LeftButton, {}, cellPixel(x, y));
  QTest::mouseClick(&raster(), Qt::MiddleButton, {}, cellPixel(x, y));
  EXPECT_EQ(probes.windows().size(), before + 1);
}

TEST_F(Observer, ARightClickWithoutAMaleRingsTheBell) {
  buildAndActivate();
  runTicks(1);
  struct {
    const char* what;
    std::function<bool(int32_t, int32_t)> cell;
  } cases[] = {
      {"empty cell", [&](int32_t x, int32_t y) { return !hasMale(x, y) && !hasFemale(x, y); }},
      {"female only", [&](int32_t x, int32_t y) { return !hasMale(x, y) && hasFemale(x, y); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cells = cellsWhere(c.cell);
    ASSERT_FALSE(cells.empty());
    const size_t windows = probe::ProbeFacility::instance().windows().size();
    const unsigned long bells = platform::gui::bellCount();
    QTest::mouseClick(&raster(), Qt::RightButton, {}, cellPixel(cells.front().first, cells.front().second));
    EXPECT_EQ(platform::gui::bellCount(), bells + 1);
    EXPECT_EQ(probe::ProbeFacility::instance().windows().size(), windows);
  }
}

TEST_F(Observer, AClickOutsideTheLatticeWarnsWithTheCell) {
  buildAndActivate();
  raster().resize(200, 90);  // wider than the 120 x 90 picture; the zoom stays 6
  ASSERT_EQ(raster().getZoomFactor(), 6);
  const unsigned long bells = platform::gui::bellCount();
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(&raster(), Qt::RightButton, {}, QPoint(150, 10));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(report,
            "*** event raised for warning: WarningMessage\n"
            "invalid coordinates to make probe (25,1)\n"
            "*** execution continuing...\n");
  EXPECT_EQ(platform::gui::bellCount(), bells);
}

TEST_F(Observer, AfterResizingToThreeLatticesClicksAddressCellsAtZoomThree) {
  buildAndActivate();
  runTicks(1);
  raster().resize(60, 45);
  ASSERT_EQ(raster().getZoomFactor(), 3);
  const auto maleCells = cellsWhere([&](int32_t x, int32_t y) { return hasMale(x, y); });
  ASSERT_FALSE(maleCells.empty());
  const auto [x, y] = maleCells.front();
  auto& probes = probe::ProbeFacility::instance();
  const size_t before = probes.windows().size();
  QTest::mouseClick(&raster(), Qt::RightButton, {}, QPoint(3 * x + 2, 3 * y + 1));
  ASSERT_EQ(probes.windows().size(), before + 1);
  EXPECT_EQ(probes.windows().back()->object(), model().getFinSpace()->getMenAgentGrid()->get(x, y));
  // The next display paints at the new zoom.
  runTicks(1);
  EXPECT_EQ(raster().image().size(), QSize(60, 45));
}

// --- the close handlers -------------------------------------------------------------------

TEST_F(Observer, ClosingTheRasterStopsRasterDrawingSilentlyAndTheRunGoesOn) {
  buildAndActivate();
  runTicks(1);
  ::testing::internal::CaptureStderr();
  raster().windowHandle()->close();  // as the window manager closes it
  platform::gui::servePendingEvents();  // as the display actions do
  EXPECT_EQ(observer->getWorldRaster(), nullptr);
  model::Menagent* male = model().getMenAgentList()->atOffset(0);
  male->setMenFin(-1);
  runTicks(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(observer->getActivity()->getCurrentTime(), 3u);  // ticks 1, 2 and 3 ran
  // The histogram still follows the model.
  EXPECT_NE(observer->getWealthHistogram()->outlierText().toStdString(), "outliers: 0 (nan)");
  EXPECT_NE(observer->getFinDisplay(), nullptr);
  const auto titles = visibleWindowTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Fin World"), 0);
}

TEST_F(Observer, ClosingTheHistogramStopsItsUpdatesSilently) {
  buildAndActivate();
  runTicks(1);
  ::testing::internal::CaptureStderr();
  observer->getWealthHistogram()->windowHandle()->close();
  platform::gui::servePendingEvents();
  EXPECT_EQ(observer->getWealthHistogram(), nullptr);
  runTicks(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(observer->getWorldRaster(), nullptr);
  EXPECT_NE(raster().image().pixel(0, 0), kBlack);
  const auto titles = visibleWindowTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Menagent wealth distribution"), 0);
}

// The observer hands the run control's close-at-once flag to the probe
// windows: a window closed with its close button goes at once while the run
// is stopped, and only at the next display refresh while the run goes.
TEST_F(Observer, AProbeWindowClosesAtOnceWhileStoppedAndAtTheNextRefreshWhileRunning) {
  auto& probes = probe::ProbeFacility::instance();
  auto windowOn = [&](const platform::Object* object) -> probe::ProbeWindow* {
    for (probe::ProbeWindowBase* w : probes.windows())
      if (w->object() == object) return dynamic_cast<probe::ProbeWindow*>(w);
    return nullptr;
  };
  bool closedInFirstWait = false;
  buildAndActivate([&](ObserverSwarm& o) {
    smallWorld(o);
    probe::ProbeWindow* own = windowOn(&o);
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own->closeButton(), Qt::LeftButton);
    closedInFirstWait = !probes.isOpen(own);
  });
  EXPECT_TRUE(closedInFirstWait);

  runTicks(1);  // the delivery of tick 0 carries "Start" out
  model::Menagent* male = model().getMenAgentList()->atOffset(0);
  probe::ProbeWindow* inspection = probes.openWindow(*male);
  QTest::mouseClick(inspection->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(probes.isOpen(inspection));
  EXPECT_TRUE(inspection->isVisible());
  runTicks(1);  // tick 1's refresh closes it
  EXPECT_FALSE(probes.isOpen(inspection));

  // "Stop" seen now: the delivery of tick 2 places the halt at tick 3.
  press(ControlRequest::Stop);
  runTicks(2);
  ASSERT_EQ(observer->getControlState(), control::ControlState::Stopped);
  EXPECT_EQ(observer->getActivity()->getCurrentTime(), 3u);
  probe::ProbeWindow* modelWindow = windowOn(&model());
  ASSERT_NE(modelWindow, nullptr);
  QTest::mouseClick(modelWindow->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(probes.isOpen(modelWindow));
}

TEST_F(Observer, ACloseHandlerCalledWithAnotherCallerChangesNothing) {
  buildAndActivate();
  platform::gui::HistogramWindow* histogram = observer->getWealthHistogram();
  platform::gui::RasterWindow* rasterWindow = observer->getWorldRaster();
  observer->worldRasterDeath(histogram);
  observer->wealthHistogramDeath(rasterWindow);
  observer->worldRasterDeath(nullptr);
  EXPECT_EQ(observer->getWorldRaster(), rasterWindow);
  EXPECT_EQ(observer->getWealthHistogram(), histogram);
}

// --- the command line for finworld-batch -----------------------------------------------------

// The state the interactive model holds now, as finworld-batch writes state files.
std::string interactiveState(const ObserverSwarm& o, const platform::RandomSource& random) {
  std::string text;
  headless::writeState(headless::modelStateSource(*o.getModelSwarm(), random, o.getTicksRun()),
                    [&text](std::string_view chunk) { text.append(chunk); });
  return text;
}

// Runs the real finworld-batch with the words of `line` after its name, and
// --state into `file`; its state file's text.
std::string batchState(const std::string& line, const QString& file) {
  const QByteArray buildDir = qgetenv("FINWORLD_BUILD_DIR");
  const QString program = buildDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/../finworld-batch"
                                             : QString::fromLocal8Bit(buildDir) + "/finworld-batch";
  QStringList words = QString::fromStdString(line).split(u' ');
  EXPECT_EQ(words.takeFirst(), "finworld-batch");
  words << "--state=" + file << "--quiet";
  QProcess batch;
  batch.start(program, words);
  EXPECT_TRUE(batch.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  QFile state(file);
  if (!state.open(QIODevice::ReadOnly)) return "(no state file)";
  return state.readAll().toStdString();
}

QWidget* batchLineDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == ObserverSwarm::kBatchLineTitle) return w;
  return nullptr;
}

// Ctrl+B in a parameter window, between ticks or while a tick serves
// events: the clipboard's line, run by finworld-batch, gives the interactive
// model's state after the ticks run, bit for bit.
TEST_F(Observer, CtrlBCopiesABatchCommandLineThatReproducesTheRunsState) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct {
    const char* name;
    bool duringATick;
    Tick ticks;
  } cases[] = {{"between ticks", false, 9}, {"while a tick serves the windows' events", true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource source(platform::kDefaultSeed);
    useRandom(source);
    buildAndActivate([](ObserverSwarm& o) {
      smallWorld(o);
      o.getModelSwarm()->bem = 0.3;
      o.getModelSwarm()->eps = 0.1 + 0.2;
    });
    runTicks(c.ticks);
    QWidget* parameters = probe::ProbeFacility::instance().windows().front();
    ASSERT_EQ(parameters->windowTitle(), "ModelSwarm");
    QWidget* entry = static_cast<probe::ProbeWindowBase*>(parameters)->fieldEntries().front();
    if (c.duringATick) {
      // The key waits for the display actions of the next tick.
      QCoreApplication::postEvent(entry, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier));
      ASSERT_EQ(batchLineDialog(), nullptr);
      runTicks(1);
    } else {
      QTest::keyClick(entry, Qt::Key_B, Qt::ControlModifier);
    }
    QWidget* dialog = batchLineDialog();
    ASSERT_NE(dialog, nullptr);
    const std::string line = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(line, observer->batchCommandLine());
    EXPECT_NE(static_cast<QMessageBox*>(dialog)->text().toStdString().find(line), std::string::npos);
    EXPECT_NE(line.find("--ticks=" + std::to_string(ticksRun())), std::string::npos) << line;
    EXPECT_NE(line.find("--set=bem=0.3 "), std::string::npos) << line;
    EXPECT_EQ(batchState(line, folder.filePath(QString::fromLatin1(c.name).left(5) + ".state")),
              interactiveState(*observer, source));
    dialog->close();
    observer.reset();
    platform::gui::servePendingEvents();
  }
}

// An edit made once the run was built (here a parameter typed into the
// model's window and stored with Return) makes the dialog say that the line
// starts from the values in force now; an edit of the observer's own display
// period, which the model never sees, does not.
TEST_F(Observer, AfterAnEditOnceBuiltTheDialogSaysTheLineStartsFromTheValuesInForce) {
  const std::string note = "this line starts from the values in force now and does not repeat this run";
  buildAndActivate();
  runTicks(3);
  auto& windows = probe::ProbeFacility::instance().windows();
  auto* modelWindow = static_cast<probe::ProbeWindowBase*>(windows.at(0));
  auto* observerWindow = static_cast<probe::ProbeWindowBase*>(windows.at(1));
  struct {
    const char* name;
    probe::ProbeWindowBase* window;
    const char* typed;
    bool noted;
  } steps[] = {
      {"nothing edited", nullptr, "", false},
      {"the display period", observerWindow, "2", false},
      {"a model parameter", modelWindow, "44", true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.window != nullptr) {
      QLineEdit* entry = step.window->fieldEntries().front();
      entry->clear();
      QTest::keyClicks(entry, step.typed);
      QTest::keyClick(entry, Qt::Key_Return);
    }
    QWidget* dialog = observer->copyBatchCommandLine(modelWindow);
    const std::string text = static_cast<QMessageBox*>(dialog)->text().toStdString();
    EXPECT_EQ(text.find(note) != std::string::npos, step.noted) << text;
    EXPECT_EQ(observer->isEditedSinceStart(), step.noted);
    dialog->close();
  }
  EXPECT_EQ(model().numMenAgents, 44);
  EXPECT_NE(observer->batchCommandLine().find("--set=numMenAgents=44 "), std::string::npos);
}

// --- refusals ---------------------------------------------------------------------------------

TEST_F(Observer, ADisplayPeriodBelowOneIsRefusedWhenTheScheduleIsBuilt) {
  // A fresh process per case: Qt's own threads make a bare fork unsafe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int32_t frequency : {0, -1, -100}) {
    SCOPED_TRACE(frequency);
    EXPECT_DEATH(
        {
          build([&](ObserverSwarm& o) {
            smallWorld(o);
            o.displayFrequency = frequency;
          });
          observer->buildActions();
        },
        "> repeat interval must be greater than zero\n");
  }
}

}  // namespace
}  // namespace observer
