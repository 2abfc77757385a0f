#pragma once
// The line at the foot of a window that shows the warnings its user's last
// action raised ("Error scanning for value in string abc", a refused call,
// a picture that could not be written), over the window's own content, in
// black on pale yellow, word-wrapped to the window's width. A click on the
// line, or the window's next action under a WarningTarget, takes it away.
//
//   {
//     const platform::gui::WarningTarget target(window());   // clears the line
//     entry.commit();                    // a warning raised here shows in window()
//   }
//   platform::gui::WarningLine::showIn(window, "recording stopped: disk full");
//
// The warnings of the error facility reach the line of the innermost living
// WarningTarget's window, or the active window without one (ReportDisplay).
// GUI thread only.
#include <QLabel>
#include <QPointer>
#include <QString>

namespace platform::gui {

class WarningLine final : public QLabel {
  Q_OBJECT

 public:
  // The object name of every window's line.
  static constexpr const char* kObjectName = "warningLine";

  // Shows `text` in the line of `window`'s top-level window (made on first
  // use); a null window shows nothing.
  static void showIn(QWidget* window, const QString& text);
  // Hides the line of `window`'s top-level window, if it has one.
  static void clearIn(QWidget* window);
  // The line of `window`'s top-level window, or null.
  static WarningLine* of(QWidget* window);
  // What the line shows; empty when it is hidden or there is none.
  static QString shownIn(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  explicit WarningLine(QWidget* window);
  void place();
};

// While one lives, warnings raised go to `window`'s line, which it clears
// at the start. Nested targets: the innermost wins.
class WarningTarget {
 public:
  explicit WarningTarget(QWidget* window);
  ~WarningTarget();
  WarningTarget(const WarningTarget&) = delete;
  WarningTarget& operator=(const WarningTarget&) = delete;

  // The window of the innermost living target, else the active window.
  static QWidget* current();

 private:
  QPointer<QWidget> window_;
  WarningTarget* outer_;
};

}  // namespace platform::gui
