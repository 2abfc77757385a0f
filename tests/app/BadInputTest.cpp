// Bad input tried for real, the way a user gives it: junk typed into every
// editable entry of the model's, a male's and a female's windows; world sizes
// typed in that cannot be built; "Save" pressed with no home directory or one
// that cannot be written. Each ends in the warning or the error its contract
// names, never a crash, a hang or a damaged file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "probe/CompleteProbeWindow.h"
#include "control/ControlWindow.h"
#include "control/InteractiveContainer.h"
#include "probe/ProbeEntry.h"
#include "probe/ProbeFacility.h"
#include "probe/ProbeWindow.h"
#include "app/Startup.h"
#include "model/Femagent.h"
#include "model/Menagent.h"
#include "model/ModelSwarm.h"
#include "platform/Generator.h"
#include "platform/gui/GeometryStore.h"
#include "support/ScopedVariable.h"
#include "support/ExtendedRegex.h"
#include "support/ModelFixture.h"
#include "support/LiteralRegex.h"

namespace {

using testsupport::ScopedVariable;

using probe::ProbeEntry;



const testsupport::ExtendedRegex kScanWarningFromAnyEntry(
    "\\*\\*\\* event raised for warning: WarningMessage\n"
    "[^\n]+\n"
    "Error scanning for value in string ([^\n]*)\n"
    "\\*\\*\\* execution continuing\\.\\.\\.\n");

void typeAndReturn(ProbeEntry* entry, const QString& text) {
  entry->clear();
  QTest::keyClicks(entry, text);
  QTest::keyClick(entry, Qt::Key_Return);
}

// The entry of a field, by name, in a simple window or in the own-class
// section of a complete window.
ProbeEntry* entryNamed(const std::vector<QLabel*>& labels, const std::vector<ProbeEntry*>& entries,
                       const std::string& name) {
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i]->text().toStdString() == name) return entries[i];
  return nullptr;
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::gui::GeometryStore::instance().reset(); }
  void TearDown() override {
    facility.closeAll();
    platform::gui::GeometryStore::instance().reset();
  }

  platform::RandomSource random{platform::kDefaultSeed};
  probe::ProbeFacility facility;
};

// --- junk in the entries ---------------------------------------------------------------

// Text that holds no value for an integer field, and for a real one. A huge
// number is junk for the integers; for a real only beyond the largest double.
const std::vector<std::string> kNoValueAnywhere = {
    "junk", "", "   ", "nan", "NAN", "inf", "-inf", "infinity", "-", "+", ".", "e5", "+-1", "--2", "x12",
};
const std::vector<std::string> kNoInteger = {"99999999999999999999999", "-99999999999999999999999",
                                              "2147483648", "-2147483649"};
const std::vector<std::string> kNoReal = {"1e999", "-1e999", "1e99999999999999999999"};

struct Field {
  std::string name;
  bool integer;
};

void expectEveryJunkRefused(probe::ProbeFacility& facility, const std::vector<QLabel*>& labels,
                            const std::vector<ProbeEntry*>& entries, const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    ProbeEntry* entry = entryNamed(labels, entries, field.name);
    ASSERT_NE(entry, nullptr) << field.name;
    facility.refresh();
    const QString before = entry->text();
    std::vector<std::string> junk = kNoValueAnywhere;
    const auto& more = field.integer ? kNoInteger : kNoReal;
    junk.insert(junk.end(), more.begin(), more.end());
    for (const std::string& text : junk) {
      SCOPED_TRACE(field.name + " <- \"" + text + "\"");
      ::testing::internal::CaptureStderr();
      typeAndReturn(entry, QString::fromStdString(text));
      const std::string printed = ::testing::internal::GetCapturedStderr();
      const auto match = kScanWarningFromAnyEntry.match(printed);
      ASSERT_TRUE(match) << printed;
      EXPECT_EQ((*match)[1], text);
      // The field kept its value: the next refresh shows it again.
      facility.refresh();
      EXPECT_EQ(entry->text(), before);
    }
  }
}

TEST_F(BadInputTest, EveryModelParameterRefusesJunkAndKeepsItsValue) {
  model::ModelSwarm model(random);
  probe::CompleteProbeWindow* window = facility.openCompleteWindow(model);
  const auto& own = window->sections().at(0);
  expectEveryJunkRefused(facility, own.nameLabels, own.entries,
                         {{"numFemAgents", true}, {"numMenAgents", true}, {"minInitialFin", true},
                          {"maxInitialFin", true}, {"eps", false}, {"mingam", false}, {"maxgam", false},
                          {"bef", false}, {"bem", false}, {"delt", false}, {"worldXSize", true},
                          {"worldYSize", true}});
  // Nothing reached the model.
  EXPECT_EQ(model.numFemAgents, 50);
  EXPECT_EQ(model.numMenAgents, 50);
  EXPECT_EQ(model.minInitialFin, 800);
  EXPECT_EQ(model.maxInitialFin, 2000);
  EXPECT_EQ(model.eps, 0.05);
  EXPECT_EQ(model.mingam, 0.0001);
  EXPECT_EQ(model.maxgam, 0.001);
  EXPECT_EQ(model.bef, 0.7);
  EXPECT_EQ(model.bem, 0.5);
  EXPECT_EQ(model.delt, 1.0);
  EXPECT_EQ(model.worldXSize, 75);
  EXPECT_EQ(model.worldYSize, 75);
}

