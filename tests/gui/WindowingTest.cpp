// The windowing helpers: serving events without an event loop of Qt's own
// (queued calls, deferred deletes, closes), waiting for one event, close
// notification and the counted bell.
#include "platform/gui/Windowing.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace platform::gui {
namespace {

TEST(WindowingTest, ServingPendingEventsRunsQueuedCallsAndReturns) {
  int calls = 0;
  QObject context;
  for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(&context, [&calls] { ++calls; }, Qt::QueuedConnection);
  servePendingEvents();
  EXPECT_EQ(calls, 3);
  // Nothing pending: returns at once.
  servePendingEvents();
  EXPECT_EQ(calls, 3);
}

TEST(WindowingTest, WaitingHandlesAnEventThatArrives) {
  int calls = 0;
  QObject context;
  QMetaObject::invokeMethod(&context, [&calls] { ++calls; }, Qt::QueuedConnection);
  while (calls == 0) waitForOneEvent();
  EXPECT_EQ(calls, 1);
}

// Windows that delete themselves on close are gone once the events are served,
// in the stopped wait as in the display actions, although no Qt event loop
// ever runs.
TEST(WindowingTest, WindowsClosedByTheUserAreDeletedWhenEventsAreServed) {
  struct {
    const char* name;
    void (*serve)();
  } cases[] = {
      {"serve pending", servePendingEvents},
      {"wait for one", waitForOneEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QWidget> alive(window);
    QObject context;
    QMetaObject::invokeMethod(&context, [window] { window->close(); }, Qt::QueuedConnection);
    c.serve();
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
  }
}

class Stubborn final : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// How a window gets closed: by the program, or as the window manager does it
// (through the platform window, a spontaneous close event).
void closeDirectly(QWidget* window) { window->close(); }
void closeThroughPlatformWindow(QWidget* window) { window->windowHandle()->close(); }

TEST(WindowingTest, CloseHandlerRunsOnceWithinAnAcceptedClose) {
  struct {
    const char* name;
    void (*close)(QWidget*);
    bool deleteOnClose;
  } cases[] = {
      {"close()", closeDirectly, false},
      {"window manager", closeThroughPlatformWindow, false},
      {"close() of a self-deleting window", closeDirectly, true},
      {"window manager, self-deleting window", closeThroughPlatformWindow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new QWidget;
    QPointer<QWidget> alive(window);
    window->setAttribute(Qt::WA_DeleteOnClose, c.deleteOnClose);
    window->show();
    int closes = 0;
    bool visibleInHandler = true;
    onWindowClosed(window, [&] {
      ++closes;
      visibleInHandler = alive && alive->isVisible();
    });
    c.close(window);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(visibleInHandler);
    servePendingEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(alive.isNull(), c.deleteOnClose);
    if (alive) {
      alive->show();
      c.close(alive);
      servePendingEvents();
      EXPECT_EQ(closes, 1);
      delete alive.data();
    }
  }
}

TEST(WindowingTest, CloseOfAWindowNeverShownCountsOnceEventsAreServed) {
  QWidget window;
  int closes = 0;
  onWindowClosed(&window, [&closes] { ++closes; });
  window.close();
  servePendingEvents();
  EXPECT_EQ(closes, 1);
}

TEST(WindowingTest, CloseHandlerMayReleaseTheWindowForLater) {
  auto* window = new QWidget;
  QPointer<QWidget> alive(window);
  window->show();
  bool released = false;
  onWindowClosed(window, [&] {
    released = true;
    window->deleteLater();
  });
  closeThroughPlatformWindow(window);
  EXPECT_TRUE(released);
  servePendingEvents();
  EXPECT_TRUE(alive.isNull());
}

TEST(WindowingTest, RefusedCloseDoesNotRunTheHandler) {
  for (auto close : {closeDirectly, closeThroughPlatformWindow}) {
    Stubborn window;
    window.show();
    int closes = 0;
    onWindowClosed(&window, [&closes] { ++closes; });
    close(&window);
    servePendingEvents();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(window.isVisible());
    // A later hide by the program is no close either.
    window.hide();
    servePendingEvents();
    EXPECT_EQ(closes, 0);
  }
}

TEST(WindowingTest, ForgottenCloseHandlerDoesNotRun) {
  QWidget window;
  // Children of other kinds must be left alone when the watcher is looked up.
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("child", &window));
  window.show();
  int closes = 0;
  onWindowClosed(&window, [&closes] { ++closes; });
  forgetCloseHandler(&window);
  window.close();
  servePendingEvents();
  EXPECT_EQ(closes, 0);
}

// A window that counts its paints.
class PaintCounter final : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// Shows the window, waits until it is exposed and painted, then counts from 0.
void showSettled(PaintCounter& window, int side) {
  window.resize(side, side);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  servePendingEvents();
  window.paints = 0;
}

// Inside a deferral serving events handles them but paints nothing; the
// window is painted once, with all its changes, at the first serving after.
// A nested event loop (a dialog's) paints at once.
TEST(WindowingTest, DeferredRepaintsPaintEachWindowOnceAfterTheDeferral) {
  PaintCounter window;
  ASSERT_NO_FATAL_FAILURE(showSettled(window, 50));
  int calls = 0;
  {
    const DeferredRepaints deferred;
    for (int i = 0; i < 3; ++i) {
      window.update(i * 10, 0, 10, 10);
      QMetaObject::invokeMethod(&window, [&calls] { ++calls; }, Qt::QueuedConnection);
      servePendingEvents();
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(window.paints, 0);
    {
      const DeferredRepaints nested;
      servePendingEvents();
    }
    EXPECT_EQ(window.paints, 0);
  }
  servePendingEvents();
  EXPECT_EQ(window.paints, 1);
  servePendingEvents();
  EXPECT_EQ(window.paints, 1);
  // A nested event loop, as a modal dialog runs, paints as usual.
  PaintCounter dialog;
  ASSERT_NO_FATAL_FAILURE(showSettled(dialog, 30));
  {
    const DeferredRepaints deferred;
    window.update();
    servePendingEvents();
    EXPECT_EQ(window.paints, 1);
    QEventLoop loop;
    QMetaObject::invokeMethod(&dialog, [&] {
      dialog.update();
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();
    EXPECT_EQ(dialog.paints, 1);
    EXPECT_EQ(window.paints, 1);
  }
  servePendingEvents();
  EXPECT_EQ(window.paints, 2);
}

TEST(WindowingTest, BellIsCounted) {
  const unsigned long before = bellCount();
  bell();
  bell();
  EXPECT_EQ(bellCount(), before + 2);
}

}  // namespace
}  // namespace platform::gui
