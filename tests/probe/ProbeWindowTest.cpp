// Probe windows driven as a user drives them: parameter windows on the model,
// edits with Return, inspection windows on agents, complete windows with
// their operation rows and section buttons, closing while running and while
// stopped, right clicks and drops of objects, edits typed while ticks run, and
// the platform's objects (lists and their members, schedules, lattices, grids,
// the generator) reached from the model.
#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "probe/CompleteProbeWindow.h"
#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeLabel.h"
#include "probe/ProbeMemberList.h"
#include "probe/ProbeOperationRow.h"
#include "probe/ProbeWindow.h"
#include "model/Femagent.h"
#include "model/FinSpace.h"
#include "model/Menagent.h"
#include "model/ModelSwarm.h"
#include "platform/Action.h"
#include "platform/Generator.h"
#include "platform/Raster.h"
#include "platform/Schedule.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/ReportDisplay.h"
#include "platform/gui/WarningLine.h"
#include "platform/gui/Windowing.h"
#include "support/ExtendedRegex.h"

namespace {

using probe::CompleteProbeWindow;
using probe::ProbeEntry;
using probe::ProbeFacility;
using probe::ProbeWindow;

// A small class of the test's own: a number, a real, a reference to another
// probed object and one operation.
class Holder : public platform::Object {
 public:
  Holder() { registerProbes(platform::probeRegistry()); }
  std::string_view className() const override { return "ProbeTestHolder"; }
  static void registerProbes(platform::ProbeRegistry& registry) {
    if (registry.has("ProbeTestHolder")) return;
    platform::ClassProbeBuilder<Holder> c("ProbeTestHolder", "Object");
    c.field("count", &Holder::count).field("level", &Holder::level).field("agent", &Holder::agent);
    c.operation("getCount", &Holder::getCount);
    registry.add(c.build());
  }
  int32_t getCount() const { return count; }

  int32_t count = 3;
  double level = 0.5;
  model::Menagent* agent = nullptr;
};

// Sixty fields: more than the visible area holds.
class Tall : public platform::Object {
 public:
  Tall() {
    platform::ProbeRegistry& registry = platform::probeRegistry();
    if (registry.has("ProbeTestTall")) return;
    platform::ClassProbeBuilder<Tall> c("ProbeTestTall", "Object");
    for (int i = 0; i < 60; ++i) c.field("value" + std::to_string(i), &Tall::value);
    registry.add(c.build());
  }
  std::string_view className() const override { return "ProbeTestTall"; }
  int32_t value = 0;
};

class Unregistered : public platform::Object {
 public:
  std::string_view className() const override { return "ProbeTestUnregistered"; }
};

class RecordingRaster : public platform::Raster {
 public:
  void drawPointXYColor(int32_t x, int32_t y, int colour) override { points.push_back({x, y, colour}); }
  struct Point {
    int32_t x, y;
    int colour;
  };
  std::vector<Point> points;
};

class ProbeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::gui::GeometryStore::instance().reset(); }
  void TearDown() override {
    facility.closeAll();
    platform::gui::GeometryStore::instance().reset();
  }

  static std::vector<std::string> names(const ProbeWindow* w) {
    std::vector<std::string> out;
    for (const QLabel* l : w->nameLabels()) out.push_back(l->text().toStdString());
    return out;
  }
  static std::vector<std::string> texts(const std::vector<ProbeEntry*>& entries) {
    std::vector<std::string> out;
    for (const ProbeEntry* e : entries) out.push_back(e->text().toStdString());
    return out;
  }
  static ProbeEntry* entryNamed(const ProbeWindow* w, const std::string& name) {
    for (size_t i = 0; i < w->nameLabels().size(); ++i)
      if (w->nameLabels()[i]->text().toStdString() == name) return w->fieldEntries()[i];
    return nullptr;
  }
  static probe::ProbeOperationRow* operationNamed(const CompleteProbeWindow* w, const std::string& name) {
    for (const auto& s : w->sections())
      for (probe::ProbeOperationRow* row : s.operations)
        if (row->operation().name == name) return row;
    return nullptr;
  }
  static ProbeEntry* sectionEntry(const CompleteProbeWindow* w, size_t section, const std::string& name) {
    const auto& s = w->sections().at(section);
    for (size_t i = 0; i < s.nameLabels.size(); ++i)
      if (s.nameLabels[i]->text().toStdString() == name) return s.entries[i];
    return nullptr;
  }
  static void typeAndReturn(ProbeEntry* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
  }
  static void dropOnto(QWidget* target, std::unique_ptr<QMimeData> data) { dropOnto(target, data.get()); }
  static void dropOnto(QWidget* target, QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::LinkAction, data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::LinkAction, data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
  }

  platform::RandomSource random{5489u};
  ProbeFacility facility;
};

const testsupport::ExtendedRegex kScanWarning(
    "\\*\\*\\* event raised for warning: WarningMessage\n"
    "probe/Probe[A-Za-z]*\\.cpp:[0-9]+\n"
    "Error scanning for value in string ([^\n]*)\n"
    "\\*\\*\\* execution continuing\\.\\.\\.\n");

// --- parameter windows ------------------------------------------------------------

