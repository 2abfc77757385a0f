// Operation rows: calls and their results, refused and out-of-range
// arguments, objects dropped onto an argument, getters of objects, and the
// model's out-of-order calls that warn.
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using ProbeOperationRowTest = ProbeWindowTest;

TEST_F(ProbeOperationRowTest, PressingGetMenFinShowsSixDecimalsAndRefreshesTheOtherWindows) {
  model::Menagent male;
  male.setMenFin(37.6);
  ProbeWindow* inspection = facility.openWindow(male);
  CompleteProbeWindow* complete = facility.openCompleteWindow(male);
  ProbeEntry* menFin = entryNamed(inspection, "menFin");
  ASSERT_EQ(menFin->text(), "37.6");

  // The value changes without a refresh, so both windows still show 37.6 until the button is
  // pressed. The new texts further down therefore prove that the press refreshed them.
  male.setMenFin(1234567.0);
  probe::ProbeOperationRow* get = operationNamed(complete, "getMenFin");
  ASSERT_NE(get, nullptr);
  QTest::mouseClick(get->button(), Qt::LeftButton);
  // A result and a field format the same number differently: the result has six decimals,
  // 1234567.000000, while the field keeps six significant digits, 1.23457e+06.
  EXPECT_EQ(get->resultEntry()->text(), "1234567.000000");
  EXPECT_EQ(menFin->text(), "1.23457e+06");
  EXPECT_EQ(sectionEntry(complete, 0, "menFin")->text(), "1.23457e+06");
}

TEST_F(ProbeOperationRowTest, AnEmptyOrBlankArgumentRingsTheBellAndCallsNothing) {
  model::Menagent male;
  // The cases run in order on this one agent. The two refused ones must leave 0.0005 standing,
  // then 0.25 is stored, and then the text without a number replaces it with 0.
  male.setMenGam(0.0005);
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  probe::ProbeOperationRow* set = operationNamed(w, "setMenGam:");
  ASSERT_EQ(set->argumentEntries().size(), 1u);
  ProbeEntry* argument = set->argumentEntries()[0];
  struct {
    const char* typed;
    bool rings;
    double menGam;
    const char* result;
  } cases[] = {
      {"", true, 0.0005, ""},
      {"   ", true, 0.0005, ""},
      {"0.25", false, 0.25, "Menagent"},
      {"abc", false, 0.0, "Menagent"},  // no number: 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    argument->setText(c.typed);
    // The result is emptied before each press. Otherwise the last case would find the Menagent
    // left by the case before it and pass even if no call had been made.
    set->resultEntry()->clear();
    const unsigned long bells = platform::gui::bellCount();
    QTest::mouseClick(set->button(), Qt::LeftButton);
    EXPECT_EQ(platform::gui::bellCount() - bells, c.rings ? 1u : 0u);
    EXPECT_EQ(male.getMenGam(), c.menGam);
    EXPECT_EQ(set->resultEntry()->text(), c.result);
  }
}

// A real beyond its type's range is taken as a decimal real converts: an
// infinity of its sign. An integer beyond its range would wrap: it warns and
// calls nothing.
TEST_F(ProbeOperationRowTest, ARealArgumentBeyondItsRangeIsInfiniteAnIntegerOneWarns) {
  model::Menagent male;
  male.setMenGam(0.0005);
  // The value is watched in the plain window while the call is made from the complete one, so each
  // case also checks that the other window is refreshed.
  ProbeEntry* menGam = entryNamed(facility.openWindow(male), "menGam");
  probe::ProbeOperationRow* set = operationNamed(facility.openCompleteWindow(male), "setMenGam:");
  struct {
    const char* typed;
    double menGam;
    const char* shown;
  } reals[] = {{"1e999", std::numeric_limits<double>::infinity(), "inf"},
               {"-1e999", -std::numeric_limits<double>::infinity(), "-inf"},
               {"1e-999", 0.0, "0"}};
  for (const auto& c : reals) {
    SCOPED_TRACE(c.typed);
    set->argumentEntries()[0]->setText(c.typed);
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(set->button(), Qt::LeftButton);
    // Nothing may be printed: a real out of range converts quietly, unlike the integer further
    // down.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Exact comparison works for the infinities too, since an infinity equals another of the same
    // sign.
    EXPECT_EQ(male.getMenGam(), c.menGam);
    EXPECT_EQ(set->resultEntry()->text(), "Menagent");
    EXPECT_EQ(menGam->text(), c.shown);
  }

  model::FinSpace space;
  space.setSizeXY(7, 5)->createEnd();
  probe::ProbeOperationRow* xnorm = operationNamed(facility.openCompleteWindow(space), "xnorm:");
  // The number is larger than 2^32 = 4294967296. Cut down to 32 bits it would turn into 705032704,
  // a plausible but wrong argument, so the call must not be made at all.
  xnorm->argumentEntries()[0]->setText("5000000000");
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(xnorm->button(), Qt::LeftButton);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const auto match = kScanWarning.match(printed);
  // The assertion has to come before the next line, which reads the first group of the match and
  // would be invalid without one. The printed text is added to the failure message.
  ASSERT_TRUE(match) << printed;
  EXPECT_EQ((*match)[1], "5000000000");
  // An empty result is the sign that the operation did not run.
  EXPECT_EQ(xnorm->resultEntry()->text(), "");
}

