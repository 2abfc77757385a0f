// Probe windows driven as a user drives them: parameter windows on the model
// and their saved places, edits with Return and the scanning warning,
// inspection windows on agents and their visible area, and closing while
// running and while stopped.
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

// --- parameter windows ------------------------------------------------------------

TEST_F(ProbeWindowTest, ModelParameterWindowListsTheSixParametersWithTheirDefaults) {
  model::ModelSwarm model(random);
  // The second argument is the name the window's place is saved under; the title still comes out
  // as the class name, ModelSwarm, not as modelSwarm.
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  EXPECT_EQ(w->windowTitle(), "ModelSwarm");
  EXPECT_EQ(w->titleLabel()->text(), "ModelSwarm");
  EXPECT_EQ(names(w), (std::vector<std::string>{"numMenAgents", "numFemAgents", "bef", "bem", "worldXSize",
                                                "worldYSize"}));
  // The texts pair with the names above by position. They are the short decimal forms, so a
  // default of 0.7 has to read "0.7" and not carry trailing zeros.
  EXPECT_EQ(texts(w->fieldEntries()), (std::vector<std::string>{"50", "50", "0.7", "0.5", "75", "75"}));
  for (const ProbeEntry* e : w->fieldEntries()) {
    EXPECT_TRUE(e->isEditable());
    EXPECT_FALSE(e->isReadOnly());
  }
  EXPECT_TRUE(w->findChildren<probe::ProbeOperationRow*>().empty());
  EXPECT_TRUE(w->isVisible());
  // ASSERT rather than EXPECT, because front() on an empty list would be undefined behaviour.
  ASSERT_EQ(facility.windows().size(), 1u);
  EXPECT_EQ(facility.windows().front(), w);
}

TEST_F(ProbeWindowTest, ParameterWindowPositionsAreSavedUnderTheirRecordNames) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString file = home.filePath(".zelmoArchiver");
  auto& store = platform::gui::GeometryStore::instance();
  // The last argument is false here, while the file does not exist yet in the fresh directory, and
  // true in the second call, which comes after the save and before the records are looked up.
  store.configure("finworld", "default", file, false);
  model::ModelSwarm model(random);
  Holder holder;
  ProbeWindow* modelWindow = facility.openWindow(model, "modelSwarm");
  // Two windows on the same holder follow, one opened as "self" and one without a name. The record
  // for the holder must end up with (60, 70) from the first, so the unnamed window at (80, 90)
  // must not take over its place.
  ProbeWindow* selfWindow = facility.openWindow(holder, "self");
  ProbeWindow* inspection = facility.openWindow(holder);
  modelWindow->move(40, 50);
  selfWindow->move(60, 70);
  inspection->move(80, 90);
  store.saveOpenWindows();

  store.configure("finworld", "default", file, true);
  // A record name is "probe_" and then the name given on opening, except that "self" is replaced
  // by the object's class name. The last two rows check that neither the literal "probe_self" nor
  // the bare, unprefixed name is recorded.
  struct {
    const char* record;
    bool saved;
    QPoint position;
  } cases[] = {
      {"probe_modelSwarm", true, {40, 50}},
      {"probe_ProbeTestHolder", true, {60, 70}},
      {"probe_self", false, {}},
      {"modelSwarm", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto recorded = store.recorded(c.record);
    // A mismatch has to stop the test here, since the next step dereferences the optional.
    ASSERT_EQ(recorded.has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(recorded->position, c.position);
    }
  }
}

