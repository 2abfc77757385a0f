/*
 * Carries numbers between Python and the model's settings by way of text. settingOf has numberText
 * write the value, joins it to the name and hands the word to headless::parseSetting, while
 * valueObject goes the other way.
 */
#include "python/Values.h"

#include "platform/Errors.h"

namespace py = pybind11;

namespace finpython {

py::int_ wholeNumber(const py::object& value, const std::string& what) {
  // Python's bool is a subclass of int, so it is tested first; otherwise True would pass as 1.
  if (PyBool_Check(value.ptr()) || !(PyLong_Check(value.ptr()) || py::hasattr(value, "__index__")))
    throw py::type_error(what + " must be an int, not " + std::string(py::str(py::type::of(value).attr("__name__"))));
  return py::int_(value);
}

std::string numberText(const py::object& value, const std::string& what) {
  if (PyFloat_Check(value.ptr())) return py::repr(py::float_(value));
  return py::str(wholeNumber(value, what));
}

headless::Setting settingOf(const std::string& name, const py::object& value) {
  const std::string text = numberText(value, name);
  const std::string word = name + "=" + text;
  headless::Reading<headless::Setting> reading = headless::parseSetting(word);
  if (!reading) {
    // The reader names the option it serves; here the word is the argument.
    const std::string option = "--set `" + word + "': ";
    // Cut only when present: for x=5 the error "--set `x=5': bad" is raised as "x=5: bad", and
    // other wording is kept whole.
    const bool prefixed = reading.error.compare(0, option.size(), option) == 0;
    throw platform::RaisedError(platform::kInvalidArgument,
                                name + "=" + text + ": " + (prefixed ? reading.error.substr(option.size()) : reading.error));
  }
  return *reading.value;
}

py::object valueObject(const model::ParameterValue& value) {
  if (const int32_t* i = std::get_if<int32_t>(&value)) return py::int_(*i);
  return py::float_(std::get<double>(value));
}

}  // namespace finpython