TEST_F(BadInputTest, AgentEntriesRefuseJunkAndKeepTheirValues) {
  testsupport::BuiltModel world(testsupport::ModelShape().worldXSize(9).worldYSize(7).numMenAgents(1).numFemAgents(1));
  model::ModelSwarm& model = world.model;
  model::Menagent& male = *model.getMenAgentList()->atOffset(0);
  model::Femagent& female = *model.getFemAgentList()->atOffset(0);
  const int32_t maleX = male.getX(), maleY = male.getY(), femaleX = female.getX(), femaleY = female.getY();
  const double menFin = male.getMenFin(), menGam = male.getMenGam();

  probe::ProbeWindow* maleWindow = facility.openWindow(male);
  expectEveryJunkRefused(facility, maleWindow->nameLabels(), maleWindow->fieldEntries(),
                         {{"menFin", false}, {"menGam", false}, {"x", true}, {"y", true}});
  probe::ProbeWindow* femaleWindow = facility.openWindow(female);
  expectEveryJunkRefused(facility, femaleWindow->nameLabels(), femaleWindow->fieldEntries(),
                         {{"x", true}, {"y", true}});
  EXPECT_EQ(male.getMenFin(), menFin);
  EXPECT_EQ(male.getMenGam(), menGam);
  EXPECT_EQ(male.getX(), maleX);
  EXPECT_EQ(male.getY(), maleY);
  EXPECT_EQ(female.getX(), femaleX);
  EXPECT_EQ(female.getY(), femaleY);
}

// --- world sizes typed in that cannot be built ------------------------------------------

using BadInputDeathTest = BadInputTest;

TEST_F(BadInputDeathTest, WorldSizesTypedInThatCannotBeBuiltEndTheProgramAtTheBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    const char* width;
    const char* height;
    const char* message;
  } cases[] = {
      {"-5", "75", "FinSpace was created with an invalid size\n"},
      {"75", "-1", "FinSpace was created with an invalid size\n"},
      {"0", "0", "FinSpace was created with an invalid size\n"},
      {"-2147483648", "-2147483648", "FinSpace was created with an invalid size\n"},
      {"100000", "100000", "FinSpace was created with a size too large to allocate\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    model::ModelSwarm model(random);
    probe::ProbeWindow* window = facility.openWindow(model, "modelSwarm");
    typeAndReturn(entryNamed(window->nameLabels(), window->fieldEntries(), "worldXSize"), c.width);
    typeAndReturn(entryNamed(window->nameLabels(), window->fieldEntries(), "worldYSize"), c.height);
    EXPECT_EQ(model.worldXSize, std::stoi(c.width));
    EXPECT_EQ(model.worldYSize, std::stoi(c.height));
    EXPECT_DEATH(model.buildObjects(), "\\*\\*\\* event raised for error: InvalidCombination\n" +
                                           testsupport::literal(c.message) +
                                           "\\*\\*\\* execution terminating due to error\n$");
    facility.closeAll();
  }
}

// --- "Save" where the file cannot be written ----------------------------------------------

// The program's own start-up in this process (it configures the geometry
// store from HOME), then a control window whose "Save" and "Quit" are
// pressed in the stopped state; the run's first delivery carries out the save.
void startAndPressSave() {
  std::string name = "finworld";
  char* words[] = {name.data(), nullptr};
  app::Program program;
  ASSERT_EQ(program.start(1, words), std::nullopt);
  control::InteractiveContainer container;
  container.buildObjects();
  container.getControlWindow()->show();
  container.activateIn(nullptr);
  QTest::mouseClick(container.getControlWindow()->button(control::ControlRequest::Save), Qt::LeftButton);
  QTest::mouseClick(container.getControlWindow()->button(control::ControlRequest::Quit), Qt::LeftButton);
  container.runLoop();
}

std::string saveErrorFor(const std::string& path) {
  return "\\*\\*\\* event raised for error: SaveError\nCannot open lisp archive " + testsupport::literal(path) +
         "\n\\*\\*\\* execution terminating due to error\n$";
}

TEST_F(BadInputDeathTest, SaveWithoutHomeEndsTheProgramWithSaveError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedVariable home("HOME", nullptr);
  EXPECT_DEATH(startAndPressSave(), saveErrorFor(""));
}

TEST_F(BadInputDeathTest, SaveIntoAHomeThatTakesNoFilesEndsWithSaveError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // /proc takes no new files, not even from root.
  ScopedVariable home("HOME", "/proc");
  EXPECT_DEATH(startAndPressSave(), saveErrorFor("/proc/.zelmoArchiver"));
  EXPECT_FALSE(QFile::exists("/proc/.zelmoArchiver"));
}

TEST_F(BadInputDeathTest, SaveIntoAReadOnlyHomeLeavesTheSavedFileAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root: a directory without write permission is still writable to root; the "
                    "home that takes no files is tried with /proc instead";
  }
  // The child of the death test runs this test again from the start: it
  // finds the parent's scratch home in the environment.
  constexpr auto kHomeVariable = "FINWORLD_READONLY_HOME";
  std::optional<QTemporaryDir> scratch;
  QString base = qEnvironmentVariable(kHomeVariable);
  if (base.isEmpty()) {
    scratch.emplace();
    ASSERT_TRUE(scratch->isValid());
    base = scratch->path();
  }
  ScopedVariable shared(kHomeVariable, base.toLocal8Bit().constData());
  const QString file = QDir(base).filePath(".zelmoArchiver");
  const QByteArray saved = R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}}}})";
  if (scratch) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(saved), saved.size());
    out.close();
    ASSERT_TRUE(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner));
  }
  {
    ScopedVariable home("HOME", base.toLocal8Bit().constData());
    EXPECT_DEATH(startAndPressSave(), saveErrorFor(file.toStdString()));
  }
  QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), saved);
  EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{".zelmoArchiver"});
}

}  // namespace
