#include "platform/gui/Windowing.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace platform::gui {
namespace {

unsigned long bells = 0;
// Serving calls can nest (a handler that serves events itself); only the
// outermost one carries out deferred deletes, as Qt's loop would.
int servingDepth = 0;

struct CloseState {
  std::function<void()> handler;
};

// Watches one window for its close. The check runs as a queued call after
// the close event has been handled: by then an accepted close has hidden the
// window, a refused one has left it open. The state is shared with the
// queued call, so a window that deletes itself on close is still reported.
class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QWidget* window, std::function<void()> handler)
      : QObject(window), window_(window), state_(std::make_shared<CloseState>(CloseState{std::move(handler)})) {
    window->installEventFilter(this);
  }
  void disarm() { state_->handler = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close && state_->handler) {
      QPointer<QWidget> window(window_);
      QMetaObject::invokeMethod(
          qApp,
          [state = state_, window] {
            if (!state->handler) return;
            if (window && window->isVisible()) return;
            auto handler = std::move(state->handler);
            state->handler = nullptr;
            handler();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QWidget* window_;
  std::shared_ptr<CloseState> state_;
};

void finishServing() {
  if (servingDepth > 1) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Serving {
  Serving() { ++servingDepth; }
  ~Serving() { --servingDepth; }
};

}  // namespace

void waitForOneEvent() {
  Serving serving;
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  finishServing();
}

void servePendingEvents() {
  Serving serving;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  finishServing();
}

void bell() {
  ++bells;
  QApplication::beep();
}

unsigned long bellCount() { return bells; }

void onWindowClosed(QWidget* window, std::function<void()> handler) {
  new CloseWatcher(window, std::move(handler));
}

void forgetCloseHandler(QWidget* window) {
  for (auto* watcher : window->findChildren<CloseWatcher*>(Qt::FindDirectChildrenOnly)) watcher->disarm();
}

}  // namespace platform::gui