TEST_F(ProbeWindowTest, ModelParameterWindowListsTheSixParametersWithTheirDefaults) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  EXPECT_EQ(w->windowTitle(), "ModelSwarm");
  EXPECT_EQ(w->titleLabel()->text(), "ModelSwarm");
  EXPECT_EQ(names(w), (std::vector<std::string>{"numMenAgents", "numFemAgents", "bef", "bem", "worldXSize",
                                                "worldYSize"}));
  EXPECT_EQ(texts(w->fieldEntries()), (std::vector<std::string>{"50", "50", "0.7", "0.5", "75", "75"}));
  for (const ProbeEntry* e : w->fieldEntries()) {
    EXPECT_TRUE(e->isEditable());
    EXPECT_FALSE(e->isReadOnly());
  }
  EXPECT_TRUE(w->findChildren<probe::ProbeOperationRow*>().empty());
  EXPECT_TRUE(w->isVisible());
  ASSERT_EQ(facility.windows().size(), 1u);
  EXPECT_EQ(facility.windows().front(), w);
}

TEST_F(ProbeWindowTest, ParameterWindowPositionsAreSavedUnderTheirRecordNames) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString file = home.filePath(".zelmoArchiver");
  auto& store = platform::gui::GeometryStore::instance();
  store.configure("finworld", "default", file, false);
  model::ModelSwarm model(random);
  Holder holder;
  ProbeWindow* modelWindow = facility.openWindow(model, "modelSwarm");
  ProbeWindow* selfWindow = facility.openWindow(holder, "self");
  ProbeWindow* inspection = facility.openWindow(holder);
  modelWindow->move(40, 50);
  selfWindow->move(60, 70);
  inspection->move(80, 90);
  store.saveOpenWindows();

  store.configure("finworld", "default", file, true);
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
    ASSERT_EQ(recorded.has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(recorded->position, c.position);
    }
  }
}

TEST_F(ProbeWindowTest, ReturnStoresTheLeadingNumberAndRefreshShowsTheStoredValue) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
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
  EXPECT_EQ(model.bef, 0.5);
  EXPECT_EQ(model.bem, 0.0025);
}

TEST_F(ProbeWindowTest, TextWithoutAValidValuePrintsTheScanningWarningAndStoresNothing) {
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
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
    ASSERT_TRUE(match) << printed;
    EXPECT_EQ((*match)[1], c.typed);
  }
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
  platform::gui::installReportDisplay();
  model::ModelSwarm model(random);
  ProbeWindow* w = facility.openWindow(model, "modelSwarm");
  Holder holder;
  ProbeWindow* other = facility.openWindow(holder);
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

TEST_F(ProbeWindowTest, ReturnHighlightsRedUntilTheKeyIsReleased) {
  model::ModelSwarm model(random);
  ProbeEntry* e = entryNamed(facility.openWindow(model, "modelSwarm"), "bef");
  EXPECT_EQ(e->highlight(), QColor(Qt::black));
  QTest::keyPress(e, Qt::Key_Return);
  EXPECT_EQ(e->highlight(), QColor(Qt::red));
  QTest::keyRelease(e, Qt::Key_Return);
  EXPECT_EQ(e->highlight(), QColor(Qt::black));
}

TEST_F(ProbeWindowTest, FocusSelectsTheWholeTextAndLosingItClearsTheSelection) {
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

TEST_F(ProbeWindowTest, RealsSwitchToExponentFormOutsideSixDigits) {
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

TEST_F(ProbeWindowTest, EntriesAreTenCharactersWide) {
  model::ModelSwarm model(random);
  ProbeEntry* e = entryNamed(facility.openWindow(model, "modelSwarm"), "bef");
  const int digit = e->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  EXPECT_EQ(e->width(), probe::entryWidthFor(e, 10));
  EXPECT_GE(e->width(), 10 * digit);
  EXPECT_LT(e->width(), 12 * digit + 20);
}

// --- inspection windows ----------------------------------------------------------------

TEST_F(ProbeWindowTest, InspectionWindowsShowTheAgentsOwnFieldsAndNoOperations) {
  model::Menagent male;
  male.setMenFin(37.6);
  male.setMenGam(0.00025);
  model::Femagent female;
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
    EXPECT_TRUE(w->findChildren<QPushButton*>().empty());
  }
}

// The field space's window (reached from the model's) shows its size as
// editable numbers, but a size typed in once the lattices exist is refused as
// setSizeX:Y: refuses it: the field update walks the lattices by that size.
TEST_F(ProbeWindowTest, AFieldSpaceSizeTypedInAfterItsCreationIsRefused) {
  const std::string refused =
      "*** event raised for warning: InvalidArgument\n"
      "The size of a FinSpace can only be set at creation time\n"
      "*** execution continuing...\n";
  const std::string partlyRead =
      "*** event raised for warning: WarningMessage\n"
      "ysize: only the number at the start of \"9x\" was read (\"x\" was not); 9 stored\n"
      "*** execution continuing...\n";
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
    EXPECT_EQ(e->text().toStdString(), std::to_string(std::string(c.field) == "xsize" ? c.xsize : c.ysize));
    facility.closeAll();
  }
}

TEST_F(ProbeWindowTest, AnEmptyListShowsTheNoFieldsLabel) {
  Unregistered nothing;
  ProbeWindow* w = facility.openWindow(nothing);
  EXPECT_EQ(w->windowTitle(), "ProbeTestUnregistered");
  EXPECT_TRUE(w->fieldEntries().empty());
  bool found = false;
  for (const QLabel* l : w->findChildren<QLabel*>()) found |= l->text() == "No Instance Variables or Messages.";
  EXPECT_TRUE(found);
}

