#pragma once
// The class-name label of a probe window: blue, cornflower blue while the
// pointer is over it. Dragging it (left button) carries the window's object to
// an object-valued entry. A title label (simple windows) also opens the
// complete window on a right click; the class labels of complete windows do
// not.
#include <QLabel>
#include <QPoint>

#include "platform/Object.h"

namespace probe {

class ProbeFacility;

class ProbeLabel : public QLabel {
  Q_OBJECT

 public:
  static inline const QColor kColour{0x00, 0x00, 0xff};       // blue
  static inline const QColor kHoverColour{0x64, 0x95, 0xed};  // cornflower blue

  ProbeLabel(ProbeFacility& facility, platform::Object& object, bool opensCompleteWindow, QWidget* parent);

  QColor colour() const { return palette().color(QPalette::WindowText); }
  // The window's object is gone: no drags and no windows on it any more.
  void detach() { object_ = nullptr; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void setColour(const QColor& colour);

  ProbeFacility& facility_;
  platform::Object* object_;
  bool opensCompleteWindow_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

}  // namespace probe
