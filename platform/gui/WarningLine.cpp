/*
 * Keeps at most one label per top-level window, found again by object name among the direct
 * children, and a stack of targets that decides which window a warning goes to. The stack is
 * linked through the living targets themselves, so they must be destroyed in reverse order of
 * creation, as scoped locals are.
 */
#include "platform/gui/WarningLine.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

namespace platform::gui {
namespace {

WarningTarget* gInnermost = nullptr;

}  // namespace

WarningLine::WarningLine(QWidget* window) : QLabel(window) {
  setObjectName(QString::fromLatin1(kObjectName));
  setWordWrap(true);
  setAutoFillBackground(true);
  setMargin(3);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 250, 200));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  setFrameShape(QFrame::Box);
  hide();
  // Watching the parent is how the label learns of its resizes; a child gets no event of its own
  // for them.
  window->installEventFilter(this);
}

WarningLine* WarningLine::of(QWidget* window) {
  if (window == nullptr) return nullptr;
  return window->window()->findChild<WarningLine*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

void WarningLine::showIn(QWidget* window, const QString& text) {
  if (window == nullptr) return;
  WarningLine* line = of(window);
  if (line == nullptr) line = new WarningLine(window->window());
  line->setText(text);
  line->setToolTip(text);
  line->place();
  line->show();
  line->raise();
}

void WarningLine::clearIn(QWidget* window) {
  if (WarningLine* line = of(window)) {
    line->clear();
    line->hide();
  }
}

QString WarningLine::shownIn(QWidget* window) {
  const WarningLine* line = of(window);
  return line != nullptr && !line->isHidden() ? line->text() : QString();
}

void WarningLine::place() {
  const QWidget* window = parentWidget();
  const int width = window->width();
  // The cap keeps the top edge inside: text needing 120 pixels in a window 80 high gets y = 0 and
  // height 80.
  const int height = std::min(heightForWidth(width), window->height());
  setGeometry(0, window->height() - height, width, height);
}

bool WarningLine::eventFilter(QObject* watched, QEvent* event) {
  // A hidden line can be skipped because showIn places it again before showing it.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QLabel::eventFilter(watched, event);
}

void WarningLine::mousePressEvent(QMouseEvent* event) {
  event->accept();
  hide();
}

WarningTarget::WarningTarget(QWidget* window) : window_(window), outer_(gInnermost) {
  gInnermost = this;
  WarningLine::clearIn(window);
}

WarningTarget::~WarningTarget() { gInnermost = outer_; }

QWidget* WarningTarget::current() {
  // A target whose window is null or already destroyed is passed over for the next outer one.
  for (const WarningTarget* target = gInnermost; target != nullptr; target = target->outer_)
    if (target->window_) return target->window_->window();
  return QApplication::activeWindow();
}

}  // namespace platform::gui
