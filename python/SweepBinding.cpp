// The C++ side of finworld.sweep (finworld/sweeps.py is the rest): the
// design table as the CSV that finworld-sweep --design reads, and the sweep
// itself on the threads backend, run by finworld-sweep's own code (design
// rules, seeds, replicates, files, tables) with the GIL released.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "experiment/Sweep.h"
#include "experiment/SweepOptions.h"
#include "python/Bindings.h"
#include "python/ModelCall.h"
#include "python/Values.h"

namespace py = pybind11;

namespace finpython {
namespace {

// One column per parameter (or seed), all of one length; each value as the
// --set reader is given it (numberText), a str as it is.
std::string designCsv(const std::vector<std::pair<std::string, std::vector<py::object>>>& columns) {
  if (columns.empty()) throw py::value_error("a design needs at least one column");
  const size_t rows = columns.front().second.size();
  std::string text;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].second.size() != rows)
      throw py::value_error("the design's column " + columns[c].first + " has " + std::to_string(columns[c].second.size()) +
                            " values, the first one " + std::to_string(rows));
    text += (c ? "," : "") + columns[c].first;
  }
  text += "\n";
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const py::object& value = columns[c].second[r];
      text += (c ? "," : "") + (py::isinstance<py::str>(value) ? value.cast<std::string>()
                                                               : numberText(value, columns[c].first));
    }
    text += "\n";
  }
  return text;
}

// finworld-sweep's command line (words[0] names the caller), run on the
// threads backend; (status, last message). Ctrl-C stops the sweep after
// the runs that are running and raises KeyboardInterrupt.
py::tuple sweepOnThreads(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  experiment::SweepParse parse = experiment::parseSweepCommandLine(static_cast<int>(words.size()), argv.data());
  if (!parse.options) return py::make_tuple(parse.status, "the sweep's arguments were refused (see standard error)");
  experiment::SweepOptions& options = *parse.options;
  options.backend = experiment::Backend::Threads;
  std::optional<py::error_already_set> signalled;
  options.interrupted = [&signalled] {
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0) return false;
    signalled.emplace();
    return true;
  };
  std::string message;
  int status = 0;
  {
    py::gil_scoped_release free;
    ModelCall call;
    status = experiment::runSweep(options, words.front(), &message);
  }
  if (signalled) throw *signalled;
  return py::make_tuple(status, message);
}

}  // namespace

void bindSweep(py::module_& module) {
  module.attr("SWEEP_PROGRAM") = FINWORLD_SWEEP_PROGRAM;
  module.def("_design_csv", &designCsv, py::arg("columns"));
  module.def("_sweep_on_threads", &sweepOnThreads, py::arg("words"));
}

}  // namespace finpython
