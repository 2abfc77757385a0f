// The field entries: the Return highlight, the selection on focus, the
// form of reals, their width, and edits typed while ticks run (kept until
// Return, acting from the next tick, put back by Escape or leaving).
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using ProbeEntryTest = ProbeWindowTest;

TEST_F(ProbeEntryTest, ReturnHighlightsRedUntilTheKeyIsReleased) {
  model::ModelSwarm model(random);
  ProbeEntry* e = entryNamed(facility.openWindow(model, "modelSwarm"), "bef");
  EXPECT_EQ(e->highlight(), QColor(Qt::black));
  QTest::keyPress(e, Qt::Key_Return);
  EXPECT_EQ(e->highlight(), QColor(Qt::red));
  QTest::keyRelease(e, Qt::Key_Return);
  EXPECT_EQ(e->highlight(), QColor(Qt::black));
}

TEST_F(ProbeEntryTest, FocusSelectsTheWholeTextAndLosingItClearsTheSelection) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  QApplication::setActiveWindow(w);
  ProbeEntry* first = entryNamed(w, "numMenAgents");
  ProbeEntry* second = entryNamed(w, "bef");
  first->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(first->selectedText(), "50");
  second->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(first->hasSelectedText());
  EXPECT_EQ(second->selectedText(), "0.7");
}

