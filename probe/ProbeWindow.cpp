#include "probe/ProbeWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeLabel.h"
#include "probe/ProbeMemberList.h"

namespace probe {

ProbeWindow::ProbeWindow(ProbeFacility& facility, platform::Object& object,
                         const std::vector<const platform::FieldProbe*>& fields, const QString& openedFrom)
    : ProbeWindowBase(facility, object, openedFrom) {
  // Up and down only: the window is as wide as its content up to the
  // maximum width; wider content scrolls across without a bar of its own.
  setScrollBars(Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);

  auto* titleRow = new QHBoxLayout;
  titleLabel_ = new ProbeLabel(facility, object, /*opensCompleteWindow=*/true, content);
  addLabel(titleLabel_);
  // The title is the class alone; the label says which field the object is.
  if (!openedFrom.isEmpty()) titleLabel_->setToolTip(openedFrom);
  closeButton_ = new QToolButton(content);
  closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  closeButton_->setToolTip(QStringLiteral("Close"));
  closeButton_->setAutoRaise(true);
  titleRow->addWidget(titleLabel_);
  titleRow->addStretch(1);
  titleRow->addWidget(closeButton_);
  column->addLayout(titleRow);
  note_ = new QLabel(content);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  note_->hide();
  column->addWidget(note_);

  if (fields.empty()) {
    column->addWidget(new QLabel(QString::fromLatin1(kEmptyText), content));
  } else {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const platform::FieldProbe* field : fields) {
      auto* name = new QLabel(QString::fromStdString(field->name), content);
      name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      auto* entry = new ProbeEntry(facility, object, *field, content);
      grid->addWidget(name, row, 0);
      grid->addWidget(entry, row, 1);
      nameLabels_.push_back(name);
      addFieldEntry(entry);
      ++row;
    }
    // Room the window has beyond its content stays right of the entries, so
    // that they keep their places at any width.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
  }
  if (const platform::ClassProbe* collection = facility.registry().collection(object.className())) {
    column->addWidget(new QLabel(QStringLiteral("members"), content));
    memberList_ = new ProbeMemberList(facility, object, *collection, content);
    column->addWidget(memberList_);
  } else if (const auto* grid = dynamic_cast<const platform::ObjectGridBase*>(&object)) {
    column->addWidget(new QLabel(QStringLiteral("occupants"), content));
    memberList_ = new ProbeMemberList(facility, *grid, content);
    column->addWidget(memberList_);
    unlistedNote_ = new QLabel(content);
    column->addWidget(unlistedNote_);
    showUnlistedCount();
  }
  column->addStretch(1);

  connect(closeButton_, &QToolButton::clicked, this, [this] {
    ProbeFacility::HandlerScope scope(facility_);
    facility_.requestClose(this);
  });
  setContent(content);
  // The window opens ready for typing into its first editable field (once
  // the content sits in the window, so that the window keeps that focus).
  for (ProbeEntry* entry : fieldEntries())
    if (entry->isEditable()) {
      entry->setFocus(Qt::OtherFocusReason);
      break;
    }
}

void ProbeWindow::setNote(const QString& text) {
  note_->setText(text);
  note_->setVisible(!text.isEmpty());
  fitToContent();
}

void ProbeWindow::rewriteParts() {
  // The list is refreshed first, since the note is computed from its counts.
  if (memberList_ != nullptr) memberList_->refresh();
  showUnlistedCount();
}

void ProbeWindow::showUnlistedCount() {
  if (unlistedNote_ == nullptr) return;
  const size_t unlisted = memberList_->totalCount() - memberList_->shownCount();
  const QString text = unlisted == 0   ? QString()
                       : unlisted == 1 ? QStringLiteral("1 more occupied cell is not listed")
                                       : QStringLiteral("%1 more occupied cells are not listed").arg(unlisted);
  if (text == unlistedNote_->text() && unlistedNote_->isHidden() == text.isEmpty()) return;
  const bool longer = !text.isEmpty() && (unlistedNote_->isHidden() || text.size() > unlistedNote_->text().size());
  unlistedNote_->setText(text);
  unlistedNote_->setVisible(unlisted != 0);
  // A note that appears or grows in the shown window needs room, not a scrollbar.
  if (longer) growToContent();
}

void ProbeWindow::detachParts() {
  if (memberList_ != nullptr) memberList_->detach();
  if (unlistedNote_ != nullptr) unlistedNote_->clear();
}

}  // namespace probe
