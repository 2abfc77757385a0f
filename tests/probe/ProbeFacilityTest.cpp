// The facility's right clicks and drops: a right click on an object field
// or an operation's object result opens a window on it, elsewhere it rings
// the bell; an object dropped onto an object field makes it refer to that
// object; the model's object fields show their classes.
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using ProbeFacilityTest = ProbeWindowTest;

// --- right clicks and drops -----------------------------------------------------------

TEST_F(ProbeFacilityTest, RightClickOnAnObjectFieldOpensAWindowOrRingsTheBell) {
  // A new Holder's agent is null, which the entry shows as "nil".
  Holder holder;
  model::Menagent male;
  ProbeWindow* w = facility.openWindow(holder);
  ProbeEntry* agent = entryNamed(w, "agent");
  ASSERT_TRUE(agent->isObjectValued());
  EXPECT_TRUE(agent->isReadOnly());
  EXPECT_EQ(agent->text(), "nil");

  // The bell count is a running total shared by the whole process, so each check takes a reading
  // first and compares the difference. Here one ring is expected, and the window count stays at 1
  // because nil gives nothing to open.
  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(agent, Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(facility.windows().size(), 1u);

  // The field is set directly in the object, behind the window's back, so the entry needs a
  // refresh before it can show the new class name.
  holder.agent = &male;
  facility.refresh();
  EXPECT_EQ(agent->text(), "Menagent");
  // The reading is taken again because the click on nil has already raised the total by one.
  bells = platform::gui::bellCount();
  QTest::mouseClick(agent, Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount(), bells);
  ASSERT_EQ(facility.windows().size(), 2u);
  EXPECT_EQ(facility.windows().back()->object(), &male);
  EXPECT_NE(dynamic_cast<ProbeWindow*>(facility.windows().back()), nullptr);
}

TEST_F(ProbeFacilityTest, RightClickElsewhereFlashesRedAndRingsTheBell) {
  Holder holder;
  ProbeEntry* count = entryNamed(facility.openWindow(holder), "count");
  const unsigned long bells = platform::gui::bellCount();
  // Press and release are sent separately because the red lasts only while the button is down; a
  // full mouseClick would be back to black before the colour could be read.
  QTest::mousePress(count, Qt::RightButton);
  EXPECT_EQ(count->highlight(), QColor(Qt::red));
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  QTest::mouseRelease(count, Qt::RightButton);
  EXPECT_EQ(count->highlight(), QColor(Qt::black));
  EXPECT_EQ(facility.windows().size(), 1u);
}

TEST_F(ProbeFacilityTest, RightClickOnTheResultOfAnObjectOperationOpensAWindowOnIt) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  probe::ProbeOperationRow* step = operationNamed(w, "setMenFin:");
  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(step->resultEntry(), Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);  // no result yet
  // The operation's argument is typed into its entry first, since the left click on the button
  // runs it with the text found there. The result is the agent itself, so the right click that
  // follows opens a second window on the same male that the complete window shows.
  step->argumentEntries()[0]->setText("3");
  QTest::mouseClick(step->button(), Qt::LeftButton);
  EXPECT_EQ(step->resultEntry()->text(), "Menagent");
  QTest::mouseClick(step->resultEntry(), Qt::RightButton);
  ASSERT_EQ(facility.windows().size(), 2u);
  EXPECT_EQ(facility.windows().back()->object(), &male);
}


TEST_F(ProbeFacilityTest, DroppingAnObjectOntoAnObjectFieldMakesItReferToThatObject) {
  Holder holder;
  model::Menagent male;
  model::Femagent female;
  ProbeWindow* w = facility.openWindow(holder);
  ProbeEntry* agent = entryNamed(w, "agent");
  // Both agents get a window of their own so that they count as probed objects. The female is then
  // refused for her class and not for being unknown.
  facility.openWindow(male);
  facility.openWindow(female);
  Unregistered stranger;  // no window: it is no probed object

  // The order of the cases matters: the first drop stores the male, and the later ones expect him
  // to be still there. As the field then holds him already, the ring is what tells a refused drop
  // of his own key from an accepted one.
  struct {
    const char* what;
    std::function<QMimeData*()> data;
    bool rings;
    model::Menagent* stored;
  } cases[] = {
      {"a male agent", [&] { return facility.mimeDataFor(male); }, false, &male},
      {"a female agent (another class)", [&] { return facility.mimeDataFor(female); }, true, &male},
      {"an object without a window", [&] { return facility.mimeDataFor(stranger); }, true, &male},
      {"a key from another process",
       [&] {
         // The data has the form process id, colon, key. The key is the male's valid one and just
         // the process id is off by one, so the refusal can come from nothing but the process
         // part.
         auto* d = new QMimeData;
         d->setData(ProbeFacility::kObjectMimeType,
                    QByteArray::number(QCoreApplication::applicationPid() + 1) + ':' +
                        QByteArray::number(static_cast<qulonglong>(facility.keyOf(male))));
         return d;
       },
       true, &male},
      {"garbage", [&] {
         auto* d = new QMimeData;
         // This text has no colon and so no process id to compare.
         d->setData(ProbeFacility::kObjectMimeType, "0x7ffd1234");
         return d;
       },
       true, &male},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds fresh data, owned here. The drop events are sent synchronously, so the raw
    // pointer passed on stays valid until they have been handled.
    std::unique_ptr<QMimeData> data(c.data());
    const unsigned long bells = platform::gui::bellCount();
    dropOnto(agent, data.get());
    EXPECT_EQ(platform::gui::bellCount() - bells, c.rings ? 1u : 0u);
    EXPECT_EQ(holder.agent, c.stored);
    EXPECT_EQ(agent->text(), "Menagent");
  }
}