TEST_F(ProbeWindowTest, ReturnStoresTheLeadingNumberAndRefreshShowsTheStoredValue) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  // An integer field stops at the first character that is not a digit, so "12abc" gives 12, and
  // leading blanks are skipped. A floating field takes the exponent as part of the number:
  // "2.5e-3x" is read up to the x and comes back as 0.0025. "0.50" shows that the refresh prints
  // the value anew and does not keep the typed form.
  struct {
    const char* field;
    const char* typed;
    const char* shownAfterRefresh;
  } cases[] = {
      {"numMenAgents", "12abc", "12"},
      {"numFemAgents", "  7", "7"},
      {"bef", "0.50", "0.5"},
      {"bem", "2.5e-3x", "0.0025"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ProbeEntry* e = entryNamed(w, c.field);
    ASSERT_NE(e, nullptr);
    typeAndReturn(e, c.typed);
    // The typed text stays until the next refresh.
    EXPECT_EQ(e->text(), c.typed);
    facility.refresh();
    EXPECT_EQ(e->text(), c.shownAfterRefresh);
  }
  EXPECT_EQ(model.numMenAgents, 12);
  EXPECT_EQ(model.numFemAgents, 7);
  // Exact comparison of doubles is intended: the typed text has to give the very same double as
  // the literal here.
  EXPECT_EQ(model.bef, 0.5);
  EXPECT_EQ(model.bem, 0.0025);
}

TEST_F(ProbeWindowTest, TextWithoutAValidValuePrintsTheScanningWarningAndStoresNothing) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  // The two large numbers lie outside int32_t: 5000000000 is above 2147483647, and -2147483649 is
  // one below the minimum. They must be refused whole, not wrapped (the first would become
  // 705032704) or clamped. "nan" is refused although the field is floating, and an empty text
  // counts as having no number.
  struct {
    const char* field;
    const char* typed;
  } cases[] = {
      {"numMenAgents", "abc"},
      {"numFemAgents", "5000000000"},
      {"worldXSize", "-2147483649"},
      {"bef", "nan"},
      {"bem", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ProbeEntry* e = entryNamed(w, c.field);
    ::testing::internal::CaptureStderr();
    typeAndReturn(e, c.typed);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const auto match = kScanWarning.match(printed);
    // Has to be an ASSERT, as the match is dereferenced next. Group 1 of the pattern is the
    // refused text, which the warning must repeat exactly as typed, even when it is empty.
    ASSERT_TRUE(match) << printed;
    EXPECT_EQ((*match)[1], c.typed);
  }
  // Read from the model itself and not from the entries, so this shows that the defaults were
  // never overwritten, whatever the windows display.
  EXPECT_EQ(model.numMenAgents, 50);
  EXPECT_EQ(model.numFemAgents, 50);
  EXPECT_EQ(model.worldXSize, 75);
  EXPECT_EQ(model.bef, 0.7);
  EXPECT_EQ(model.bem, 0.5);
}

// The warnings an edit raises are said in the edited window's warning line as
// well as on the console; a text of which only the leading number is taken
// stores it and names it; the next edit clears the line.
TEST_F(ProbeWindowTest, AnEditsWarningShowsInItsWindowAndNamesTheValueStored) {
  // Paired with removeReportDisplay at the end of the test. The checks in between are EXPECTs,
  // which carry on after a failure; an ASSERT would return early and leave the display installed
  // for later tests.
  platform::gui::installReportDisplay();
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  Holder holder;
  ProbeWindow* other = facility.openWindow(holder);
  // The order of the rows matters: "40" goes into the field that has just raised a warning, and so
  // shows that a good edit clears the line. In an integer field "1e3" stores 1, as the exponent is
  // not read. Blanks at the end are not reported: " 0.25 kg " names only " kg" as unread, and
  // "0.125  " raises no warning at all. After "abc" the refresh brings back the default 50.
  struct {
    const char* field;
    const char* typed;
    const char* line;     // the warning line afterwards, empty when hidden
    const char* printed;  // the console's message line, empty for none
    const char* stored;
  } cases[] = {
      {"numMenAgents", "1e3", "numMenAgents: only the number at the start of \"1e3\" was read (\"e3\" was not); 1 stored",
       "numMenAgents: only the number at the start of \"1e3\" was read (\"e3\" was not); 1 stored", "1"},
      {"numMenAgents", "40", "", "", "40"},
      {"numFemAgents", "abc", "Error scanning for value in string abc", "Error scanning for value in string abc", "50"},
      {"bef", " 0.25 kg ", "bef: only the number at the start of \" 0.25 kg \" was read (\" kg\" was not); 0.25 stored",
       "bef: only the number at the start of \" 0.25 kg \" was read (\" kg\" was not); 0.25 stored", "0.25"},
      {"bem", "0.125  ", "", "", "0.125"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    ProbeEntry* e = entryNamed(w, c.field);
    ::testing::internal::CaptureStderr();
    typeAndReturn(e, c.typed);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::gui::WarningLine::shownIn(w).toStdString(), c.line);
    // When a message is expected, it must stand directly before the closing line of the report,
    // while other text may surround the two. When none is expected, standard error must be
    // completely empty.
    if (*c.printed != 0)
      EXPECT_NE(printed.find(std::string(c.printed) + "\n*** execution continuing...\n"), std::string::npos) << printed;
    else
      EXPECT_EQ(printed, "");
    // Said where it arose, and nowhere else.
    EXPECT_EQ(platform::gui::WarningLine::shownIn(other), "");
    facility.refresh();
    EXPECT_EQ(e->text(), c.stored);
  }
  EXPECT_EQ(model.numMenAgents, 40);
  EXPECT_EQ(model.bef, 0.25);
  platform::gui::removeReportDisplay();
}


