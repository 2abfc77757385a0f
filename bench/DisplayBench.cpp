// The display actions of one tick with the model's defaults (75 x 75 world,
// zoom 6, so a 450 x 450 picture; 50 males, 50 females) on Qt's offscreen
// platform: the raster repaint, the histogram refresh, the probe windows'
// refresh and the serving of pending events (which paints the windows).
// Items are display updates. Beside it, the parts and the bare limit:
//   BM_DisplayRaster     the raster repaint alone (field, agents, one update)
//   BM_DisplayImageFill  one plain fill of a 450 x 450 image, the least any
//                        repaint of every pixel can cost
//   BM_DisplayImageBlit  one plain copy of a 450 x 450 image into another with
//                        QPainter, what handing the whole raster over costs
//   BM_GraphStep/N       one step of the population graph after N points:
//                        bounded, whatever N (the drawn line is decimated)
// Compare with BM_ModelTick (bench/ModelTickBench.cpp) in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMetaObject>
#include <memory>

#include "probe/ProbeFacility.h"
#include "observer/ObserverSwarm.h"
#include "platform/Generator.h"
#include "platform/gui/GraphWindow.h"
#include "platform/gui/RasterWindow.h"

namespace {

QApplication& application() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "finworld-bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// An observer built with the defaults, started and run for one tick.
struct RunningObserver {
  RunningObserver() {
    application();
    observer = std::make_unique<observer::ObserverSwarm>(random);
    // The user's "Start" in the stopped wait of the build.
    QMetaObject::invokeMethod(
        qApp, [this] { observer->press(control::ControlRequest::Start); }, Qt::QueuedConnection);
    observer->buildObjects();
    observer->buildActions();
    observer->activateIn(nullptr)->advanceUntil(1);
  }
  platform::RandomSource random{platform::kDefaultSeed};
  std::unique_ptr<observer::ObserverSwarm> observer;
};

// The display actions after one model tick each (the tick itself untimed),
// so that they show what changed, as in a run.
void BM_DisplayUpdate(benchmark::State& state) {
  RunningObserver run;
  platform::ActionGroup& model = *run.observer->getModelSwarm()->getModelActions();
  platform::ActionGroup& actions = *run.observer->getDisplayActions();
  for (auto _ : state) {
    state.PauseTiming();
    model.perform();
    state.ResumeTiming();
    actions.perform();
    benchmark::DoNotOptimize(run.observer->getWorldRaster()->image().constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayUpdate)->Unit(benchmark::kMicrosecond);

// A whole displayed tick as the run loop drives it: delivery, model, displays.
void BM_DisplayTick(benchmark::State& state) {
  RunningObserver run;
  platform::Activity* activity = run.observer->getActivity();
  platform::Tick tick = activity->getCurrentTime();
  for (auto _ : state) {
    activity->advanceUntil(++tick);
    benchmark::DoNotOptimize(run.observer->getWorldRaster()->image().constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayTick)->Unit(benchmark::kMicrosecond);
void BM_DisplayRaster(benchmark::State& state) {
  RunningObserver run;
  for (auto _ : state) {
    run.observer->updateDisplay();
    benchmark::DoNotOptimize(run.observer->getWorldRaster()->image().constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayRaster)->Unit(benchmark::kMicrosecond);

void BM_DisplayImageFill(benchmark::State& state) {
  QImage image(450, 450, QImage::Format_RGB32);
  QRgb colour = 0xff0000ffu;
  for (auto _ : state) {
    image.fill(colour);
    colour ^= 0x00010100u;
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayImageFill)->Unit(benchmark::kMicrosecond);

void BM_DisplayImageBlit(benchmark::State& state) {
  QImage source(450, 450, QImage::Format_RGB32);
  source.fill(0xff0000ffu);
  QImage target(450, 450, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(0, 0, source);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayImageBlit)->Unit(benchmark::kMicrosecond);

// The graph's window painted at every step, as the display actions do.
void BM_GraphStep(benchmark::State& state) {
  application();
  double time = 0;
  platform::gui::GraphWindow graph;
  graph.setTitle("Population over time");
  graph.setAxisLabels("time", "population");
  graph.setTimeSource([&time] { return time; });
  graph.createEnd();
  graph.addSequence("population", [&time] { return 50.0 + static_cast<int>(time) % 13; });
  for (int64_t i = 0; i < state.range(0); ++i, time += 1) graph.step();
  for (auto _ : state) {
    graph.step();
    time += 1;
    graph.repaint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GraphStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
