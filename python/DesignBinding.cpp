// The C++ side of finworld.design and finworld.sensitivity: the sampled
// designs and their analysis as finworld-sweep --sample and --analyze make
// them (sweep/SampledDesign, sweep/SensitivityAnalysis), so that a design
// swept from Python and its indices are those of the program.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/SampledDesign.h"
#include "experiment/SensitivityAnalysis.h"
#include "model/ModelParameters.h"
#include "platform/Errors.h"
#include "python/Bindings.h"
#include "python/Values.h"

namespace py = pybind11;

namespace finpython {
namespace {

[[noreturn]] void refuse(const std::string& message) {
  throw platform::RaisedError(platform::kInvalidArgument, message);
}

experiment::SampleChoice sampleOf(const std::string& word) {
  auto sample = experiment::parseSample(word);
  if (!sample) refuse(sample.error);
  return *sample.value;
}

// (name, low, high) triples, as --range=NAME=LO:HI reads them.
std::vector<experiment::RangeChoice> rangesOf(const std::vector<std::tuple<std::string, py::object, py::object>>& given) {
  std::vector<experiment::RangeChoice> ranges;
  for (const auto& [name, low, high] : given) {
    auto range = experiment::parseRange(name + "=" + numberText(low, name) + ":" + numberText(high, name));
    if (!range) refuse(range.error);
    ranges.push_back(std::move(*range.value));
  }
  return ranges;
}

// One list per parameter, in the table's order, of its value at each point
// of the design (the first run of each point; its replicates follow it).
py::dict designColumns(const std::string& sampleWord,
                       const std::vector<std::tuple<std::string, py::object, py::object>>& rangeTriples,
                       const std::vector<std::pair<std::string, py::object>>& fixedValues, uint64_t sampleSeed) {
  const experiment::SampleChoice sample = sampleOf(sampleWord);
  const std::vector<experiment::RangeChoice> ranges = rangesOf(rangeTriples);
  auto design = experiment::designFromSample(sample, ranges, experiment::defaultSettings(), 1, 1, sampleSeed);
  if (!design) refuse(design.error);
  if (!fixedValues.empty()) {
    std::vector<headless::Setting> fixed;
    for (const auto& [name, value] : fixedValues) fixed.push_back(settingOf(name, value));
    design = experiment::withFixed(std::move(*design.value), fixed);
    if (!design) refuse(design.error);
  }
  py::dict columns;
  for (size_t p = 0; p < model::kModelParameterCount; ++p) {
    py::list values;
    for (const experiment::RunPlan& run : design.value->runs) values.append(valueObject(run.settings()[p].value));
    columns[py::str(std::string(model::kModelParameters[p].name))] = values;
  }
  return columns;
}

// The rows of sensitivity.csv (without its outcome column) for `outcomes`,
// one per run in design order, `replicates` per point; None or NaN for a
// run that failed.
std::vector<py::tuple> sensitivityRows(const std::string& sampleWord,
                                       const std::vector<std::tuple<std::string, py::object, py::object>>& rangeTriples,
                                       const std::vector<std::optional<double>>& given, uint64_t replicates,
                                       uint64_t sampleSeed, uint64_t resamples, uint64_t seed) {
  const experiment::SampleChoice sample = sampleOf(sampleWord);
  const std::vector<experiment::RangeChoice> ranges = rangesOf(rangeTriples);
  if (replicates == 0) refuse("replicates must be at least 1");
  if (resamples == 0) refuse("bootstrap must be at least 1");
  const uint64_t runs = experiment::samplePoints(sample, static_cast<unsigned>(ranges.size())) * replicates;
  if (given.size() != runs)
    refuse("the design has " + std::to_string(runs) + " runs, the outcomes " + std::to_string(given.size()));
  std::vector<std::optional<double>> outcomes;
  for (const std::optional<double>& value : given)
    outcomes.push_back(value && !std::isnan(*value) ? value : std::nullopt);
  std::optional<experiment::Reading<experiment::SensitivityTables>> tables;
  {
    py::gil_scoped_release released;
    tables = experiment::analyzeOutcomes(sample, ranges, sampleSeed, replicates, outcomes, resamples, seed);
  }
  if (!*tables) refuse(tables->error);
  std::vector<py::tuple> rows;
  for (const experiment::SensitivityRow& row : tables->value->indices)
    rows.push_back(py::make_tuple(row.method, row.parameter, row.measure, row.value, row.low, row.high));
  return rows;
}

}  // namespace

void bindDesigns(py::module_& module) {
  module.def("_design_columns_of_sample", &designColumns, py::arg("sample"), py::arg("ranges"), py::arg("fixed"),
             py::arg("sample_seed"));
  module.def("_sensitivity_rows", &sensitivityRows, py::arg("sample"), py::arg("ranges"), py::arg("outcomes"),
             py::arg("replicates"), py::arg("sample_seed"), py::arg("resamples"), py::arg("seed"));
}

}  // namespace finpython