TEST_F(ProbeFacilityTest, AClosedWindowsObjectCanNoLongerBeDropped) {
  Holder holder;
  model::Menagent male;
  ProbeEntry* agent = entryNamed(facility.openWindow(holder), "agent");
  ProbeWindow* maleWindow = facility.openWindow(male);
  // The data is made while the male's window is still open and dropped after it has closed, so the
  // object must be looked up at the drop and not when the drag began.
  std::unique_ptr<QMimeData> data(facility.mimeDataFor(male));
  QTest::mouseClick(maleWindow->closeButton(), Qt::LeftButton);
  const unsigned long bells = platform::gui::bellCount();
  dropOnto(agent, data.get());
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(holder.agent, nullptr);
}


// --- the platform's objects ----------------------------------------------------------

TEST_F(ProbeFacilityTest, TheModelsObjectFieldsShowTheirClassesAndOpenWindowsOnThem) {
  // No facility is passed, so no display refresh is scheduled; the test runs no ticks and needs
  // none.
  RunningModel run(nullptr);
  CompleteProbeWindow* w = facility.openCompleteWindow(run.model);
  // The window is titled by the class; its label's tooltip names the field.
  struct {
    const char* field;
    const char* shown;
    const platform::Object* object;
  } cases[] = {
      {"femagentList", "List", run.model.getFemAgentList()},
      {"menagentList", "List", run.model.getMenAgentList()},
      {"shuffler", "Shuffler", run.model.getShuffler()},
      {"finSpace", "FinSpace", run.model.getFinSpace()},
      {"modelActions", "ActionGroup", run.model.getModelActions()},
      {"modelSchedule", "Schedule", run.model.getModelSchedule()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The lookup goes by label text and gives null when the section has no such field, hence the
    // check before the entry is used.
    ProbeEntry* e = sectionEntry(w, 0, c.field);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), c.shown);
    const unsigned long bells = platform::gui::bellCount();
    QTest::mouseClick(e, Qt::RightButton);
    EXPECT_EQ(platform::gui::bellCount(), bells);
    auto* opened = dynamic_cast<ProbeWindow*>(facility.windows().back());
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->object(), c.object);
    EXPECT_EQ(opened->windowTitle(), c.shown);
    // Two of the windows are both titled "List", so the tooltip is what tells them apart, for
    // example "menagentList of ModelSwarm".
    EXPECT_EQ(opened->titleLabel()->toolTip().toStdString(), std::string(c.field) + " of ModelSwarm");
  }
  // A dropped object never replaces one the model owns.
  ProbeEntry* females = sectionEntry(w, 0, "femagentList");
  // The male list still has its window from the loop and shows the same class name, "List", as the
  // field it is dropped on.
  std::unique_ptr<QMimeData> data(facility.mimeDataFor(*run.model.getMenAgentList()));
  const unsigned long bells = platform::gui::bellCount();
  dropOnto(females, data.get());
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(sectionEntry(w, 0, "femagentList")->text(), "List");
  // The two lists are of unrelated template types, whose pointers can't be compared directly, so
  // both are cast to void pointers.
  EXPECT_NE(static_cast<const void*>(run.model.getFemAgentList()),
            static_cast<const void*>(run.model.getMenAgentList()));
  facility.closeAll();  // before the model goes
}

// The field space's two grids are both of class ObjectGrid: their windows
// are titled so, and the windows themselves (their accessible description),
// their title labels and the complete windows opened from those (tooltip of
// the own class's label) say which field of which object each grid is.
TEST_F(ProbeFacilityTest, TheTwoGridsWindowsAreTitledByTheClassAndTellTheirFieldsApart) {
  RunningModel run(nullptr);
  // This window is opened directly and not through a field of another object, so it has no origin
  // to tell and both texts are empty.
  ProbeWindow* space = facility.openWindow(*run.model.getFinSpace());
  EXPECT_TRUE(space->titleLabel()->toolTip().isEmpty());
  EXPECT_TRUE(space->accessibleDescription().isEmpty());
  struct {
    const char* field;
    const platform::Object* grid;
    const char* from;
  } cases[] = {
      {"menagentGrid", run.model.getFinSpace()->getMenAgentGrid(), "menagentGrid of FinSpace"},
      {"femagentGrid", run.model.getFinSpace()->getFemAgentGrid(), "femagentGrid of FinSpace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ProbeEntry* e = entryNamed(space, c.field);
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e, Qt::RightButton);
    auto* grid = dynamic_cast<ProbeWindow*>(facility.windows().back());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->object(), c.grid);
    EXPECT_EQ(grid->windowTitle(), "ObjectGrid");
    EXPECT_EQ(grid->titleLabel()->text(), "ObjectGrid");
    EXPECT_EQ(grid->titleLabel()->toolTip(), c.from);
    EXPECT_EQ(grid->accessibleDescription(), c.from);
    // The press alone opens the complete window. It must take over the origin text from the grid's
    // window, since the grid object itself doesn't say which field holds it.
    QTest::mousePress(grid->titleLabel(), Qt::RightButton);
    auto* complete = dynamic_cast<CompleteProbeWindow*>(facility.windows().back());
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->object(), c.grid);
    EXPECT_EQ(complete->windowTitle(), "ObjectGrid");
    EXPECT_EQ(complete->accessibleDescription(), c.from);
    EXPECT_EQ(complete->sections().front().classLabel->toolTip(), c.from);
  }
  // TearDown closes the windows too, but it runs after the test body, when the local model has
  // already been destroyed.
  facility.closeAll();  // before the model goes
}

}  // namespace
}  // namespace probetest
