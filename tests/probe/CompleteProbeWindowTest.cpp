// Complete windows: one section per class, the shared width of the field
// names, and the section buttons that show and hide the parents.
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using CompleteProbeWindowTest = ProbeWindowTest;

// --- complete windows ---------------------------------------------------------------

TEST_F(CompleteProbeWindowTest, CompleteWindowHasOneSectionPerClassAndShowsOnlyTheOwnAtFirst) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  EXPECT_EQ(w->windowTitle(), "Menagent");
  // ASSERT rather than EXPECT, because the checks below index sections 0 to 2 and would read past
  // the end of a shorter list.
  ASSERT_EQ(w->sections().size(), 3u);
  std::vector<std::string> chain;
  for (const auto& s : w->sections()) chain.push_back(s.className);
  // The order matters as much as the names: index 0 is the object's own class, and each later
  // index is the parent of the one before, up to the root.
  EXPECT_EQ(chain, (std::vector<std::string>{"Menagent", "Agent", "Object"}));
  EXPECT_TRUE(w->isSectionShown(0));
  EXPECT_FALSE(w->isSectionShown(1));
  EXPECT_FALSE(w->isSectionShown(2));
  std::vector<std::string> operations;
  for (const auto* row : w->sections()[0].operations) operations.push_back(row->button()->text().toStdString());
  EXPECT_EQ(operations, (std::vector<std::string>{"stepmen", "getMenFin", "setMenFin:", "getMenGam", "setMenGam:",
                                                  "drawSelfOn:"}));
  // Hidden sections are checked too: their widgets already exist before they are first shown.
  for (const auto& s : w->sections()) {
    EXPECT_EQ(s.classLabel->colour(), QColor("blue"));
    EXPECT_EQ(s.hideButton->palette().color(QPalette::Button), QColor("red"));
    EXPECT_EQ(s.superButton->palette().color(QPalette::Button), QColor("forestgreen"));
  }
}

TEST_F(CompleteProbeWindowTest, FieldNamesShareTheWidthOfTheLongestNameOfAllSections) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  w->showSuper(0);
  const QLabel* own = w->sections()[0].nameLabels.at(0);     // menFin
  const QLabel* parent = w->sections()[1].nameLabels.at(0);  // modelSwarm, the longest
  // Measured in the label's own font instead of a fixed pixel count, so the check holds on any
  // font. menFin is shorter, so its width can only come from the other section's name.
  EXPECT_EQ(own->minimumWidth(), own->fontMetrics().horizontalAdvance("modelSwarm"));
  EXPECT_EQ(own->minimumWidth(), parent->minimumWidth());
  // Alignment is a set of flags; masking tests the horizontal one and leaves the vertical one
  // free.
  EXPECT_TRUE(own->alignment() & Qt::AlignRight);
}

TEST_F(CompleteProbeWindowTest, SuperShowsTheParentAndHideHidesItAgain) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  const auto& s = w->sections();
  EXPECT_TRUE(s[0].superButton->isEnabled());
  EXPECT_TRUE(s[1].superButton->isEnabled());
  EXPECT_FALSE(s[2].superButton->isEnabled());  // the root

  QTest::mouseClick(s[0].superButton, Qt::LeftButton);
  EXPECT_TRUE(w->isSectionShown(1));
  // A super button is enabled only while there is a hidden parent to show, and Qt ignores clicks
  // on a disabled one.
  EXPECT_FALSE(s[0].superButton->isEnabled());
  QTest::mouseClick(s[1].superButton, Qt::LeftButton);
  EXPECT_TRUE(w->isSectionShown(2));
  EXPECT_FALSE(s[1].superButton->isEnabled());

  QTest::mouseClick(s[1].hideButton, Qt::LeftButton);
  EXPECT_FALSE(w->isSectionShown(1));
  // Hiding section 1 gives section 0 its button back, so the parent can be shown again.
  EXPECT_TRUE(s[0].superButton->isEnabled());
  EXPECT_TRUE(facility.isOpen(w));

  // The own section's hide button closes the window (at once while stopped).
  QTest::mouseClick(s[0].hideButton, Qt::LeftButton);
  EXPECT_FALSE(facility.isOpen(w));
  // This reads through w after the close, so closing must hide the window without deleting it at
  // once.
  EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace probetest