TEST_F(ProbeWindowTest, TheVisibleAreaGrowsWithTheContentUpToItsMaximum) {
  model::ModelSwarm model(random);
  Tall tall;
  ProbeWindow* small = facility.openWindow(model, "modelSwarm");
  ProbeWindow* large = facility.openWindow(tall);
  QCoreApplication::processEvents();
  EXPECT_EQ(small->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(small->scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_GE(small->scrollArea()->viewport()->height(), small->scrollArea()->widget()->sizeHint().height());
  EXPECT_LE(large->scrollArea()->viewport()->height(), 500);
  EXPECT_LE(large->scrollArea()->viewport()->width(), 809);
  EXPECT_GT(large->scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(large->scrollArea()->viewport()->height(), small->scrollArea()->viewport()->height());
}

TEST_F(ProbeWindowTest, TitleLabelIsBlueAndCornflowerBlueUnderThePointer) {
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

// --- complete windows ---------------------------------------------------------------

TEST_F(ProbeWindowTest, CompleteWindowHasOneSectionPerClassAndShowsOnlyTheOwnAtFirst) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  EXPECT_EQ(w->windowTitle(), "Menagent");
  ASSERT_EQ(w->sections().size(), 3u);
  std::vector<std::string> chain;
  for (const auto& s : w->sections()) chain.push_back(s.className);
  EXPECT_EQ(chain, (std::vector<std::string>{"Menagent", "Agent", "Object"}));
  EXPECT_TRUE(w->isSectionShown(0));
  EXPECT_FALSE(w->isSectionShown(1));
  EXPECT_FALSE(w->isSectionShown(2));
  std::vector<std::string> operations;
  for (const auto* row : w->sections()[0].operations) operations.push_back(row->button()->text().toStdString());
  EXPECT_EQ(operations, (std::vector<std::string>{"stepmen", "getMenFin", "setMenFin:", "getMenGam", "setMenGam:",
                                                  "drawSelfOn:"}));
  EXPECT_EQ(w->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  for (const auto& s : w->sections()) {
    EXPECT_EQ(s.classLabel->colour(), QColor("blue"));
    EXPECT_EQ(s.hideButton->palette().color(QPalette::Button), QColor("red"));
    EXPECT_EQ(s.superButton->palette().color(QPalette::Button), QColor("forestgreen"));
  }
}

TEST_F(ProbeWindowTest, FieldNamesShareTheWidthOfTheLongestNameOfAllSections) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  w->showSuper(0);
  const QLabel* own = w->sections()[0].nameLabels.at(0);     // menFin
  const QLabel* parent = w->sections()[1].nameLabels.at(0);  // modelSwarm, the longest
  EXPECT_EQ(own->minimumWidth(), own->fontMetrics().horizontalAdvance("modelSwarm"));
  EXPECT_EQ(own->minimumWidth(), parent->minimumWidth());
  EXPECT_TRUE(own->alignment() & Qt::AlignRight);
}

TEST_F(ProbeWindowTest, SuperShowsTheParentAndHideHidesItAgain) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  const auto& s = w->sections();
  EXPECT_TRUE(s[0].superButton->isEnabled());
  EXPECT_TRUE(s[1].superButton->isEnabled());
  EXPECT_FALSE(s[2].superButton->isEnabled());  // the root

  QTest::mouseClick(s[0].superButton, Qt::LeftButton);
  EXPECT_TRUE(w->isSectionShown(1));
  EXPECT_FALSE(s[0].superButton->isEnabled());
  QTest::mouseClick(s[1].superButton, Qt::LeftButton);
  EXPECT_TRUE(w->isSectionShown(2));
  EXPECT_FALSE(s[1].superButton->isEnabled());

  QTest::mouseClick(s[1].hideButton, Qt::LeftButton);
  EXPECT_FALSE(w->isSectionShown(1));
  EXPECT_TRUE(s[0].superButton->isEnabled());
  EXPECT_TRUE(facility.isOpen(w));

  // The own section's hide button closes the window (at once while stopped).
  QTest::mouseClick(s[0].hideButton, Qt::LeftButton);
  EXPECT_FALSE(facility.isOpen(w));
  EXPECT_FALSE(w->isVisible());
}

TEST_F(ProbeWindowTest, PressingGetMenFinShowsSixDecimalsAndRefreshesTheOtherWindows) {
  model::Menagent male;
  male.setMenFin(37.6);
  ProbeWindow* inspection = facility.openWindow(male);
  CompleteProbeWindow* complete = facility.openCompleteWindow(male);
  ProbeEntry* menFin = entryNamed(inspection, "menFin");
  ASSERT_EQ(menFin->text(), "37.6");

  male.setMenFin(1234567.0);
  probe::ProbeOperationRow* get = operationNamed(complete, "getMenFin");
  ASSERT_NE(get, nullptr);
  QTest::mouseClick(get->button(), Qt::LeftButton);
  EXPECT_EQ(get->resultEntry()->text(), "1234567.000000");
  EXPECT_EQ(menFin->text(), "1.23457e+06");
  EXPECT_EQ(sectionEntry(complete, 0, "menFin")->text(), "1.23457e+06");
}

TEST_F(ProbeWindowTest, AnEmptyOrBlankArgumentRingsTheBellAndCallsNothing) {
  model::Menagent male;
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
TEST_F(ProbeWindowTest, ARealArgumentBeyondItsRangeIsInfiniteAnIntegerOneWarns) {
  model::Menagent male;
  male.setMenGam(0.0005);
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
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(male.getMenGam(), c.menGam);
    EXPECT_EQ(set->resultEntry()->text(), "Menagent");
    EXPECT_EQ(menGam->text(), c.shown);
  }

  model::FinSpace space;
  space.setSizeXY(7, 5)->createEnd();
  probe::ProbeOperationRow* xnorm = operationNamed(facility.openCompleteWindow(space), "xnorm:");
  xnorm->argumentEntries()[0]->setText("5000000000");
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(xnorm->button(), Qt::LeftButton);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const auto match = kScanWarning.match(printed);
  ASSERT_TRUE(match) << printed;
  EXPECT_EQ((*match)[1], "5000000000");
  EXPECT_EQ(xnorm->resultEntry()->text(), "");
}

TEST_F(ProbeWindowTest, AnObjectDroppedOntoAnArgumentIsPassedToTheCall) {
  model::Menagent male;
  RecordingRaster raster;
  facility.openWindow(raster);
  probe::ProbeOperationRow* draw = operationNamed(facility.openCompleteWindow(male), "drawSelfOn:");
  ProbeEntry* argument = draw->argumentEntries().at(0);
  EXPECT_TRUE(argument->isReadOnly());

  // Nothing dropped yet: the bell, no call.
  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_TRUE(raster.points.empty());

  // An object of the wrong class: the bell, no call.
  Holder holder;
  facility.openWindow(holder);
  dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(holder)));
  EXPECT_EQ(argument->text(), "ProbeTestHolder");
  bells = platform::gui::bellCount();
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_TRUE(raster.points.empty());

  dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(raster)));
  EXPECT_EQ(argument->text(), "Raster");
  QTest::mouseClick(draw->button(), Qt::LeftButton);
  ASSERT_EQ(raster.points.size(), 1u);
  EXPECT_EQ(raster.points[0].colour, 252);
}

