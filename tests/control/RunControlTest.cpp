// Run control driven the way a user drives it: a scripted user presses the
// real buttons of "ProcCtrl" (QTest) in the stopped waits and while the run
// goes; the run is a real model inside a small observer with a display
// schedule whose last action serves pending events. Every test reads the log
// of what actually ran (model ticks "m t", display actions "d t", stopped
// waits "wait@t") and checks that the model advanced by exactly those ticks.
//
// Index: the test observer and the scripted user; the buttons and the
// window; the run scenarios (title, Next, Stop, Save, Quit, close, display
// period, halting from inside a tick, close-at-once flag).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/ControlWindow.h"
#include "control/InteractiveContainer.h"
#include "model/ModelSwarm.h"
#include "platform/Action.h"
#include "platform/ActionGroup.h"
#include "platform/Generator.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"
#include "platform/gui/GeometryStore.h"
#include "support/ModelFixture.h"

namespace control {
namespace {

using platform::Tick;

// A small world, so that a run of a few ticks is quick.
testsupport::ModelShape smallWorld() {
  return testsupport::ModelShape().worldXSize(20).worldYSize(15).numMenAgents(8).numFemAgents(12);
}

// The observer's part for these tests: the control window, a real model,
// a recorder right after the model's tick, and display actions.
class TestObserver final : public InteractiveContainer {
 public:
  static constexpr Tick kTickLimit = 100;
  explicit TestObserver(Tick displayFrequency = 1) : displayFrequency_(displayFrequency) {}

  std::vector<std::string> log;
  std::vector<std::string> titles;  // the control window's title at each display
  std::function<void(Tick)> afterModelTick;  // inside tick t, after the model's step
  std::function<void(Tick)> inDisplay;       // in the display actions of t, before events are served

  model::ModelSwarm& model() { return *model_; }
  Tick now() const { return getActivity() ? getActivity()->getCurrentTime() : 0; }

  void buildObjects() override {
    InteractiveContainer::buildObjects();
    model_ = std::make_unique<model::ModelSwarm>(random_);
    smallWorld().applyTo(*model_);
    enterStopped();
    model_->buildObjects();
    log.push_back("built");
  }

  void buildActions() override {
    InteractiveContainer::buildActions();
    model_->buildActions();
    recorder_ = platform::Schedule::repeating(1);
    recorder_->atOffset(0, recorderActions_.add(platform::callback([this] {
      log.push_back("m" + std::to_string(now()));
      if (afterModelTick) afterModelTick(now());
      // Every scenario ends well before this: a run that goes on is a fault.
      if (now() >= kTickLimit) {
        ADD_FAILURE() << "the run did not end by tick " << kTickLimit;
        getActivity()->end();
      }
    })));
    displayActions_.add(platform::callback([this] {
      log.push_back("d" + std::to_string(now()));
      titles.push_back(getControlWindow()->windowTitle().toStdString());
      if (inDisplay) inDisplay(now());
    }));
    displayActions_.add(platform::sendTo(static_cast<InteractiveContainer*>(this), &InteractiveContainer::servePendingEvents));
    displaySchedule_ = platform::Schedule::repeating(displayFrequency_);
    displaySchedule_->atOffset(0, displayActions_);
  }

  platform::Activity* activateIn(platform::Container* parent) override {
    platform::Activity* activity = InteractiveContainer::activateIn(parent);
    model_->activateIn(this);
    recorder_->activateIn(*this);
    displaySchedule_->activateIn(*this);
    return activity;
  }

  // The entry's sequence.
  void runProgram() {
    buildObjects();
    buildActions();
    activateIn(nullptr);
    runLoop();
  }

 private:
  Tick displayFrequency_;
  platform::RandomSource random_{platform::kDefaultSeed};
  std::unique_ptr<model::ModelSwarm> model_;
  platform::ActionGroup recorderActions_;
  std::unique_ptr<platform::Schedule> recorder_;
  platform::ActionGroup displayActions_;
  std::unique_ptr<platform::Schedule> displaySchedule_;
};

// A user at the screen. In each stopped wait the program enters, the user
// takes the next step of the script; a wait with no step left is a fault (the
// user then presses "Quit", so the test ends). Presses made while the run
// goes are posted, like real input, and handled when the program next serves
// window events.
class ScriptedUser {
 public:
  explicit ScriptedUser(TestObserver& observer) : observer_(observer) {}

