#include "platform/gui/Windowing.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <map>

namespace platform::gui {
namespace {

unsigned long bells = 0;

class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QWidget* window, std::function<void()> handler)
      : QObject(window), window_(window), handler_(std::move(handler)) {
    window->installEventFilter(this);
  }
  void fire() {
    if (!handler_) return;
    auto handler = std::move(handler_);
    handler_ = nullptr;
    handler();
  }
  void disarm() { handler_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close && event->isAccepted()) {
      // Let the window close first; the handler may release it.
      window_->removeEventFilter(this);
      fire();
      return false;
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> handler_;
};

}  // namespace

void waitForOneEvent() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

void servePendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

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