TEST_F(ProbeOperationRowTest, AnObjectDroppedOntoAnArgumentIsPassedToTheCall) {
  model::Menagent male;
  RecordingRaster raster;
  // The raster gets a window of its own, because only an object that a window has made known can
  // be dropped.
  facility.openWindow(raster);
  probe::ProbeOperationRow* draw = operationNamed(facility.openCompleteWindow(male), "drawSelfOn:");
  ProbeEntry* argument = draw->argumentEntries().at(0);
  // An object argument cannot be typed; a drop is the one way this test has to fill it.
  EXPECT_TRUE(argument->isReadOnly());

  // Nothing dropped yet: the bell, no call.
  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_TRUE(raster.points.empty());

  // An object of the wrong class: the bell, no call.
  Holder holder;
  facility.openWindow(holder);
  // Unlike an object field, an argument accepts an object of any class at the drop and shows its
  // class name. Whether the operation takes that class is decided when the button is pressed.
  dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(holder)));
  EXPECT_EQ(argument->text(), "ProbeTestHolder");
  bells = platform::gui::bellCount();
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_TRUE(raster.points.empty());

  // This drop replaces the refused holder in the same argument, so a refusal does not leave the
  // row unusable.
  dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(raster)));
  EXPECT_EQ(argument->text(), "Raster");
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  // Exactly one point also shows that neither of the two earlier presses reached the raster.
  ASSERT_EQ(raster.points.size(), 1u);
  EXPECT_EQ(raster.points[0].colour, 252);
}


