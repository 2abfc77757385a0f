#pragma once
// Python values of the model's parameters, read by the rules of
// finworld-batch --set (headless::parseSetting): an int parameter takes a
// Python int (or anything with __index__), a real one an int or a float,
// given to the reader as the shortest text that reads back to that double.
#include <pybind11/pybind11.h>

#include <string>

#include "headless/Settings.h"
#include "model/ModelParameters.h"

namespace finpython {

// The setting `name` = `value`; ModelError for a name or value the reader
// refuses, TypeError for a value that is no number.
headless::Setting settingOf(const std::string& name, const pybind11::object& value);
// The value as a Python int or float.
pybind11::object valueObject(const model::ParameterValue& value);
// `value` as a Python int (bool refused): TypeError otherwise, naming `what`.
pybind11::int_ wholeNumber(const pybind11::object& value, const std::string& what);
// The text the --set reader is given for a Python number.
std::string numberText(const pybind11::object& value, const std::string& what);

}  // namespace finpython