// --- inspection windows ----------------------------------------------------------------

TEST_F(ProbeWindowTest, InspectionWindowsShowTheAgentsOwnFieldsAndNoOperations) {
  model::Menagent male;
  male.setMenFin(37.6);
  male.setMenGam(0.00025);
  model::Femagent female;
  // The 0.00025 set above must appear in plain decimals, not in exponent form. The agents were
  // never placed, so x and y show 0, and the second agent lists the two coordinates alone.
  struct {
    platform::Object* object;
    std::vector<std::string> fields;
    std::vector<std::string> shown;
  } cases[] = {
      {&male, {"menFin", "menGam", "x", "y"}, {"37.6", "0.00025", "0", "0"}},
      {&female, {"x", "y"}, {"0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object->className()));
    ProbeWindow* w = facility.openWindow(*c.object);
    EXPECT_EQ(names(w), c.fields);
    EXPECT_EQ(texts(w->fieldEntries()), c.shown);
    EXPECT_TRUE(w->findChildren<probe::ProbeOperationRow*>().empty());
    // findChildren searches the whole tree below the window, so adding a QPushButton anywhere
    // inside an inspection window breaks this check.
    EXPECT_TRUE(w->findChildren<QPushButton*>().empty());
  }
}

// The field space's window (reached from the model's) shows its size as
// editable numbers, but a size typed in once the lattices exist is refused as
// setSizeX:Y: refuses it: the field update walks the lattices by that size.
TEST_F(ProbeWindowTest, AFieldSpaceSizeTypedInAfterItsCreationIsRefused) {
  // The whole report, header and closing line included, because it is compared for equality with
  // all that was captured. The table below keeps pointers into this string and the next, so both
  // must outlive it unchanged.
  const std::string refused =
      "*** event raised for warning: InvalidArgument\n"
      "The size of a FinSpace can only be set at creation time\n"
      "*** execution continuing...\n";
  const std::string partlyRead =
      "*** event raised for warning: WarningMessage\n"
      "ysize: only the number at the start of \"9x\" was read (\"x\" was not); 9 stored\n"
      "*** execution continuing...\n";
  // Each row starts from a new 7 by 5 space, so edits do not add up. Before creation, "12" in
  // xsize gives 12 by 5, and "9x" in ysize gives 7 by 9 with a warning about the x. After
  // creation, "1000" leaves 7 by 5. The last row shows that text without a number gets the
  // scanning warning and not the refusal, even when the size is already fixed.
  struct {
    const char* field;
    bool created;
    const char* typed;
    bool scanWarning;  // else `printed` is expected
    const char* printed;
    int32_t xsize;
    int32_t ysize;
  } cases[] = {
      {"xsize", false, "12", false, "", 12, 5},
      {"ysize", false, "9x", false, partlyRead.c_str(), 7, 9},
      {"xsize", true, "1000", false, refused.c_str(), 7, 5},
      {"ysize", true, "1000", false, refused.c_str(), 7, 5},
      {"xsize", true, "abc", true, "", 7, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed + (c.created ? " after creation" : " before creation"));
    model::FinSpace space;
    space.setSizeXY(7, 5);
    // This call is the only difference between the rows that accept a size and those that refuse
    // it.
    if (c.created) space.createEnd();
    ProbeWindow* w = facility.openWindow(space);
    ProbeEntry* e = entryNamed(w, c.field);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->isEditable());
    ::testing::internal::CaptureStderr();
    typeAndReturn(e, c.typed);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (c.scanWarning) {
      EXPECT_TRUE(kScanWarning.match(printed)) << printed;
    } else {
      EXPECT_EQ(printed, c.printed);
    }
    EXPECT_EQ(space.getSizeX(), c.xsize);
    EXPECT_EQ(space.getSizeY(), c.ysize);
    facility.refresh();
    // After a refusal the entry must drop the typed "1000" and show the size in force again, "7"
    // or "5".
    EXPECT_EQ(e->text().toStdString(), std::to_string(std::string(c.field) == "xsize" ? c.xsize : c.ysize));
    // The space is destroyed at the end of this pass, so the window showing it has to be closed
    // first.
    facility.closeAll();
  }
}

TEST_F(ProbeWindowTest, AnEmptyListShowsTheNoFieldsLabel) {
  Unregistered nothing;
  ProbeWindow* w = facility.openWindow(nothing);
  EXPECT_EQ(w->windowTitle(), "ProbeTestUnregistered");
  EXPECT_TRUE(w->fieldEntries().empty());
  bool found = false;
  // The label is found by its text among all labels of the window; the or-assignment keeps an
  // earlier hit when later labels differ.
  for (const QLabel* l : w->findChildren<QLabel*>()) found |= l->text() == "No Instance Variables or Messages.";
  EXPECT_TRUE(found);
}

TEST_F(ProbeWindowTest, TheVisibleAreaGrowsWithTheContentUpToItsMaximum) {
  model::ModelSwarm model(random);
  Tall tall;
  ProbeWindow* small = facility.openWindow(model, "modelSwarm");
  ProbeWindow* large = facility.openWindow(tall);
  // Lets pending layout and resize events run, so that the sizes measured below are the final
  // ones.
  QCoreApplication::processEvents();
  EXPECT_GE(small->scrollArea()->viewport()->height(), small->scrollArea()->widget()->sizeHint().height());
  EXPECT_LE(large->scrollArea()->viewport()->height(), 500);
  EXPECT_LE(large->scrollArea()->viewport()->width(), 809);
  // A scroll bar's maximum is 0 when everything fits, so a positive value proves that part of the
  // tall content lies outside the visible area.
  EXPECT_GT(large->scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(large->scrollArea()->viewport()->height(), small->scrollArea()->viewport()->height());
}

// A simple window scrolls down with a vertical bar that is always there and
// has no horizontal bar: it is wide enough for its content beside the
// vertical bar (not a pixel of it scrolls across, which a bar would show as a
// sliver), and content wider than the maximum scrolls across without a bar.
// A complete window always has both bars, which take no room its content
// needs either.
TEST_F(ProbeWindowTest, SimpleWindowsHaveAVerticalBarOnlyCompleteWindowsBothAndNeitherScrollsWhatFits) {
  model::ModelSwarm model(random);
  model::Femagent female;
  model::Menagent male;
  Tall tall;
  Wide wide;
  // Both superclass sections are opened before the events are processed, so that the window is
  // measured at its full content.
  CompleteProbeWindow* wholeChain = facility.openCompleteWindow(male);
  wholeChain->showSuper(0);
  wholeChain->showSuper(1);
  struct {
    const char* what;
    probe::ProbeWindowBase* window;
    bool complete;
    bool scrollsDown;
    bool scrollsAcross;
  } cases[] = {
      {"parameters", facility.openWindow(model, "modelSwarm"), false, false, false},
      {"female", facility.openWindow(female), false, false, false},
      {"tall", facility.openWindow(tall), false, true, false},
      {"wide", facility.openWindow(wide), false, false, true},
      {"complete", facility.openCompleteWindow(female), true, false, false},
      {"complete, every section", wholeChain, true, false, false},
      {"complete, wide", facility.openCompleteWindow(wide), true, false, true},
  };
  QCoreApplication::processEvents();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QScrollArea* area = c.window->scrollArea();
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.complete);
    EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrollsDown);
    // The range is tested apart from the bar's visibility: the wide simple window has a hidden
    // horizontal bar whose maximum is still above 0, which is what lets its content move across.
    EXPECT_EQ(area->horizontalScrollBar()->maximum() > 0, c.scrollsAcross);
    EXPECT_LE(area->viewport()->height(), 500);
    EXPECT_LE(area->viewport()->width(), 809);
    if (!c.scrollsAcross) {
      EXPECT_GE(area->viewport()->width(), area->widget()->minimumSizeHint().width());
    }
  }
}

