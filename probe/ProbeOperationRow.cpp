#include "probe/ProbeOperationRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "platform/Errors.h"
#include "platform/gui/WarningLine.h"
#include "platform/gui/Windowing.h"

namespace probe {

ProbeOperationRow::ProbeOperationRow(ProbeFacility& facility, platform::Object& object,
                                     platform::OperationProbe operation, QWidget* parent)
    : QWidget(parent), facility_(facility), object_(&object), operation_(std::move(operation)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  result_ = new ProbeEntry(facility, ProbeEntry::Kind::Result, operation_.resultType, this);
  row->addWidget(result_);
  const QString first =
      QString::fromStdString(operation_.keywords.empty() ? operation_.name : operation_.keywords.front());
  button_ = new QPushButton(first, this);
  row->addWidget(button_);
  for (size_t i = 0; i < operation_.argumentTypes.size(); ++i) {
    if (i > 0) {
      const std::string keyword = i < operation_.keywords.size() ? operation_.keywords[i] : std::string();
      row->addWidget(new QLabel(QString::fromStdString(keyword), this));
    }
    auto* entry = new ProbeEntry(facility, ProbeEntry::Kind::Argument, operation_.argumentTypes[i], this);
    arguments_.push_back(entry);
    row->addWidget(entry);
  }
  row->addStretch(1);
  connect(button_, &QPushButton::clicked, this, [this] { call(); });
}

QString ProbeOperationRow::refusedObjectText(size_t index, const std::vector<platform::ProbeArgument>& arguments) const {
  const QString operation = QString::fromStdString(operation_.name);
  const platform::Object* given = index < arguments.size() ? arguments[index].object : nullptr;
  if (given == nullptr)
    return QStringLiteral("%1 was not called: the object given as argument %2 is gone").arg(operation).arg(index + 1);
  const std::string_view name = given->className();
  return QStringLiteral("%1 was not called: it does not take a %2 as argument %3")
      .arg(operation, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
      .arg(index + 1);
}

void ProbeOperationRow::call() {
  if (object_ == nullptr || !operation_.call) return;
  ProbeFacility::HandlerScope scope(facility_);
  // What the call raises is said in this window.
  const platform::gui::WarningTarget target(this);
  std::vector<platform::ProbeArgument> arguments;
  for (ProbeEntry* entry : arguments_) {
    if (entry->text().trimmed().isEmpty()) {
      platform::gui::bell();
      return;
    }
    arguments.push_back(entry->argument());
  }
  const unsigned long warnings = platform::warningCount();
  const platform::OperationResult result = operation_.call(*object_, arguments);
  if (!result.refusedArgument) facility_.noteEdit(*object_);
  if (result.refusedArgument) {
    const size_t index = *result.refusedArgument;
    // An object that is gone or of another class: the bell, as for an empty
    // argument; a number the argument cannot hold: the scanning warning.
    result_->showResult(platform::OperationResult());
    if (index >= arguments.size() || operation_.argumentTypes[index] == platform::ProbeType::ObjectRef ||
        operation_.argumentTypes[index] == platform::ProbeType::Other) {
      platform::gui::bell();
      platform::gui::WarningLine::showIn(this, refusedObjectText(index, arguments));
    } else {
      warnUnreadableText(arguments[index].text);
    }
    return;
  }
  // An operation that refused the call with a warning answered its receiver
  // (or nothing) without doing anything: that is no result to show, and the
  // result field is emptied, so that it shows no earlier call's result.
  result_->showResult(platform::warningCount() == warnings ? result : platform::OperationResult());
  facility_.refresh();
}

}  // namespace probe
