#pragma once
// What every probe window has: its object, its field entries (rewritten by
// the facility's refresh), the mark for closing, and a scrollable content area
// whose visible part grows with the content up to 809 x 500 pixels. Which
// scrollbars the area has is the subclass's choice (setScrollBars); the window
// is sized so that its content fits beside the bars that are always shown,
// and it is never narrower than its title needs (platform/gui/TitleWidth.h).
//
// The title is the object's class name. A window opened from an object-valued
// field also knows where it came from ("menagentGrid of FinSpace"): its
// accessible description says so, and the subclass shows it as the tooltip of
// its class label, so that the windows on two objects of one class tell apart.
#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Object.h"

class QScrollArea;

namespace probe {

class ProbeEntry;
class ProbeFacility;
class ProbeLabel;

class ProbeWindowBase : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxVisibleWidth = 809;
  static constexpr int kMaxVisibleHeight = 500;

  ~ProbeWindowBase() override;

  // Null once the object has ceased to exist.
  platform::Object* object() const { return object_; }
  // The field the object was reached through and its owner ("menagentGrid of
  // FinSpace"); empty when the window was not opened from a field.
  const QString& openedFrom() const { return openedFrom_; }
  bool isMarkedForClosing() const { return marked_; }
  QScrollArea* scrollArea() const { return scrollArea_; }
  // A key of the window's owner (Ctrl+B in the parameter windows): pressed
  // anywhere in the window, with any entry focused, it calls `action`. A
  // second action for the same key replaces the first.
  void addKey(const QKeySequence& key, std::function<void()> action);
  const std::vector<ProbeEntry*>& fieldEntries() const { return fieldEntries_; }

 protected:
  ProbeWindowBase(ProbeFacility& facility, platform::Object& object, const QString& openedFrom);
  void keyPressEvent(QKeyEvent* event) override;

  // The scroll area's bars: each always shown, never shown, or shown when the
  // content does not fit in that direction.
  void setScrollBars(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal);
  // Puts `content` into the scroll area and sizes the window to it.
  void setContent(QWidget* content);
  // Sizes the visible area to the content, up to the maximum, with room for
  // the scrollbars that show (so that no bar takes room the content needs),
  // and at least as wide as the title needs.
  void fitToContent();
  // The same for content that grew while shown: the window only grows, so a
  // size the user gave it larger than that stays.
  void growToContent();
  void addFieldEntry(ProbeEntry* entry) { fieldEntries_.push_back(entry); }
  void addLabel(ProbeLabel* label) { labels_.push_back(label); }
  void addEntry(ProbeEntry* entry) { otherEntries_.push_back(entry); }
  // Called when the object is gone, for parts the base does not know.
  virtual void detachParts() {}
  // Called by each refresh after the field entries, for the same parts.
  virtual void rewriteParts() {}

  ProbeFacility& facility_;

 private:
  friend class ProbeFacility;

  // Rewrites every field entry, serving pending events after each when asked;
  // stops once the window is marked (it may be closed meanwhile).
  void rewriteEntries(bool serveEvents);
  void mark() { marked_ = true; }
  // The object is gone: no entry, label or button touches it again.
  void detach();
  void forgetObject(const platform::Object& object);
  QSize fittedSize();

  platform::Object* object_;
  QString openedFrom_;
  // Objects dragged out of the window that have no window of their own: the
  // facility keeps their keys while this window is open.
  std::vector<platform::Object*> lent_;
  QScrollArea* scrollArea_ = nullptr;
  std::vector<ProbeEntry*> fieldEntries_;
  std::vector<ProbeEntry*> otherEntries_;
  std::vector<ProbeLabel*> labels_;
  std::vector<std::pair<QKeySequence, std::function<void()>>> keys_;
  bool marked_ = false;
};

}  // namespace probe
