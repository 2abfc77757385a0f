#include "headless/Settings.h"

#include <argp.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Errors.h"

namespace headless {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at `from`.
size_t digitsAt(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i - from;
}

// [+-] digits, and nothing else.
bool isDecimalInteger(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = digitsAt(text, i);
  return digits > 0 && i + digits == text.size();
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], and nothing else:
// no blanks, no hexadecimal form, no "inf" or "nan".
bool isDecimalReal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digitsAt(text, i);
  i += mantissa;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t fraction = digitsAt(text, i);
    i += fraction;
    mantissa += fraction;
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent = digitsAt(text, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == text.size();
}

// True when the digits of a real's mantissa are not all zero.
bool hasNonZeroMantissa(std::string_view text) {
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// What the user gave, quoted for a message: shortened, control bytes written out.
std::string quoted(std::string_view word) { return platform::quotedInput(word); }

}  // namespace

std::string Setting::canonicalText() const { return model::valueText(value); }

Reading<Setting> parseSetting(std::string_view word) {
  Reading<Setting> out;
  const std::string prefix = "--set " + quoted(word) + ": ";
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) {
    out.error = prefix + "expected NAME=VALUE";
    return out;
  }
  const std::string_view name = word.substr(0, equals);
  const std::string_view text = word.substr(equals + 1);
  const model::ModelParameter* parameter = model::findModelParameter(name);
  if (parameter == nullptr) {
    out.error = prefix + "unknown parameter " + quoted(name) + " (known: " + model::parameterNames() + ")";
    return out;
  }
  if (text.empty()) {
    out.error = prefix + "the value of " + std::string(name) + " is empty";
    return out;
  }
  const std::string value(text);
  if (parameter->type == model::ParameterType::Int32) {
    if (!isDecimalInteger(text)) {
      out.error = prefix + quoted(text) + " is not a whole number (" + std::string(name) + " is a 32-bit integer)";
      return out;
    }
    errno = 0;
    const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max()) {
      out.error = prefix + quoted(text) + " is out of range (" + std::string(name) +
                  " is a 32-bit integer, -2147483648 to 2147483647)";
      return out;
    }
    out.value = Setting{std::string(name), static_cast<int32_t>(parsed)};
    return out;
  }
  if (!isDecimalReal(text)) {
    out.error = prefix + quoted(text) + " is not a decimal number (" + std::string(name) + " is a real)";
    return out;
  }
  const std::optional<double> parsed = heldDouble(text);
  if (!parsed) {
    out.error = prefix + quoted(text) + " is out of range (" + std::string(name) + " is a double)";
    return out;
  }
  out.value = Setting{std::string(name), *parsed};
  return out;
}

std::optional<double> heldDouble(std::string_view text) {
  if (!isDecimalReal(text)) return std::nullopt;
  const std::string value(text);
  errno = 0;
  const double parsed = std::strtod(value.c_str(), nullptr);
  // A value beyond the largest double, or one so small that it would be
  // read as 0 though its digits are not, cannot be held; one below the
  // smallest normal double is held with fewer digits, as it was written.
  if (!std::isfinite(parsed) || (errno == ERANGE && parsed == 0.0 && hasNonZeroMantissa(text))) return std::nullopt;
  return parsed;
}

Reading<uint64_t> parseWholeNumber(std::string_view word, uint64_t maximum, std::string_view what) {
  Reading<uint64_t> out;
  const std::string prefix = std::string(what) + " " + quoted(word) + ": ";
  if (word.empty() || digitsAt(word, 0) != word.size()) {
    out.error = prefix + "expected a whole number of decimal digits";
    return out;
  }
  uint64_t value = 0;
  for (char c : word) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (maximum - digit) / 10) {
      out.error = prefix + "out of range (at most " + std::to_string(maximum) + ")";
      return out;
    }
    value = value * 10 + digit;
  }
  out.value = value;
  return out;
}

void refuseWord(argp_state* state, const std::string& error) { argp_error(state, "%s", error.c_str()); }

}  // namespace headless
