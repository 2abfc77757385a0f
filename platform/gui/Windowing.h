#pragma once
// The few windowing operations the run loop and the probe windows use beyond
// plain Qt widgets. Window events are handled only through these two calls:
// the stopped wait and the serving of pending events in the display actions.
// No timer and no second thread drive the run.
#include <QObject>
#include <functional>

class QWidget;

namespace platform::gui {

// Waits for at least one window event and handles what has arrived.
void waitForOneEvent();
// Handles every window event already waiting, without waiting for more.
void servePendingEvents();

// The windowing system's bell. Counted, so that tests can see it ring.
void bell();
unsigned long bellCount();

// Calls `handler` once when `window` is closed or destroyed by the user or
// the window manager (not when the program deletes it itself after a call
// of `forgetCloseHandler`).
void onWindowClosed(QWidget* window, std::function<void()> handler);
void forgetCloseHandler(QWidget* window);

}  // namespace platform::gui
