#pragma once
// The control window "ProcCtrl": five buttons stacked top to bottom, each
// stretched to fill its share of the window: "Start", "Stop", "Next", "Save",
// "Quit". A press hands its request to the run control; the window itself
// does nothing to the run. Closing the window through the window manager is
// taken as a press of "Quit" (the window stays until the program ends), so
// the program never goes on without its controls.
//
// GUI thread only; events reach it only while the run control serves them.
#include <QKeySequence>
#include <QWidget>
#include <functional>

#include "control/RunControl.h"

class QCloseEvent;
class QPushButton;

namespace control {

class ControlWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 180;

  explicit ControlWindow(std::function<void(ControlRequest)> onPress, QWidget* parent = nullptr);

  QPushButton* button(ControlRequest request) const;
  // The keys of the buttons, in this window: Ctrl+G Start, Ctrl+H Stop,
  // Ctrl+N Next, Ctrl+S Save, Ctrl+Q Quit.
  static QKeySequence shortcutOf(ControlRequest request);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void(ControlRequest)> onPress_;
  QPushButton* buttons_[5] = {};
};

}  // namespace control