// A window manager cuts a title that its bar has no room for ("F… t" for
// Femagent): every window is at least as wide as its title in bold, as bars
// draw it, beside 80 pixels for the bar's icon and buttons.
TEST_F(ProbeWindowTest, AWindowIsWideEnoughForItsTitle) {
  // Supplies a model whose agents, lists and space already exist, so that windows on its fields
  // can be opened as well as windows on a single agent.
  RunningModel run(nullptr);
  model::Femagent* female = run.model.getFemAgentList()->atOffset(0);
  Unregistered unregistered;
  probe::ProbeWindowBase* windows[] = {
      facility.openWindow(*female),
      facility.openCompleteWindow(*female),
      facility.openWindow(unregistered),
      facility.openFieldWindow(*run.model.getFinSpace(), "finSpace", run.model),
      facility.openFieldWindow(*run.model.getMenAgentList(), "menagentList", run.model),
  };
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  for (const probe::ProbeWindowBase* w : windows) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    EXPECT_GE(w->width(), metrics.horizontalAdvance(w->windowTitle()) + 80);
  }
  facility.closeAll();  // before the model goes
}


// --- closing -------------------------------------------------------------------------

TEST_F(ProbeWindowTest, WhileRunningAClosedWindowStaysUntilTheNextRefresh) {
  Holder holder;
  facility.setCloseAtOnce(false);
  ProbeWindow* w = facility.openWindow(holder);
  QTest::mouseClick(w->closeButton(), Qt::LeftButton);
  // The click only sets a mark: the window stays listed and on the screen until the refresh acts
  // on it.
  EXPECT_TRUE(w->isMarkedForClosing());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(facility.isOpen(w));
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(w));
  // The pointer is still used after the facility has let the window go, so the window object must
  // not be deleted on the spot when it closes.
  EXPECT_FALSE(w->isVisible());
}