// --- closing -------------------------------------------------------------------------

TEST_F(ProbeWindowTest, WhileRunningAClosedWindowStaysUntilTheNextRefresh) {
  Holder holder;
  facility.setCloseAtOnce(false);
  ProbeWindow* w = facility.openWindow(holder);
  QTest::mouseClick(w->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(w->isMarkedForClosing());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(facility.isOpen(w));
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(w));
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
  struct {
    bool closeAtOnce;
    bool listedUntilRefresh;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closeAtOnce ? "stopped" : "running");
    facility.setCloseAtOnce(c.closeAtOnce);
    ProbeWindow* w = facility.openWindow(holder);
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
  facility.setCloseAtOnce(true);
  ProbeWindow* first = facility.openWindow(male);
  ProbeWindow* second = facility.openWindow(holder);
  CompleteProbeWindow* complete = facility.openCompleteWindow(male);
  probe::ProbeOperationRow* get = operationNamed(complete, "getMenFin");
  male.setMenFin(5.0);
  // Pending when the refresh starts: a close of the first window and an
  // operation call (which refreshes again from inside the refresh).
  QMetaObject::invokeMethod(first->closeButton(), "click", Qt::QueuedConnection);
  QMetaObject::invokeMethod(get->button(), "click", Qt::QueuedConnection);
  facility.refresh();
  EXPECT_FALSE(facility.isOpen(first));
  EXPECT_TRUE(facility.isOpen(second));
  EXPECT_EQ(get->resultEntry()->text(), "5.000000");
  EXPECT_EQ(sectionEntry(complete, 0, "menFin")->text(), "5");
}

TEST_F(ProbeWindowTest, AWindowWhoseObjectIsGoneNeverTouchesItAgain) {
  auto male = std::make_unique<model::Menagent>();
  facility.setCloseAtOnce(false);
  ProbeWindow* w = facility.openWindow(*male);
  CompleteProbeWindow* complete = facility.openCompleteWindow(*male);
  const uint64_t key = facility.keyOf(*male);
  facility.forgetObject(*male);
  male.reset();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(complete->isVisible());
  EXPECT_EQ(facility.objectForKey(key), nullptr);
  facility.refresh();
  facility.refresh();
  EXPECT_TRUE(facility.windows().empty());
}

// --- right clicks and drops -----------------------------------------------------------

