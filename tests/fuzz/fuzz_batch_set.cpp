// One --set word of finworld-batch. An accepted word names a parameter and
// holds a whole value of its kind (an integer word gives exactly its number);
// its canonical text reads back to the same value, bit for bit; a refused
// word gets a message that names it.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "batch/BatchOptions.h"

namespace {

// The value of [+-]digits, when the text is exactly that and fits 32 bits.
std::optional<int32_t> referenceInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  fuzz::Wide value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > (fuzz::Wide{1} << 40)) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string word(reinterpret_cast<const char*>(data), size);
  const headless::Reading<headless::Setting> reading = headless::parseSetting(word);

  const size_t equals = word.find('=');
  const model::ModelParameter* parameter =
      equals == std::string::npos ? nullptr : model::findModelParameter(std::string_view(word).substr(0, equals));
  if (parameter != nullptr && parameter->type == model::ParameterType::Int32) {
    const std::optional<int32_t> expected = referenceInteger(std::string_view(word).substr(equals + 1));
    fuzz::check(reading.value.has_value() == expected.has_value(), "integer accepted exactly when whole", word);
    if (expected) fuzz::check(std::get<int32_t>(reading.value->value) == *expected, "integer value", word);
  }

  if (!reading) {
    fuzz::check(reading.error.starts_with("--set `" + word + "': "), "refusal names the word", reading.error);
    return 0;
  }
  const headless::Setting& setting = *reading.value;
  fuzz::check(parameter != nullptr && setting.name == parameter->name, "parameter name", word);
  const headless::Reading<headless::Setting> again = headless::parseSetting(setting.name + "=" + setting.canonicalText());
  fuzz::check(again.value.has_value(), "canonical text accepted", setting.canonicalText());
  if (const double* real = std::get_if<double>(&setting.value)) {
    fuzz::check(std::isfinite(*real), "finite real", word);
    const double back = std::get<double>(again.value->value);
    fuzz::check(std::memcmp(&back, real, sizeof back) == 0, "canonical text reads back", setting.canonicalText());
  } else {
    fuzz::check(std::get<int32_t>(again.value->value) == std::get<int32_t>(setting.value), "canonical integer",
                setting.canonicalText());
  }
  return 0;
}
