// The model's parameter table and its table of tick statistics reach every
// place that lists them: each expectation is derived from the rows, so a row
// that some surface skips fails here, naming the row and the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/SweepOutputs.h"
#include "headless/Checkpoint.h"
#include "headless/CsvWriter.h"
#include "headless/Simulation.h"
#include "model/ModelParameters.h"
#include "model/TickStatistics.h"
#include "platform/ProbeRegistry.h"
#include "support/ToolProcess.h"

namespace experiment {
namespace {

using model::kModelParameters;
using model::ModelParameter;
using model::ParameterType;
using model::ParameterValue;

// A value of the row's type that is not its default, and still builds a
// small model.
ParameterValue changed(const ModelParameter& p) {
  // An integer default moves up by 3 and a real one is multiplied by 1.5, which differs from the
  // default as long as that default is not 0. std::get throws if a row's type and the kind of its
  // default disagree.
  if (p.type == ParameterType::Int32) return std::get<int32_t>(p.defaultValue) + 3;
  return std::get<double>(p.defaultValue) * 1.5;
}

// Builds the NAME=VALUE form that --set and --vary share, so one helper feeds both parsers.
std::string assignment(const ModelParameter& p, const ParameterValue& value) {
  return std::string(p.name) + "=" + model::valueText(value);
}

std::vector<headless::Setting> changedSettings() {
  std::vector<headless::Setting> out;
  for (const ModelParameter& p : kModelParameters) out.push_back(headless::Setting{std::string(p.name), changed(p)});
  return out;
}

// Whether `names`, in order, stand in `line` as comma-separated fields at `from`.
void expectFieldsAt(const std::string& line, size_t from, const std::vector<std::string>& names) {
  // The line is split at plain commas without regard to quotes, which suits headers whose names
  // contain none.
  std::vector<std::string> fields;
  size_t at = 0;
  // The bound includes the end of the line so that a trailing comma yields a last empty field:
  // "a," splits into "a" and "". The loop leaves through the break once no comma is left.
  while (at <= line.size()) {
    const size_t comma = line.find(',', at);
    fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // A fatal assertion in a helper returns from the helper alone, which is enough here to keep the
  // indexing below within bounds.
  ASSERT_GE(fields.size(), from + names.size()) << line;
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fields[from + i], names[i]) << line;
}

TEST(ParameterTable, EveryRowReachesEverySurface) {
  platform::RandomSource random(platform::kDefaultSeed);
  model::ModelSwarm model(random);
  const platform::ProbeRegistry& registry = platform::probeRegistry();

  std::vector<std::string> names;
  std::vector<std::string> windowNames;
  std::vector<const ModelParameter*> shown;
  for (const ModelParameter& p : kModelParameters) {
    SCOPED_TRACE(std::string(p.name));
    names.emplace_back(p.name);
    // Rows marked kNotInWindow take part in all the other checks but are left out of the expected
    // window list.
    if (p.windowPlace != model::kNotInWindow) shown.push_back(&p);
    EXPECT_EQ(p.type == ParameterType::Int32, std::holds_alternative<int32_t>(p.defaultValue)) << "default's type";
    EXPECT_FALSE(p.description.empty());
    // Addresses are compared, so the lookup has to return the table's own row and not an equal
    // copy.
    EXPECT_EQ(model::findModelParameter(p.name), &p);

    // A new model holds the default; the probe field is the same member.
    EXPECT_EQ(model::getParameter(model, p), p.defaultValue) << "the model's default";
    // A parameter is registered under its table name, so a row without a matching probe yields a
    // null pointer here.
    const platform::FieldProbe* field = registry.findField("ModelSwarm", p.name);
    ASSERT_NE(field, nullptr) << "probe field";
    EXPECT_EQ(field->type, p.type == ParameterType::Int32 ? platform::ProbeType::Int32 : platform::ProbeType::Double);
    ASSERT_TRUE(field->editable);
    ASSERT_TRUE(field->write(model, model::valueText(changed(p))));
    // The value goes in through the probe and comes out through the table's accessor; two
    // different members behind one name would disagree.
    EXPECT_EQ(model::getParameter(model, p), changed(p)) << "probe field writes the member";

    // --set reads it with its type and stores it into the member.
    const auto setting = headless::parseSetting(assignment(p, p.defaultValue));
    ASSERT_TRUE(setting) << setting.error;
    EXPECT_EQ(setting.value->value, p.defaultValue) << "--set";
    // The model still holds the changed value from the probe write, so finding the default
    // afterwards proves that a store took place. It also leaves the model at its default again for
    // this row.
    headless::applySetting(model, *setting.value);
    EXPECT_EQ(model::getParameter(model, p), p.defaultValue) << "--set stores into the member";

    // --vary takes it as an axis with values of its type.
    const auto axis = parseVary(assignment(p, p.defaultValue) + "," + model::valueText(changed(p)));
    ASSERT_TRUE(axis) << axis.error;
    ASSERT_EQ(axis.value->values.size(), 2u);
    EXPECT_EQ(axis.value->values[1].value, changed(p)) << "--vary";
    // With two values and one replicate, run 0 has the default and run 1 the changed value, which
    // is why run 1 is examined.
    const auto design = designFromAxes({*axis.value}, 1, 5);
    ASSERT_TRUE(design) << design.error;
    const auto& settings = design.value->runs[1].settings();
    ASSERT_EQ(settings.size(), std::size(kModelParameters));
    // Settings stand in table order, and varying one parameter may touch its own slot alone; the
    // others must keep their defaults.
    for (size_t i = 0; i < settings.size(); ++i) {
      EXPECT_EQ(settings[i].name, kModelParameters[i].name);
      EXPECT_EQ(settings[i].value, &kModelParameters[i] == &p ? changed(p) : kModelParameters[i].defaultValue);
    }
  }
  for (const platform::FieldProbe* f : registry.fieldList("ModelSwarm")) windowNames.push_back(f->name);
  // The table's order need not be the window's order, so the expected names are sorted by
  // windowPlace before the comparison with the registry's list.
  std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->windowPlace < b->windowPlace; });
  std::vector<std::string> expectedWindow;
  for (const ModelParameter* p : shown) expectedWindow.emplace_back(p->name);
  EXPECT_EQ(windowNames, expectedWindow) << "the parameter window";