TEST_F(ProbeWindowTest, TwoMarkedWindowsCloseOnTwoSuccessiveRefreshes) {
  Holder a;
  Holder b;
  Holder c;
  facility.setCloseAtOnce(false);
  ProbeWindow* first = facility.openWindow(a);
  ProbeWindow* second = facility.openWindow(b);
  ProbeWindow* third = facility.openWindow(c);
  // Marked in the other order: opening order decides.
  QTest::mouseClick(third->closeButton(), Qt::LeftButton);
  QTest::mouseClick(first->closeButton(), Qt::LeftButton);
  // One refresh closes a single marked window, the earliest opened. The first window therefore
  // goes now although the third was marked before it, and the third waits for the next refresh.
  // The second was never marked and has to remain.
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(first));
  EXPECT_TRUE(facility.isOpen(third));
  EXPECT_TRUE(third->isVisible());
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(third));
  EXPECT_EQ(facility.windows(), std::vector<probe::ProbeWindowBase*>{second});
}

TEST_F(ProbeWindowTest, WhileStoppedTheCloseButtonClosesAtOnce) {
  Holder holder;
  facility.setCloseAtOnce(true);
  ProbeWindow* w = facility.openWindow(holder);
  QTest::mouseClick(w->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(facility.isOpen(w));
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(facility.windows().empty());
}

TEST_F(ProbeWindowTest, AWindowClosedByTheWindowManagerLeavesTheScreenAtOnce) {
  Holder holder;
  // In both rows the window is hidden at once. They differ in the list: while running it is kept
  // there until the refresh, while stopped it is dropped immediately, and the refresh that follows
  // must cope with having nothing left to remove.
  struct {
    bool closeAtOnce;
    bool listedUntilRefresh;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closeAtOnce ? "stopped" : "running");
    facility.setCloseAtOnce(c.closeAtOnce);
    ProbeWindow* w = facility.openWindow(holder);
    // close() returns true only if the window accepts the close event, so a window that merely
    // marked itself and ignored the event would fail here.
    EXPECT_TRUE(w->close());
    platform::gui::servePendingEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(facility.isOpen(w), c.listedUntilRefresh);
    facility.refresh();
    EXPECT_FALSE(facility.isOpen(w));
  }
}

