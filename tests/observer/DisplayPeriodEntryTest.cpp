// The display period typed into the observer's parameter window during the
// first stopped wait, as a user does it: a period below 1 ends the program
// with the schedule's error once the run would begin; text without a number
// warns and leaves the period at 1.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "control/ControlWindow.h"
#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeWindowBase.h"
#include "model/ModelSwarm.h"
#include "observer/ObserverSwarm.h"
#include "platform/Generator.h"
#include "platform/Schedule.h"
#include "platform/gui/Windowing.h"
#include "support/ExtendedRegex.h"

namespace observer {
namespace {

class DisplayPeriodEntry : public ::testing::Test {
 protected:
  void TearDown() override {
    observer.reset();
    platform::gui::servePendingEvents();
  }

  // Builds the observer; in its stopped wait `typed` goes into the
  // displayFrequency entry with Return, then "Start" is pressed.
  void buildTyping(const std::string& typed) {
    observer = std::make_unique<ObserverSwarm>(random);
    observer->setRecordName("observerSwarm");
    waitThen([this, typed] {
      observer->getModelSwarm()->worldXSize = 12;
      observer->getModelSwarm()->worldYSize = 10;
      probe::ProbeEntry* entry = periodEntry();
      ASSERT_NE(entry, nullptr);
      entry->clear();
      QTest::keyClicks(entry, QString::fromStdString(typed));
      QTest::keyClick(entry, Qt::Key_Return);
      QTest::mouseClick(observer->getControlWindow()->button(control::ControlRequest::Start), Qt::LeftButton);
    });
    observer->buildObjects();
  }

  // The one entry of the window on the observer.
  probe::ProbeEntry* periodEntry() const {
    for (probe::ProbeWindowBase* window : probe::ProbeFacility::instance().windows())
      if (window->object() == observer.get() && window->fieldEntries().size() == 1) return window->fieldEntries()[0];
    return nullptr;
  }

  void waitThen(std::function<void()> step) {
    QMetaObject::invokeMethod(
        &context_,
        [this, step] {
          const bool waiting = observer->getModelSwarm() != nullptr &&
                               observer->getModelSwarm()->getFinSpace() == nullptr &&
                               observer->getControlState() == control::ControlState::Stopped;
          if (!waiting) return waitThen(step);
          step();
        },
        Qt::QueuedConnection);
  }

  platform::RandomSource random{platform::kDefaultSeed};
  std::unique_ptr<ObserverSwarm> observer;

 private:
  QObject context_;
};

TEST_F(DisplayPeriodEntry, APeriodBelowOneTypedInEndsTheProgramWhenTheRunWouldBegin) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* typed : {"0", "-1", "-2147483648", "0.9"}) {
    SCOPED_TRACE(typed);
    EXPECT_DEATH(
        {
          buildTyping(typed);
          observer->buildActions();
        },
        "\\*\\*\\* event raised for error: InvalidArgument\n> repeat interval must be greater than zero\n");
  }
}

TEST_F(DisplayPeriodEntry, TextWithoutAPeriodWarnsAndTheRunUsesPeriodOne) {
  const testsupport::ExtendedRegex warning(
      "\\*\\*\\* event raised for warning: WarningMessage\n[^\n]+\n"
      "Error scanning for value in string ([^\n]*)\n\\*\\*\\* execution continuing\\.\\.\\.\n");
  for (const char* typed : {"junk", "", "nan", "inf", "99999999999"}) {
    SCOPED_TRACE(typed);
    ::testing::internal::CaptureStderr();
    buildTyping(typed);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const auto match = warning.search(printed);
    ASSERT_TRUE(match) << printed;
    EXPECT_EQ((*match)[1], typed);
    EXPECT_EQ(observer->displayFrequency, 1);
    observer->buildActions();
    EXPECT_EQ(observer->getDisplaySchedule()->getRepeatInterval(), 1u);
    observer.reset();
    platform::gui::servePendingEvents();
  }
}

}  // namespace
}  // namespace observer