  // A design file naming every parameter, and the plan written back.
  std::string header;
  std::string row;
  for (const ModelParameter& p : kModelParameters) {
    // The separator goes in front of each name but the first, so header and row have equal field
    // counts and no stray comma.
    header += (header.empty() ? "" : ",") + std::string(p.name);
    row += (row.empty() ? "" : ",") + model::valueText(changed(p));
  }
  const auto fromCsv = designFromCsv(header + "\n" + row + "\n", 1, 5, "--design");
  ASSERT_TRUE(fromCsv) << fromCsv.error;
  // Columns were written in table order and all of them count as varied, so the list must equal
  // the table's names exactly.
  EXPECT_EQ(fromCsv.value->varied, names) << "design columns";
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(fromCsv.value->runs[0].settings()[i].value, changed(kModelParameters[i])) << names[i];
  // Only the header line is cut out, and the check starts at field 1 because one column precedes
  // the parameters in the plan.
  expectFieldsAt(planCsv(*fromCsv.value).substr(0, planCsv(*fromCsv.value).find('\n')), 1, names);

  // The defaults a sweep starts from, and runs.csv's columns.
  const std::vector<headless::Setting>& defaults = defaultSettings();
  // Sizes are asserted first because the loop indexes both lists by the same position.
  ASSERT_EQ(defaults.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(defaults[i].name, names[i]);
    EXPECT_EQ(defaults[i].value, kModelParameters[i].defaultValue) << names[i];
  }
  expectFieldsAt(runsCsvHeader(), 4, names);  // behind run,point,replicate,seed

