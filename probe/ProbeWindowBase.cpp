/*
 * Sizes a probe window around its scrollable content, runs the owner's keys and passes refreshes
 * and the end of objects on to the entries and labels. A subclass chooses the scrollbar policies
 * and then hands over its content, because the first fit already reckons with those bars. Later
 * fits measure the same content again, either setting the size outright or only enlarging it.
 * Detaching clears the object pointer, which also makes later rewrites return early.
 */
#include "probe/ProbeWindowBase.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeLabel.h"
#include "platform/gui/TitleWidth.h"
#include "platform/gui/Windowing.h"

namespace probe {

ProbeWindowBase::ProbeWindowBase(ProbeFacility& facility, platform::Object& object, const QString& openedFrom)
    : QWidget(nullptr), facility_(facility), object_(&object), openedFrom_(openedFrom) {
  // The name is a string_view, which need not end in a null character, so its length is passed
  // along.
  const std::string_view name = object.className();
  setWindowTitle(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  if (!openedFrom.isEmpty()) setAccessibleDescription(openedFrom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setWidgetResizable(true);
  layout->addWidget(scrollArea_);
}

void ProbeWindowBase::setScrollBars(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal) {
  scrollArea_->setVerticalScrollBarPolicy(vertical);
  scrollArea_->setHorizontalScrollBarPolicy(horizontal);
}

ProbeWindowBase::~ProbeWindowBase() = default;

void ProbeWindowBase::addKey(const QKeySequence& key, std::function<void()> action) {
  // Dropping the earlier entry keeps at most one action per key, so the search on a key press can
  // stop at its first match.
  std::erase_if(keys_, [&key](const auto& k) { return k.first == key; });
  keys_.emplace_back(key, std::move(action));
}

void ProbeWindowBase::keyPressEvent(QKeyEvent* event) {
  // Keys the entries leave alone come up to the window.
  const QKeySequence pressed(event->keyCombination());
  for (const auto& [key, action] : keys_) {
    // The pressed sequence holds a single key combination, so a key registered with several in
    // succession never matches.
    if (key != pressed) continue;
    event->accept();
    ProbeFacility::HandlerScope scope(facility_);
    // The action may call addKey, which changes keys_ and can destroy the stored function; the
    // copy stays alive until the call returns.
    const std::function<void()> call = action;
    call();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ProbeWindowBase::setContent(QWidget* content) {
  scrollArea_->setWidget(content);
  fitToContent();
}

void ProbeWindowBase::fitToContent() {
  if (scrollArea_->widget() != nullptr) resize(fittedSize());
}

void ProbeWindowBase::growToContent() {
  if (scrollArea_->widget() == nullptr) return;
  // Each direction grows on its own: a window of 600 x 300 whose content now needs 500 x 400
  // becomes 600 x 400.
  const QSize grown = size().expandedTo(fittedSize());
  if (grown != size()) resize(grown);
}

// Content wanting 700 x 620 is cut to 700 x 500. With both bars shown as needed, only the vertical
// one counts, since 620 exceeds 500 while 700 fits, and its width is added to the window's width.
QSize ProbeWindowBase::fittedSize() {
  QWidget* content = scrollArea_->widget();
  content->adjustSize();
  const QSize wanted = content->sizeHint().expandedTo(content->minimumSizeHint());
  const QSize visible(std::min(wanted.width(), kMaxVisibleWidth), std::min(wanted.height(), kMaxVisibleHeight));
  // The scroll area around that visible part: its frame, and each scrollbar
  // that shows, which takes room across the other direction (with a gap
  // between bar and frame in styles that frame only the contents).
  const auto shows = [](Qt::ScrollBarPolicy policy, bool scrolls) {
    return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && scrolls);
  };
  const bool frameOnlyAroundContents = style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr,
                                                          scrollArea_);
  const int gap =
      frameOnlyAroundContents ? style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, scrollArea_) : 0;
  const int frame = 2 * scrollArea_->frameWidth();
  int width = visible.width() + frame;
  int height = visible.height() + frame;
  if (shows(scrollArea_->verticalScrollBarPolicy(), wanted.height() > visible.height()))
    width += scrollArea_->verticalScrollBar()->sizeHint().width() + gap;
  if (shows(scrollArea_->horizontalScrollBarPolicy(), wanted.width() > visible.width()))
    height += scrollArea_->horizontalScrollBar()->sizeHint().height() + gap;
  // Widening for the title comes last and leaves the height as computed.
  return {std::max(width, platform::gui::widthForTitle(windowTitle())), height};
}

void ProbeWindowBase::rewriteEntries(bool serveEvents) {
  const QPointer<ProbeWindowBase> self(this);
  for (size_t i = 0; i < fieldEntries_.size(); ++i) {
    if (!self || marked_ || object_ == nullptr) return;
    fieldEntries_[i]->rewrite();
    if (serveEvents) platform::gui::servePendingEvents();
  }
  if (!self || marked_ || object_ == nullptr) return;
  rewriteParts();
}

void ProbeWindowBase::detach() {
  object_ = nullptr;
  for (ProbeEntry* e : fieldEntries_) e->detach();
  for (ProbeEntry* e : otherEntries_) e->detach();
  for (ProbeLabel* l : labels_) l->detach();
  detachParts();
  // Operation buttons and the rest: nothing in the window acts any more.
  if (scrollArea_->widget() != nullptr) scrollArea_->widget()->setEnabled(false);
}

// The object here is one the window may refer to besides its own. Its address is only compared,
// and every occurrence in lent_ goes.
void ProbeWindowBase::forgetObject(const platform::Object& object) {
  for (ProbeEntry* e : otherEntries_) e->forgetObject(object);
  // The facility drops its key of the object itself.
  lent_.erase(std::remove(lent_.begin(), lent_.end(), &object), lent_.end());
}

}  // namespace probe
