#include "probe/ProbeMemberList.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "probe/ProbeFacility.h"
#include "platform/gui/Windowing.h"

namespace probe {

// The rows: a count taken at each refresh, and each row's text read from the
// collection when the view draws it.
class ProbeMemberList::Rows final : public QAbstractListModel {
 public:
  struct Source {
    // Follows the collection; answers the number of members in all.
    std::function<size_t()> update;
    // The member of a listed row, and the place it holds in the collection.
    std::function<platform::Object*(size_t)> at;
    std::function<std::string(size_t)> place;
    // What follows a member's class name (its cell, in a list), or null.
    std::function<std::string(const platform::Object&)> detail;
    // At most this many rows are listed.
    size_t limit;
  };

  Rows(Source source, QObject* parent) : QAbstractListModel(parent), source_(std::move(source)) {
    // The first count is taken here, which for a grid also fills the cells that the rows are read
    // from.
    total_ = source_.update();
  }

  int rowCount(const QModelIndex& parent) const override {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(listed());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return text(static_cast<size_t>(index.row()));
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // A row with a member can be dragged (to an object-valued entry).
    if (index.isValid() && member(static_cast<size_t>(index.row())) != nullptr) f |= Qt::ItemIsDragEnabled;
    return f;
  }

  Qt::DropActions supportedDragActions() const override { return Qt::LinkAction | Qt::CopyAction; }

  QString text(size_t row) const {
    if (row >= listed()) return {};
    const platform::Object* member = this->member(row);
    std::string shown = source_.place(row) + ": ";
    if (member == nullptr) return QString::fromStdString(shown + "nil");
    shown += member->className();
    if (source_.detail) shown += source_.detail(*member);
    return QString::fromStdString(shown);
  }

  platform::Object* member(size_t row) const {
    // After detach() source_.at is empty and calling it would throw, so these checks have to come
    // first.
    if (detached_ || row >= listed()) return nullptr;
    return source_.at(row);
  }

  void refresh() {
    if (detached_) return;
    const size_t before = listed();
    total_ = source_.update();
    // A changed count resets the model, which also drops the view's current row. An equal count
    // may still hide replaced members, so the rows are announced as changed and their text is read
    // again. A list that stays empty has no last row to name, and nothing is sent.
    if (listed() != before) {
      beginResetModel();
      endResetModel();
    } else if (before > 0) {
      emit dataChanged(index(0), index(static_cast<int>(before) - 1), {Qt::DisplayRole});
    }
  }

  void detach() {
    beginResetModel();
    detached_ = true;
    total_ = 0;
    // Destroys the functions together with the collection's address they hold.
    source_ = Source{};
    endResetModel();
  }

  // With 2500 occupied cells and a limit of 1000, 1000 rows are listed while total() still answers
  // 2500.
  size_t listed() const { return std::min(total_, source_.limit); }
  size_t total() const { return total_; }

 private:
  Source source_;
  size_t total_ = 0;
  bool detached_ = false;
};

namespace {

// A view's rows are counted in int.
constexpr size_t kMaxRows = 1u << 30;

}  // namespace

ProbeMemberList::ProbeMemberList(ProbeFacility& facility, platform::Object& collection,
                                 const platform::ClassProbe& probe, QWidget* parent)
    : QListView(parent), facility_(facility) {
  platform::Object* list = &collection;
  auto count = probe.memberCount;
  auto at = probe.memberAt;
  // Members that stand on a cell show it, as a grid's rows do: "3: Menagent (12, 7)".
  const platform::ProbeRegistry* registry = &facility.registry();
  auto cell = [registry](const platform::Object& member) {
    const auto at = registry->cellOf(member);
    return at ? " (" + std::to_string(at->first) + ", " + std::to_string(at->second) + ")" : std::string();
  };
  rows_ = new Rows({[list, count] { return count(*list); }, [list, at](size_t row) { return at(*list, row); },
                    [](size_t row) { return std::to_string(row); }, cell, kMaxRows},
                   this);
  setUp();
}

ProbeMemberList::ProbeMemberList(ProbeFacility& facility, const platform::ObjectGridBase& grid, QWidget* parent)
    : QListView(parent), facility_(facility) {
  // The listed cells as the last refresh found them.
  auto cells = std::make_shared<std::vector<platform::ObjectGridBase::Occupant>>();
  const platform::ObjectGridBase* g = &grid;
  rows_ = new Rows({[g, cells] { return g->occupants(kMaxOccupants, *cells); },
                    [cells](size_t row) { return row < cells->size() ? (*cells)[row].object : nullptr; },
                    [cells](size_t row) {
                      if (row >= cells->size()) return std::string();
                      return "(" + std::to_string((*cells)[row].x) + ", " + std::to_string((*cells)[row].y) + ")";
                    },
                    nullptr, kMaxOccupants},
                   this);
  setUp();
}

void ProbeMemberList::setUp() {
  setModel(rows_);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::LinkAction);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // At a line spacing of 16 a row counts 18 pixels, and ten visible rows make 180 plus the frame
  // above and below.
  const int row = fontMetrics().lineSpacing() + 2;
  setFixedHeight(row * kVisibleRows + 2 * frameWidth());
}

ProbeMemberList::~ProbeMemberList() = default;

void ProbeMemberList::refresh() { rows_->refresh(); }

void ProbeMemberList::detach() {
  rows_->detach();
  setEnabled(false);
}

size_t ProbeMemberList::shownCount() const { return rows_->listed(); }

size_t ProbeMemberList::totalCount() const { return rows_->total(); }

QString ProbeMemberList::rowText(size_t row) const { return rows_->text(row); }

platform::Object* ProbeMemberList::memberAt(size_t row) const { return rows_->member(row); }

void ProbeMemberList::openMember(size_t row) {
  // Opening a window would otherwise first delete the closed ones, and the list's own window could
  // be among them while this handler runs.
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

void ProbeMemberList::startDrag(Qt::DropActions) {
  // The row the drag started on (the press made it current).
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return;
  platform::Object* member = rows_->member(static_cast<size_t>(index.row()));
  if (member == nullptr) return;
  // The base class's drag is replaced entirely, so the data carried is the facility's key for the
  // member. The facility also keeps that key valid while this list's window is open, even if the
  // member has no window of its own.
  facility_.dragObject(this, *member);
}

}  // namespace probe
