/*
 * Builds one section per class of the object's chain when the window is made, then only shows and
 * hides them. The list of sections sets every index used here: 0 is the own class and i + 1 the
 * parent of i, while the layout stacks them the other way round. A section's super button is
 * enabled only while there is a parent section left for it to show, so showing and hiding a
 * section also switches the button of the section below it. Labels and entries are registered with
 * the base class as they are built; the operation rows are kept here and detached here.
 */
#include "probe/CompleteProbeWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeLabel.h"
#include "probe/ProbeOperationRow.h"

namespace probe {
namespace {

// The auto-fill paints the button's whole rectangle in the palette's Button colour, so the colour
// does not depend on how the style draws a tool button.
QToolButton* colouredButton(QWidget* parent, QStyle::StandardPixmap icon, const QColor& colour, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(tip);
  QPalette p = button->palette();
  p.setColor(QPalette::Button, colour);
  button->setPalette(p);
  button->setAutoFillBackground(true);
  return button;
}

}  // namespace

CompleteProbeWindow::CompleteProbeWindow(ProbeFacility& facility, platform::Object& object,
                                         const std::vector<const platform::ClassProbe*>& chain,
                                         const QString& openedFrom)
    : ProbeWindowBase(facility, object, openedFrom) {
  setScrollBars(Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn);
  // One name width for every section: the longest field name of all.
  const QFontMetrics metrics(font());
  // Names 40, 72 and 55 pixels wide give 72. It stays 0 for an empty chain, where no field is laid
  // out.
  int nameWidth = 0;
  for (const platform::ClassProbe* c : chain)
    for (const platform::FieldProbe& f : c->fields)
      nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(f.name)));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  if (chain.empty()) {
    // A class the registry does not know: its name and nothing to show.
    sections_.push_back(buildSection(object, nullptr, std::string(object.className()), false, nameWidth));
  } else {
    // In a chain of three, sections 0 and 1 get an enabled super button and section 2, the root, a
    // disabled one.
    for (size_t i = 0; i < chain.size(); ++i)
      sections_.push_back(buildSection(object, chain[i], chain[i]->name, i + 1 < chain.size(), nameWidth));
  }
  // Parents above: the root's section at the top, the own class's at the bottom.
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    it->widget->setParent(content);
    column->addWidget(it->widget);
  }
  // The stretch takes the spare height, so that few sections stay together at the top.
  column->addStretch(1);
  for (size_t i = 1; i < sections_.size(); ++i) sections_[i].widget->hide();
  if (!openedFrom.isEmpty()) sections_.front().classLabel->setToolTip(openedFrom);

  for (size_t i = 0; i < sections_.size(); ++i) {
    // The index is captured by value, and the list does not change after construction, so it stays
    // right for the window's life.
    connect(sections_[i].superButton, &QToolButton::clicked, this, [this, i] {
      ProbeFacility::HandlerScope scope(facility_);
      showSuper(i);
    });
    connect(sections_[i].hideButton, &QToolButton::clicked, this, [this, i] {
      ProbeFacility::HandlerScope scope(facility_);
      hideSection(i);
    });
  }
  setContent(content);
}

// A null probe gives the header alone. The buttons are left unconnected, since their handlers need
// the section's index, which the constructor knows.
CompleteProbeWindow::Section CompleteProbeWindow::buildSection(platform::Object& object,
                                                               const platform::ClassProbe* probe,
                                                               const std::string& className, bool hasParent,
                                                               int nameWidth) {
  Section s;
  s.className = className;
  s.widget = new QWidget;
  auto* column = new QVBoxLayout(s.widget);
  column->setContentsMargins(0, 0, 0, 0);

  auto* header = new QHBoxLayout;
  s.classLabel = new ProbeLabel(facility_, object, /*opensCompleteWindow=*/false, s.widget);
  s.classLabel->setText(QString::fromStdString(className));
  addLabel(s.classLabel);
  s.hideButton = colouredButton(s.widget, QStyle::SP_TitleBarMinButton, kHideColour, QStringLiteral("Hide"));
  s.superButton = colouredButton(s.widget, QStyle::SP_ArrowUp, kSuperColour, QStringLiteral("Super"));
  s.superButton->setEnabled(hasParent);
  header->addWidget(s.classLabel);
  header->addStretch(1);
  header->addWidget(s.hideButton);
  header->addWidget(s.superButton);
  column->addLayout(header);

  if (probe != nullptr) {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const platform::FieldProbe& field : probe->fields) {
      auto* name = new QLabel(QString::fromStdString(field.name), s.widget);
      name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Each section has a grid of its own, so only this shared minimum lines the entries up from
      // one section to the next.
      name->setMinimumWidth(nameWidth);
      auto* entry = new ProbeEntry(facility_, object, field, s.widget);
      grid->addWidget(name, row, 0);
      grid->addWidget(entry, row, 1);
      // The empty third column takes the spare width and keeps the entries beside their names.
      grid->setColumnStretch(2, 1);
      s.nameLabels.push_back(name);
      s.entries.push_back(entry);
      addFieldEntry(entry);
      ++row;
    }
    column->addLayout(grid);
    for (const platform::OperationProbe& op : probe->operations) {
      auto* operationRow = new ProbeOperationRow(facility_, object, op, s.widget);
      addEntry(operationRow->resultEntry());
      for (ProbeEntry* argument : operationRow->argumentEntries()) addEntry(argument);
      s.operations.push_back(operationRow);
      column->addWidget(operationRow);
    }
  }
  return s;
}

bool CompleteProbeWindow::isSectionShown(size_t index) const {
  // Tests the section's own hidden state, so a section counts as shown even before the window
  // itself is on the screen.
  return index < sections_.size() && !sections_[index].widget->isHidden();
}

void CompleteProbeWindow::showSuper(size_t index) {
  // Adding to the index, rather than subtracting from the size, cannot wrap for small values; with
  // three sections, index 2 stops here.
  if (index + 1 >= sections_.size() || !sections_[index].superButton->isEnabled()) return;
  sections_[index + 1].widget->show();
  sections_[index].superButton->setEnabled(false);
  fitToContent();
}

void CompleteProbeWindow::hideSection(size_t index) {
  if (index >= sections_.size()) return;
  // Must return before the code below, where index - 1 would wrap round for 0.
  if (index == 0) {
    facility_.requestClose(this);
    return;
  }
  sections_[index].widget->hide();
  // Hiding section 2 enables the super button of section 1, which can then show it again.
  sections_[index - 1].superButton->setEnabled(true);
  fitToContent();
}

void CompleteProbeWindow::detachParts() {
  // Hidden sections are covered too, as their rows exist from the start.
  for (Section& s : sections_)
    for (ProbeOperationRow* row : s.operations) row->detach();
}

}  // namespace probe
