/*
 * Turns a model's present parameters, a seed and a tick count into arguments for the batch
 * program. batchArguments makes the words and batchCommandLine joins them behind the program's
 * name.
 */
#include "observer/BatchCommandLine.h"

#include <charconv>
#include <variant>

#include "model/ModelParameters.h"
#include "platform/ProgramNames.h"

namespace observer {
namespace {

std::string shortestText(const model::ParameterValue& value) {
  if (const int32_t* integer = std::get_if<int32_t>(&value)) return std::to_string(*integer);
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // such as 0.1; 64 characters are ample for it.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
  return std::string(buffer, written.ptr);
}

}  // namespace

std::vector<std::string> batchArguments(const model::ModelSwarm& model, uint32_t seed, uint64_t ticks) {
  std::vector<std::string> words{"--seed=" + std::to_string(seed)};
  for (const model::ModelParameter& p : model::kModelParameters) {
    const model::ParameterValue value = model::getParameter(model, p);
    // Defaults are left out, so the words rely on the reader having the same ones.
    if (value == p.defaultValue) continue;
    words.push_back("--set=" + std::string(p.name) + "=" + shortestText(value));
  }
  words.push_back("--ticks=" + std::to_string(ticks));
  return words;
}

std::string batchCommandLine(const model::ModelSwarm& model, uint32_t seed, uint64_t ticks) {
  std::string line(platform::kBatchProgramName);
  for (const std::string& word : batchArguments(model, seed, ticks)) line += " " + word;
  return line;
}

}  // namespace observer