  ScriptedUser& inWait(std::function<void()> step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  ScriptedUser& inWaitPress(std::vector<ControlRequest> presses) {
    return inWait([this, presses] {
      for (const ControlRequest request : presses) press(request);
    });
  }
  void start() { poll(); }

  void press(ControlRequest request) {
    QTest::mouseClick(observer_.getControlWindow()->button(request), Qt::LeftButton);
  }
  void pressLater(ControlRequest request) {
    QMetaObject::invokeMethod(&context_, [this, request] { press(request); }, Qt::QueuedConnection);
  }
  // As the window manager closes a window: a spontaneous close event.
  void closeControlWindowLater() {
    QMetaObject::invokeMethod(&context_, [this] { observer_.getControlWindow()->windowHandle()->close(); },
                              Qt::QueuedConnection);
  }
  bool allStepsTaken() const { return steps_.empty(); }

 private:
  bool inStoppedWait() const {
    const bool ticking = observer_.getActivity() && observer_.getEngine().isRunning();
    return observer_.getControlState() == ControlState::Stopped && !ticking;
  }
  void poll() {
    QMetaObject::invokeMethod(&context_, [this] { act(); }, Qt::QueuedConnection);
  }
  void act() {
    if (gaveUp_) return;
    if (inStoppedWait()) {
      observer_.log.push_back("wait@" + (observer_.getActivity() ? std::to_string(observer_.now()) : "build"));
      if (steps_.empty()) {
        ADD_FAILURE() << "the program waits in the stopped state, but the script has ended";
        gaveUp_ = true;
        press(ControlRequest::Quit);
        return;
      }
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
    poll();
  }

  TestObserver& observer_;
  std::deque<std::function<void()>> steps_;
  bool gaveUp_ = false;
  QObject context_;  // queued calls die with the user
};

using Log = std::vector<std::string>;

// The model's state after exactly `ticks` ticks of a headless run with the
// same seed and parameters.
void expectModelAfterTicks(model::ModelSwarm& model, Tick ticks) {
  testsupport::BuiltModel built(smallWorld());
  model::ModelSwarm& reference = built.model;
  reference.buildActions();
  reference.activateIn(nullptr)->advanceUntil(ticks);

  const model::FinSpace& space = *model.getFinSpace();
  const model::FinSpace& expected = *reference.getFinSpace();
  for (int32_t y = 0; y < space.getSizeY(); ++y) {
    for (int32_t x = 0; x < space.getSizeX(); ++x) {
      ASSERT_EQ(space.getFinAtXY(x, y), expected.getFinAtXY(x, y)) << "cell " << x << "," << y;
    }
  }
  const auto& females = *model.getFemAgentList();
  const auto& expectedFemales = *reference.getFemAgentList();
  ASSERT_EQ(females.getCount(), expectedFemales.getCount());
  for (size_t i = 0; i < females.getCount(); ++i) {
    EXPECT_EQ(females.atOffset(i)->getX(), expectedFemales.atOffset(i)->getX()) << "female " << i;
    EXPECT_EQ(females.atOffset(i)->getY(), expectedFemales.atOffset(i)->getY()) << "female " << i;
  }
}

class RunControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    store().reset();
    // "Save" writes here, never into the real home directory.
    store().configure("finworld", "default", geometryFile(), false);
  }
  void TearDown() override { store().reset(); }

  static platform::gui::GeometryStore& store() { return platform::gui::GeometryStore::instance(); }
  QString geometryFile() const { return QDir(home_.path()).filePath(".zelmoArchiver"); }