TEST_F(ProbeWindowTest, RightClickOnAnObjectFieldOpensAWindowOrRingsTheBell) {
  Holder holder;
  model::Menagent male;
  ProbeWindow* w = facility.openWindow(holder);
  ProbeEntry* agent = entryNamed(w, "agent");
  ASSERT_TRUE(agent->isObjectValued());
  EXPECT_TRUE(agent->isReadOnly());
  EXPECT_EQ(agent->text(), "nil");

  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(agent, Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(facility.windows().size(), 1u);

  holder.agent = &male;
  facility.refresh();
  EXPECT_EQ(agent->text(), "Menagent");
  bells = platform::gui::bellCount();
  QTest::mouseClick(agent, Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount(), bells);
  ASSERT_EQ(facility.windows().size(), 2u);
  EXPECT_EQ(facility.windows().back()->object(), &male);
  EXPECT_NE(dynamic_cast<ProbeWindow*>(facility.windows().back()), nullptr);
}

TEST_F(ProbeWindowTest, RightClickElsewhereFlashesRedAndRingsTheBell) {
  Holder holder;
  ProbeEntry* count = entryNamed(facility.openWindow(holder), "count");
  const unsigned long bells = platform::gui::bellCount();
  QTest::mousePress(count, Qt::RightButton);
  EXPECT_EQ(count->highlight(), QColor(Qt::red));
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  QTest::mouseRelease(count, Qt::RightButton);
  EXPECT_EQ(count->highlight(), QColor(Qt::black));
  EXPECT_EQ(facility.windows().size(), 1u);
}

TEST_F(ProbeWindowTest, RightClickOnTheResultOfAnObjectOperationOpensAWindowOnIt) {
  model::Menagent male;
  CompleteProbeWindow* w = facility.openCompleteWindow(male);
  probe::ProbeOperationRow* step = operationNamed(w, "setMenFin:");
  unsigned long bells = platform::gui::bellCount();
  QTest::mouseClick(step->resultEntry(), Qt::RightButton);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);  // no result yet
  step->argumentEntries()[0]->setText("3");
  QTest::mouseClick(step->button(), Qt::LeftButton);
  EXPECT_EQ(step->resultEntry()->text(), "Menagent");
  QTest::mouseClick(step->resultEntry(), Qt::RightButton);
  ASSERT_EQ(facility.windows().size(), 2u);
  EXPECT_EQ(facility.windows().back()->object(), &male);
}

TEST_F(ProbeWindowTest, RightClickOnATitleLabelOpensTheCompleteWindowButNotOnClassLabels) {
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

TEST_F(ProbeWindowTest, DroppingAnObjectOntoAnObjectFieldMakesItReferToThatObject) {
  Holder holder;
  model::Menagent male;
  model::Femagent female;
  ProbeWindow* w = facility.openWindow(holder);
  ProbeEntry* agent = entryNamed(w, "agent");
  facility.openWindow(male);
  facility.openWindow(female);
  Unregistered stranger;  // no window: it is no probed object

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
         auto* d = new QMimeData;
         d->setData(ProbeFacility::kObjectMimeType,
                    QByteArray::number(QCoreApplication::applicationPid() + 1) + ':' +
                        QByteArray::number(static_cast<qulonglong>(facility.keyOf(male))));
         return d;
       },
       true, &male},
      {"garbage", [&] {
         auto* d = new QMimeData;
         d->setData(ProbeFacility::kObjectMimeType, "0x7ffd1234");
         return d;
       },
       true, &male},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QMimeData> data(c.data());
    const unsigned long bells = platform::gui::bellCount();
    dropOnto(agent, data.get());
    EXPECT_EQ(platform::gui::bellCount() - bells, c.rings ? 1u : 0u);
    EXPECT_EQ(holder.agent, c.stored);
    EXPECT_EQ(agent->text(), "Menagent");
  }
}

TEST_F(ProbeWindowTest, AClosedWindowsObjectCanNoLongerBeDropped) {
  Holder holder;
  model::Menagent male;
  ProbeEntry* agent = entryNamed(facility.openWindow(holder), "agent");
  ProbeWindow* maleWindow = facility.openWindow(male);
  std::unique_ptr<QMimeData> data(facility.mimeDataFor(male));
  QTest::mouseClick(maleWindow->closeButton(), Qt::LeftButton);
  const unsigned long bells = platform::gui::bellCount();
  dropOnto(agent, data.get());
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(holder.agent, nullptr);
}

// --- edits while the run goes --------------------------------------------------------

// A small model on its own clock with the probe refresh as its display action
// after every tick, as the observer's display schedule runs it at display
// period 1: the refresh rewrites the entries and serves the pending window
// events (here the posted keys) after each one.
class RunningModel {
 public:
  explicit RunningModel(ProbeFacility* facility) : random_(5489u), model(random_) {
    model.numMenAgents = 12;
    model.numFemAgents = 15;
    model.worldXSize = 14;
    model.worldYSize = 11;
    model.buildObjects();
    male = model.getMenAgentList()->atOffset(0);
    model.buildActions();
    activity_ = model.activateIn(nullptr);
    if (facility != nullptr) {
      refresh_ = platform::callback([facility] { facility->refresh(); });
      display_ = platform::Schedule::repeating(1);
      display_->atOffset(0, *refresh_);
      display_->activateIn(model);
    }
  }
  void tick() { activity_->advanceUntil(++ticks_); }
  std::vector<int32_t> field() const {
    const platform::IntLattice* fin = model.getFinSpace()->getFinLattice();
    return std::vector<int32_t>(fin->data(), fin->data() + fin->cellCount());
  }

 private:
  platform::RandomSource random_;

 public:
  model::ModelSwarm model;
  model::Menagent* male = nullptr;  // the first male built

 private:
  platform::Activity* activity_ = nullptr;
  std::unique_ptr<platform::Action> refresh_;
  std::unique_ptr<platform::Schedule> display_;
  platform::Tick ticks_ = 0;
};

// Keys as the window system delivers them: queued, served at the next display
// update.
void postKey(QWidget* target, Qt::Key key, const QString& text = QString()) {
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}
void postText(QWidget* target, const QString& text) {
  for (QChar c : text) postKey(target, QTest::asciiToKey(c.toLatin1()), QString(c));
}

