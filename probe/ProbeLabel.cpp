/*
 * Turns mouse gestures on a class name into calls on the facility. A left press only arms a drag,
 * which a later move hands to dragObject; a right press can open a window at once. Both need the
 * object pointer, which detach clears.
 */
#include "probe/ProbeLabel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "probe/ProbeFacility.h"
#include "probe/ProbeWindowBase.h"

namespace probe {

ProbeLabel::ProbeLabel(ProbeFacility& facility, platform::Object& object, bool opensCompleteWindow, QWidget* parent)
    : QLabel(parent), facility_(facility), object_(&object), opensCompleteWindow_(opensCompleteWindow) {
  const std::string_view name = object.className();
  // The size is passed because a string_view need not end in a null character.
  setText(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setColour(kColour);
}

void ProbeLabel::setColour(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, colour);
  setPalette(p);
}

void ProbeLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  setColour(kHoverColour);
}

void ProbeLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  setColour(kColour);
}

void ProbeLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    if (opensCompleteWindow_ && object_ != nullptr) {
      // Opening a window first deletes closed ones; the scope prevents that while this handler
      // runs, as this label's window could be among them.
      ProbeFacility::HandlerScope scope(facility_);
      // The complete window tells where its object came from as this one does.
      const auto* from = qobject_cast<const ProbeWindowBase*>(window());
      facility_.openCompleteWindow(*object_, from != nullptr ? from->openedFrom() : QString());
    }
    return;
  }
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    pressedAt_ = event->position().toPoint();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void ProbeLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || object_ == nullptr) {
    QLabel::mouseMoveEvent(event);
    return;
  }
  // With a start distance of 10, moving 6 across and 3 down (9) starts nothing; 6 and 4 does.
  if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared first, so one press starts at most one drag.
  pressed_ = false;
  facility_.dragObject(this, *object_);
}

}  // namespace probe