  QTemporaryDir home_;
};

// --- the buttons and the window ---------------------------------------------

TEST_F(RunControlTest, ControlWindowStacksTheFiveButtonsEachFillingItsShare) {
  TestObserver observer;
  observer.InteractiveContainer::buildObjects();
  ControlWindow* window = observer.getControlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "ProcCtrl");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(120, 180));
  const char* labels[] = {"Start", "Stop", "Next", "Save", "Quit"};
  EXPECT_EQ(window->findChildren<QPushButton*>().size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(labels[i]);
    QPushButton* button = window->button(kControlRequests[i]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), labels[i]);
    EXPECT_EQ(button->geometry(), QRect(0, 36 * i, 120, 36));
  }
}

TEST_F(RunControlTest, ControlWindowOpensAtTheRecordedPositionAlwaysAt120By180) {
  QFile file(geometryFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"format": 1, "applications": {"finworld": {"default": {
      "panelWidget": {"x": 230, "y": 140, "width": 400, "height": 500}}}}})");
  file.close();
  store().configure("finworld", "default", geometryFile(), true);

  TestObserver observer;
  observer.InteractiveContainer::buildObjects();
  EXPECT_EQ(observer.getControlWindow()->pos(), QPoint(230, 140));
  EXPECT_EQ(observer.getControlWindow()->size(), QSize(120, 180));
}

TEST_F(RunControlTest, PressInTheStoppedStateQueuesAndLeavesItForStartNextQuit) {
  struct {
    ControlRequest request;
    ControlState after;
  } cases[] = {
      {ControlRequest::Start, ControlState::Running}, {ControlRequest::Stop, ControlState::Stopped},
      {ControlRequest::Next, ControlState::Running},  {ControlRequest::Save, ControlState::Stopped},
      {ControlRequest::Quit, ControlState::Running},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(controlRequestName(c.request)));
    TestObserver observer;
    observer.InteractiveContainer::buildObjects();
    ASSERT_EQ(observer.getControlState(), ControlState::Stopped);
    QTest::mouseClick(observer.getControlWindow()->button(c.request), Qt::LeftButton);
    EXPECT_EQ(observer.getControlState(), c.after);
    EXPECT_EQ(observer.getPendingRequests(), std::deque<ControlRequest>{c.request});
    // Nothing is carried out before a delivery: a second press only queues.
    QTest::mouseClick(observer.getControlWindow()->button(ControlRequest::Stop), Qt::LeftButton);
    EXPECT_EQ(observer.getControlState(), c.after);
    EXPECT_EQ(observer.getPendingRequests(), (std::deque<ControlRequest>{c.request, ControlRequest::Stop}));
  }
}

// Each button has its key in the control window; a key queues the button's
// request exactly as its press does. Labels, size and layout stay as they are.
TEST_F(RunControlTest, KeysInTheControlWindowQueueTheirButtonsRequests) {
  struct {
    ControlRequest request;
    QKeySequence keys;
    ControlState after;
  } cases[] = {
      {ControlRequest::Start, QKeySequence("Ctrl+G"), ControlState::Running},
      {ControlRequest::Stop, QKeySequence("Ctrl+H"), ControlState::Stopped},
      {ControlRequest::Next, QKeySequence("Ctrl+N"), ControlState::Running},
      {ControlRequest::Save, QKeySequence("Ctrl+S"), ControlState::Stopped},
      {ControlRequest::Quit, QKeySequence("Ctrl+Q"), ControlState::Running},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(controlRequestName(c.request)));
    TestObserver observer;
    observer.InteractiveContainer::buildObjects();
    ControlWindow* window = observer.getControlWindow();
    EXPECT_EQ(window->button(c.request)->shortcut(), c.keys);
    EXPECT_EQ(window->button(c.request)->text().toStdString(), std::string(controlRequestName(c.request)));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, c.keys);
    // A key clicks its button as the eye can follow, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !observer.getPendingRequests().empty(); }, 5000));
    EXPECT_EQ(observer.getControlState(), c.after);
    EXPECT_EQ(observer.getPendingRequests(), std::deque<ControlRequest>{c.request});
    EXPECT_EQ(window->size(), QSize(120, 180));
  }
}