  // The checkpoint's parameter lines, written and read back.
  headless::Simulation simulation(9, changedSettings());
  // The simulation is built from changed values, so a parameter missing from the checkpoint cannot
  // pass by falling back to its default on reading.
  const std::string text = headless::formatCheckpoint(simulation.checkpoint());
  // The search text includes the line breaks on both sides, so neither a name that merely begins
  // alike nor a longer value can match.
  for (const ModelParameter& p : kModelParameters)
    EXPECT_NE(text.find("\nparameter " + std::string(p.name) + " " + model::valueText(changed(p)) + "\n"),
              std::string::npos)
        << "checkpoint line of " << p.name;
  const auto read = headless::parseCheckpoint(text);
  ASSERT_TRUE(read) << read.error;
  ASSERT_EQ(read.value->parameters.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(read.value->parameters[i].value, changed(kModelParameters[i])) << "checkpoint read of " << names[i];
}

TEST(ParameterTable, TheProgramsHelpNamesEveryParameter) {
  testsupport::TempDirectory scratch;
  const testsupport::ToolOutcome sweep =
      testsupport::runTool("finworld-sweep", {"finworld-sweep", "--help"}, scratch.file("help"));
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  // argp may break the list between names, never inside one.
  std::string flowing = sweep.out;
  // parameterNames is searched for as one unbroken text, so a wrapped list has to be joined first.
  // Each line break becomes the single space it replaced; indented continuation lines would not
  // match.
  std::replace(flowing.begin(), flowing.end(), '\n', ' ');
  EXPECT_NE(flowing.find(model::parameterNames()), std::string::npos) << sweep.out;

  const testsupport::ToolOutcome batch =
      testsupport::runTool("finworld-batch", {"finworld-batch", "--help"}, scratch.file("help"));
  ASSERT_EQ(batch.status, 0) << batch.err;
  for (const ModelParameter& p : kModelParameters) {
    SCOPED_TRACE(std::string(p.name));
    // One line each: NAME=DEFAULT and the description.
    const size_t line = batch.out.find("\n  " + std::string(p.name) + "=");
    ASSERT_NE(line, std::string::npos) << batch.out;
    // line points at the break before the entry, so line + 1 is the first of the two leading
    // blanks and the length runs up to the next break.
    const std::string text = batch.out.substr(line + 1, batch.out.find('\n', line + 1) - line - 1);
    EXPECT_NE(text.find(std::string(p.description)), std::string::npos) << text;
    // Skips the two blanks and takes the text up to the next one: from "  eps=0.5  ..." this cuts
    // eps=0.5, which is then read as --set would read it.
    const auto shown = headless::parseSetting(text.substr(2, text.find(' ', 2) - 2));
    ASSERT_TRUE(shown) << shown.error;
    EXPECT_EQ(shown.value->value, p.defaultValue) << "the default shown";
  }
}

TEST(StatisticsTable, EveryRowReachesEveryTable) {
  std::vector<std::string> names;
  for (const model::TickStatistic& s : model::kTickStatistics) {
    names.emplace_back(s.name);
    // The name was just appended, so size() - 1 is the row's index, which is what this lookup
    // returns instead of a pointer.
    EXPECT_EQ(model::findTickStatistic(s.name), names.size() - 1);
  }
  const std::string csv = headless::csvHeader();
  ASSERT_EQ(csv.back(), '\n');
  EXPECT_EQ(csv.substr(0, 5), "tick,");
  // The final line break is dropped first, or it would stick to the last name and spoil that
  // comparison. Field 0 is the tick.
  expectFieldsAt(csv.substr(0, csv.size() - 1), 1, names);
  std::vector<std::string> finalNames;
  for (const std::string& name : names) finalNames.push_back("final_" + name);
  // The final statistics start behind the four run columns and the parameters, so the offset grows
  // with the parameter table.
  expectFieldsAt(runsCsvHeader(), 4 + std::size(kModelParameters), finalNames);
  EXPECT_EQ(runsCsvHeader().substr(runsCsvHeader().rfind(',')), ",status\n");
  const std::string empty = headless::emptyStatisticsFields();
  // Commas plus one gives the field count. A failed run must fill as many columns as a finished
  // one, or its status would land under the wrong heading.
  EXPECT_EQ(std::count(empty.begin(), empty.end(), ',') + 1, static_cast<long>(names.size()))
      << "a failed run's fields";

  // A measured row holds a value of each row's type, formatted as one field each.
  headless::Simulation simulation(9, {headless::Setting{"worldXSize", 12}, headless::Setting{"worldYSize", 9}});
  simulation.runTicks(2);
  const model::StatisticsRow row = simulation.record(1);
  // The stored alternative must be int64_t exactly where the table says Integer, since the two are
  // declared in different places.
  for (size_t i = 0; i < model::kTickStatisticCount; ++i)
    EXPECT_EQ(std::holds_alternative<int64_t>(row.values[i]),
              model::kTickStatistics[i].type == model::StatisticType::Integer)
        << names[i];
  const std::string fields = headless::statisticsFields(row);
  EXPECT_EQ(std::count(fields.begin(), fields.end(), ',') + 1, static_cast<long>(names.size()));
  // The 1 passed to record comes back as the leading tick field, followed by the same text that
  // statisticsFields gives, so both writers agree on the format.
  EXPECT_EQ(headless::csvRow(row), "1," + fields + "\n");
}

}  // namespace
}  // namespace experiment