void focusIn(QWidget* window, QWidget* entry) {
  // Whatever activation is still pending (a window just shown) comes first.
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(window);
  entry->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(entry->hasFocus());
}

// Typed while the ticks run, a few keys per display update: the refreshes
// leave the edit alone, Return stores it, and it acts from the next tick.
TEST_F(ProbeWindowTest, AnEditTypedWhileTheRunGoesIsKeptAndReturnStoresIt) {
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
TEST_F(ProbeWindowTest, AStoredEditActsFromTheNextTick) {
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
TEST_F(ProbeWindowTest, EscapeOrLeavingTheEntryPutsBackTheValueInForce) {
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

// --- the platform's objects ----------------------------------------------------------

TEST_F(ProbeWindowTest, TheModelsObjectFieldsShowTheirClassesAndOpenWindowsOnThem) {
  RunningModel run(nullptr);
  CompleteProbeWindow* w = facility.openCompleteWindow(run.model);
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
    ProbeEntry* e = sectionEntry(w, 0, c.field);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), c.shown);
    const unsigned long bells = platform::gui::bellCount();
    QTest::mouseClick(e, Qt::RightButton);
    EXPECT_EQ(platform::gui::bellCount(), bells);
    ASSERT_EQ(facility.windows().back()->object(), c.object);
    EXPECT_EQ(facility.windows().back()->windowTitle(), c.shown);
  }
  // A dropped object never replaces one the model owns.
  ProbeEntry* females = sectionEntry(w, 0, "femagentList");
  std::unique_ptr<QMimeData> data(facility.mimeDataFor(*run.model.getMenAgentList()));
  const unsigned long bells = platform::gui::bellCount();
  dropOnto(females, data.get());
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(sectionEntry(w, 0, "femagentList")->text(), "List");
  EXPECT_NE(static_cast<const void*>(run.model.getFemAgentList()),
            static_cast<const void*>(run.model.getMenAgentList()));
  facility.closeAll();  // before the model goes
}

TEST_F(ProbeWindowTest, AListsWindowShowsItsMembersAndOpensAWindowOnEach) {
  RunningModel run(&facility);
  platform::List<model::Femagent>* females = run.model.getFemAgentList();
  ProbeWindow* w = facility.openWindow(*females);
  EXPECT_EQ(w->windowTitle(), "List");
  EXPECT_EQ(names(w), std::vector<std::string>{"count"});
  EXPECT_EQ(texts(w->fieldEntries()), std::vector<std::string>{"15"});
  probe::ProbeMemberList* members = w->memberList();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->shownCount(), 15u);
  EXPECT_EQ(members->rowText(0), "0: Femagent");
  EXPECT_EQ(members->rowText(14), "14: Femagent");

  // A right click on a row opens the member at that offset now.
  QCoreApplication::processEvents();
  for (int tick = 0; tick < 2; ++tick) {
    SCOPED_TRACE(tick);
    const QModelIndex row = members->model()->index(3, 0);
    QTest::mouseClick(members->viewport(), Qt::RightButton, Qt::NoModifier, members->visualRect(row).center());
    ProbeWindow* opened = dynamic_cast<ProbeWindow*>(facility.windows().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->object(), females->atOffset(3));
    EXPECT_EQ(names(opened), (std::vector<std::string>{"x", "y"}));
    run.tick();  // shuffles the list; the rows follow it
  }
  // The list grows: the next refresh shows the new member.
  run.model.addNewRandomFemAgent();
  facility.refresh();
  EXPECT_EQ(members->shownCount(), 16u);
  EXPECT_EQ(w->fieldEntries()[0]->text(), "16");
  // Below the last row: the bell, no window.
  const size_t open = facility.windows().size();
  const unsigned long bells = platform::gui::bellCount();
  members->openMember(16);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(facility.windows().size(), open);
  facility.closeAll();  // before the model goes
}

// The left button drags a row as a title label drags its window's object: a
// list's member, or a grid's occupant, dropped onto an object field, which
// then refers to it. The member has no window of its own: it stays droppable
// while the window it came from is open.
TEST_F(ProbeWindowTest, AMemberRowDraggedOntoAnObjectFieldMakesItReferToTheMember) {
  RunningModel run(nullptr);
  const platform::ObjectGrid<model::Menagent>* grid = run.model.getFinSpace()->getMenAgentGrid();
  std::vector<platform::ObjectGridBase::Occupant> occupants;
  grid->occupants(5, occupants);
  ASSERT_EQ(occupants.size(), 5u);
  struct {
    const char* what;
    platform::Object* collection;
    int row;
    model::Menagent* member;
  } cases[] = {
      {"a list's member", run.model.getMenAgentList(), 3, run.model.getMenAgentList()->atOffset(3)},
      {"a grid's occupant", const_cast<platform::ObjectGrid<model::Menagent>*>(grid), 4,
       static_cast<model::Menagent*>(occupants[4].object)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Holder holder;
    ProbeEntry* agent = entryNamed(facility.openWindow(holder), "agent");
    ProbeWindow* w = facility.openWindow(*c.collection);
    probe::ProbeMemberList* rows = w->memberList();
    ASSERT_NE(rows, nullptr);
    QCoreApplication::processEvents();
    const QPoint at = rows->visualRect(rows->model()->index(c.row, 0)).center();
    const QPoint step(QApplication::startDragDistance() + 1, 0);
    QTest::mousePress(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(rows->viewport(), at + step);
    QTest::mouseMove(rows->viewport(), at + 2 * step);
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at + 2 * step);
    const QList<QDrag*> drags = rows->findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1);
    const unsigned long bells = platform::gui::bellCount();
    dropOnto(agent, drags.front()->mimeData());
    EXPECT_EQ(platform::gui::bellCount(), bells);
    EXPECT_EQ(holder.agent, c.member);
    EXPECT_EQ(agent->text(), "Menagent");

    // Its window closed, the member is no probed object any more.
    holder.agent = nullptr;
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    dropOnto(agent, drags.front()->mimeData());
    EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
    EXPECT_EQ(holder.agent, nullptr);
    facility.closeAll();
  }
}