TEST_F(ProbeEntryTest, RealsSwitchToExponentFormOutsideSixDigits) {
  model::ModelSwarm model(random);
  ProbeEntry* e = entryNamed(facility.openWindow(model, "modelSwarm"), "bef");
  struct {
    double value;
    const char* shown;
  } cases[] = {
      {123456.0, "123456"}, {1234567.0, "1.23457e+06"}, {0.0001, "0.0001"}, {0.00001234, "1.234e-05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    model.bef = c.value;
    facility.refresh();
    EXPECT_EQ(e->text(), c.shown);
  }
}

TEST_F(ProbeEntryTest, EntriesAreTenCharactersWide) {
  model::ModelSwarm model(random);
  ProbeEntry* e = entryNamed(facility.openWindow(model, "modelSwarm"), "bef");
  const int digit = e->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  EXPECT_EQ(e->width(), probe::entryWidthFor(e, 10));
  EXPECT_GE(e->width(), 10 * digit);
  EXPECT_LT(e->width(), 12 * digit + 20);
}


// leave the edit alone, Return stores it, and it acts from the next tick.
TEST_F(ProbeEntryTest, AnEditTypedWhileTheRunGoesIsKeptAndReturnStoresIt) {
  struct {
    const char* field;
    bool ofMale;
    const char* typed;
    int keysPerTick;
    const char* shownAfter;
  } cases[] = {
      {"menGam", true, "0.0042", 1, "0.0042"},
      {"menGam", true, "0.0042", 4, "0.0042"},
      {"bef", false, "0.90", 1, "0.9"},
      {"bef", false, "0.90", 100, "0.9"},
      {"numMenAgents", false, "7", 1, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " at " + std::to_string(c.keysPerTick) + " keys per tick");
    RunningModel run(&facility);
    ProbeWindow* modelWindow = facility.openWindow(run.model, "modelSwarm");
    ProbeWindow* maleWindow = facility.openWindow(*run.male);
    ProbeWindow* w = c.ofMale ? maleWindow : modelWindow;
    ProbeEntry* entry = entryNamed(w, c.field);
    ProbeEntry* menFin = entryNamed(maleWindow, "menFin");
    const QString before = entry->text();
    focusIn(w, entry);
    EXPECT_EQ(entry->selectedText(), before);
    run.tick();
    run.tick();
    // Not typed into yet: still the value, still wholly selected.
    EXPECT_EQ(entry->text(), before);
    EXPECT_EQ(entry->selectedText(), before);

    const QString typed = QString::fromLatin1(c.typed);
    for (qsizetype at = 0; at < typed.size(); at += c.keysPerTick) {
      postText(entry, typed.mid(at, c.keysPerTick));
      run.tick();
      EXPECT_EQ(entry->text(), typed.left(at + c.keysPerTick));
      EXPECT_TRUE(entry->isEdited());
      // The other entries are rewritten as always.
      EXPECT_EQ(menFin->text().toStdString(), platform::formatField(run.male->getMenFin()));
    }
    EXPECT_EQ(run.model.bef, 0.7);
    EXPECT_EQ(run.model.numMenAgents, 12);
    postKey(entry, Qt::Key_Return);
    run.tick();
    EXPECT_FALSE(entry->isEdited());
    run.tick();
    EXPECT_EQ(entry->text(), c.shownAfter);
    const std::string field(c.field);
    EXPECT_EQ(run.male->getMenGam() == 0.0042, field == "menGam");
    EXPECT_EQ(run.model.bef == 0.9, field == "bef");
    EXPECT_EQ(run.model.numMenAgents == 7, field == "numMenAgents");
    // A parameter edited after the start changes the field and nothing else.
    EXPECT_EQ(run.model.getFinSpace()->getBetf(), 0.7);
    EXPECT_EQ(run.model.getMenAgentList()->getCount(), 12u);
    facility.closeAll();
  }
}

// The stored menGam acts from the tick after the display update that served
// the Return: the run is bit for bit a run whose male was given that value
// between the same two ticks, and differs from one without the edit.
TEST_F(ProbeEntryTest, AStoredEditActsFromTheNextTick) {
  RunningModel run(&facility);
  RunningModel edited(nullptr);
  RunningModel untouched(nullptr);
  ProbeWindow* w = facility.openWindow(*run.male);
  ProbeEntry* menGam = entryNamed(w, "menGam");
  focusIn(w, menGam);
  for (int t = 0; t < 3; ++t) {
    run.tick();
    edited.tick();
    untouched.tick();
  }
  postText(menGam, "0.05");
  postKey(menGam, Qt::Key_Return);
  run.tick();  // tick 3; its display update stores the edit
  edited.tick();
  untouched.tick();
  ASSERT_EQ(run.male->getMenGam(), 0.05);
  EXPECT_EQ(run.field(), edited.field());
  edited.male->setMenGam(0.05);
  for (int t = 0; t < 5; ++t) {
    run.tick();
    edited.tick();
    untouched.tick();
  }
  EXPECT_EQ(run.field(), edited.field());
  EXPECT_NE(run.field(), untouched.field());
  facility.closeAll();  // before the model goes
}

// Text typed without Return is abandoned by Escape, by leaving the entry
// (another entry, or a click on "Start" in another window, which makes that
// window the active one) and when the values in force are read at the start:
// the entry shows the value in force again, and the refreshes that follow
// keep showing it.
TEST_F(ProbeEntryTest, EscapeOrLeavingTheEntryPutsBackTheValueInForce) {
  QWidget control;
  auto* start = new QPushButton(QStringLiteral("Start"), &control);
  control.show();
  struct {
    const char* how;
    std::function<void(ProbeWindow*, ProbeEntry*)> leave;
  } cases[] = {
      {"Escape", [](ProbeWindow*, ProbeEntry* e) { QTest::keyClick(e, Qt::Key_Escape); }},
      {"another entry", [](ProbeWindow* w, ProbeEntry*) { entryNamed(w, "bem")->setFocus(Qt::TabFocusReason); }},
      {"Start in another window",
       [&](ProbeWindow*, ProbeEntry*) {
         QApplication::setActiveWindow(&control);
         QTest::mouseClick(start, Qt::LeftButton);
       }},
      // The start of the run reads the values in force, even while the entry
      // keeps the focus.
      {"the values in force read", [&](ProbeWindow*, ProbeEntry*) { facility.showValuesInForce(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    RunningModel run(&facility);
    ProbeWindow* w = facility.openWindow(run.model, "modelSwarm");
    ProbeEntry* bef = entryNamed(w, "bef");
    focusIn(w, bef);
    QTest::keyClicks(bef, "0.33");
    run.tick();
    ASSERT_EQ(bef->text(), "0.33");
    c.leave(w, bef);
    EXPECT_EQ(bef->text(), "0.7");
    EXPECT_FALSE(bef->isEdited());
    EXPECT_EQ(run.model.bef, 0.7);
    run.tick();
    EXPECT_EQ(bef->text(), "0.7");
    // Return after Escape stores the value in force, nothing else.
    if (bef->hasFocus()) {
      QTest::keyClick(bef, Qt::Key_Return);
      EXPECT_EQ(run.model.bef, 0.7);
    }
    facility.closeAll();
  }
}

}  // namespace
}  // namespace probetest
