/*
 * Reads, writes and prints ModelSwarm's members through the member pointers in kModelParameters,
 * so no function here names a parameter. A row's type selects the pointer to follow, the other
 * being null. Values travel as a ParameterValue, and setParameter checks that its alternative fits
 * the row before storing.
 */
#include "model/ModelParameters.h"

#include <algorithm>
#include <vector>

#include "platform/Errors.h"

namespace model {

std::span<const ModelParameter> modelParameters() { return kModelParameters; }

const ModelParameter* findModelParameter(std::string_view name) {
  for (const ModelParameter& p : kModelParameters)
    if (p.name == name) return &p;
  return nullptr;
}

std::string_view parameterTypeName(ParameterType type) { return type == ParameterType::Int32 ? "integer" : "real"; }

ParameterValue getParameter(const ModelSwarm& model, const ModelParameter& parameter) {
  if (parameter.type == ParameterType::Int32) return model.*parameter.integer;
  return model.*parameter.real;
}

bool setParameter(ModelSwarm& model, const ModelParameter& parameter, const ParameterValue& value) {
  if (parameter.type == ParameterType::Int32) {
    const int32_t* integer = std::get_if<int32_t>(&value);
    if (integer == nullptr) return false;
    model.*parameter.integer = *integer;
    return true;
  }
  // Nothing is converted: an int32_t 1 offered to eps is refused, so a caller has to pass 1.0.
  const double* real = std::get_if<double>(&value);
  if (real == nullptr) return false;
  model.*parameter.real = *real;
  return true;
}

void setDefaults(ModelSwarm& model) {
  // The result can be ignored because the row builders pair each type with a default of that type.
  for (const ModelParameter& p : kModelParameters) setParameter(model, p, p.defaultValue);
}

std::string valueText(const ParameterValue& value) {
  if (const int32_t* i = std::get_if<int32_t>(&value)) return platform::format("%d", *i);
  // 17 significant digits tell any two doubles apart; 0.05 becomes 0.050000000000000003.
  return platform::format("%.17g", std::get<double>(value));
}

std::string parameterText(const ModelSwarm& model, const ModelParameter& parameter) {
  return valueText(getParameter(model, parameter));
}

std::string parameterNames() {
  std::string out;
  for (const ModelParameter& p : kModelParameters) {
    if (!out.empty()) out += ", ";
    out += p.name;
  }
  return out;
}

std::vector<std::string> parameterWindowFields() {
  std::vector<const ModelParameter*> shown;
  for (const ModelParameter& p : kModelParameters)
    if (p.windowPlace != kNotInWindow) shown.push_back(&p);
  // Yields numMenAgents, numFemAgents, bef, bem, worldXSize, worldYSize. Places need to be
  // distinct, since std::sort leaves the order of equal ones unspecified.
  std::sort(shown.begin(), shown.end(),
            [](const ModelParameter* a, const ModelParameter* b) { return a->windowPlace < b->windowPlace; });
  std::vector<std::string> names;
  for (const ModelParameter* p : shown) names.emplace_back(p->name);
  return names;
}

}  // namespace model
