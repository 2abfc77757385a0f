#pragma once
// The members of a collection in its probe window, one row per member in the
// collection's current order:
// - a list's members, "offset: class name" ("nil" for an empty place), with
//   the cell of a member that stands on one: "3: Menagent (12, 7)";
// - a grid's occupied cells, "(x, y): class name", row after row; only the
//   first kMaxOccupants are listed (a large world's grid holds far more),
//   totalCount() tells how many there are in all.
// A right click on a row opens a simple window on that member (the bell rings
// where there is none); a row dragged with the left button carries its member
// to an object-valued entry, as a window's title label carries the window's
// object. The rows follow the collection at every refresh; only the visible
// ones are drawn, so long lists cost little.
#include <QListView>
#include <cstddef>

#include "platform/Object.h"
#include "platform/ObjectGrid.h"
#include "platform/ProbeRegistry.h"

namespace probe {

class ProbeFacility;

class ProbeMemberList : public QListView {
  Q_OBJECT

 public:
  static constexpr int kVisibleRows = 10;
  static constexpr size_t kMaxOccupants = 1000;

  // `probe` is the collection's class (ProbeRegistry::collection).
  ProbeMemberList(ProbeFacility& facility, platform::Object& collection, const platform::ClassProbe& probe,
                  QWidget* parent);
  ProbeMemberList(ProbeFacility& facility, const platform::ObjectGridBase& grid, QWidget* parent);
  ~ProbeMemberList() override;

  // Follows the collection: its count and what each row shows.
  void refresh();
  // The collection is gone: the rows are dropped and never read again.
  void detach();

  size_t shownCount() const;
  // The members in all, listed or not.
  size_t totalCount() const;
  QString rowText(size_t row) const;
  // The member a row shows (null for an empty place or past the rows).
  platform::Object* memberAt(size_t row) const;
  // What a right click on a row does.
  void openMember(size_t row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  class Rows;
  void setUp();

  ProbeFacility& facility_;
  Rows* rows_;
};

}  // namespace probe