TEST_F(ProbeOperationRowTest, GettersOfObjectsShowTheirClassesAndOpenWindowsOnThem) {
  RunningModel run(nullptr);
  CompleteProbeWindow* modelWindow = facility.openCompleteWindow(run.model);
  CompleteProbeWindow* spaceWindow = facility.openCompleteWindow(*run.model.getFinSpace());
  // The expected pointers come from calling the same getters directly, so the windows are checked
  // for the identical object and not just for one of the same class.
  struct {
    CompleteProbeWindow* window;
    const char* operation;
    const char* shown;
    const platform::Object* object;
  } cases[] = {
      {modelWindow, "getFemAgentList", "List", run.model.getFemAgentList()},
      {modelWindow, "getMenAgentList", "List", run.model.getMenAgentList()},
      {modelWindow, "getFinSpace", "FinSpace", run.model.getFinSpace()},
      {spaceWindow, "getFinValues", "IntLattice", run.model.getFinSpace()->getFinValues()},
      {spaceWindow, "getFemAgentGrid", "ObjectGrid", run.model.getFinSpace()->getFemAgentGrid()},
      {spaceWindow, "getMenAgentGrid", "ObjectGrid", run.model.getFinSpace()->getMenAgentGrid()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    probe::ProbeOperationRow* row = operationNamed(c.window, c.operation);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(row->resultEntry()->text(), c.shown);
    // The click uses the result that the press above has just stored, so the order of the two
    // matters: an empty result would ring the bell and open nothing.
    QTest::mouseClick(row->resultEntry(), Qt::RightButton);
    EXPECT_EQ(facility.windows().back()->object(), c.object);
    EXPECT_EQ(facility.windows().back()->windowTitle(), c.shown);
  }
  facility.closeAll();  // before the model goes
}

// The shuffler's object arguments take what the user drags from the windows
// of the model's objects: a list (either one), and the shared draw.
// An object argument of a class the operation does not take: the bell, no
// call, the refusal in the window's line, and no earlier result left in the
// result field.
TEST_F(ProbeOperationRowTest, ARefusedObjectArgumentIsSaidInTheWindowAndLeavesNoOldResult) {
  RunningModel run(nullptr);
  model::Shuffler* shuffler = run.model.getShuffler();
  CompleteProbeWindow* w = facility.openCompleteWindow(*shuffler);
  probe::ProbeOperationRow* shuffle = operationNamed(w, "shuffleList:");
  platform::ListBase* list = run.model.getMenAgentList();
  facility.openWindow(*list);
  dropOnto(shuffle->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*list)));
  QTest::mouseClick(shuffle->button(), Qt::LeftButton);
  // This successful call puts a result in the field on purpose. The refused call below must clear
  // it, and without it the empty text would prove nothing.
  ASSERT_EQ(shuffle->resultEntry()->text(), "Shuffler");
  EXPECT_EQ(platform::gui::WarningLine::shownIn(w), "");

  auto* male = static_cast<platform::Object*>(list->objectAtOffset(0));
  facility.openWindow(*male);
  dropOnto(shuffle->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*male)));
  // The order is recorded after the successful shuffle and before the refused call, so the
  // comparison at the end covers the refused call alone.
  const std::vector<platform::Object*> before = [&] {
    std::vector<platform::Object*> members;
    for (size_t i = 0; i < list->getCount(); ++i) members.push_back(list->objectAtOffset(i));
    return members;
  }();
  const unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(shuffle->button(), Qt::LeftButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(shuffle->resultEntry()->text(), "");
  EXPECT_EQ(platform::gui::WarningLine::shownIn(w), "shuffleList: was not called: it does not take a Menagent as argument 1");
  for (size_t i = 0; i < list->getCount(); ++i) EXPECT_EQ(list->objectAtOffset(i), before[i]);
  // The model still runs a tick after the refusal.
  run.tick();
  facility.closeAll();  // before the model goes
}

TEST_F(ProbeOperationRowTest, ObjectArgumentsTakeDroppedListsAndDraws) {
  RunningModel run(nullptr);
  model::Shuffler* shuffler = run.model.getShuffler();
  CompleteProbeWindow* w = facility.openCompleteWindow(*shuffler);
  ProbeEntry* source = sectionEntry(w, 0, "uniformRandom");
  EXPECT_EQ(source->text(), "UniformIntegerDraw");
  // The click does two jobs: it gives the test the draw object, and it opens the window that makes
  // the draw droppable onto setUniformRandom: further down.
  QTest::mouseClick(source, Qt::RightButton);
  // The pointer is taken at once, because the windows opened on the lists later will be at the
  // back instead.
  platform::Object* draw = facility.windows().back()->object();
  EXPECT_EQ(draw, shuffler->getUniformRandom());
  EXPECT_EQ(entryNamed(dynamic_cast<ProbeWindow*>(facility.windows().back()), "generator")->text(),
            "MersenneTwister");

  probe::ProbeOperationRow* shuffle = operationNamed(w, "shuffleList:");
  // The element type is written out because the two lists are of different classes. A bare braced
  // list would have no common type to deduce, while both convert to ListBase*.
  for (platform::ListBase* list : std::initializer_list<platform::ListBase*>{run.model.getFemAgentList(),
                                                                             run.model.getMenAgentList()}) {
    SCOPED_TRACE(list->getCount());
    std::vector<platform::Object*> before;
    for (size_t i = 0; i < list->getCount(); ++i) before.push_back(list->objectAtOffset(i));
    facility.openWindow(*list);
    dropOnto(shuffle->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*list)));
    EXPECT_EQ(shuffle->argumentEntries()[0]->text(), "List");
    const uint64_t draws = run.model.getRandomSource().generator.getDrawsConsumed();
    QTest::mouseClick(shuffle->button(), Qt::LeftButton);
    EXPECT_EQ(shuffle->resultEntry()->text(), "Shuffler");
    // A shuffle of n members takes n - 1 draws, as the last one left has no choice of place. The
    // 15 females cost 14 draws and the 12 males cost 11.
    EXPECT_EQ(run.model.getRandomSource().generator.getDrawsConsumed() - draws, list->getCount() - 1);
    std::vector<platform::Object*> after;
    for (size_t i = 0; i < list->getCount(); ++i) after.push_back(list->objectAtOffset(i));
    // A shuffle could in principle return the old order, but for twelve members that is one chance
    // in 12! = 479001600.
    EXPECT_NE(after, before);
    // Sorted by address, both copies must be equal: the shuffle lost no member and entered none
    // twice.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }

  // The shuffler has its source: a second one is refused with a warning and
  // the run goes on.
  probe::ProbeOperationRow* set = operationNamed(w, "setUniformRandom:");
  // The object dropped is the very draw that the shuffler already holds. Even that is refused, so
  // what counts is that a source is set and not which one is offered.
  dropOnto(set->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*draw)));
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(set->button(), Qt::LeftButton);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "*** event raised for warning: InvalidArgument\nYou can only set the random number\ngenerator of the "
            "shuffler at creation time\n*** execution continuing...\n");
  EXPECT_EQ(set->resultEntry()->text(), "");
  EXPECT_EQ(shuffler->getUniformRandom(), draw);
  run.tick();
  facility.closeAll();  // before the model goes
}

