#include "platform/gui/Windowing.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <vector>

namespace platform::gui {
namespace {

unsigned long bells = 0;
// Serving calls can nest (a handler that serves events itself); only the
// outermost one carries out deferred deletes, as Qt's loop would.
int servingDepth = 0;

// Watches one window for its close. A close event alone does not say the
// window closes: its own closeEvent may refuse it. An accepted close hides
// the window right away, within the same close, so the handler runs at that
// hide. A queued check, posted with the close event and run once the close
// has been handled, covers a window that was not shown and forgets a refused
// close, so that a later plain hide() is not taken for one.
class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QWidget* window, std::function<void()> handler)
      : QObject(window), window_(window), handler_(std::move(handler)) {
    window->installEventFilter(this);
  }
  void disarm() { handler_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || !handler_) return false;
    if (event->type() == QEvent::Close) {
      closeSeen_ = true;
      QMetaObject::invokeMethod(this, [this] { settle(); }, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Hide && closeSeen_) {
      fire();
    }
    return false;
  }

 private:
  void settle() {
    if (closeSeen_ && !window_->isVisible()) fire();
    closeSeen_ = false;
  }
  void fire() {
    closeSeen_ = false;
    if (!handler_) return;
    auto handler = std::move(handler_);
    handler_ = nullptr;
    handler();
  }

  QWidget* window_;
  std::function<void()> handler_;
  bool closeSeen_ = false;
};

// Holds back the windows' repaint requests while deferrals live, and hands
// each held window one request again when the last one ends. A held request
// keeps the window's own "request sent" mark, so the window posts no other
// one meanwhile; the request posted again clears it when it is handled.
class RepaintHold final : public QObject {
 public:
  static RepaintHold& instance() {
    static RepaintHold* hold = new RepaintHold;
    return *hold;
  }
  void begin() {
    if (depth_++ > 0) return;
    loopLevel_ = QThread::currentThread()->loopLevel();
    QCoreApplication::instance()->installEventFilter(this);
  }
  void end() {
    if (--depth_ > 0) return;
    QCoreApplication::instance()->removeEventFilter(this);
    release();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType()) return false;
    // A nested event loop (a dialog's, a drag's) is left to paint.
    if (QThread::currentThread()->loopLevel() > loopLevel_) return false;
    auto* window = static_cast<QWidget*>(watched);
    for (const QPointer<QWidget>& w : held_)
      if (w == window) return true;
    held_.emplace_back(window);
    return true;
  }

 private:
  void release() {
    std::vector<QPointer<QWidget>> held;
    held.swap(held_);
    for (const QPointer<QWidget>& window : held)
      if (window) QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  }

  int depth_ = 0;
  int loopLevel_ = 0;
  std::vector<QPointer<QWidget>> held_;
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

DeferredRepaints::DeferredRepaints() {
  if (QCoreApplication::instance() != nullptr) RepaintHold::instance().begin();
}

DeferredRepaints::~DeferredRepaints() {
  if (QCoreApplication::instance() != nullptr) RepaintHold::instance().end();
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
  // CloseWatcher carries no meta-object of its own, so findChildren<CloseWatcher*>
  // would match every child; pick the watchers out by their dynamic type.
  for (QObject* child : window->children())
    if (auto* watcher = dynamic_cast<CloseWatcher*>(child)) watcher->disarm();
}

}  // namespace platform::gui
