/*
 * Drives an interactive run from parameter entry to the repeated display. buildObjects must come
 * first, then buildActions, then activateIn, because each uses what the one before made. On a
 * display tick the model steps, the step counter adds one, and the display actions repaint the
 * windows from the model and then serve pending events. Two counts are shared: displayedTick_ is
 * the tick last shown and labels windows and frames, while ticksRun_ is the number of steps taken
 * and goes into the batch command line. Closed windows pass through released_ before they are
 * deleted.
 */
#include "observer/ObserverSwarm.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QWidget>

#include "observer/BatchCommandLine.h"
#include "probe/ProbeFacility.h"
#include "model/TickStatistics.h"
#include "probe/ProbeWindow.h"
#include "platform/ColorRamp.h"
#include "platform/Errors.h"
#include "platform/gui/ColorMap.h"
#include "platform/gui/FileChooser.h"
#include "platform/gui/GraphWindow.h"
#include "platform/gui/HistogramWindow.h"
#include "platform/gui/RasterWindow.h"
#include "platform/gui/Windowing.h"

namespace observer {

using platform::gui::ColorMap;
using platform::gui::GraphWindow;
using platform::gui::HistogramWindow;
using platform::gui::RasterWindow;

namespace {

void warnRefused(const char* operation, const char* why) {
  platform::raiseWarning(platform::kWarningMessage, platform::format("ObserverSwarm: %s refused: %s\n", operation, why));
}

}  // namespace

// --- creation and parameters ------------------------------------------------------

ObserverSwarm::ObserverSwarm(platform::RandomSource& random) : random_(random) {
  platform::registerProbesOnce<ObserverSwarm>();
  // Probe windows close at once exactly while the run control is stopped.
  setCloseAtOnceHandler([](bool on) { probe::ProbeFacility::instance().setCloseAtOnce(on); });
}

ObserverSwarm::~ObserverSwarm() {
  // Probe windows may show the model's objects, which go with the observer.
  probe::ProbeFacility::instance().closeAll();
  // The listener captures this observer, so it is taken out of the shared facility before the
  // observer goes.
  probe::ProbeFacility::instance().setEditListener({});
  // These fields are raw pointers. The close handlers null a field when they move its window into
  // released_, so a raster or histogram closed by the user is not deleted a second time here.
  for (QWidget* window : {static_cast<QWidget*>(worldRaster), static_cast<QWidget*>(wealthHistogram),
                          static_cast<QWidget*>(populationGraph)}) {
    if (window != nullptr) delete window;
  }
  released_.clear();
  // The displays, the colour map and the model go before the schedules that
  // run in this container.
  femagentDisplay.reset();
  menagentDisplay.reset();
  finDisplay.reset();
  // The field display and the raster were given raw pointers to the colour map, and the displays
  // point into the model's lattices and lists, so the map and the model go after all of them.
  colormap.reset();
  modelSwarm.reset();
}

void ObserverSwarm::registerProbes(platform::ProbeRegistry& registry) {
  // Set on every call; the early return below guards only the class registration.
  registry.setParameterMap("ObserverSwarm", {"displayFrequency"});
  if (registry.has("ObserverSwarm")) return;
  // The base class is registered first because the builder below names it as the parent.
  control::InteractiveContainer::registerProbes(registry);
  platform::ClassProbeBuilder<ObserverSwarm> c("ObserverSwarm", "InteractiveContainer");
  c.field("modelSwarm", &ObserverSwarm::modelSwarm)
      .field("parameterFile", &ObserverSwarm::parameterFile)
      .field("displayFrequency", &ObserverSwarm::displayFrequency)
      .field("drawPopulationGraph", &ObserverSwarm::drawPopulationGraph)
      .field("drawWealthHistogram", &ObserverSwarm::drawWealthHistogram)
      .field("colormap", &ObserverSwarm::colormap)
      .field("worldRaster", &ObserverSwarm::worldRaster)
      .field("finDisplay", &ObserverSwarm::finDisplay)
      .field("menagentDisplay", &ObserverSwarm::menagentDisplay)
      .field("femagentDisplay", &ObserverSwarm::femagentDisplay)
      .field("populationGraph", &ObserverSwarm::populationGraph)
      .field("financeGraph", &ObserverSwarm::financeGraph)
      .field("wealthHistogram", &ObserverSwarm::wealthHistogram)
      .field("displayActions", &ObserverSwarm::displayActions)
      .field("displaySchedule", &ObserverSwarm::displaySchedule);
  // The three build steps are bound to wrappers that check the order of calls. The update and
  // close operations test their window fields themselves and are bound directly.
  c.operation("buildObjects", &ObserverSwarm::probeBuildObjects)
      .operation("buildActions", &ObserverSwarm::probeBuildActions)
      .operation("activateIn:", &ObserverSwarm::probeActivateIn)
      .operation("_updateDisplay_", &ObserverSwarm::updateDisplay)
      .operation("_updateHistogram_", &ObserverSwarm::updateHistogram)
      .operation("_worldRasterDeath_:", &ObserverSwarm::worldRasterDeath)
      .operation("_wealthHistogramDeath_:", &ObserverSwarm::wealthHistogramDeath);
  registry.add(c.build());
}

// --- the build -----------------------------------------------------------------------

void ObserverSwarm::buildObjects() {
  if (objectsBuilding_) {
    warnRefused("buildObjects", "the observer is built already");
    return;
  }
  // Set before any work, because enterStopped below waits for the user while the probe windows are
  // open. A buildObjects sent from one of them would otherwise replace the model in the middle of
  // the build.
  objectsBuilding_ = true;
  control::InteractiveContainer::buildObjects();

  // Only constructed here, so that the parameter window has an object to edit. Its own
  // buildObjects waits until the stopped state has been left.
  modelSwarm = std::make_unique<model::ModelSwarm>(random_);

  auto& probes = probe::ProbeFacility::instance();
  probe::ProbeWindow* parameters[] = {
      probes.openWindow(*modelSwarm, "modelSwarm"),
      // The seed, so that a run found interesting can be repeated.
      probes.openWindow(*this, "self", QStringLiteral("seed %1").arg(random_.generator.getSeed()))};
  for (probe::ProbeWindow* window : parameters)
    window->addKey(QKeySequence(Qt::CTRL | Qt::Key_B), [this, window] { copyBatchCommandLine(window); });
  // Edits made while built_ is still false are parameter entry and do not count. Edits of the
  // observer itself are left out too, since they change the display and not the model's course.
  probes.setEditListener([this, alive = std::weak_ptr<bool>(alive_)](const platform::Object& object) {
    if (!alive.expired() && built_ && &object != static_cast<const platform::Object*>(this)) editedSinceStart_ = true;
  });

  // The values in force when the user leaves the stopped state are the ones
  // everything below is built from.
  enterStopped();
  // Text typed without Return is not in force: the entries say so.
  probes.showValuesInForce();
  // From here on an edit of another object marks the run as one the batch command line cannot
  // repeat.
  built_ = true;

  // The order matters: the raster and the histogram take their lattices and lists from the built
  // model, and the raster takes the colour map.
  modelSwarm->buildObjects();
  buildColormap();
  buildWorldRaster();
  if (drawPopulationGraph != 0) buildPopulationGraph();
  if (drawWealthHistogram != 0) buildWealthHistogram();
}

void ObserverSwarm::buildColormap() {
  // Ramp entries keep blue at full and give red and green the same level, so level 0 is pure blue
  // and level 1 is white. The field display uses divisor 1 and offset 0, so a lattice value is
  // itself the index into this map.
  colormap = std::make_unique<ColorMap>();
  for (int i = 0; i < platform::kFieldRampColours; ++i)
    colormap->setColorToRGB(i, platform::fieldRampLevel(i), platform::fieldRampLevel(i), 1.0);
  colormap->setColorToName(model::Menagent::kColour, "red");
  colormap->setColorToName(model::Femagent::kColour, "green");
}

void ObserverSwarm::buildWorldRaster() {
  model::FinSpace* space = modelSwarm->getFinSpace();
  auto* raster = new RasterWindow;
  worldRaster = raster;
  raster->setRecordName("worldRaster");
  raster->createEnd();
  // The handler passes the window it was made for, so a call that arrives after the field has
  // changed matches nothing and is ignored.
  platform::gui::onWindowClosed(raster, [this, alive = std::weak_ptr<bool>(alive_), raster] {
    if (!alive.expired()) worldRasterDeath(raster);
  });
  raster->setColormap(colormap.get());
  // The largest zoom up to kRasterZoom at which the world fits the screen;
  // a world too large even at zoom 1 is shown in part, scrolled.
  const int32_t width = space->getMenAgentGrid()->getSizeX();
  const int32_t height = space->getMenAgentGrid()->getSizeY();
  const QSize room = RasterWindow::roomOnScreen();
  const int32_t zoom = RasterWindow::fittingZoom(width, height, room, kRasterZoom);
  // A fitting zoom of 4 is used as it is. A result of 0 means that even zoom 1 is too large: the
  // factor becomes 1, and the 0 is tested again below to turn scrolling on.
  raster->setZoomFactor(std::max<int32_t>(zoom, 1));
  raster->setWidthHeight(width, height);
  if (zoom == 0) raster->scrollWithin(room);
  raster->setWindowTitle("Fin World");
  // Gives the tick last painted, which stays behind the model's time between displays when
  // displayFrequency is above 1.
  raster->setTickSource([this] { return static_cast<uint64_t>(displayedTick_); });
  raster->setRecordHandler([this] { toggleRecording(); });
  raster->show();

  finDisplay = std::make_unique<FieldDisplay>(raster, colormap.get(), space->getFinValues(), 1, 0);
  femagentDisplay = std::make_unique<AgentDisplay<model::Femagent>>(
      raster, space->getFemAgentGrid(), modelSwarm->getFemAgentList(), &model::Femagent::drawSelfOn);
  menagentDisplay = std::make_unique<AgentDisplay<model::Menagent>>(
      raster, space->getMenAgentGrid(), modelSwarm->getMenAgentList(), &model::Menagent::drawSelfOn);

  // One client per button: the male display's binding replaces the female's.
  AgentDisplayBase* females = femagentDisplay.get();
  // The lambda holds a raw pointer to a display owned by the observer. The destructor deletes the
  // rasters before the displays, so a button cannot reach a display that is gone.
  raster->setButtonClient(3, [females](int32_t x, int32_t y) { females->makeProbeAtXY(x, y); });
  AgentDisplayBase* males = menagentDisplay.get();
  raster->setButtonClient(3, [males](int32_t x, int32_t y) { males->makeProbeAtXY(x, y); });
}

void ObserverSwarm::buildPopulationGraph() {
  auto* graph = new GraphWindow;
  populationGraph = graph;
  graph->setRecordName("populationGraph");
  graph->setTitle("Population over time");
  graph->setAxisLabels("time", "population");
  // Asked for at each use, because no activity exists yet while the graph is being built; until
  // then the time is 0.
  graph->setTimeSource([this] {
    const platform::Activity* activity = getActivity();
    return activity != nullptr ? static_cast<double>(activity->getCurrentTime()) : 0.0;
  });
  graph->setTickSource([this] { return static_cast<uint64_t>(displayedTick_); });
  graph->createEnd();
  const platform::List<model::Femagent>* females = modelSwarm->getFemAgentList();
  // The plotted value is the number of females alone, counted afresh whenever the sequence is
  // read.
  graph->addSequence("population", [females] { return static_cast<double>(females->getCount()); });
}

void ObserverSwarm::buildWealthHistogram() {
  auto* histogram = new HistogramWindow(model::kWealthBinCount, model::kWealthLowest, model::kWealthHighest);
  wealthHistogram = histogram;
  histogram->setRecordName("wealthHistogram");
  histogram->setTitle("Menagent wealth distribution");
  histogram->setAxisLabels("wealth", "number of menagents");
  const platform::List<model::Menagent>* males = modelSwarm->getMenAgentList();
  // The histogram pulls its values by walking the list of males, so births, deaths and changes of
  // wealth show without any bookkeeping here.
  histogram->setValueSource([males](const HistogramWindow::ValueSink& add) {
    males->forEach([&add](model::Menagent* male) { add(male->getMenFin()); });
  });
  histogram->setTickSource([this] { return static_cast<uint64_t>(displayedTick_); });
  histogram->createEnd();
  platform::gui::onWindowClosed(histogram, [this, alive = std::weak_ptr<bool>(alive_), histogram] {
    if (!alive.expired()) wealthHistogramDeath(histogram);
  });
}

// --- the schedule --------------------------------------------------------------------

void ObserverSwarm::buildActions() {
  control::InteractiveContainer::buildActions();
  modelSwarm->buildActions();

  displayActions = std::make_unique<platform::ActionGroup>();
  // Goes first because it sets displayedTick_, which the graph and the histogram report through
  // their tick sources.
  displayActions->add(platform::sendTo(this, &ObserverSwarm::updateDisplay));
  // The two draw flags are read once here, as in buildObjects; changing one later neither adds nor
  // removes an action.
  if (drawPopulationGraph != 0)
    displayActions->add(platform::callback([this] {
      if (populationGraph != nullptr) populationGraph->step();
    }));
  if (drawWealthHistogram != 0) displayActions->add(platform::sendTo(this, &ObserverSwarm::updateHistogram));
  // The refresh serves events between its entries; the windows are painted
  // once, by the serving that follows, with everything of this tick.
  displayActions->add(platform::callback([] {
    const platform::gui::DeferredRepaints deferred;
    probe::ProbeFacility::instance().refresh();
  }));
  displayActions->add(platform::callback([this] { servePendingEvents(); }));

  // The repeat interval is an unsigned tick count: a period below 1 cannot
  // be one, and the schedule refuses it.
  const platform::Tick interval = displayFrequency > 0 ? static_cast<platform::Tick>(displayFrequency) : 0;
  // With displayFrequency 5 the entry at offset 0 runs at ticks 0, 5, 10 and so on. A value of -3
  // is passed as 0 and refused; cast directly, it would become a huge unsigned period and be
  // accepted.
  displaySchedule = platform::Schedule::repeating(interval);
  displaySchedule->atOffset(0, *displayActions);
  actionsBuilt_ = true;
}

platform::Activity* ObserverSwarm::activateIn(platform::Container* parent) {
  // The order of activation is the order within a tick: control requests, the model's step, the
  // step counter, then the display. Moving the display forward would show the state before the
  // step.
  platform::Activity* activity = control::InteractiveContainer::activateIn(parent);
  modelSwarm->activateIn(this);
  // Counts the model's steps, right after each: a halt may fall before or
  // after a tick's step, the count is always the steps taken.
  stepCounter_ = platform::Schedule::repeating(1);
  // Once the step of tick t is counted, ticksRun_ is t + 1.
  stepCounter_->atOffset(0, stepCounterActions_.add(platform::callback([this] { ++ticksRun_; })));
  stepCounter_->activateIn(*this);
  displaySchedule->activateIn(*this);
  activated_ = true;
  return activity;
}

ObserverSwarm* ObserverSwarm::probeBuildObjects() {
  buildObjects();
  return this;
}

ObserverSwarm* ObserverSwarm::probeBuildActions() {
  // The model exists while the run is still stopped, but its space does not, so the space is what
  // tells that buildObjects has got past the wait.
  if (modelSwarm == nullptr || modelSwarm->getFinSpace() == nullptr)
    warnRefused("buildActions", "the observer's objects are not built yet");
  else if (actionsBuilt_)
    warnRefused("buildActions", "the actions are built already");
  else
    buildActions();
  return this;
}

platform::Activity* ObserverSwarm::probeActivateIn(platform::Container* parent) {
  if (!actionsBuilt_) {
    warnRefused("activateIn:", "the actions are not built yet");
    return nullptr;
  }
  if (activated_) {
    warnRefused("activateIn:", "the observer is active already");
    // A repeated request gets the running activity back, where a request made too early gets null.
    return getActivity();
  }
  return activateIn(parent);
}

// --- the display actions -------------------------------------------------------------

ObserverSwarm* ObserverSwarm::updateDisplay() {
  deleteReleasedWindows();
  // Every display update, the first display action, marks the tick shown.
  if (const platform::Activity* activity = getActivity()) displayedTick_ = activity->getCurrentTime();
  // displayedTick_ is 0 both before the first display and after the display of tick 0; this flag
  // tells the two apart for toggleRecording.
  displayedOnce_ = true;
  // The tick is marked even when the raster has been closed, since the other windows still label
  // themselves with it.
  if (worldRaster == nullptr) return this;
  // The field paints every cell and so must come first. Males go over it and females over the
  // males, so a female hides a male in the same cell. Only the finished picture is copied to the
  // window.
  finDisplay->display();
  menagentDisplay->display();
  femagentDisplay->display();
  worldRaster->copyToWindow();
  recordFrame();
  return this;
}

void ObserverSwarm::toggleRecording() {
  if (recorder_.isRecording()) {
    recorder_.stop();
    return;
  }
  const QString folder = platform::gui::chooseFolder(
      platform::gui::FileQuestion{worldRaster, "Record frames into", QDir::currentPath(), QString()});
  // An empty folder means that none was chosen, and the recorder stays off.
  if (folder.isEmpty()) return;
  recorder_.start(folder);
  // The tick on the screen is the first frame.
  if (displayedOnce_) recordFrame();
}

void ObserverSwarm::recordFrame() {
  // Closing the raster suspends the frames, since it supplies the zoom. The picture itself is
  // drawn from the model: after the display of tick 41 it is saved as frame-000042.png.
  if (!recorder_.isRecording() || worldRaster == nullptr) return;
  std::string error;
  // The display of tick t follows t + 1 model steps.
  if (!recorder_.record(*modelSwarm, displayedTick_ + 1, worldRaster->getZoomFactor(), error)) {
    // Stopping at the first failure gives one warning instead of one at every display tick.
    recorder_.stop();
    platform::raiseWarning(platform::kWarningMessage,
                           platform::format("recording stopped: %s\n", error.c_str()));
  }
}

ObserverSwarm* ObserverSwarm::updateHistogram() {
  deleteReleasedWindows();
  if (wealthHistogram == nullptr) return this;
  wealthHistogram->refresh();
  return this;
}

// --- the command line for finworld-batch ---------------------------------------------

std::string ObserverSwarm::batchCommandLine() const {
  // Needs the model, so buildObjects must have made it. Before the first step the tick count is 0.
  return observer::batchCommandLine(*modelSwarm, random_.generator.getSeed(), getTicksRun());
}

QWidget* ObserverSwarm::copyBatchCommandLine(QWidget* from) {
  const QString line = QString::fromStdString(batchCommandLine());
  QGuiApplication::clipboard()->setText(line);
  QString text = QStringLiteral("Copied to the clipboard:\n\n%1\n\n").arg(line);
  text += editedSinceStart_
              ? QStringLiteral("A value was edited after Start: this line starts from the values in force now "
                               "and does not repeat this run.")
              : QStringLiteral("Run with --state=FILE, it gives this run's state after %1 ticks.").arg(getTicksRun());
  // The dialog belongs to the top-level window of `from`, or to none when `from` is null.
  auto* dialog = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kBatchLineTitle), text, QMessageBox::Ok,
                                 from != nullptr ? from->window() : nullptr);
  dialog->setObjectName(QString::fromLatin1(kBatchLineTitle));
  dialog->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Shown without blocking, so the run goes on behind it. The dialog deletes itself when closed,
  // and the returned pointer is valid only until then.
  dialog->setWindowModality(Qt::NonModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

// --- the close handlers --------------------------------------------------------------

ObserverSwarm* ObserverSwarm::worldRasterDeath(platform::Object* caller) {
  // After a close the field is null, and a null caller would then equal it; the first test rules
  // that out. A second call for the same window fails the comparison.
  if (caller == nullptr || caller != static_cast<platform::Object*>(worldRaster)) return this;
  RasterWindow* raster = worldRaster;
  // Cleared before the release, so that the display actions already see no raster while its object
  // still waits in released_.
  worldRaster = nullptr;
  release(raster);
  return this;
}

ObserverSwarm* ObserverSwarm::wealthHistogramDeath(platform::Object* caller) {
  // The same two tests as for the raster guard against a null caller and a repeated close.
  if (caller == nullptr || caller != static_cast<platform::Object*>(wealthHistogram)) return this;
  HistogramWindow* histogram = wealthHistogram;
  wealthHistogram = nullptr;
  release(histogram);
  return this;
}

void ObserverSwarm::release(QWidget* window) {
  // The cast crosses from the widget side to the object side of the window's class. The probe
  // facility has to drop the object before the window is deleted.
  if (auto* object = dynamic_cast<platform::Object*>(window)) probe::ProbeFacility::instance().forgetObject(*object);
  window->hide();
  // Deleted later: this may run inside the serving of the window's own close event.
  released_.emplace_back(window);
}

// Run at the start of both update actions, so a closed window is deleted even when the histogram
// is not drawn.
void ObserverSwarm::deleteReleasedWindows() { released_.clear(); }

}  // namespace observer