TEST_F(RunControlTest, InteractiveContainerIsAProbedClassBelowContainer) {
  TestObserver observer;
  const auto chain = platform::probeRegistry().chain("InteractiveContainer");
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0]->name, "InteractiveContainer");
  EXPECT_EQ(chain[1]->name, "Container");
}

// --- run scenarios ------------------------------------------------------------

TEST_F(RunControlTest, TitleShowsTheDeliveredTickOnlyWithShowCurrentTime) {
  // With a refresh interval longer than the run, the first tick is shown and
  // the rest held until the run ends, which shows the last delivered one.
  struct {
    bool showCurrentTime;
    TickTitle::Clock::duration interval;
    std::vector<std::string> titlesAtDisplays;
    std::string finalTitle;
  } cases[] = {
      {false, {}, {"ProcCtrl", "ProcCtrl", "ProcCtrl"}, "ProcCtrl"},
      {true, {}, {"0", "1", "2"}, "3"},
      {true, std::chrono::hours(1), {"0", "0", "0"}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showCurrentTime ? "-t" : "no -t");
    TestObserver observer;
    observer.setShowCurrentTime(c.showCurrentTime);
    observer.setTitleInterval(c.interval);
    ScriptedUser user(observer);
    user.inWaitPress({ControlRequest::Start});
    observer.inDisplay = [&user](Tick t) {
      if (t == 2) user.pressLater(ControlRequest::Quit);
    };
    user.start();
    observer.runProgram();
    EXPECT_EQ(observer.titles, c.titlesAtDisplays);
    EXPECT_EQ(observer.getControlWindow()->windowTitle().toStdString(), c.finalTitle);
    EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2"}));
    expectModelAfterTicks(observer.model(), 3);
  }
}

TEST_F(RunControlTest, NextThreeTimesFromTheFirstWaitRunsTicksZeroOneTwo) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Next})
      .inWaitPress({ControlRequest::Next})
      .inWaitPress({ControlRequest::Next})
      .inWaitPress({ControlRequest::Quit});
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "wait@0", "m1", "d1", "wait@1", "m2", "d2",
                               "wait@2"}));
  EXPECT_TRUE(user.allStepsTaken());
  expectModelAfterTicks(observer.model(), 3);
}

TEST_F(RunControlTest, StopNoticedAtTickFiveRunsTickSixAndHaltsBeforeSeven) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start}).inWait([&] {
    // Halted at the start of tick 7: its delivery and model step wait.
    EXPECT_EQ(observer.now(), 7u);
    EXPECT_EQ(observer.getControlState(), ControlState::Stopped);
    user.press(ControlRequest::Start);
  });
  observer.inDisplay = [&user](Tick t) {
    if (t == 5) user.pressLater(ControlRequest::Stop);
    if (t == 9) user.pressLater(ControlRequest::Quit);
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2", "m3", "d3", "m4", "d4",
                               "m5", "d5", "m6", "d6", "wait@7", "m7", "d7", "m8", "d8", "m9", "d9"}));
  expectModelAfterTicks(observer.model(), 10);
}

TEST_F(RunControlTest, StopThenStartInTheFirstWaitRunsTickZeroAndHaltsBeforeOne) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWait([&] {
        user.press(ControlRequest::Stop);
        EXPECT_EQ(observer.getControlState(), ControlState::Stopped);
        user.press(ControlRequest::Start);
      })
      .inWaitPress({ControlRequest::Quit});
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "wait@1"}));
  expectModelAfterTicks(observer.model(), 1);
}

TEST_F(RunControlTest, NextWhileRunningHaltsAtTheEndOfTheTickThatReceivedIt) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start}).inWaitPress({ControlRequest::Quit});
  observer.inDisplay = [&user](Tick t) {
    if (t == 2) user.pressLater(ControlRequest::Next);
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2", "m3", "d3", "wait@3"}));
  expectModelAfterTicks(observer.model(), 4);
}

