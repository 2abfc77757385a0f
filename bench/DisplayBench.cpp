// The display actions of one tick with the model's defaults (75 x 75 world,
// zoom 6, so a 450 x 450 picture; 50 males, 50 females) on Qt's offscreen
// platform: the raster repaint, the histogram refresh, the probe windows'
// refresh and the serving of pending events (which paints the windows).
// Items are display updates. Beside it, the parts and the bare limit:
//   BM_DisplayRaster     the raster repaint alone (field, agents, one update)
//   BM_DisplayImageFill  one plain fill of a 450 x 450 image, the least any
//                        repaint of every pixel can cost
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <memory>

#include "probe/ProbeFacility.h"
#include "observer/ObserverSwarm.h"
#include "platform/Generator.h"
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
        qApp, [this] { observer->press(app::ControlRequest::Start); }, Qt::QueuedConnection);
    observer->buildObjects();
    observer->buildActions();
    observer->activateIn(nullptr)->advanceUntil(1);
  }
  platform::RandomSource random{platform::kDefaultSeed};
  std::unique_ptr<observer::ObserverSwarm> observer;
};

void BM_DisplayUpdate(benchmark::State& state) {
  RunningObserver run;
  platform::ActionGroup& actions = *run.observer->getDisplayActions();
  for (auto _ : state) {
    actions.perform();
    benchmark::DoNotOptimize(run.observer->getWorldRaster()->image().constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayUpdate)->Unit(benchmark::kMicrosecond);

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

}  // namespace
