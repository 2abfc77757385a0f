#pragma once
// What the probe window tests share: small probed classes of their own, a
// fixture with a probe facility and the helpers that read and drive its
// windows, and a small model running on its own clock with the probe refresh
// as its display action (for edits typed while ticks run). Included by the
// tests of each probe unit; they compile as one translation unit.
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
#include "support/ModelFixture.h"

namespace probetest {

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

// One field whose name is wider than the visible area.
class Wide : public platform::Object {
 public:
  Wide() {
    platform::ProbeRegistry& registry = platform::probeRegistry();
    if (registry.has("ProbeTestWide")) return;
    platform::ClassProbeBuilder<Wide> c("ProbeTestWide", "Object");
    c.field(std::string(200, 'w'), &Wide::value);
    registry.add(c.build());
  }
  std::string_view className() const override { return "ProbeTestWide"; }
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



// A small model on its own clock with the probe refresh as its display action
// after every tick, as the observer's display schedule runs it at display
// period 1: the refresh rewrites the entries and serves the pending window
// events (here the posted keys) after each one.
class RunningModel {
 public:
  explicit RunningModel(ProbeFacility* facility)
      : built_(testsupport::ModelShape().seed(5489u).numMenAgents(12).numFemAgents(15).worldXSize(14).worldYSize(11)),
        model(built_.model) {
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
  testsupport::BuiltModel built_;

 public:
  model::ModelSwarm& model;
  model::Menagent* male = nullptr;  // the first male built

 private:
  platform::Activity* activity_ = nullptr;
  std::unique_ptr<platform::Action> refresh_;
  std::unique_ptr<platform::Schedule> display_;
  platform::Tick ticks_ = 0;
};

// Keys as the window system delivers them: queued, served at the next display
// update.
inline void postKey(QWidget* target, Qt::Key key, const QString& text = QString()) {
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}
inline void postText(QWidget* target, const QString& text) {
  for (QChar c : text) postKey(target, QTest::asciiToKey(c.toLatin1()), QString(c));
}

inline void focusIn(QWidget* window, QWidget* entry) {
  // Whatever activation is still pending (a window just shown) comes first.
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(window);
  entry->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(entry->hasFocus());
}

// Typed while the ticks run, a few keys per display update: the refreshes

}  // namespace probetest