TEST_F(ProbeWindowTest, RefreshServesPendingEventsAndSurvivesWindowsClosingMeanwhile) {
  model::Menagent male;
  Holder holder;
  // With closing at once, the queued click removes the first window in the middle of the refresh
  // instead of just marking it, which is the case under test.
  facility.setCloseAtOnce(true);
  ProbeWindow* first = facility.openWindow(male);
  ProbeWindow* second = facility.openWindow(holder);
  CompleteProbeWindow* complete = facility.openCompleteWindow(male);
  probe::ProbeOperationRow* get = operationNamed(complete, "getMenFin");
  // Set after the windows are open, so the 5 expected below can only come from a later update of
  // the display.
  male.setMenFin(5.0);
  // Pending when the refresh starts: a close of the first window and an
  // operation call (which refreshes again from inside the refresh).
  QMetaObject::invokeMethod(first->closeButton(), "click", Qt::QueuedConnection);
  QMetaObject::invokeMethod(get->button(), "click", Qt::QueuedConnection);
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(first));
  EXPECT_TRUE(facility.isOpen(second));
  // The same value appears in two forms: an operation's result has six decimals, while the field
  // entry uses the short form.
  EXPECT_EQ(get->resultEntry()->text(), "5.000000");
  EXPECT_EQ(sectionEntry(complete, 0, "menFin")->text(), "5");
}

TEST_F(ProbeWindowTest, AWindowWhoseObjectIsGoneNeverTouchesItAgain) {
  // Held by pointer so that the object can be destroyed in mid-test while the windows' pointers
  // are still in use.
  auto male = std::make_unique<model::Menagent>();
  facility.setCloseAtOnce(false);
  ProbeWindow* w = facility.openWindow(*male);
  CompleteProbeWindow* complete = facility.openCompleteWindow(*male);
  // The key has to be taken while the object is alive and known; afterwards it must lead to null
  // and not to the old address.
  const uint64_t key = facility.keyOf(*male);
  // Must come before the reset, as it takes a reference to the living object. It has to hide both
  // windows itself, even though closing at once is off and no button was clicked.
  facility.forgetObject(*male);
  male.reset();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(complete->isVisible());
  EXPECT_EQ(facility.objectForKey(key), nullptr);
  // Two refreshes for two windows, since one refresh removes only one window that is waiting to
  // close.
  facility.refresh();
  facility.refresh();
  EXPECT_TRUE(facility.windows().empty());
}

}  // namespace
}  // namespace probetest
