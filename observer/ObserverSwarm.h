#pragma once
// The top-level object of an interactive run. It owns the model, opens a
// parameter window on the model and one on itself, holds the run in the
// stopped state until the user leaves it, then builds the colour map, the
// world raster "Fin World" with its field display and two agent displays,
// the optional population graph and the wealth histogram; its display
// schedule refreshes them every `displayFrequency` ticks after the model's
// step.
//
// Sections: creation and parameters; the build (buildObjects); the schedule
// (buildActions, activateIn); the display actions (updateDisplay,
// updateHistogram); the close handlers.
//
//   observer::ObserverSwarm observer(program.random());   // defaults, map registered
//   observer.setRecordName("observerSwarm");
//   observer.buildObjects();      // returns once the user pressed Start, Next or Quit
//   observer.buildActions();
//   observer.activateIn(nullptr);
//   observer.runLoop();
//
// A window the user closes (raster or histogram) is released by its close
// handler, which sets the field to null; the refresh operations check it.
// The released window object itself is deleted at the next display action,
// never inside the serving of its own close event. Single-threaded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/InteractiveContainer.h"
#include "model/ModelSwarm.h"
#include "observer/AgentDisplay.h"
#include "observer/FieldDisplay.h"
#include "observer/FrameRecorder.h"
#include "platform/ActionGroup.h"
#include "platform/Generator.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"

class QWidget;

namespace platform::gui {
class ColorMap;
class GraphWindow;
class HistogramWindow;
class RasterWindow;
}  // namespace platform::gui

namespace observer {

class ObserverSwarm : public control::InteractiveContainer {
 public:
  // The raster's zoom; the histogram's bins are the model's wealth bins.
  static constexpr int32_t kRasterZoom = 6;

  // Creation: the defaults (displayFrequency 1, drawWealthHistogram 1,
  // drawPopulationGraph 0) and the parameter map, displayFrequency alone.
  explicit ObserverSwarm(platform::RandomSource& random);
  ~ObserverSwarm() override;

  std::string_view className() const override { return "ObserverSwarm"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  void setRecordName(std::string name) { recordName_ = std::move(name); }
  const std::string& getRecordName() const { return recordName_; }

  // The build in its fixed order; returns once the user has left the
  // stopped state. A second call warns and does nothing.
  void buildObjects() override;
  // The model's schedule, then the display actions and their schedule. A
  // displayFrequency of 0 or below is refused with the schedule's error.
  void buildActions() override;
  // The delivery of control requests, the model, the display schedule, in
  // this order inside the observer.
  platform::Activity* activateIn(platform::Container* parent) override;

  ObserverSwarm* updateDisplay();
  ObserverSwarm* updateHistogram();
  // Close handlers: release the window named by `caller` and set its field
  // to null. A caller that is not the observer's window changes nothing.
  ObserverSwarm* worldRasterDeath(platform::Object* caller);
  ObserverSwarm* wealthHistogramDeath(platform::Object* caller);

  // Ctrl+R in the raster: asks for a folder and records from the tick shown
  // on (one frame per display tick, named by the ticks run as the headless
  // program names its frames), or stops recording.
  void toggleRecording();
  const FrameRecorder& getFrameRecorder() const { return recorder_; }
  // The tick of the last display update (0 before the first).
  platform::Tick getDisplayedTick() const { return displayedTick_; }

  // Ctrl+B in the parameter windows: the settings in force as a
  // finworld-batch command line (BatchCommandLine) with the ticks run so
  // far, put on the clipboard and shown in a small dialog over `from`. After
  // an edit made once the run was built, the dialog says that the line
  // starts from the values in force now and does not repeat this run.
  static constexpr const char* kBatchLineTitle = "finworld-batch command line";
  QWidget* copyBatchCommandLine(QWidget* from);
  std::string batchCommandLine() const;
  // The model's ticks run so far: the steps it has taken.
  uint64_t getTicksRun() const { return ticksRun_; }
  // Whether something was edited through a probe window since the run was
  // built (the observer's own display settings do not count).
  bool isEditedSinceStart() const { return editedSinceStart_; }

  model::ModelSwarm* getModelSwarm() const { return modelSwarm.get(); }
  platform::gui::ColorMap* getColormap() const { return colormap.get(); }
  platform::gui::RasterWindow* getWorldRaster() const { return worldRaster; }
  FieldDisplay* getFinDisplay() const { return finDisplay.get(); }
  AgentDisplayBase* getMenagentDisplay() const { return menagentDisplay.get(); }
  AgentDisplayBase* getFemagentDisplay() const { return femagentDisplay.get(); }
  platform::gui::GraphWindow* getPopulationGraph() const { return populationGraph; }
  platform::gui::HistogramWindow* getWealthHistogram() const { return wealthHistogram; }
  platform::ActionGroup* getDisplayActions() const { return displayActions.get(); }
  platform::Schedule* getDisplaySchedule() const { return displaySchedule.get(); }

  // --- parameters ----------------------------------------------------------------
  int32_t displayFrequency = 1;
  int32_t drawPopulationGraph = 0;
  int32_t drawWealthHistogram = 1;

 private:
  // The probe operations: each refuses a repeated or early call with a
  // warning instead of building twice.
  ObserverSwarm* probeBuildObjects();
  ObserverSwarm* probeBuildActions();
  platform::Activity* probeActivateIn(platform::Container* parent);
  void buildColormap();
  void buildWorldRaster();
  void buildPopulationGraph();
  void buildWealthHistogram();
  void release(QWidget* window);
  void deleteReleasedWindows();

  // Fields in declaration order (the observer's complete window shows them so).
  // The model, the colour map and the displays are owned here, once: their
  // fields show them but take no dropped object in their place.
  std::unique_ptr<model::ModelSwarm> modelSwarm;
  std::optional<std::string> parameterFile;
  std::unique_ptr<platform::gui::ColorMap> colormap;
  platform::gui::RasterWindow* worldRaster = nullptr;
  std::unique_ptr<FieldDisplay> finDisplay;
  std::unique_ptr<AgentDisplayBase> menagentDisplay;
  std::unique_ptr<AgentDisplayBase> femagentDisplay;
  platform::gui::GraphWindow* populationGraph = nullptr;
  platform::gui::GraphWindow* financeGraph = nullptr;
  platform::gui::HistogramWindow* wealthHistogram = nullptr;
  std::unique_ptr<platform::ActionGroup> displayActions;
  std::unique_ptr<platform::Schedule> displaySchedule;

  platform::RandomSource& random_;
  FrameRecorder recorder_;
  platform::Tick displayedTick_ = 0;
  bool displayedOnce_ = false;
  void recordFrame();
  std::string recordName_;
  bool objectsBuilding_ = false;
  bool built_ = false;
  uint64_t ticksRun_ = 0;
  platform::ActionGroup stepCounterActions_;
  std::unique_ptr<platform::Schedule> stepCounter_;
  bool editedSinceStart_ = false;
  bool actionsBuilt_ = false;
  bool activated_ = false;
  // Close handlers run as queued calls; they hold this weakly, so that one
  // still queued when the observer goes does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Windows the user closed, deleted at the next display action.
  std::vector<std::unique_ptr<QWidget>> released_;
};

}  // namespace observer
