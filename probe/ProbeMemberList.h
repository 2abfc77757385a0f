#pragma once
// The members of a collection (a list) in its probe window: one row per
// member, "offset: class name" ("nil" for an empty place), in the list's
// current order. A right click on a row opens a simple window on that member
// (the bell rings where there is none). The rows follow the list at every
// refresh; only the visible ones are drawn, so long lists cost little.
#include <QListView>
#include <cstddef>

#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace app {

class ProbeFacility;

class ProbeMemberList : public QListView {
  Q_OBJECT

 public:
  static constexpr int kVisibleRows = 10;

  // `probe` is the collection's class (ProbeRegistry::collection).
  ProbeMemberList(ProbeFacility& facility, platform::Object& collection, const platform::ClassProbe& probe,
                  QWidget* parent);
  ~ProbeMemberList() override;

  // Follows the collection: its count and what each row shows.
  void refresh();
  // The collection is gone: the rows are dropped and never read again.
  void detach();

  size_t shownCount() const;
  QString rowText(size_t row) const;
  // What a right click on a row does.
  void openMember(size_t row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class Rows;

  ProbeFacility& facility_;
  Rows* rows_;
};

}  // namespace app
