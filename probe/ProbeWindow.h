#pragma once
// A simple probe window (parameter and inspection windows): the class name as
// title and as a blue label at the top left, a close button at the right end
// of that row, then one row per field of the list (the name right-aligned, an
// entry 10 characters wide), or "No Instance Variables or Messages." for an
// empty list; all in an area with a vertical scrollbar (always shown; the
// window is wide enough that nothing scrolls across up to the maximum
// width, and wider content scrolls across without a bar). A window on a collection (a
// list) also shows its members below the fields, a window on a grid its
// occupied cells, the first ProbeMemberList::kMaxOccupants of them with a note
// saying how many more there are (ProbeMemberList). When the window becomes
// active its first editable entry has the keyboard focus.
#include <QString>
#include <vector>

#include "probe/ProbeWindowBase.h"
#include "platform/ProbeRegistry.h"

class QToolButton;
class QLabel;

namespace probe {

class ProbeMemberList;

class ProbeWindow : public ProbeWindowBase {
  Q_OBJECT

 public:
  static constexpr const char* kEmptyText = "No Instance Variables or Messages.";

  // Built by the facility; `fields` are copied. `openedFrom`: the field the
  // object was reached through, the title label's tooltip (ProbeWindowBase).
  ProbeWindow(ProbeFacility& facility, platform::Object& object, const std::vector<const platform::FieldProbe*>& fields,
              const QString& openedFrom = {});

  ProbeLabel* titleLabel() const { return titleLabel_; }
  // A line of text under the title row ("seed 321654789"), for what the
  // window's owner wants the user to see besides the fields; hidden while
  // empty.
  void setNote(const QString& text);
  QLabel* note() const { return note_; }
  QToolButton* closeButton() const { return closeButton_; }
  // The name label of each field row, in order.
  const std::vector<QLabel*>& nameLabels() const { return nameLabels_; }
  // The members of a collection or the occupants of a grid; null for other
  // objects.
  ProbeMemberList* memberList() const { return memberList_; }
  // Grids: how many occupied cells are not listed ("N more occupied cells
  // are not listed", hidden when all are listed); null for other objects.
  QLabel* unlistedNote() const { return unlistedNote_; }

 private:
  void rewriteParts() override;
  void detachParts() override;
  void showUnlistedCount();

  ProbeLabel* titleLabel_ = nullptr;
  QLabel* note_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  std::vector<QLabel*> nameLabels_;
  ProbeMemberList* memberList_ = nullptr;
  QLabel* unlistedNote_ = nullptr;
};

}  // namespace probe
