/*
 * Builds one push button per control request and passes clicks, shortcuts and window closing alike
 * to the single handler given at construction.
 */
#include "control/ControlWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace control {

ControlWindow::ControlWindow(std::function<void(ControlRequest)> onPress, QWidget* parent)
    : QWidget(parent, Qt::Window), onPress_(std::move(onPress)) {
  setWindowTitle("ProcCtrl");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const ControlRequest request : kControlRequests) {
    const auto name = controlRequestName(request);
    auto* button = new QPushButton(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), this);
    button->setObjectName(button->text());
    // A push button's default height is fixed; expanding both ways lets it fill its row.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setAutoDefault(false);
    // A key for each button, shown nowhere on the button itself.
    button->setShortcut(shortcutOf(request));
    // Equal stretch without margins or spacing shares the height evenly: 180 / 5 = 36 pixels each.
    layout->addWidget(button, 1);
    // The request is captured by value because the loop variable is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, request] {
      if (onPress_) onPress_(request);
    });
    // Request values serve as indices here and in button(), so they must stay within 0 to 4.
    buttons_[static_cast<int>(request)] = button;
  }
  resize(kWidth, kHeight);
}

QKeySequence ControlWindow::shortcutOf(ControlRequest request) {
  switch (request) {
    case ControlRequest::Start:
      return QKeySequence(Qt::CTRL | Qt::Key_G);
    case ControlRequest::Stop:
      return QKeySequence(Qt::CTRL | Qt::Key_H);
    case ControlRequest::Next:
      return QKeySequence(Qt::CTRL | Qt::Key_N);
    case ControlRequest::Save:
      return QKeySequence(Qt::CTRL | Qt::Key_S);
    case ControlRequest::Quit:
      return QKeySequence(Qt::CTRL | Qt::Key_Q);
  }
  return QKeySequence();
}

QPushButton* ControlWindow::button(ControlRequest request) const { return buttons_[static_cast<int>(request)]; }

void ControlWindow::closeEvent(QCloseEvent* event) {
  // Accepting the event would hide the window before the queued "Quit" is carried out.
  event->ignore();
  if (onPress_) onPress_(ControlRequest::Quit);
}

}  // namespace control