// A grid's window lists its occupied cells in cell order, row after row, and
// follows the grid; a right click on a row opens the occupant's window.
TEST_F(ProbeWindowTest, AGridsWindowListsItsOccupiedCellsAndOpensAWindowOnEach) {
  RunningModel run(&facility);
  const platform::ObjectGrid<model::Femagent>* grid = run.model.getFinSpace()->getFemAgentGrid();
  ProbeWindow* w = facility.openWindow(*const_cast<platform::ObjectGrid<model::Femagent>*>(grid));
  EXPECT_EQ(w->windowTitle(), "ObjectGrid");
  EXPECT_EQ(names(w), (std::vector<std::string>{"sizeX", "sizeY", "overwriteWarnings"}));
  probe::ProbeMemberList* rows = w->memberList();
  ASSERT_NE(rows, nullptr);
  ASSERT_NE(w->unlistedNote(), nullptr);
  EXPECT_FALSE(w->unlistedNote()->isVisibleTo(w));
  auto expectRowsFollowTheGrid = [&] {
    std::vector<std::string> expected;
    std::vector<const model::Femagent*> held;
    for (int32_t y = 0; y < grid->getSizeY(); ++y)
      for (int32_t x = 0; x < grid->getSizeX(); ++x)
        if (const model::Femagent* f = grid->get(x, y)) {
          expected.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + "): Femagent");
          held.push_back(f);
        }
    ASSERT_EQ(rows->shownCount(), expected.size());
    EXPECT_EQ(rows->totalCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(rows->rowText(i).toStdString(), expected[i]);
      EXPECT_EQ(rows->memberAt(i), held[i]);
    }
  };
  expectRowsFollowTheGrid();
  ASSERT_GT(rows->shownCount(), 2u);
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    run.tick();  // the females move; the display refresh follows them
    expectRowsFollowTheGrid();
  }
  QCoreApplication::processEvents();
  const QModelIndex row = rows->model()->index(2, 0);
  QTest::mouseClick(rows->viewport(), Qt::RightButton, Qt::NoModifier, rows->visualRect(row).center());
  ProbeWindow* opened = dynamic_cast<ProbeWindow*>(facility.windows().back());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->object(), rows->memberAt(2));
  EXPECT_EQ(names(opened), (std::vector<std::string>{"x", "y"}));
  facility.closeAll();  // before the model goes
}

// A large world's grid lists its first occupied cells only, with a note of
// how many more there are, whatever its layout.
TEST_F(ProbeWindowTest, ALargeGridsWindowListsItsFirstOccupiedCellsAndCountsTheRest) {
  constexpr int32_t kSide = 2048;
  constexpr size_t kOccupants = 100000;
  constexpr size_t kListed = probe::ProbeMemberList::kMaxOccupants;
  std::vector<Holder> holders(kOccupants);
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    auto grid = sparse ? platform::ObjectGrid<Holder>::tryCreateSparse(kSide, kSide)
                       : platform::ObjectGrid<Holder>::tryCreate(kSide, kSide);
    ASSERT_NE(grid, nullptr);
    // Occupant k on cell 41 k: cell order is the occupants' order.
    auto cellOf = [](size_t k) { return std::pair<int32_t, int32_t>((k * 41) % kSide, (k * 41) / kSide); };
    for (size_t k = kOccupants; k-- > 0;) grid->put(cellOf(k).first, cellOf(k).second, &holders[k]);
    ProbeWindow* w = facility.openWindow(*grid);
    probe::ProbeMemberList* rows = w->memberList();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->shownCount(), kListed);
    EXPECT_EQ(rows->model()->rowCount(), static_cast<int>(kListed));
    EXPECT_EQ(rows->totalCount(), kOccupants);
    EXPECT_EQ(rows->rowText(0), "(0, 0): ProbeTestHolder");
    EXPECT_EQ(rows->rowText(kListed - 1), "(2047, 19): ProbeTestHolder");
    EXPECT_EQ(rows->memberAt(kListed - 1), &holders[kListed - 1]);
    EXPECT_EQ(rows->memberAt(kListed), nullptr);
    EXPECT_TRUE(w->unlistedNote()->isVisibleTo(w));
    EXPECT_EQ(w->unlistedNote()->text(), "99000 more occupied cells are not listed");

    // The rows and the note follow the grid.
    for (size_t k = 0; k < 10; ++k) grid->put(cellOf(k).first, cellOf(k).second, nullptr);
    facility.refresh();
    EXPECT_EQ(rows->shownCount(), kListed);
    EXPECT_EQ(rows->totalCount(), kOccupants - 10);
    EXPECT_EQ(rows->rowText(0), "(410, 0): ProbeTestHolder");
    EXPECT_EQ(w->unlistedNote()->text(), "98990 more occupied cells are not listed");
    facility.closeAll();  // before the grid goes
  }
  // Emptied down to a few cells, all are listed and the note goes.
  auto grid = platform::ObjectGrid<Holder>::tryCreate(1024, 8);
  for (size_t k = 0; k < kListed + 1; ++k) grid->put(static_cast<int32_t>(k), 7, &holders[k]);
  ProbeWindow* w = facility.openWindow(*grid);
  EXPECT_EQ(w->unlistedNote()->text(), "1 more occupied cell is not listed");
  EXPECT_TRUE(w->unlistedNote()->isVisibleTo(w));
  for (size_t k = 3; k < kListed + 1; ++k) grid->put(static_cast<int32_t>(k), 7, nullptr);
  facility.refresh();
  EXPECT_EQ(w->memberList()->shownCount(), 3u);
  EXPECT_EQ(w->memberList()->totalCount(), 3u);
  EXPECT_EQ(w->memberList()->rowText(2), "(2, 7): ProbeTestHolder");
  EXPECT_FALSE(w->unlistedNote()->isVisibleTo(w));
  facility.closeAll();  // before the grid goes
}

