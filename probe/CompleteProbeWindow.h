#pragma once
// A complete probe window: every field and every operation of the object,
// one section per class of its class chain (own class first, up to the root
// "Object"), stacked with the parent classes above. Only the own class's
// section is shown at first. Each section has a blue class label (draggable;
// it opens no further window), a red hide button and a forest-green super
// button, its fields in two columns (names right-aligned in one common width,
// that of the longest field name of all sections) and its operation rows.
// Super shows the parent's section and disables itself (disabled from the
// start in the root's section); hide of a parent's section hides it and
// re-enables the super button below; hide of the own section closes the window.
// The scroll area shows both scrollbars at all times.
#include <QColor>
#include <QString>
#include <vector>

#include "probe/ProbeWindowBase.h"
#include "platform/ProbeRegistry.h"

class QLabel;
class QToolButton;

namespace probe {

class ProbeOperationRow;

class CompleteProbeWindow : public ProbeWindowBase {
  Q_OBJECT

 public:
  static inline const QColor kHideColour{0xff, 0x00, 0x00};   // red
  static inline const QColor kSuperColour{0x22, 0x8b, 0x22};  // forest green

  struct Section {
    QWidget* widget = nullptr;
    std::string className;
    ProbeLabel* classLabel = nullptr;
    QToolButton* hideButton = nullptr;
    QToolButton* superButton = nullptr;
    std::vector<QLabel*> nameLabels;
    std::vector<ProbeEntry*> entries;
    std::vector<ProbeOperationRow*> operations;
  };

  // Built by the facility from the object's class chain (own class first).
  CompleteProbeWindow(ProbeFacility& facility, platform::Object& object,
                      const std::vector<const platform::ClassProbe*>& chain, const QString& openedFrom = {});

  // Own class first, then each parent.
  const std::vector<Section>& sections() const { return sections_; }
  bool isSectionShown(size_t index) const;

  void showSuper(size_t index);
  void hideSection(size_t index);

 private:
  void detachParts() override;
  Section buildSection(platform::Object& object, const platform::ClassProbe* probe, const std::string& className,
                       bool hasParent, int nameWidth);

  std::vector<Section> sections_;
};

}  // namespace probe
