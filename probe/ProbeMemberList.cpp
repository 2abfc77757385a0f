#include "probe/ProbeMemberList.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <string>

#include "probe/ProbeFacility.h"
#include "platform/gui/Windowing.h"

namespace app {

// The rows: a count taken at each refresh, and each row's text read from the
// collection when the view draws it.
class ProbeMemberList::Rows final : public QAbstractListModel {
 public:
  Rows(platform::Object& collection, const platform::ClassProbe& probe, QObject* parent)
      : QAbstractListModel(parent), collection_(&collection), count_(probe.memberCount), at_(probe.memberAt) {
    shown_ = count_(collection);
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(shown_, kMaxRows));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return text(static_cast<size_t>(index.row()));
  }

  QString text(size_t row) const {
    const platform::Object* member = this->member(row);
    const std::string name = member != nullptr ? std::string(member->className()) : std::string("nil");
    return QString::fromStdString(std::to_string(row) + ": " + name);
  }

  platform::Object* member(size_t row) const {
    if (collection_ == nullptr || row >= shown_) return nullptr;
    return at_(*collection_, row);
  }

  void refresh() {
    if (collection_ == nullptr) return;
    const size_t count = count_(*collection_);
    if (count != shown_) {
      beginResetModel();
      shown_ = count;
      endResetModel();
    } else if (shown_ > 0) {
      emit dataChanged(index(0), index(rowCount(QModelIndex()) - 1), {Qt::DisplayRole});
    }
  }

  void detach() {
    beginResetModel();
    collection_ = nullptr;
    shown_ = 0;
    endResetModel();
  }

  size_t shown() const { return shown_; }

 private:
  // A view's rows are counted in int.
  static constexpr size_t kMaxRows = 1u << 30;

  platform::Object* collection_;
  std::function<size_t(const platform::Object&)> count_;
  std::function<platform::Object*(const platform::Object&, size_t)> at_;
  size_t shown_ = 0;
};

ProbeMemberList::ProbeMemberList(ProbeFacility& facility, platform::Object& collection,
                                 const platform::ClassProbe& probe, QWidget* parent)
    : QListView(parent), facility_(facility), rows_(new Rows(collection, probe, this)) {
  setModel(rows_);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int row = fontMetrics().lineSpacing() + 2;
  setFixedHeight(row * kVisibleRows + 2 * frameWidth());
}

ProbeMemberList::~ProbeMemberList() = default;

void ProbeMemberList::refresh() { rows_->refresh(); }

void ProbeMemberList::detach() {
  rows_->detach();
  setEnabled(false);
}

size_t ProbeMemberList::shownCount() const { return rows_->shown(); }

QString ProbeMemberList::rowText(size_t row) const { return rows_->text(row); }

void ProbeMemberList::openMember(size_t row) {
  ProbeFacility::HandlerScope scope(facility_);
  platform::Object* member = rows_->member(row);
  if (member == nullptr) {
    platform::gui::bell();
    return;
  }
  facility_.openWindow(*member);
}

void ProbeMemberList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
      platform::gui::bell();
      return;
    }
    setCurrentIndex(index);
    openMember(static_cast<size_t>(index.row()));
    return;
  }
  QListView::mousePressEvent(event);
}

void ProbeMemberList::contextMenuEvent(QContextMenuEvent* event) {
  // The right button belongs to the probe gestures.
  event->accept();
}

}  // namespace app