TEST_F(ProbeWindowTest, GettersOfObjectsShowTheirClassesAndOpenWindowsOnThem) {
  RunningModel run(nullptr);
  CompleteProbeWindow* modelWindow = facility.openCompleteWindow(run.model);
  CompleteProbeWindow* spaceWindow = facility.openCompleteWindow(*run.model.getFinSpace());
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
TEST_F(ProbeWindowTest, ARefusedObjectArgumentIsSaidInTheWindowAndLeavesNoOldResult) {
  RunningModel run(nullptr);
  model::Shuffler* shuffler = run.model.getShuffler();
  CompleteProbeWindow* w = facility.openCompleteWindow(*shuffler);
  probe::ProbeOperationRow* shuffle = operationNamed(w, "shuffleList:");
  platform::ListBase* list = run.model.getMenAgentList();
  facility.openWindow(*list);
  dropOnto(shuffle->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*list)));
  QTest::mouseClick(shuffle->button(), Qt::LeftButton);
  ASSERT_EQ(shuffle->resultEntry()->text(), "Shuffler");
  EXPECT_EQ(platform::gui::WarningLine::shownIn(w), "");

  auto* male = static_cast<platform::Object*>(list->objectAtOffset(0));
  facility.openWindow(*male);
  dropOnto(shuffle->argumentEntries()[0], std::unique_ptr<QMimeData>(facility.mimeDataFor(*male)));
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
  run.tick();
  facility.closeAll();  // before the model goes
}

TEST_F(ProbeWindowTest, ObjectArgumentsTakeDroppedListsAndDraws) {
  RunningModel run(nullptr);
  model::Shuffler* shuffler = run.model.getShuffler();
  CompleteProbeWindow* w = facility.openCompleteWindow(*shuffler);
  ProbeEntry* source = sectionEntry(w, 0, "uniformRandom");
  EXPECT_EQ(source->text(), "UniformIntegerDraw");
  QTest::mouseClick(source, Qt::RightButton);
  platform::Object* draw = facility.windows().back()->object();
  EXPECT_EQ(draw, shuffler->getUniformRandom());
  EXPECT_EQ(entryNamed(dynamic_cast<ProbeWindow*>(facility.windows().back()), "generator")->text(),
            "MersenneTwister");

  probe::ProbeOperationRow* shuffle = operationNamed(w, "shuffleList:");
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
    EXPECT_EQ(run.model.getRandomSource().generator.getDrawsConsumed() - draws, list->getCount() - 1);
    std::vector<platform::Object*> after;
    for (size_t i = 0; i < list->getCount(); ++i) after.push_back(list->objectAtOffset(i));
    EXPECT_NE(after, before);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }

  // The shuffler has its source: a second one is refused with a warning and
  // the run goes on.
  probe::ProbeOperationRow* set = operationNamed(w, "setUniformRandom:");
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
TEST_F(ProbeWindowTest, TheModelsBuildActionsAndActivateInOutOfOrderWarn) {
  model::ModelSwarm model(random);
  CompleteProbeWindow* w = facility.openCompleteWindow(model);
  probe::ProbeOperationRow* buildActions = operationNamed(w, "buildActions");
  probe::ProbeOperationRow* activateIn = operationNamed(w, "activateIn:");
  ::testing::internal::CaptureStderr();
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
  EXPECT_EQ(model.getActivity(), nullptr);
  EXPECT_EQ(model.getModelSchedule(), nullptr);

  RunningModel run(nullptr);
  CompleteProbeWindow* running = facility.openCompleteWindow(run.model);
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
    for (ProbeEntry* argument : row->argumentEntries())
      dropOnto(argument, std::unique_ptr<QMimeData>(facility.mimeDataFor(run.model)));
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(row->resultEntry()->text(), "");
  }
  EXPECT_EQ(run.model.getActivity(), activity);
  EXPECT_EQ(run.model.getModelSchedule(), schedule);
  run.tick();
  facility.closeAll();  // before the model goes
}

}  // namespace
