#pragma once
// The few windowing operations the run loop and the probe windows use beyond
// plain Qt widgets. Window events are handled only through these two calls:
// the stopped wait and the serving of pending events in the display actions.
// No timer and no second thread drive the run, and Qt's own event loop never
// runs; these calls also do what returning to that loop would do (queued
// calls posted while serving, and deferred deletes, are carried out before
// they return).
#include <QObject>
#include <functional>

class QWidget;

namespace platform::gui {

// Waits for at least one window event and handles what has arrived.
void waitForOneEvent();
// Handles every window event already waiting, without waiting for more.
void servePendingEvents();

// While one of these lives, serving events leaves the windows' repaints for
// later: input, closes and queued calls are handled as usual, but a window
// whose contents changed is painted once, by the first serving after the
// last deferral has ended. So a refresh that serves events between many
// small changes paints each window once, with all of them. An event loop
// of its own run meanwhile (a modal dialog, a drag) paints as usual.
class DeferredRepaints {
 public:
  DeferredRepaints();
  ~DeferredRepaints();
  DeferredRepaints(const DeferredRepaints&) = delete;
  DeferredRepaints& operator=(const DeferredRepaints&) = delete;
};

// The windowing system's bell. Counted, so that tests can see it ring.
void bell();
unsigned long bellCount();

// Calls `handler` once when `window` is closed by the user, the window
// manager or a call of close(), and the close is accepted: as the window
// leaves the screen, within the close. A refused close (the window's
// closeEvent ignored it) does not count. The handler runs inside the
// window's own close handling, so it must not delete the window there: hide
// it and delete it later (deleteLater() is carried out when events are next
// served). After `forgetCloseHandler` the handler never runs, so the program
// can delete the window itself.
void onWindowClosed(QWidget* window, std::function<void()> handler);
void forgetCloseHandler(QWidget* window);

}  // namespace platform::gui
