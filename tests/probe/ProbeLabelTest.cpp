// The title labels: their colours under the pointer, and a right click that
// opens the complete window (not on a class label).
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using ProbeLabelTest = ProbeWindowTest;

TEST_F(ProbeLabelTest, TitleLabelIsBlueAndCornflowerBlueUnderThePointer) {
  Holder holder;
  probe::ProbeLabel* label = facility.openWindow(holder)->titleLabel();
  EXPECT_EQ(label->colour(), QColor("blue"));
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(label, &enter);
  EXPECT_EQ(label->colour(), QColor("cornflowerblue"));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(label, &leave);
  EXPECT_EQ(label->colour(), QColor("blue"));
}


TEST_F(ProbeLabelTest, RightClickOnATitleLabelOpensTheCompleteWindowButNotOnClassLabels) {
  model::Menagent male;
  ProbeWindow* w = facility.openWindow(male);
  QTest::mouseClick(w->titleLabel(), Qt::RightButton);
  ASSERT_EQ(facility.windows().size(), 2u);
  auto* complete = dynamic_cast<CompleteProbeWindow*>(facility.windows().back());
  ASSERT_NE(complete, nullptr);
  EXPECT_EQ(complete->object(), &male);
  QTest::mouseClick(complete->sections()[0].classLabel, Qt::RightButton);
  EXPECT_EQ(facility.windows().size(), 2u);
}

}  // namespace
}  // namespace probetest