// The model's complete window before the start, and again once the model
// runs: buildActions and activateIn: warn and change nothing, and the program
// goes on. A refused call has no result: the result field is empty.
TEST_F(ProbeOperationRowTest, TheModelsBuildActionsAndActivateInOutOfOrderWarn) {
  model::ModelSwarm model(random);
  CompleteProbeWindow* w = facility.openCompleteWindow(model);
  probe::ProbeOperationRow* buildActions = operationNamed(w, "buildActions");
  probe::ProbeOperationRow* activateIn = operationNamed(w, "activateIn:");
  ::testing::internal::CaptureStderr();
  // This model has only been constructed, so there are no objects yet for the actions to work on.
  QTest::mouseClick(buildActions->button(), Qt::LeftButton);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "*** event raised for warning: WarningMessage\nModelSwarm: buildActions refused: the model's objects are "
            "not built yet\n*** execution continuing...\n");
  EXPECT_EQ(buildActions->resultEntry()->text(), "");
  // The model itself, dragged from its window's title onto the argument.
  dropOnto(activateIn->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(model)));
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(activateIn->button(), Qt::LeftButton);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "*** event raised for warning: WarningMessage\nModelSwarm: activateIn: refused: the actions are not built "
            "yet\n*** execution continuing...\n");
  EXPECT_EQ(activateIn->resultEntry()->text(), "");
  // Both pointers are still null, so neither refused call left a half-built schedule or activity
  // behind.
  EXPECT_EQ(model.getActivity(), nullptr);
  EXPECT_EQ(model.getModelSchedule(), nullptr);

  RunningModel run(nullptr);
  CompleteProbeWindow* running = facility.openCompleteWindow(run.model);
  // Both pointers are kept so that the end of the test can tell whether a refused call replaced
  // the running activity or its schedule with a new one.
  platform::Activity* activity = run.model.getActivity();
  const platform::Schedule* schedule = run.model.getModelSchedule();
  struct {
    const char* operation;
    const char* printed;
  } again[] = {
      {"buildActions",
       "*** event raised for warning: WarningMessage\nModelSwarm: buildActions refused: the actions are built "
       "already\n*** execution continuing...\n"},
      {"activateIn:",
       "*** event raised for warning: WarningMessage\nModelSwarm: activateIn: refused: the model is active "
       "already\n*** execution continuing...\n"},
  };
  for (const auto& c : again) {
    SCOPED_TRACE(c.operation);
    probe::ProbeOperationRow* row = operationNamed(running, c.operation);
    // buildActions has no arguments, so the loop does nothing for it; for activateIn: it drops the
    // model onto the single argument.
    for (ProbeEntry* argument : row->argumentEntries())
      dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(run.model)));
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(row->resultEntry()->text(), "");
  }
  EXPECT_EQ(run.model.getActivity(), activity);
  EXPECT_EQ(run.model.getModelSchedule(), schedule);
  // A further tick shows that the activity and schedule are not only the same objects but still
  // work after the two refusals.
  run.tick();
  facility.closeAll();  // before the model goes
}

}  // namespace
}  // namespace probetest