// A press that leaves the stopped state, made while the tick before a stopped
// wait runs, finds the state not stopped and only queues; the wait after the
// tick then ends on it at once instead of holding it until another press.
TEST_F(RunControlTest, APressWhileTheTickBeforeAStopRunsEndsTheWaitAfterIt) {
  struct {
    const char* name;
    ControlRequest firstWait;
    std::vector<std::pair<Tick, ControlRequest>> pressedInDisplayOf;
    Log log;
    Tick ticks;
  } cases[] = {
      {"Next again while the tick of a Next runs",
       ControlRequest::Next,
       {{0, ControlRequest::Next}, {1, ControlRequest::Quit}},
       {"wait@build", "built", "m0", "d0", "m1", "d1"},
       2},
      {"Quit while the tick of a Next runs",
       ControlRequest::Next,
       {{0, ControlRequest::Quit}},
       {"wait@build", "built", "m0", "d0"},
       1},
      // The Stop delivered at tick 2 halts at the start of tick 3.
      {"Start after a delivered Stop, before its halt",
       ControlRequest::Start,
       {{1, ControlRequest::Stop}, {2, ControlRequest::Start}, {4, ControlRequest::Quit}},
       {"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2", "m3", "d3", "m4", "d4"},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestObserver observer;
    ScriptedUser user(observer);
    user.inWaitPress({c.firstWait});
    observer.inDisplay = [&](Tick t) {
      for (const auto& [tick, request] : c.pressedInDisplayOf)
        if (t == tick) user.pressLater(request);
    };
    user.start();
    observer.runProgram();
    EXPECT_EQ(observer.log, c.log);
    EXPECT_EQ(observer.getControlState(), ControlState::Quitting);
    expectModelAfterTicks(observer.model(), c.ticks);
  }
}

TEST_F(RunControlTest, StartWhileRunningChangesNothing) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start});
  observer.inDisplay = [&](Tick t) {
    if (t == 1) user.pressLater(ControlRequest::Start);
    if (t == 3) user.pressLater(ControlRequest::Quit);
    EXPECT_EQ(observer.getControlState(), ControlState::Running);
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2", "m3", "d3"}));
  expectModelAfterTicks(observer.model(), 4);
}

TEST_F(RunControlTest, SaveIsCarriedOutAtTheNextDelivery) {
  struct {
    const char* name;
    bool inFirstWait;
    Tick pressedInDisplayOf;  // when not in the first wait
    Tick firstModelTickWithFile;
  } cases[] = {
      {"in the first wait", true, 0, 0},
      {"while running", false, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(geometryFile());
    TestObserver observer;
    ScriptedUser user(observer);
    user.inWait([&] {
      if (c.inFirstWait) {
        user.press(ControlRequest::Save);
        EXPECT_EQ(observer.getControlState(), ControlState::Stopped);
        EXPECT_FALSE(QFile::exists(geometryFile()));
      }
      observer.getControlWindow()->move(44, 55);
      user.press(ControlRequest::Start);
    });
    std::vector<Tick> ticksWithFile;
    observer.afterModelTick = [&](Tick t) {
      if (QFile::exists(geometryFile())) ticksWithFile.push_back(t);
    };
    observer.inDisplay = [&](Tick t) {
      if (!c.inFirstWait && t == c.pressedInDisplayOf) user.pressLater(ControlRequest::Save);
      if (t == 3) user.pressLater(ControlRequest::Quit);
    };
    user.start();
    observer.runProgram();
    ASSERT_FALSE(ticksWithFile.empty());
    EXPECT_EQ(ticksWithFile.front(), c.firstModelTickWithFile);

    QFile file(geometryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject panel = root.value("applications")
                                  .toObject()
                                  .value("finworld")
                                  .toObject()
                                  .value("default")
                                  .toObject()
                                  .value("panelWidget")
                                  .toObject();
    EXPECT_EQ(panel.value("x").toInt(), 44);
    EXPECT_EQ(panel.value("y").toInt(), 55);
  }
}

TEST_F(RunControlTest, QuitOrClosingTheControlWindowInTheFirstWaitRunsNoModelTick) {
  struct {
    const char* name;
    bool closeWindow;
  } cases[] = {{"Quit", false}, {"window manager closes ProcCtrl", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestObserver observer;
    ScriptedUser user(observer);
    user.inWait([&] {
      if (c.closeWindow) {
        observer.getControlWindow()->windowHandle()->close();
      } else {
        user.press(ControlRequest::Quit);
      }
    });
    user.start();
    observer.runProgram();
    EXPECT_EQ(observer.getControlState(), ControlState::Quitting);
    EXPECT_EQ(observer.log, (Log{"wait@build", "built"}));
    expectModelAfterTicks(observer.model(), 0);
  }
}

TEST_F(RunControlTest, ClosingTheControlWindowWhileRunningQuitsAtTheNextDelivery) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start});
  observer.inDisplay = [&user](Tick t) {
    if (t == 3) user.closeControlWindowLater();
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "d2", "m3", "d3"}));
  expectModelAfterTicks(observer.model(), 4);
}

