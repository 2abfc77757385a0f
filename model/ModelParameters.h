#pragma once
// The model's parameters, written once: every place that lists them (the
// probe fields and the parameter window of ModelSwarm, finworld-batch --set
// and its help, finworld-sweep --vary and design columns, the checkpoint's
// parameter lines, runs.csv and the manifest, a Python module) walks this
// table and nothing else.
//
// Adding a parameter is one row here, in the place it takes in every list,
// plus the member of ModelSwarm it names (declared without an initialiser:
// the default is the row's) and the model's use of it. A row added, removed,
// renamed, retyped or moved changes the checkpoint's parameter lines, so it
// also raises kParameterTableVersion by one (the checkpoint's format version
// is built from it and refuses files of another table).
//
//   for (const model::ModelParameter& p : model::kModelParameters)
//     std::printf("%s = %s\n", p.name.data(), model::parameterText(model, p).c_str());
//   model::setParameter(model, *model::findModelParameter("eps"), 0.07);
//
// Pure data and small functions on one ModelSwarm; no I/O.
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/ModelSwarm.h"

namespace model {

// Raised by one for every change of the rows' names, types or order.
inline constexpr uint64_t kParameterTableVersion = 1;

enum class ParameterType { Int32, Real };

// A parameter's value: an int32_t for ParameterType::Int32, a double for Real.
using ParameterValue = std::variant<int32_t, double>;

struct ModelParameter {
  std::string_view name;
  ParameterType type;
  // The member of ModelSwarm that holds it: `integer` for Int32, `real` for Real.
  int32_t ModelSwarm::*integer = nullptr;
  double ModelSwarm::*real = nullptr;
  ParameterValue defaultValue;
  // Its place in the model's parameter window (0 first), or kNotInWindow.
  int windowPlace;
  std::string_view description;
};

inline constexpr int kNotInWindow = -1;

namespace detail {
constexpr ModelParameter integerParameter(std::string_view name, int32_t ModelSwarm::*member, int32_t value,
                                          int windowPlace, std::string_view description) {
  return ModelParameter{name, ParameterType::Int32, member, nullptr, value, windowPlace, description};
}
constexpr ModelParameter realParameter(std::string_view name, double ModelSwarm::*member, double value,
                                       int windowPlace, std::string_view description) {
  return ModelParameter{name, ParameterType::Real, nullptr, member, value, windowPlace, description};
}
}  // namespace detail

// In the model's declaration order, which is the order of every list above.
inline constexpr ModelParameter kModelParameters[] = {
    detail::integerParameter("numFemAgents", &ModelSwarm::numFemAgents, 50, 1,
                             "number of female agents created by buildObjects"),
    detail::integerParameter("numMenAgents", &ModelSwarm::numMenAgents, 50, 0,
                             "number of male agents created by buildObjects"),
    detail::integerParameter("minInitialFin", &ModelSwarm::minInitialFin, 800, kNotInWindow,
                             "lower bound (inclusive) of a male agent's initial menFin"),
    detail::integerParameter("maxInitialFin", &ModelSwarm::maxInitialFin, 2000, kNotInWindow,
                             "upper bound (inclusive) of a male agent's initial menFin"),
    detail::realParameter("eps", &ModelSwarm::eps, 0.05, kNotInWindow, "the field space's ep"),
    detail::realParameter("mingam", &ModelSwarm::mingam, 0.0001, kNotInWindow,
                          "lower bound of a male agent's menGam"),
    detail::realParameter("maxgam", &ModelSwarm::maxgam, 0.001, kNotInWindow,
                          "upper bound of a male agent's menGam"),
    detail::realParameter("bef", &ModelSwarm::bef, 0.7, 2, "the field space's betf"),
    detail::realParameter("bem", &ModelSwarm::bem, 0.5, 3, "the field space's betm"),
    detail::realParameter("delt", &ModelSwarm::delt, 1.0, kNotInWindow, "the field space's deltm"),
    detail::integerParameter("worldXSize", &ModelSwarm::worldXSize, 75, 4, "lattice width (number of columns)"),
    detail::integerParameter("worldYSize", &ModelSwarm::worldYSize, 75, 5, "lattice height (number of rows)"),
};

inline constexpr size_t kModelParameterCount = std::size(kModelParameters);

std::span<const ModelParameter> modelParameters();
// The row of that name, or null.
const ModelParameter* findModelParameter(std::string_view name);
// "integer" or "real".
std::string_view parameterTypeName(ParameterType type);

// The value the model holds now.
ParameterValue getParameter(const ModelSwarm& model, const ModelParameter& parameter);
// Stores `value` into the model's member; false, the model unchanged, when
// the value is not of the parameter's type.
bool setParameter(ModelSwarm& model, const ModelParameter& parameter, const ParameterValue& value);
// Every member at its row's default (what a new ModelSwarm holds).
void setDefaults(ModelSwarm& model);

// The value as text that reads back to exactly the same value: "%d" for an
// integer, "%.17g" for a real.
std::string valueText(const ParameterValue& value);
std::string parameterText(const ModelSwarm& model, const ModelParameter& parameter);

// Every name, in the table's order, joined by ", ".
std::string parameterNames();

// The names of the parameter window's fields, in its order.
std::vector<std::string> parameterWindowFields();

}  // namespace model
