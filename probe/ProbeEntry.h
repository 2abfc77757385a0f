#pragma once
// The entries of probe windows, 10 characters wide:
// - a field entry shows one field of the window's object in its display
//   format; an editable one stores its text on Return (red highlight until
//   the key is released), an unreadable text prints the scanning warning and
//   stores nothing, a text of which only the number at its start is taken
//   ("1e3" into an integer stores 1) stores it and warns naming the value
//   stored; warnings show in the window's warning line too; other fields
//   are shown read-only, greyed;
// - an edit in progress belongs to the user: a refresh leaves alone an entry
//   that has the focus and has been typed into since it was last written.
//   Return stores the text (the next refresh shows the stored value); Escape,
//   or the focus leaving the entry, puts back the value in force, so an entry
//   without the focus never shows a value that is not in force;
// - an argument entry holds the text (or, for an object argument, the
//   dropped object) of one argument of an operation row;
// - a result entry shows the last result of an operation row.
// While an entry has the focus its whole text is selected. A right click on an
// object-valued entry opens a simple window on the object (the bell when there
// is none); on any other entry the highlight flashes red and the bell rings.
// Object-valued field and argument entries take objects dropped from the
// title and class labels of probe windows.
#include <QColor>
#include <QLineEdit>
#include <cstdint>
#include <source_location>
#include <string_view>

#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

namespace probe {

class ProbeFacility;

// Prints the "WarningMessage" warning for an entry text that holds no valid
// value: a line with the source location, then
// "Error scanning for value in string <text>".
void warnUnreadableText(std::string_view text, std::source_location where = std::source_location::current());

// Prints the "WarningMessage" warning for an entry text of which only the
// number at its start was taken: "<field>: only the number at the start of
// "1e3" was read ("e3" was not); 1 stored".
void warnPartlyRead(std::string_view field, std::string_view text, std::string_view unread, std::string_view stored);

// The width of an entry showing `characters` characters in `widget`'s font.
int entryWidthFor(const QLineEdit* widget, int characters);

class ProbeEntry : public QLineEdit {
  Q_OBJECT

 public:
  enum class Kind { Field, Argument, Result };

  // A field entry on `object`'s field `probe` (copied).
  ProbeEntry(ProbeFacility& facility, platform::Object& object, platform::FieldProbe probe, QWidget* parent);
  // An argument or result entry of the given type.
  ProbeEntry(ProbeFacility& facility, Kind kind, platform::ProbeType type, QWidget* parent);

  Kind kind() const { return kind_; }
  bool isObjectValued() const { return type_ == platform::ProbeType::ObjectRef; }
  bool isEditable() const { return editable_; }
  const platform::FieldProbe* fieldProbe() const { return kind_ == Kind::Field ? &probe_ : nullptr; }

  // Field entries: shows the field's current value, unless an edit is in
  // progress (typed into since last written, and focused).
  void rewrite();
  // Field entries: drops any edit and shows the value in force.
  void showValueInForce();
  // Typed into since the entry was last written or committed.
  bool isEdited() const { return edited_; }
  // Result entries: shows a result, remembering an object-valued one.
  void showResult(const platform::OperationResult& result);
  // Argument entries: the argument as the operation call takes it; the
  // object is looked up among the probed objects (null when gone).
  platform::ProbeArgument argument() const;
  // Object argument entries: refer to `object` (one of the probed objects).
  void setArgumentObject(const platform::Object& object);

  // The entry's highlight: black, red while Return is held or a right click
  // flashes it.
  QColor highlight() const { return highlight_; }

  // The window's object is gone: the entry never touches it again.
  void detach();
  // Forgets a result or argument object that ceases to exist.
  void forgetObject(const platform::Object& object);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setUp();
  void setHighlight(const QColor& colour);
  void commit();
  void rightClick();
  void takeDrop(platform::Object& dropped);
  platform::Object* referencedObject() const;

  ProbeFacility& facility_;
  Kind kind_;
  platform::ProbeType type_;
  platform::Object* object_ = nullptr;  // field entries: the window's object
  platform::FieldProbe probe_;          // field entries
  bool editable_ = false;
  uint64_t argumentKey_ = 0;               // object arguments: the dropped object's key
  platform::Object* resultObject_ = nullptr;  // object results
  QColor highlight_ = Qt::black;
  bool flashing_ = false;
  bool selectAfterPress_ = false;
  bool edited_ = false;
};

}  // namespace probe
