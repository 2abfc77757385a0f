#pragma once
// One operation of a probe window, left to right: the read-only result field,
// a button with the operation's first keyword (the whole name without
// arguments), then per argument an entry, with the next keyword as a label
// before each further argument. Pressing the button: an empty or blank
// argument rings the bell and calls nothing; otherwise the arguments are
// converted (numbers from their leading digits, 0 without any; objects from
// the object dropped onto the entry), the operation is called, its result
// shown, and every probe window refreshed. A call the operation refuses with a
// warning shows no result (the result field is emptied) and the warning in
// the window's warning line; an object argument of a class the operation
// does not take rings the bell and says so in that line, calling nothing.
#include <QWidget>
#include <vector>

#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

class QPushButton;

namespace probe {

class ProbeEntry;
class ProbeFacility;

class ProbeOperationRow : public QWidget {
  Q_OBJECT

 public:
  ProbeOperationRow(ProbeFacility& facility, platform::Object& object, platform::OperationProbe operation,
                    QWidget* parent);

  const platform::OperationProbe& operation() const { return operation_; }
  ProbeEntry* resultEntry() const { return result_; }
  QPushButton* button() const { return button_; }
  const std::vector<ProbeEntry*>& argumentEntries() const { return arguments_; }

  // What pressing the button does.
  void call();
  void detach() { object_ = nullptr; }

 private:
  // The warning line's text for an object argument the call refused.
  QString refusedObjectText(size_t index, const std::vector<platform::ProbeArgument>& arguments) const;

  ProbeFacility& facility_;
  platform::Object* object_;
  platform::OperationProbe operation_;
  ProbeEntry* result_ = nullptr;
  QPushButton* button_ = nullptr;
  std::vector<ProbeEntry*> arguments_;
};

}  // namespace probe