TEST_F(RunControlTest, WithDisplayPeriodThreeAStopDuringTickFourIsSeenAtSix) {
  TestObserver observer(3);
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start}).inWaitPress({ControlRequest::Quit});
  observer.afterModelTick = [&user](Tick t) {
    if (t == 4) user.pressLater(ControlRequest::Stop);
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "m2", "m3", "d3", "m4", "m5", "m6", "d6",
                               "m7", "wait@8"}));
  expectModelAfterTicks(observer.model(), 8);
}

TEST_F(RunControlTest, EnterStoppedFromInsideATickHaltsAfterTheCurrentAction) {
  TestObserver observer;
  ScriptedUser user(observer);
  user.inWaitPress({ControlRequest::Start}).inWaitPress({ControlRequest::Start});
  observer.afterModelTick = [&observer](Tick t) {
    if (t != 2) return;
    observer.enterStopped();
    observer.log.push_back("returned");
  };
  observer.inDisplay = [&user](Tick t) {
    if (t == 3) user.pressLater(ControlRequest::Quit);
  };
  user.start();
  observer.runProgram();
  EXPECT_EQ(observer.log, (Log{"wait@build", "built", "m0", "d0", "m1", "d1", "m2", "returned", "wait@2", "d2",
                               "m3", "d3"}));
  expectModelAfterTicks(observer.model(), 4);
}

TEST_F(RunControlTest, CloseAtOnceIsOnWhileStoppedAndOffFromTheDeliveryOfStart) {
  struct {
    const char* name;
    std::vector<ControlRequest> firstWait;
    Tick stopInDisplayOf;
    std::vector<bool> flagChanges;  // as the handler hears them, the first on registration
    std::vector<bool> flagAfterModelTicks;
  } cases[] = {
      // Start at tick 0, halt by "Stop" at tick 3, Start again from tick 3.
      {"start, stop, start", {ControlRequest::Start}, 1, {true, false, true, false}, {false, false, false, false}},
      // "Next" never turns it off.
      {"next", {ControlRequest::Next}, 99, {true}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestObserver observer;
    std::vector<bool> changes;
    observer.setCloseAtOnceHandler([&changes](bool on) { changes.push_back(on); });
    EXPECT_TRUE(observer.getCloseAtOnce());
    ScriptedUser user(observer);
    user.inWaitPress(c.firstWait);
    if (c.stopInDisplayOf == 1) {
      user.inWait([&] {
        EXPECT_TRUE(observer.getCloseAtOnce());
        user.press(ControlRequest::Start);
      });
    } else {
      user.inWait([&] {
        EXPECT_TRUE(observer.getCloseAtOnce());
        user.press(ControlRequest::Quit);
      });
    }
    std::vector<bool> flags;
    observer.afterModelTick = [&](Tick) { flags.push_back(observer.getCloseAtOnce()); };
    observer.inDisplay = [&](Tick t) {
      if (t == c.stopInDisplayOf) user.pressLater(ControlRequest::Stop);
      if (t == 3) user.pressLater(ControlRequest::Quit);
    };
    user.start();
    observer.runProgram();
    EXPECT_EQ(changes, c.flagChanges);
    EXPECT_EQ(flags, c.flagAfterModelTicks);
  }
}

}  // namespace
}  // namespace control
